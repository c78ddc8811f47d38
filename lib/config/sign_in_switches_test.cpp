#include "lib/config/sign_in_switches.h"

#include <gtest/gtest.h>

namespace tw::config {
namespace {

TEST(SignInSwitches, OnlyTheAgreedWordsTurnAServiceOn) {
  for (const char* on : {"1", "true", "yes", " TRUE ", "Yes\n"}) EXPECT_TRUE(isSwitchOn(on)) << on;
  for (const char* off : {"0", "", "false", "no", "on", "2", "y"}) EXPECT_FALSE(isSwitchOn(off)) << off;
  EXPECT_FALSE(isAppleSignInEnabled());
  EXPECT_FALSE(isGoogleSignInEnabled());
}

}  // namespace
}  // namespace tw::config
