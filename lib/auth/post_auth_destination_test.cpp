// The invitation remembered before sign-in and the destination after it.
#include "lib/auth/post_auth_destination.h"

#include <gtest/gtest.h>

#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"

namespace tw::auth {
namespace {

TEST(PostAuthDestination, TheRememberedInvitationIsTheDestinationExactlyOnce) {
  FakePlatform platform;
  ASSERT_TRUE(rememberJointInvite(platform, "/joint-invite/AbC_12-x").ok());
  EXPECT_EQ(takePostAuthDestination(platform), "/joint-invite/AbC_12-x");
  EXPECT_EQ(takePostAuthDestination(platform), "/(tabs)") << "the next sign-in goes to the tabs";
}

TEST(PostAuthDestination, OnlyInvitationPathsAreRemembered) {
  FakePlatform platform;
  ASSERT_TRUE(rememberJointInvite(platform, "/joint-invite/abc").ok());
  ASSERT_TRUE(rememberJointInvite(platform, "/joint-invite/a.b").ok());
  ASSERT_TRUE(rememberJointInvite(platform, "/settings").ok());
  EXPECT_EQ(platform.storageGet(keys::kPendingJointInvite), "/joint-invite/abc") << "others change nothing";

  // A stored value that is no invitation (written by something else) is dropped, not followed.
  platform.storage()[keys::kPendingJointInvite] = "https://elsewhere.example/";
  EXPECT_EQ(takePostAuthDestination(platform), "/(tabs)");
  EXPECT_FALSE(platform.storageGet(keys::kPendingJointInvite).has_value());
}

TEST(PostAuthDestination, ReturningUserMarker) {
  FakePlatform platform;
  EXPECT_FALSE(isReturningAuthUser(platform));
  platform.failStorageWrites(true);
  markReturningAuthUser(platform);  // swallowed
  EXPECT_FALSE(isReturningAuthUser(platform));
  platform.failStorageWrites(false);
  markReturningAuthUser(platform);
  EXPECT_TRUE(isReturningAuthUser(platform));
  platform.storage()[keys::kAuthReturningUser] = "true";
  EXPECT_FALSE(isReturningAuthUser(platform)) << "exactly \"1\"";
  EXPECT_EQ(unauthenticatedAuthHref(), "/(auth)/welcome");
}

}  // namespace
}  // namespace tw::auth
