/*
 * Turns ApiError values into HTTP answers: a decode failure becomes 413 when its code is
 * PayloadTooLarge and 400 otherwise, and errorResponse writes the JSON body and its headers.
 */
#include "server/src/api/errors.h"

#include "lib/protocol/json.h"

namespace tw::server::api {

ApiError malformedBody(const protocol::DecodeError& problem) {
  return ApiError(problem.code == ErrorCode::PayloadTooLarge ? 413 : 400, problem.code, problem.message);
}

http::Response errorResponse(const ApiError& error) {
  http::Response r;
  r.status = error.status;
  // The extra members go in first and code and message are written over them, so an extra member
  // with either name cannot replace them; Retry-After is sent only when positive.
  Json body = error.extra.is_object() ? error.extra : Json::object();
  body.update(protocol::ErrorBody{std::string(protocol::toString(error.code)), error.message}.toJson());
  r.body = protocol::dumpJson(body);
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  if (error.retryAfterS > 0) r.headers.set("Retry-After", std::to_string(error.retryAfterS));
  return r;
}

}  // namespace tw::server::api
