/*
 * Builds auth notices and renders the one message area. `content` chooses the output by kind. A
 * failure is worded only here, at render time, through the auth error mappers with the current
 * translator, so the wording follows the language in use. A network failure whose wording asks for
 * the API hint becomes a compact API-access banner.
 */
#include "components/auth/auth_notice.h"

#include "components/api_access_error_banner.h"
#include "lib/auth/auth_errors.h"
#include "lib/logging/log.h"

namespace tw {

using namespace tw::view;

// Problem, success and failure all record `online` as true; only `networkFailure` records the
// device's state.
AuthNotice AuthNotice::problem(i18n::Key key) { return {Kind::Problem, key, {}, true}; }
AuthNotice AuthNotice::success(i18n::Key key) { return {Kind::Success, key, {}, true}; }
AuthNotice AuthNotice::failure(api::RequestError error) { return {Kind::Failure, {}, std::move(error), true}; }
AuthNotice AuthNotice::networkFailure(api::RequestError error, bool online) {
  return {Kind::NetworkFailure, {}, std::move(error), online};
}

namespace {

Element problemText(std::string text) { return h("p", cls("auth-error"), role("alert"), std::move(text)); }

Element content(const AuthNotice& notice, const i18n::Translator& t) {
  switch (notice.kind) {
    case AuthNotice::Kind::None:
      return empty();
    case AuthNotice::Kind::Problem:
      return problemText(t.t(notice.key));
    case AuthNotice::Kind::Success:
      return h("p", cls("auth-success"), role("status"), t.t(notice.key));
    case AuthNotice::Kind::Failure:
      return problemText(auth::mapAuthError(notice.error, t));
    case AuthNotice::Kind::NetworkFailure: {
      auth::AuthErrorPresentation shown = auth::mapAuthNetworkPresentation(notice.error, notice.online, t);
      // Without the API hint, a network failure is plain red text like any other failure.
      if (!shown.showApiHint) return problemText(std::move(shown.message));
      ApiAccessErrorBannerProps banner;
      banner.message = std::move(shown.message);
      banner.detail = std::move(shown.detail);
      // No address is set, so the banner shows the API base in use.
      banner.compact = true;
      return component<ApiAccessErrorBannerProps>(ApiAccessErrorBanner, std::move(banner));
    }
  }
  // Reached only if `kind` holds a value outside the enum's cases.
  return empty();
}

}  // namespace

Element authNoticeView(const AuthNotice& notice, const i18n::Translator& t) {
  // The wrapper is rendered even for `Kind::None`, with empty content, so the polite live region
  // already exists when a message appears.
  return h("div", cls("auth-message"), attr("aria-live", "polite"), content(notice, t));
}

void logAuthFailure(const Logger& log, const std::string& scope, const api::RequestError& error) {
  if (auth::isRoutineAuthError(error)) return;
  // Only an Api-kind error passes its code; any other kind logs an empty code with the message.
  log.error(scope, Error(error.kind == api::RequestError::Kind::Api ? error.code : "", error.message));
}

}  // namespace tw
