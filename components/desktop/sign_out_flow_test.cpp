/*
 * Checks that a throwing sign-out makes signOutOrLog finish at once with false, logging both its
 * tag and the message.
 */
#include "components/desktop/sign_out_flow.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/platform/fake_platform.h"

namespace tw {
namespace {

// The co_return makes this a coroutine that returns Task<void>.
Task<void> failingSignOut() {
  throw std::runtime_error("keychain gone");
  co_return;
}

TEST(SignOutFlow, AFailureIsLoggedAndAnsweredSoThatTheRouteStays) {
  FakePlatform platform;
  const Task<bool> signedOut = signOutOrLog(Logger(platform), failingSignOut);
  ASSERT_TRUE(signedOut.done());
  EXPECT_FALSE(signedOut.result());
  EXPECT_TRUE(platform.logged("[Tallywise:sidebar.signOut]"));
  EXPECT_TRUE(platform.logged("keychain gone"));
}

}  // namespace
}  // namespace tw
