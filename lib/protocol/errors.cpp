/*
 * Maps error codes to their wire names and back through one table, searched in a loop in both
 * directions. Reads the error body leniently, so that a missing or mistyped member just stays
 * empty.
 */
#include "lib/protocol/errors.h"

#include <array>
#include <utility>

#include "lib/protocol/json_fields.h"

namespace tw::protocol {
namespace {

// Each of the 28 codes and each name appears exactly once; both lookups return the first match.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 28> kCodes = {{
    {ErrorCode::InvalidEmail, "INVALID_EMAIL"},
    {ErrorCode::InvalidCredentials, "INVALID_CREDENTIALS"},
    {ErrorCode::Unauthorized, "UNAUTHORIZED"},
    {ErrorCode::EmailInUse, "EMAIL_IN_USE"},
    {ErrorCode::InvalidPassword, "INVALID_PASSWORD"},
    {ErrorCode::TokenInvalid, "TOKEN_INVALID"},
    {ErrorCode::TokenExpired, "TOKEN_EXPIRED"},
    {ErrorCode::RateLimit, "RATE_LIMIT"},
    {ErrorCode::AppleAuthInvalid, "APPLE_AUTH_INVALID"},
    {ErrorCode::GoogleAuthInvalid, "GOOGLE_AUTH_INVALID"},
    {ErrorCode::AppleAuthConflict, "APPLE_AUTH_CONFLICT"},
    {ErrorCode::AppleLinkedElsewhere, "APPLE_LINKED_ELSEWHERE"},
    {ErrorCode::GoogleAuthConflict, "GOOGLE_AUTH_CONFLICT"},
    {ErrorCode::EmailNotVerified, "EMAIL_NOT_VERIFIED"},
    {ErrorCode::AuthMethodLockout, "AUTH_METHOD_LOCKOUT"},
    {ErrorCode::AccountDisabled, "ACCOUNT_DISABLED"},
    {ErrorCode::Forbidden, "FORBIDDEN"},
    {ErrorCode::BadRequest, "BAD_REQUEST"},
    {ErrorCode::NotFound, "NOT_FOUND"},
    {ErrorCode::MethodNotAllowed, "METHOD_NOT_ALLOWED"},
    {ErrorCode::PayloadTooLarge, "PAYLOAD_TOO_LARGE"},
    {ErrorCode::UnsupportedMediaType, "UNSUPPORTED_MEDIA_TYPE"},
    {ErrorCode::Conflict, "CONFLICT"},
    {ErrorCode::RequestTimeout, "REQUEST_TIMEOUT"},
    {ErrorCode::HttpVersionNotSupported, "HTTP_VERSION_NOT_SUPPORTED"},
    {ErrorCode::Internal, "INTERNAL"},
    {ErrorCode::Unavailable, "UNAVAILABLE"},
    {ErrorCode::Unknown, "UNKNOWN"},
}};

}  // namespace

std::string_view toString(ErrorCode code) {
  for (const auto& [value, text] : kCodes) {
    if (value == code) return text;
  }
  // Every enumerator is in the table, so this is reached only for a value that is not one of them,
  // such as a cast integer.
  return "UNKNOWN";
}

ErrorCode errorCodeFromString(std::string_view text) {
  for (const auto& [value, name] : kCodes) {
    // Matching is exact and case-sensitive: "bad_request" gives Unknown.
    if (name == text) return value;
  }
  return ErrorCode::Unknown;
}

// Returns a plain ErrorBody, not a Decoded, so reading an error body cannot itself fail.
ErrorBody ErrorBody::fromJson(const Json& json) { return readFieldsLeniently<ErrorBody>(json); }
Json ErrorBody::toJson() const { return writeFields(*this); }

}  // namespace tw::protocol
