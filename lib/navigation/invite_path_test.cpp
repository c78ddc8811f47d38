/*
 * Checks accepted tokens, and rejects an empty token, a space, slash, dot or query, and wrong
 * prefixes.
 */
#include "lib/navigation/invite_path.h"

#include <gtest/gtest.h>

namespace tw::nav {
namespace {

TEST(InvitePath, OnlyATokenOfLettersDigitsUnderscoresAndHyphens) {
  for (const char* yes : {"/joint-invite/abc", "/joint-invite/A-b_9"}) EXPECT_TRUE(isJointInvitePath(yes)) << yes;
  for (const char* no : {"/joint-invite/", "/joint-invite/a b", "/joint-invite/a/b", "/joint-invite/a.b",
                         "/x/joint-invite/a", "/joint-invites", "/joint-invite/abc?x=1"})
    EXPECT_FALSE(isJointInvitePath(no)) << no;
}

}  // namespace
}  // namespace tw::nav
