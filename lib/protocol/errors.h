#pragma once
// The failure side of every call: the machine codes the server answers with, the {code, message}
// body that carries them, and what reading a malformed body reports.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "lib/core/result.h"

namespace tw::protocol {

using Json = nlohmann::json;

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

// Why a body could not be read: the code to answer with and what was wrong.
struct DecodeError {
  ErrorCode code = ErrorCode::BadRequest;
  std::string message;
  bool operator==(const DecodeError&) const = default;
};

template <class T>
using Decoded = Result<T, DecodeError>;

// The body of every error answer. Read leniently: an error may come from any server or proxy, so
// a missing or mistyped member is simply absent (the client then uses "UNKNOWN" and the status
// text).
struct ErrorBody {
  std::optional<std::string> code;
  std::optional<std::string> message;

  static ErrorBody fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ErrorBody&) const = default;
};

}  // namespace tw::protocol
