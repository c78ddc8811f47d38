#include "api/errors.h"

#include "api/json_body.h"

namespace tw::api {

http::Response error_response(const ApiError& error) {
  http::Response r;
  r.status = error.status;
  json body = error.extra_json.empty() ? json::object() : json::parse(error.extra_json, nullptr, false);
  if (!body.is_object()) body = json::object();
  body["code"] = error.code;
  body["message"] = error.message;
  r.body = dump_json(body);
  r.set_header("Content-Type", "application/json; charset=utf-8");
  if (error.retry_after_s > 0) r.set_header("Retry-After", std::to_string(error.retry_after_s));
  return r;
}

}  // namespace tw::api
