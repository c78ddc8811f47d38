// E-mail verification: the screen that waits for it, and the one the link opens.
#include "lib/storage/storage_keys.h"
#include "routes/auth/auth_screen_test_fixture.h"

namespace tw {
namespace {

using VerificationTest = AuthScreenTest;

// Only one verification request goes out for the token. The success message appears once the
// answer's 300 ms have passed, and the user is then signed in. The app opens exactly 1200 ms
// later: at 1199 ms the route is unchanged.
TEST_F(VerificationTest, LinkVerifiesOnceWhenTheSessionIsKnownThenOpensTheApp) {
  answer("/auth/verify-email", signedIn("ann@example.com", 300));
  open("/verify-email?token=t1");
  EXPECT_TRUE(platform.hasText("Verifying your email…"));
  ASSERT_EQ(sent("/auth/verify-email").size(), 1u);
  EXPECT_EQ(body(sent("/auth/verify-email").front()), (nlohmann::json{{"token", "t1"}}));

  platform.advance(300);
  EXPECT_EQ(message(), "Email verified. Opening the app…");
  EXPECT_FALSE(platform.hasText("Verifying your email…"));
  EXPECT_TRUE(app->auth().state().user.has_value()) << "verification signs the user in";
  platform.advance(1199);
  EXPECT_EQ(route(), "(auth)/verify-email");
  platform.advance(1);
  EXPECT_EQ(route(), "(tabs)/index");
  // The renders that follow the session change must not send the token again.
  EXPECT_EQ(sent("/auth/verify-email").size(), 1u) << "renders after the session changed sent nothing more";
}

TEST_F(VerificationTest, LinkOpenedWhileSignedInGoesOnWithoutAskingTheServer) {
  struct Case {
    const char* invitation;  // remembered before, or none
    const char* location;
  };
  // A local demo session counts as signed in. The link goes straight to a remembered invitation,
  // or to "/" when none is remembered, and sends nothing.
  for (const Case& c : {Case{"/joint-invite/AbC_12-x", "/joint-invite/AbC_12-x"}, Case{nullptr, "/"}}) {
    SCOPED_TRACE(c.location);
    platform.storage().clear();
    platform.storage()[keys::kLocalDemoSessionUid] = "local-demo:device-1";
    if (c.invitation) platform.storage()[keys::kPendingJointInvite] = c.invitation;
    open("/verify-email?token=t1");
    EXPECT_EQ(location(), c.location);
    EXPECT_TRUE(sent("/auth/verify-email").empty());
  }
}

// Without a token, no request is made and there is no retry button, only the link back to sign-in.
TEST_F(VerificationTest, LinkWithoutTokenSaysSoWithoutAskingTheServer) {
  open("/verify-email");
  EXPECT_EQ(message(), "This reset link is invalid or has expired. Request a new one.");
  EXPECT_TRUE(sent("/auth/verify-email").empty());
  EXPECT_TRUE(platform.dom().byRole("button", "Try again").empty());
  EXPECT_NE(platform.getByRole("link", "Back to sign in"), nullptr);
}

// TOKEN_EXPIRED is a routine answer and is not logged. A 500 is logged with its code and words.
// Each "Try again" sends a new request, and success removes the button.
TEST_F(VerificationTest, FailedVerificationCanBeTriedAgain) {
  answer("/auth/verify-email", failure(400, "TOKEN_EXPIRED", "expired"));
  open("/verify-email?token=t1");
  EXPECT_EQ(message(), "This reset link is invalid or has expired. Request a new one.");
  EXPECT_FALSE(platform.logged("auth.verifyEmail")) << "a routine answer";

  answer("/auth/verify-email", failure(500, "BROKEN", "Internal error"));
  click("Try again");
  EXPECT_EQ(sent("/auth/verify-email").size(), 2u);
  EXPECT_EQ(message(), "No access to the API. Check your connection or the API URL in this build.");
  EXPECT_TRUE(platform.logged("[Tallywise:auth.verifyEmail] BROKEN: Internal error"));

  answer("/auth/verify-email", signedIn());
  click("Try again");
  EXPECT_EQ(message(), "Email verified. Opening the app…");
  EXPECT_TRUE(platform.dom().byRole("button", "Try again").empty());
}

// The address is taken from the query and decoded, then sent back as it was given. A rate-limit
// answer shows its own text and is not logged.
TEST_F(VerificationTest, WaitingScreenResendsToTheAddressItWasGiven) {
  answer("/auth/resend-verification", done());
  open("/verify-pending?email=ann%40example.com");
  EXPECT_TRUE(platform.hasText("Check your email"));
  EXPECT_TRUE(
      platform.hasText("We sent a message to ann@example.com. Open the link to finish signing up (check Spam)."));
  click("Resend email");
  ASSERT_EQ(sent("/auth/resend-verification").size(), 1u);
  EXPECT_EQ(body(sent("/auth/resend-verification").front()), (nlohmann::json{{"email", "ann@example.com"}}));
  EXPECT_EQ(message(), "Email sent again.");

  answer("/auth/resend-verification", failure(429, "RATE_LIMIT", "later"));
  click("Resend email");
  EXPECT_EQ(message(), "Too many attempts. Try again later.");
  EXPECT_FALSE(platform.logged("auth.resendVerification"));
}

// With no address in the query, the text shows a placeholder and the resend button is disabled, so
// clicking it sends nothing.
TEST_F(VerificationTest, WaitingScreenWithoutAnAddressCannotResend) {
  open("/verify-pending");
  EXPECT_TRUE(platform.hasText("We sent a message to \xE2\x80\xA6. Open the link to finish signing up (check Spam)."));
  EXPECT_TRUE(button("Resend email")->attr("disabled").has_value());
  click("Resend email");
  EXPECT_TRUE(sent("/auth/resend-verification").empty());
}

}  // namespace
}  // namespace tw
