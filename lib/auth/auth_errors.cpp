#include "lib/auth/auth_errors.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/core/ascii.h"
#include "lib/protocol/errors.h"

namespace tw::auth {

namespace {

using protocol::ErrorCode;

constexpr std::array<std::pair<ErrorCode, std::string_view>, 15> kCodeTexts{{
    {ErrorCode::InvalidEmail, "auth.errors.invalidEmail"},
    {ErrorCode::InvalidCredentials, "auth.errors.wrongCreds"},
    {ErrorCode::Unauthorized, "auth.errors.wrongCreds"},
    {ErrorCode::EmailInUse, "auth.errors.emailInUse"},
    {ErrorCode::InvalidPassword, "auth.errors.weakPassword"},
    {ErrorCode::TokenInvalid, "auth.errors.tokenInvalid"},
    {ErrorCode::TokenExpired, "auth.errors.tokenInvalid"},
    {ErrorCode::RateLimit, "auth.errors.tooManyRequests"},
    {ErrorCode::AppleAuthInvalid, "auth.errors.appleInvalid"},
    {ErrorCode::AppleAuthConflict, "auth.errors.appleConflict"},
    {ErrorCode::AppleLinkedElsewhere, "auth.errors.appleLinkedElsewhere"},
    {ErrorCode::GoogleAuthInvalid, "auth.errors.googleInvalid"},
    {ErrorCode::GoogleAuthConflict, "auth.errors.googleConflict"},
    {ErrorCode::EmailNotVerified, "auth.errors.emailNotVerified"},
    {ErrorCode::AuthMethodLockout, "auth.errors.authMethodLockout"},
}};

std::optional<std::string_view> keyOfCode(std::string_view code) {
  const ErrorCode known = protocol::errorCodeFromString(code);
  for (const auto& [candidate, key] : kCodeTexts) {
    if (candidate == known) return key;
  }
  return std::nullopt;
}

bool isApiAnswer(const api::RequestError& error) { return error.kind == api::RequestError::Kind::Api; }

}  // namespace

bool isRoutineAuthError(const api::RequestError& error) {
  if (isApiAnswer(error)) return keyOfCode(error.code).has_value();
  return api::isLikelyNetworkError(error);
}

std::string mapAuthError(const api::RequestError& error, const i18n::Translator& translator) {
  if (api::isLikelyNetworkError(error)) return translator.t("auth.errors.network");
  if (!isApiAnswer(error)) return error.message.empty() ? translator.t("auth.errors.unknown") : error.message;
  if (auto key = keyOfCode(error.code)) return translator.t(*key);
  return error.message.empty() ? translator.t("auth.errors.generic") : error.message;
}

AuthErrorPresentation mapAuthNetworkPresentation(const api::RequestError& error, bool online,
                                                 const i18n::Translator& translator) {
  const bool networkLike = api::isLikelyNetworkError(error);
  if (networkLike && !online) return {translator.t("auth.errors.offline"), false, {}};
  AuthErrorPresentation out{mapAuthError(error, translator), networkLike, {}};
  if (networkLike) out.detail = std::string(trimAscii(error.message));
  return out;
}

}  // namespace tw::auth
