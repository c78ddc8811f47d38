#pragma once
// Whether sign-in through an outside service (Apple, Google) is switched on in this build.
#include <string_view>

namespace tw::auth {

// A build-time switch's text, trimmed and lower-cased, is "1", "true" or "yes".
bool isSignInSwitchOn(std::string_view text);
bool isAppleSignInEnabled();
bool isGoogleSignInEnabled();

}  // namespace tw::auth
