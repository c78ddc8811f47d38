#include "components/desktop/sign_out_flow.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/platform/fake_platform.h"

namespace tw {
namespace {

Task<void> failingSignOut() {
  throw std::runtime_error("keychain gone");
  co_return;
}

TEST(SignOutFlow, AFailureIsLoggedAndLeavesTheRouteAlone) {
  FakePlatform platform;
  auto busy = std::make_shared<bool>(false);
  int left = 0;
  (void)signOutThenLeave(platform, busy, failingSignOut, [&left] { ++left; });

  EXPECT_EQ(left, 0);
  EXPECT_TRUE(platform.logged("[Tallywise:sidebar.signOut]"));
  EXPECT_TRUE(platform.logged("keychain gone"));
  EXPECT_FALSE(*busy) << "a later request may try again";
}

}  // namespace
}  // namespace tw
