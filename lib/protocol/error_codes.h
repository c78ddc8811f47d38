#pragma once
// The machine codes the server answers with, and their names on the wire.
#include <string_view>

namespace tw::protocol {

enum class ErrorCode {
  // The sign-in flows: the client translates these.
  InvalidEmail,
  InvalidCredentials,
  Unauthorized,
  EmailInUse,
  InvalidPassword,
  TokenInvalid,
  TokenExpired,
  RateLimit,
  AppleAuthInvalid,
  GoogleAuthInvalid,
  // Only from a server with Apple or Google sign-in (this one answers *_AUTH_INVALID), but part of
  // the table the client translates.
  AppleAuthConflict,
  AppleLinkedElsewhere,
  GoogleAuthConflict,
  EmailNotVerified,
  AuthMethodLockout,
  AccountDisabled,
  // Everything else.
  Forbidden,
  BadRequest,
  NotFound,
  MethodNotAllowed,
  PayloadTooLarge,
  UnsupportedMediaType,
  Conflict,
  RequestTimeout,
  HttpVersionNotSupported,
  Internal,
  Unavailable,
  // A code this build does not know (a newer server's, say).
  Unknown,
};

// "INVALID_EMAIL", "BAD_REQUEST", ...; "UNKNOWN" for Unknown.
std::string_view toString(ErrorCode code);
// Unknown for any text that is not one of the codes.
ErrorCode errorCodeFromString(std::string_view text);

}  // namespace tw::protocol
