#pragma once
// How the authentication screens present a failure: which failures are routine (not worth a log
// line), the message for a failure, and for sign-in and sign-up whether it belongs in the
// API-access banner with its detail.
#include <string>

#include "lib/api/request_error.h"
#include "lib/i18n/translator.h"

namespace tw::auth {

// A network-like failure that is no API answer, or an API answer with one of the known codes.
bool isRoutineAuthError(const api::RequestError& error);

// Network-like: the network text. Another failure that is no API answer: its own message. An API
// answer: the text of its code, else the server's message, else the generic sign-in text.
std::string mapAuthError(const api::RequestError& error, const i18n::Translator& translator);

struct AuthErrorPresentation {
  std::string message;
  bool showApiHint = false;  // show it in the API-access banner rather than under the form
  std::string detail;        // the failure's own words, for the banner
  bool operator==(const AuthErrorPresentation&) const = default;
};

// A network-like failure while the device is offline says so, without hint or detail; anything
// else is mapAuthError's message, with the hint and the trimmed detail when it is network-like.
AuthErrorPresentation mapAuthNetworkPresentation(const api::RequestError& error, bool online,
                                                 const i18n::Translator& translator);

}  // namespace tw::auth
