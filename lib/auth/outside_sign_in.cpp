#include "lib/auth/outside_sign_in.h"

#include "lib/config/build_config.h"
#include "lib/core/ascii.h"

namespace tw::auth {

bool isSignInSwitchOn(std::string_view text) {
  const std::string value = toLowerAscii(trimAscii(text));
  return value == "1" || value == "true" || value == "yes";
}

bool isAppleSignInEnabled() { return isSignInSwitchOn(config::kAppleSignInSwitch); }

bool isGoogleSignInEnabled() { return isSignInSwitchOn(config::kGoogleSignInSwitch); }

}  // namespace tw::auth
