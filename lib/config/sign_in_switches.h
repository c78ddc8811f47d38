#pragma once
// The build-time switches of the outside sign-in services. The desktop build has neither Apple's
// nor Google's sign-in, so both are "0" and no screen offers them.
#include <string_view>

namespace tw::config {

inline constexpr std::string_view kAppleSignInSwitch = "0";
inline constexpr std::string_view kGoogleSignInSwitch = "0";

// A switch is on when its text, trimmed and lower-cased, is "1", "true" or "yes".
bool isSwitchOn(std::string_view text);

inline bool isAppleSignInEnabled() { return isSwitchOn(kAppleSignInSwitch); }
inline bool isGoogleSignInEnabled() { return isSwitchOn(kGoogleSignInSwitch); }

}  // namespace tw::config
