// The forgotten password: asking for the link, then choosing a new password from it.
#include "routes/auth/auth_screen_test_fixture.h"

namespace tw {
namespace {

// Adds choose(), which fills both password fields and clicks Save in one step.
class PasswordResetTest : public AuthScreenTest {
 protected:
  void choose(const std::string& password, const std::string& repeated) {
    fill("Password", password);
    fill("Repeat password", repeated);
    click("Save password");
  }
};

// An address of only spaces counts as blank: it shows "Enter email." and sends nothing. A padded
// address is sent trimmed.
TEST_F(PasswordResetTest, ForgotSendsTheTrimmedAddressAndSaysSoInGreen) {
  answer("/auth/forgot-password", done());
  open("/forgot");
  EXPECT_TRUE(focused("Email"));
  fill("Email", "   ");
  click("Send");
  EXPECT_EQ(message(), "Enter email.");
  EXPECT_TRUE(sent("/auth/forgot-password").empty());

  fill("Email", "  ann@example.com ");
  click("Send");
  ASSERT_EQ(sent("/auth/forgot-password").size(), 1u);
  EXPECT_EQ(body(sent("/auth/forgot-password").front()), (nlohmann::json{{"email", "ann@example.com"}}));
  EXPECT_EQ(message(), "Email sent. Open the link from the message.");
  // A success is shown in the status area with the auth-success class.
  EXPECT_EQ(platform.getByRole("status")->attr("class"), "auth-success");

  platform.click(platform.getByRole("link", "Back to sign in"));
  EXPECT_EQ(route(), "(auth)/login");
}

// A rate limit and an unreachable server show a fixed text and are not logged. Any other server
// error shows the server's own message and adds one log line.
TEST_F(PasswordResetTest, ForgotFailuresAreShownAndLoggedUnlessRoutine) {
  struct Case {
    Answer answer;
    const char* shown;
    bool logged;
  };
  const Case cases[] = {
      {failure(429, "RATE_LIMIT", "slow down"), "Too many attempts. Try again later.", false},
      {failure(400, "MAILER_DOWN", "Mail is down"), "Mail is down", true},
      {FakeHost::unreachable(), "No access to the API. Check your connection or the API URL in this build.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Log lines pile up across opens, so each case compares against the count taken before it.
    const std::size_t logged = logLines("[Tallywise:auth.forgotPassword]");
    answer("/auth/forgot-password", c.answer);
    open("/forgot");
    fill("Email", "ann@example.com");
    click("Send");
    EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(logLines("[Tallywise:auth.forgotPassword]"), logged + (c.logged ? 1 : 0));
  }
}

// The checks run in a fixed order. A missing or empty token fails first, even with valid
// passwords. An empty or short password fails before any mismatch: "abcde" and "vwxyz" differ but
// report the length. A mismatch comes last.
TEST_F(PasswordResetTest, ResetChecksInOrderBeforeSending) {
  struct Case {
    const char* href;
    const char* password;
    const char* repeated;
    const char* shown;
  };
  const Case cases[] = {
      {"/reset-password", "abcdefgh", "abcdefgh", "This reset link is invalid or has expired. Request a new one."},
      {"/reset-password?token=", "abcdefgh", "abcdefgh",
       "This reset link is invalid or has expired. Request a new one."},
      {"/reset-password?token=t1", "", "", "Password must be at least 8 characters."},
      {"/reset-password?token=t1", "abcde", "vwxyz", "Password must be at least 8 characters."},
      {"/reset-password?token=t1", "abcdefgh", "abcdefgX", "Passwords do not match."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.href) + " " + c.password + "/" + c.repeated);
    open(c.href);
    choose(c.password, c.repeated);
    EXPECT_EQ(message(), c.shown);
  }
  EXPECT_TRUE(sent("/auth/reset-password").empty());
}

TEST_F(PasswordResetTest, ResetSucceedsThenOpensSignInAfterAMoment) {
  answer("/auth/reset-password", done());
  // The token appears twice; the request must carry only the first value.
  open("/reset-password?token=first&token=second");
  EXPECT_TRUE(focused("Password"));
  EXPECT_EQ(platform.getByLabel("Password")->attr("autocomplete"), "new-password");
  platform.type(platform.getByLabel("Password"), "new-secret");
  press("Enter");
  EXPECT_TRUE(focused("Repeat password")) << "Enter in the first field goes on to the second";
  platform.type(platform.getByLabel("Repeat password"), "new-secret");
  press("Enter");

  ASSERT_EQ(sent("/auth/reset-password").size(), 1u);
  EXPECT_EQ(body(sent("/auth/reset-password").front()),
            (nlohmann::json{{"token", "first"}, {"password", "new-secret"}}))
      << "a repeated parameter counts with its first value";
  EXPECT_EQ(message(), "Password updated. You can sign in.");
  EXPECT_EQ(platform.getByRole("status")->attr("class"), "auth-success");
  // After a success the button stays disabled, so clicking it again sends nothing.
  EXPECT_TRUE(button("Save password")->attr("disabled").has_value()) << "nothing to save twice";
  click("Save password");
  EXPECT_EQ(sent("/auth/reset-password").size(), 1u);

  // The sign-in screen opens 1500 ms after the success, not at 1499. The single history entry
  // shows it replaced the reset screen rather than being pushed.
  platform.advance(1499);
  EXPECT_EQ(route(), "(auth)/reset-password");
  platform.advance(1);
  EXPECT_EQ(route(), "(auth)/login");
  EXPECT_EQ(platform.history().size(), 1u) << "the reset screen was replaced";
}

TEST_F(PasswordResetTest, ResetFailureKeepsTheFormOpenForAnotherTry) {
  // TOKEN_EXPIRED shows the invalid-link text without logging, and the button is enabled again for
  // another try.
  answer("/auth/reset-password", failure(400, "TOKEN_EXPIRED", "expired"));
  open("/reset-password?token=t1");
  choose("abcdefgh", "abcdefgh");
  EXPECT_EQ(message(), "This reset link is invalid or has expired. Request a new one.");
  EXPECT_FALSE(button("Save password")->attr("disabled").has_value());
  EXPECT_FALSE(platform.logged("auth.resetPassword"));

  // Any other error code shows the server's message and is logged as "code: message".
  answer("/auth/reset-password", failure(400, "WEAK", "Choose a longer password"));
  click("Save password");
  EXPECT_EQ(message(), "Choose a longer password");
  EXPECT_TRUE(platform.logged("[Tallywise:auth.resetPassword] WEAK: Choose a longer password"));
  // Even after 5000 ms, a failure never moves on to sign-in.
  platform.advance(5000);
  EXPECT_EQ(route(), "(auth)/reset-password") << "only a success leaves";
}

}  // namespace
}  // namespace tw
