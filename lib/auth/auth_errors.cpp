/*
 * Turns failures of authentication requests into text for the user. A fixed table ties known
 * protocol error codes to translation keys, and some codes share one text. mapAuthError checks
 * first for a network-like failure, then for an API answer, then looks up the table, and falls
 * back to the server's message or a generic text. mapAuthNetworkPresentation builds on it and adds
 * the offline case and the banner hint.
 */
#include "lib/auth/auth_errors.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/core/ascii.h"
#include "lib/i18n/translation_keys.h"
#include "lib/protocol/errors.h"

namespace tw::auth {

namespace {

using protocol::ErrorCode;

// Each code appears once, so the first match is the only one. InvalidCredentials and Unauthorized
// share a text, and so do TokenInvalid and TokenExpired.
constexpr std::array<std::pair<ErrorCode, i18n::Key>, 15> kCodeTexts{{
    {ErrorCode::InvalidEmail, tr::auth::errors::invalidEmail},
    {ErrorCode::InvalidCredentials, tr::auth::errors::wrongCreds},
    {ErrorCode::Unauthorized, tr::auth::errors::wrongCreds},
    {ErrorCode::EmailInUse, tr::auth::errors::emailInUse},
    {ErrorCode::InvalidPassword, tr::auth::errors::weakPassword},
    {ErrorCode::TokenInvalid, tr::auth::errors::tokenInvalid},
    {ErrorCode::TokenExpired, tr::auth::errors::tokenInvalid},
    {ErrorCode::RateLimit, tr::auth::errors::tooManyRequests},
    {ErrorCode::AppleAuthInvalid, tr::auth::errors::appleInvalid},
    {ErrorCode::AppleAuthConflict, tr::auth::errors::appleConflict},
    {ErrorCode::AppleLinkedElsewhere, tr::auth::errors::appleLinkedElsewhere},
    {ErrorCode::GoogleAuthInvalid, tr::auth::errors::googleInvalid},
    {ErrorCode::GoogleAuthConflict, tr::auth::errors::googleConflict},
    {ErrorCode::EmailNotVerified, tr::auth::errors::emailNotVerified},
    {ErrorCode::AuthMethodLockout, tr::auth::errors::authMethodLockout},
}};

// A linear scan over the table after converting the string to the enum. A code outside it, such as
// "SOMETHING_NEW" in the tests, finds nothing and yields nullopt.
std::optional<i18n::Key> keyOfCode(std::string_view code) {
  const ErrorCode known = protocol::errorCodeFromString(code);
  for (const auto& [candidate, key] : kCodeTexts) {
    if (candidate == known) return key;
  }
  return std::nullopt;
}

bool isApiAnswer(const api::RequestError& error) { return error.kind == api::RequestError::Kind::Api; }

}  // namespace

// An API answer is routine only with a known code; any other failure is routine only when it is
// network-like. So a 503 answer with code UNKNOWN is network-like but not routine, because the API
// branch decides it first.
bool isRoutineAuthError(const api::RequestError& error) {
  if (isApiAnswer(error)) return keyOfCode(error.code).has_value();
  return api::isLikelyNetworkError(error);
}

std::string mapAuthError(const api::RequestError& error, const i18n::Translator& translator) {
  // Checked before the API branch, so that 503 answer still gets the network text and not its own
  // message.
  if (api::isLikelyNetworkError(error)) return translator.t(tr::auth::errors::network);
  // Failures that are no API answer, such as keychain or parse failures, show their own message;
  // their code is never looked up.
  if (!isApiAnswer(error)) return error.message.empty() ? translator.t(tr::auth::errors::unknown) : error.message;
  if (auto key = keyOfCode(error.code)) return translator.t(*key);
  return error.message.empty() ? translator.t(tr::auth::errors::generic) : error.message;
}

AuthErrorPresentation mapAuthNetworkPresentation(const api::RequestError& error, bool online,
                                                 const i18n::Translator& translator) {
  const bool networkLike = api::isLikelyNetworkError(error);
  // Offline takes precedence over the hint: the message names the lost connection, and there is no
  // banner and no detail.
  if (networkLike && !online) return {translator.t(tr::auth::errors::offline), false, {}};
  AuthErrorPresentation out{mapAuthError(error, translator), networkLike, {}};
  // Only network-like failures carry a detail, trimmed of surrounding ASCII spaces, so " Service
  // Unavailable " becomes "Service Unavailable".
  if (networkLike) out.detail = std::string(trimAscii(error.message));
  return out;
}

}  // namespace tw::auth
