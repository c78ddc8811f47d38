// Sign-in and sign-up as a user goes through them: the method chooser, the e-mail form, what is
// checked before sending, what the server is sent, where each answer leads, and how failures
// are shown.
#include "lib/storage/storage_keys.h"
#include "routes/auth/auth_screen_test_fixture.h"

namespace tw {
namespace {

// The shared auth-screen fixture, plus two steps most cases need.
class SignInTest : public AuthScreenTest {
 protected:
  // From the chooser to the e-mail form of the sign-in or sign-up screen.
  void openEmailForm(const std::string& path) {
    open(path);
    // The chooser's e-mail button is labelled differently on the two screens, so the path picks
    // the label.
    click(path == "/login" ? "Sign in with Email" : "Sign up with Email");
  }
  void signIn(const std::string& email, const std::string& password) {
    fill("Email", email);
    fill("Password", password);
    click("Sign in");
  }
};

// With Apple and Google switched off, the chooser keeps e-mail and the demo button. Each legal
// link must open a new tab with noopener noreferrer and an https address. Sign-up never offers
// demo mode.
TEST_F(SignInTest, ChooserOffersEmailAndDemoModeOnlyAndLinksToTheLegalPages) {
  open("/login");
  EXPECT_TRUE(platform.hasText("Welcome back!"));
  EXPECT_TRUE(platform.dom().byRole("button", "Sign in with Apple").empty()) << "switched off in this build";
  EXPECT_TRUE(platform.dom().byRole("button", "Sign in with Google").empty());
  EXPECT_NE(button("Enter demo mode"), nullptr);
  for (const char* name : {"Privacy Policy", "Terms of Service"}) {
    Node* legal = platform.getByRole("link", name);
    EXPECT_EQ(legal->attr("target"), "_blank") << name;
    EXPECT_EQ(legal->attr("rel"), "noopener noreferrer") << name;
    EXPECT_TRUE(legal->attr("href")->starts_with("https://")) << name;
  }
  platform.click(platform.getByRole("link", "Sign up"));
  EXPECT_EQ(route(), "(auth)/register");
  EXPECT_TRUE(platform.hasText("Create your account"));
  EXPECT_TRUE(platform.dom().byRole("button", "Enter demo mode").empty()) << "sign-up has no extra item";
}

// The first Enter, in the address field, only moves focus and sends nothing. The second Enter, in
// the password field, submits. A history of length one shows the form was replaced, not pushed.
TEST_F(SignInTest, EmailFormTakesFocusAndEnterMovesOnThenSubmits) {
  answer("/auth/login", signedIn());
  openEmailForm("/login");
  EXPECT_TRUE(focused("Email"));
  EXPECT_EQ(platform.getByLabel("Email")->attr("autocomplete"), "email");
  EXPECT_EQ(platform.getByLabel("Password")->attr("autocomplete"), "current-password");

  platform.type(platform.getByLabel("Email"), "ann@example.com");
  press("Enter");
  EXPECT_TRUE(focused("Password")) << "Enter in the address goes on to the password";
  EXPECT_TRUE(sent("/auth/login").empty());
  platform.type(platform.getByLabel("Password"), "secret-1");
  press("Enter");
  ASSERT_EQ(sent("/auth/login").size(), 1u);
  EXPECT_EQ(route(), "(tabs)/index");
  EXPECT_EQ(platform.history().size(), 1u) << "the sign-in form was replaced";
}

TEST_F(SignInTest, NothingIsSentWithoutAnAddressAndAPassword) {
  struct Case {
    const char* email;
    const char* password;
  };
  // An empty address, a whitespace-only one, and a padded address with an empty password each give
  // the same message, and none of the three is sent.
  const Case cases[] = {{"", "secret-1"}, {"  \t ", "secret-1"}, {"  ann@example.com  ", ""}};
  openEmailForm("/login");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    signIn(c.email, c.password);
    EXPECT_EQ(message(), "Enter email and password.");
  }
  EXPECT_TRUE(sent("/auth/login").empty());
}

// Padding and capitals reach the server untouched; the client trims and lowers nothing before
// sending.
TEST_F(SignInTest, TheAddressIsSentExactlyAsTyped) {
  answer("/auth/login", signedIn());
  openEmailForm("/login");
  signIn("  Ann@Example.com  ", "secret-1");
  ASSERT_EQ(sent("/auth/login").size(), 1u);
  EXPECT_EQ(body(sent("/auth/login").front()),
            (nlohmann::json{{"email", "  Ann@Example.com  "}, {"password", "secret-1"}}));
}

// The login answer EMAIL_NOT_VERIFIED leads to the waiting screen. The padded, mixed-case address
// arrives trimmed, lower-cased and encoded in the link; there is no message and no log line.
TEST_F(SignInTest, AnUnverifiedAddressOpensTheWaitingScreenWithTheAddressCleanedUp) {
  answer("/auth/login", failure(403, "EMAIL_NOT_VERIFIED", "Verify first"));
  openEmailForm("/login");
  signIn("  Ann@Example.COM ", "secret-1");
  EXPECT_EQ(route(), "(auth)/verify-pending");
  EXPECT_EQ(location(), "/verify-pending?email=ann%40example.com");
  EXPECT_TRUE(
      platform.hasText("We sent a message to ann@example.com. Open the link to finish signing up (check Spam)."));
  EXPECT_EQ(message(), "") << "no message comes with it";
  EXPECT_FALSE(platform.logged("auth.login")) << "a routine answer";
}

TEST_F(SignInTest, FailuresStayOnTheFormWithTheirMessage) {
  struct Case {
    const char* name;
    Answer answer;
    bool online;
    std::string shown;
    // The banner text is followed at once by "API: " and the base address, so banner cases compare
    // only the start.
    bool banner;  // shown in the API-access banner with the address tried
    bool logged;  // an answer the screens have no text for
  };
  // Trace of the table: a 503 is logged and shows the banner when online, or the offline text
  // otherwise. An unreachable host shows the banner but is not logged. A known code shows its own
  // text unlogged. An unknown code shows the server's words, or "Sign-in error." when they are
  // empty, and is logged.
  const Case cases[] = {
      {"503 online", failure(503, "UNAVAILABLE", "Service Unavailable"), true,
       "No access to the API. Check your connection or the API URL in this build.", true, true},
      {"503 offline", failure(503, "UNAVAILABLE", "Service Unavailable"), false,
       "No internet connection. Check Wi\xE2\x80\x91"
       "Fi or cellular and try again.",
       false, true},
      {"unreachable", FakeHost::unreachable("Could not connect to server"), true,
       "No access to the API. Check your connection or the API URL in this build.", true, false},
      {"known code", failure(401, "INVALID_CREDENTIALS", "nope"), true, "Wrong email or password.", false, false},
      {"unknown code", failure(400, "ACCOUNT_FROZEN", "This account is frozen."), true, "This account is frozen.",
       false, true},
      {"unknown code without words", failure(400, "ACCOUNT_FROZEN", ""), true, "Sign-in error.", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is taken before each case, so each case checks only the line it adds itself.
    const std::size_t logged = logLines("[Tallywise:auth.login]");
    answer("/auth/login", c.answer);
    // This sets what Connectivity reports, which decides between the banner and the offline text.
    platform.setOnline(c.online);
    openEmailForm("/login");
    signIn("ann@example.com", "secret-1");
    EXPECT_EQ(route(), "(auth)/login");
    EXPECT_EQ(platform.getByLabel("Email")->value, "ann@example.com") << "the fields keep their values";
    if (c.banner) {
      EXPECT_TRUE(message().starts_with(c.shown + "API: http://localhost:8787/api")) << message();
    } else {
      EXPECT_EQ(message(), c.shown);
    }
    EXPECT_EQ(logLines("[Tallywise:auth.login]"), logged + (c.logged ? 1 : 0));
    // After any failure the action is no longer pending, so the button is enabled again.
    EXPECT_FALSE(button("Sign in")->attr("disabled").has_value()) << "ready for another try";
  }
}

TEST_F(SignInTest, ARememberedInvitationIsTheDestinationOfSignInButNotOfDemoMode) {
  answer("/auth/login", signedIn());
  // An invitation remembered in storage becomes the destination of an e-mail sign-in and is
  // removed once used.
  platform.storage()[keys::kPendingJointInvite] = "/joint-invite/AbC_12-x";
  openEmailForm("/login");
  signIn("ann@example.com", "secret-1");
  EXPECT_EQ(location(), "/joint-invite/AbC_12-x");
  EXPECT_FALSE(platform.storageGet(keys::kPendingJointInvite).has_value()) << "used once";

  platform.storage().clear();
  platform.storage()[keys::kPendingJointInvite] = "/joint-invite/AbC_12-x";
  // The second half starts over with storage and keychain emptied, so that the screen shows the
  // chooser and no session is left from the first sign-in.
  platform.keychainToken.reset();
  open("/login");
  // Requests are cleared so that only those made by demo mode are checked below.
  platform.clearRequests();
  click("Enter demo mode");
  EXPECT_EQ(route(), "(tabs)/index");
  EXPECT_EQ(location(), "/");
  // No request may touch an /auth/ endpoint: demo mode opens the ledger locally and ignores the
  // invitation.
  EXPECT_TRUE(std::none_of(platform.requests().begin(), platform.requests().end(), [](const HttpRequest& r) {
    return r.url.find("/auth/") != std::string::npos;
  })) << "demo mode asks no server";
}

// Going back to the chooser and returning leaves the e-mail form without the earlier validation
// message.
TEST_F(SignInTest, BackReturnsToTheChooserAndClearsTheMessage) {
  openEmailForm("/login");
  click("Sign in");
  EXPECT_EQ(message(), "Enter email and password.");
  click("\xE2\x86\x90 Back");
  EXPECT_TRUE(platform.hasText("Welcome back!"));
  click("Sign in with Email");
  EXPECT_EQ(message(), "");
}

TEST_F(SignInTest, SignUpChecksThePasswordLengthBeforeSending) {
  struct Case {
    const char* password;
    const char* shown;  // empty: sent
  };
  // Trace of the table: the empty password gets the missing-field message first, seven characters
  // get the length message, and eight are sent, so exactly one request goes out.
  const Case cases[] = {
      {"", "Enter email and password."},
      {"1234567", "Password must be at least 8 characters."},
      {"12345678", ""},
  };
  answer("/auth/register", FakeHost::json(201, R"({"verificationRequired":true,"email":"ann@example.com"})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    platform.clearRequests();
    openEmailForm("/register");
    EXPECT_EQ(platform.getByLabel("Password")->attr("autocomplete"), "new-password");
    EXPECT_EQ(platform.getByLabel("Password")->attr("placeholder"), "at least 8 characters");
    fill("Email", "ann@example.com");
    fill("Password", c.password);
    click("Sign up");
    EXPECT_EQ(message(), c.shown);
    // Exactly one request is expected, and only for the case with no message.
    EXPECT_EQ(sent("/auth/register").size(), std::string(c.shown).empty() ? 1u : 0u);
  }
}

// The waiting screen must use the address the server returns in its answer, while the request
// still carries the padded, capitalised input.
TEST_F(SignInTest, SignUpGoesWhereTheServerSays) {
  // A verification to wait for, at the address the server names (which may differ from what was
  // typed: the server canonicalises it).
  answer("/auth/register", FakeHost::json(201, R"({"verificationRequired":true,"email":"ann@mail.example.com"})"));
  openEmailForm("/register");
  fill("Email", " Ann@Example.com");
  fill("Password", "12345678");
  click("Sign up");
  EXPECT_EQ(location(), "/verify-pending?email=ann%40mail.example.com");
  EXPECT_EQ(body(sent("/auth/register").front())["email"], " Ann@Example.com");

  // Or signed in at once.
  platform.storage().clear();
  platform.clearRequests();
  answer("/auth/register", FakeHost::json(201, R"({"verificationRequired":false,"email":"ann@example.com",
      "accessToken":"access-1","refreshToken":"refresh-1","user":{"uid":"u1","email":"ann@example.com"}})"));
  openEmailForm("/register");
  fill("Email", "ann@example.com");
  fill("Password", "12345678");
  click("Sign up");
  EXPECT_EQ(route(), "(tabs)/index");
}

// EMAIL_IN_USE has its own text and no log line. An unreachable host shows the banner, then the
// address, then the host's error, with no log line. The unknown ADDRESS_BLOCKED shows the server's
// words and writes a line with its code and message.
TEST_F(SignInTest, SignUpFailuresAreLoggedUnderTheirScopeUnlessRoutine) {
  answer("/auth/register", failure(409, "EMAIL_IN_USE", "taken"));
  openEmailForm("/register");
  fill("Email", "ann@example.com");
  fill("Password", "12345678");
  click("Sign up");
  EXPECT_EQ(message(), "This email is already registered.");
  EXPECT_FALSE(platform.logged("auth.register"));

  answer("/auth/register", FakeHost::unreachable("Could not connect to server"));
  click("Sign up");
  EXPECT_EQ(message(),
            "No access to the API. Check your connection or the API URL in this build.API: "
            "http://localhost:8787/apiCould not connect to server");
  EXPECT_FALSE(platform.logged("auth.register")) << "the network's trouble";

  answer("/auth/register", failure(422, "ADDRESS_BLOCKED", "Blocked address"));
  click("Sign up");
  EXPECT_EQ(message(), "Blocked address");
  EXPECT_TRUE(platform.logged("[Tallywise:auth.register] ADDRESS_BLOCKED: Blocked address"));
}

}  // namespace
}  // namespace tw
