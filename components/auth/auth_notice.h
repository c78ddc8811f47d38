#pragma once
// The one message of a sign-in form: a problem found before anything was sent (red), what worked
// (green), or a failure of the server or the network. A failure is kept as it came and worded
// when shown, so that it follows a change of language; sign-in and sign-up show a failure the
// network is to blame for in the API-access banner, with the address tried.
#include <string>

#include "lib/api/request_error.h"
#include "lib/i18n/translator.h"
#include "lib/logging/logger.h"
#include "lib/view/element.h"

namespace tw {

struct AuthNotice {
  enum class Kind { None, Problem, Success, Failure, NetworkFailure };
  Kind kind = Kind::None;
  i18n::Key key;            // Problem, Success: the text
  api::RequestError error;  // Failure, NetworkFailure
  bool online = true;       // NetworkFailure: the device's state when it failed
  bool operator==(const AuthNotice&) const = default;

  static AuthNotice problem(i18n::Key key);
  static AuthNotice success(i18n::Key key);
  // Worded by mapAuthError.
  static AuthNotice failure(api::RequestError error);
  // Worded by mapAuthNetworkPresentation.
  static AuthNotice networkFailure(api::RequestError error, bool online);
};

// The message area: always present, so that a screen reader announces what appears in it.
view::Element authNoticeView(const AuthNotice& notice, const i18n::Translator& t);

// Logs a failure under the screen's scope unless it is a routine one (the network, or a code the
// screens have a text for).
void logAuthFailure(const Logger& log, const std::string& scope, const api::RequestError& error);

}  // namespace tw
