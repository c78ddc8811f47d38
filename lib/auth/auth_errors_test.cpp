// What the authentication screens show for each failure, in English.
#include "lib/auth/auth_errors.h"

#include <gtest/gtest.h>

namespace tw::auth {
namespace {

using api::RequestError;

// Runs every table entry through one loop. Each code is sent as a 400 API answer that carries a
// server message. It must show the translated text instead of the server's words, count as
// routine, and never raise the API banner.
TEST(AuthErrors, EveryKnownCodeHasItsTextAndIsRoutine) {
  const i18n::Translator en("en");
  const std::pair<const char*, const char*> cases[] = {
      {"INVALID_EMAIL", "Invalid email."},
      {"INVALID_CREDENTIALS", "Wrong email or password."},
      {"UNAUTHORIZED", "Wrong email or password."},
      {"EMAIL_IN_USE", "This email is already registered."},
      {"INVALID_PASSWORD", "Password is too weak (minimum 8 characters)."},
      {"TOKEN_INVALID", "This reset link is invalid or has expired. Request a new one."},
      {"TOKEN_EXPIRED", "This reset link is invalid or has expired. Request a new one."},
      {"RATE_LIMIT", "Too many attempts. Try again later."},
      {"APPLE_AUTH_INVALID", "Apple sign-in failed. Try again."},
      {"APPLE_AUTH_CONFLICT", "This Apple ID is linked to another account."},
      {"APPLE_LINKED_ELSEWHERE", "This Apple ID is already linked to a different account."},
      {"GOOGLE_AUTH_INVALID", "Google sign-in failed. Try again."},
      {"GOOGLE_AUTH_CONFLICT", "This Google account is linked to another account."},
      {"EMAIL_NOT_VERIFIED", "Verify your email \u2014 we already sent a confirmation message."},
      {"AUTH_METHOD_LOCKOUT", "Set a password or link another sign-in method before removing this one."},
  };
  // SCOPED_TRACE tags any failure with the code under check, because all the cases share the same
  // assertions.
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    const RequestError error = api::apiError(400, code, "the server's own words");
    EXPECT_EQ(mapAuthError(error, en), text);
    EXPECT_TRUE(isRoutineAuthError(error));
    // Online and not network-like, so the presentation is the plain message with no hint and no
    // detail.
    EXPECT_EQ(mapAuthNetworkPresentation(error, true, en), (AuthErrorPresentation{text, false, {}}));
  }
}

// Covers failures outside the code table. Each one is checked for routineness, for its message,
// and for its presentation both online and offline.
TEST(AuthErrors, EverythingElse) {
  const i18n::Translator en("en");
  const std::string network = "No access to the API. Check your connection or the API URL in this build.";
  const std::string offline = "No internet connection. Check Wi\u2011Fi or cellular and try again.";
  struct Case {
    const char* name;
    RequestError error;
    bool routine;
    std::string message;
    AuthErrorPresentation online;
    AuthErrorPresentation offline;
  };
  // In the 503 case, an API answer counts as network-like: its message becomes the network text
  // and its detail the trimmed server message, yet it is not routine because its code is unknown.
  // Offline, every network-like case turns into the offline text with no detail. The other cases
  // look the same online and offline.
  const Case cases[] = {
      {"unknown code: the server's message",
       api::apiError(403, "ACCOUNT_DISABLED", "Account disabled."),
       false,
       "Account disabled.",
       {"Account disabled.", false, {}},
       {"Account disabled.", false, {}}},
      {"unknown code without a message",
       api::apiError(400, "SOMETHING_NEW", ""),
       false,
       "Sign-in error.",
       {"Sign-in error.", false, {}},
       {"Sign-in error.", false, {}}},
      {"503: network-like although an answer",
       api::apiError(503, "UNKNOWN", " Service Unavailable "),
       false,
       network,
       {network, true, "Service Unavailable"},
       {offline, false, {}}},
      {"transport failure",
       api::transportError("Could not connect to server"),
       true,
       network,
       {network, true, "Could not connect to server"},
       {offline, false, {}}},
      {"time-out with a message that says so",
       {RequestError::Kind::Timeout, 0, {}, "auth.restoreSession timeout"},
       true,
       network,
       {network, true, "auth.restoreSession timeout"},
       {offline, false, {}}},
      {"a device failure with its own message",
       {RequestError::Kind::Keychain, 0, {}, "The keyring is locked."},
       false,
       "The keyring is locked.",
       {"The keyring is locked.", false, {}},
       {"The keyring is locked.", false, {}}},
      {"a failure without a message",
       {RequestError::Kind::Parse, 200, {}, ""},
       false,
       "Unknown error.",
       {"Unknown error.", false, {}},
       {"Unknown error.", false, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isRoutineAuthError(c.error), c.routine);
    EXPECT_EQ(mapAuthError(c.error, en), c.message);
    EXPECT_EQ(mapAuthNetworkPresentation(c.error, true, en), c.online);
    EXPECT_EQ(mapAuthNetworkPresentation(c.error, false, en), c.offline);
  }
}

// The same code gives German text when the translator is built for "de", and the server's "nope"
// is ignored. So the table holds a translation key, not a fixed English string.
TEST(AuthErrors, TextsFollowTheLanguage) {
  const i18n::Translator de("de");
  EXPECT_EQ(mapAuthError(api::apiError(401, "INVALID_CREDENTIALS", "nope"), de),
            "Falsche E-Mail-Adresse oder falsches Passwort.");
}

}  // namespace
}  // namespace tw::auth
