// A screen left while its work is on the way: the answer that comes afterwards neither navigates
// nor writes anything, whether the work is a request or a timer after one.
#include <functional>

#include "routes/auth/auth_screen_test_fixture.h"

namespace tw {
namespace {

using LeftScreenTest = AuthScreenTest;

TEST_F(LeftScreenTest, WorkThatAnswersAfterTheScreenWasLeftChangesNothing) {
  struct Case {
    const char* name;
    const char* href;
    const char* endpoint;
    Answer answer;  // on its own, leads somewhere else or logs
    std::function<void()> submit;
    const char* scope;  // the screen's log scope, silent once it is gone
  };
  const Case cases[] = {
      {"sign-in", "/login", "/auth/login", signedIn("ann@example.com", 500),
       [this] {
         click("Sign in with Email");
         fill("Email", "ann@example.com");
         fill("Password", "secret-1");
         click("Sign in");
       },
       "[Tallywise:auth.login]"},
      {"sign-up needing verification", "/register", "/auth/register",
       FakeHost::json(200, R"({"verificationRequired":true,"email":"ann@example.com"})", 500),
       [this] {
         click("Sign up with Email");
         fill("Email", "ann@example.com");
         fill("Password", "secret-12");
         click("Sign up");
       },
       "[Tallywise:auth.register]"},
      {"forgotten password", "/forgot", "/auth/forgot-password", failure(500, "SERVER_BROKE", "broke", 500),
       [this] {
         fill("Email", "ann@example.com");
         click("Send");
       },
       "[Tallywise:auth.forgotPassword]"},
      {"resent verification", "/verify-pending?email=ann%40example.com", "/auth/resend-verification",
       failure(500, "SERVER_BROKE", "broke", 500), [this] { click("Resend email"); },
       "[Tallywise:auth.resendVerification]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.endpoint, c.answer);
    open(c.href);
    c.submit();
    ASSERT_EQ(sent(c.endpoint).size(), 1u);
    app->router().replace("/(auth)/welcome");
    platform.runUntilIdle();
    ASSERT_EQ(route(), "(auth)/welcome");
    platform.advance(kSettleMs);
    EXPECT_EQ(route(), "(auth)/welcome");
    EXPECT_EQ(location(), "/welcome");
    EXPECT_EQ(logLines(c.scope), 0u);
    platform.clearRequests();
  }
}

TEST_F(LeftScreenTest, TheWayOnAfterANewPasswordIsNotTakenOnceTheScreenWasLeft) {
  answer("/auth/reset-password", done());
  open("/reset-password?token=t1");
  fill("Password", "new-secret");
  fill("Repeat password", "new-secret");
  click("Save password");
  ASSERT_EQ(sent("/auth/reset-password").size(), 1u);
  app->router().replace("/(auth)/welcome");
  platform.advance(kSettleMs);
  EXPECT_EQ(route(), "(auth)/welcome") << "the timer that would open the sign-in screen went with its screen";
}

}  // namespace
}  // namespace tw
