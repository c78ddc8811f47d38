#pragma once
#include <cstdint>
#include <string>

#include "server/src/http/message.h"

namespace tw::server::api {

// The machine codes the client knows (its sign-in messages are keyed by them) plus the generic
// ones every API needs.
namespace code {
inline constexpr const char* invalidEmail = "INVALID_EMAIL";
inline constexpr const char* invalidCredentials = "INVALID_CREDENTIALS";
inline constexpr const char* unauthorized = "UNAUTHORIZED";
inline constexpr const char* emailInUse = "EMAIL_IN_USE";
inline constexpr const char* invalidPassword = "INVALID_PASSWORD";
inline constexpr const char* tokenInvalid = "TOKEN_INVALID";
inline constexpr const char* tokenExpired = "TOKEN_EXPIRED";
inline constexpr const char* rateLimit = "RATE_LIMIT";
inline constexpr const char* appleAuthInvalid = "APPLE_AUTH_INVALID";
inline constexpr const char* googleAuthInvalid = "GOOGLE_AUTH_INVALID";
inline constexpr const char* emailNotVerified = "EMAIL_NOT_VERIFIED";
inline constexpr const char* authMethodLockout = "AUTH_METHOD_LOCKOUT";
inline constexpr const char* accountDisabled = "ACCOUNT_DISABLED";
inline constexpr const char* badRequest = "BAD_REQUEST";
inline constexpr const char* notFound = "NOT_FOUND";
inline constexpr const char* methodNotAllowed = "METHOD_NOT_ALLOWED";
inline constexpr const char* payloadTooLarge = "PAYLOAD_TOO_LARGE";
inline constexpr const char* unsupportedMediaType = "UNSUPPORTED_MEDIA_TYPE";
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
  std::int64_t retryAfterS = 0;
  std::string extraJson;  // more members for the body, already serialised ("" when none)
};

http::Response errorResponse(const ApiError& error);

}  // namespace tw::server::api
