#pragma once
#include <cstdint>
#include <string>

#include "http/message.h"

namespace tw::api {

// The machine codes the client knows (its sign-in messages are keyed by them) plus the generic
// ones every API needs.
namespace code {
inline constexpr const char* invalid_email = "INVALID_EMAIL";
inline constexpr const char* invalid_credentials = "INVALID_CREDENTIALS";
inline constexpr const char* unauthorized = "UNAUTHORIZED";
inline constexpr const char* email_in_use = "EMAIL_IN_USE";
inline constexpr const char* invalid_password = "INVALID_PASSWORD";
inline constexpr const char* token_invalid = "TOKEN_INVALID";
inline constexpr const char* token_expired = "TOKEN_EXPIRED";
inline constexpr const char* rate_limit = "RATE_LIMIT";
inline constexpr const char* apple_auth_invalid = "APPLE_AUTH_INVALID";
inline constexpr const char* google_auth_invalid = "GOOGLE_AUTH_INVALID";
inline constexpr const char* email_not_verified = "EMAIL_NOT_VERIFIED";
inline constexpr const char* auth_method_lockout = "AUTH_METHOD_LOCKOUT";
inline constexpr const char* account_disabled = "ACCOUNT_DISABLED";
inline constexpr const char* bad_request = "BAD_REQUEST";
inline constexpr const char* not_found = "NOT_FOUND";
inline constexpr const char* method_not_allowed = "METHOD_NOT_ALLOWED";
inline constexpr const char* payload_too_large = "PAYLOAD_TOO_LARGE";
inline constexpr const char* unsupported_media_type = "UNSUPPORTED_MEDIA_TYPE";
inline constexpr const char* conflict = "CONFLICT";
inline constexpr const char* internal = "INTERNAL";
inline constexpr const char* unavailable = "UNAVAILABLE";
}  // namespace code

struct ApiError {
  ApiError() = default;
  ApiError(int s, std::string c, std::string m) : status(s), code(std::move(c)), message(std::move(m)) {}

  int status = 500;
  std::string code = code::internal;
  std::string message = "internal error";
  std::int64_t retry_after_s = 0;
  std::string extra_json;  // more members for the body, already serialised ("" when none)
};

http::Response error_response(const ApiError& error);

}  // namespace tw::api
