#pragma once
// Failed calls as values: the status and protocol code to answer with, and the answer itself.
#include <cstdint>
#include <string>

#include "lib/protocol/errors.h"
#include "lib/protocol/json.h"
#include "server/src/http/message.h"

namespace tw::server::api {

using protocol::ErrorCode;
using protocol::Json;

struct ApiError {
  ApiError() = default;
  ApiError(int status, ErrorCode code, std::string message) : status(status), code(code), message(std::move(message)) {}

  int status = 500;
  ErrorCode code = ErrorCode::Internal;
  std::string message = "Internal error.";
  std::int64_t retryAfterS = 0;  // sent as Retry-After when set
  Json extra = Json::object();   // more members of the answer (a conflict names the current version)
};

inline ApiError error(int status, ErrorCode code, std::string message) {
  return ApiError(status, code, std::move(message));
}

// A body its route's protocol type could not read: 400 with the code of what was wrong, or 413
// for a list longer than the protocol allows.
ApiError malformedBody(const protocol::DecodeError& problem);

// {code, message} and the extra members, as JSON.
http::Response errorResponse(const ApiError& error);

}  // namespace tw::server::api
