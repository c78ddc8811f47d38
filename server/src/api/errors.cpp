#include "server/src/api/errors.h"

#include "server/src/api/json_body.h"

namespace tw::server::api {

http::Response errorResponse(const ApiError& error) {
  http::Response r;
  r.status = error.status;
  json body = error.extraJson.empty() ? json::object() : json::parse(error.extraJson, nullptr, false);
  if (!body.is_object()) body = json::object();
  body["code"] = error.code;
  body["message"] = error.message;
  r.body = dumpJson(body);
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  if (error.retryAfterS > 0) r.headers.set("Retry-After", std::to_string(error.retryAfterS));
  return r;
}

}  // namespace tw::server::api
