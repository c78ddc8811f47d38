// Registration, e-mail verification, sign-in, password reset and account deletion over HTTP.

#include "server/src/store/email_log.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using AuthFlow = StoreTest;
// Every TEST_P below belongs to the StoreTest fixture under this name, so each runs once for every
// parameter this macro instantiates.
TW_STORE_TEST_SUITE(AuthFlow);

// Headers of a native web client with a device label, sent with registration and verification
// where a test wants the request to look like one from an app.
const Headers kDevice = {{"X-Client", "native"}, {"X-Device-Platform", "web"}, {"X-Device-Label", "Safari · macOS"}};

// Reads up to 50 e-mail log rows for `uid` over a leased database connection. A failed read gives
// an empty vector, so a caller asserting a size fails on the count instead of dereferencing an
// error.
std::vector<store::EmailLogRecord> mailLog(TestServer& server, const std::string& uid) {
  auto lease = server.database().acquire();
  auto rows = store::listEmailLog(**lease, uid, 50);
  return rows ? *rows : std::vector<store::EmailLogRecord>{};
}

// Registration answers no session, only a proof. The mailed link plus that proof yield tokens, the
// link works once, and sign-in ignores letter case.
TEST_P(AuthFlow, RegistrationNeedsVerificationThenSignsIn) {
  auto c = client();
  auto reg = c.post("/api/auth/register", {{"email", "  New.User@Example.com "}, {"password", "12345678"}}, kDevice);
  ASSERT_EQ(reg.status, 201) << reg.body;
  EXPECT_EQ(reg.json()["verificationRequired"], true);
  EXPECT_EQ(reg.json()["email"], "new.user@example.com");
  EXPECT_FALSE(reg.json().contains("accessToken"));
  // The proof belongs to this registration only. It is shown again at verification so the
  // registered password survives, and it has at least 32 characters.
  const std::string proof = reg.json()["registrationProof"];
  EXPECT_GE(proof.size(), 32u);

  // A right password on an unproved address is refused with 403 and EMAIL_NOT_VERIFIED, not the
  // 401 of wrong credentials.
  auto early = c.post("/api/auth/login", {{"email", "new.user@example.com"}, {"password", "12345678"}});
  EXPECT_EQ(early.status, 403);
  EXPECT_EQ(early.code(), "EMAIL_NOT_VERIFIED");

  // takeMail finds the captured mail of this kind for this recipient. Its link must start with the
  // configured public address and must appear in the mail's text.
  auto mail = server().takeMail("verify_email", "new.user@example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->link.rfind("http://tallywise.test/verify-email?token=", 0), 0u) << mail->link;
  EXPECT_NE(mail->text.find(mail->link), std::string::npos);

  // With the token and this registration's own proof, verification answers a full session, and the
  // password given at registration is kept (hasPassword is true).
  auto verified = c.post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*mail)}, {"proof", proof}}, kDevice);
  ASSERT_EQ(verified.status, 200) << verified.body;
  auto answer = verified.json();
  EXPECT_EQ(answer["user"]["hasPassword"], true);
  EXPECT_TRUE(answer["accessToken"].is_string());
  EXPECT_GE(answer["refreshToken"].get<std::string>().size(), 32u);
  EXPECT_EQ(answer["user"]["email"], "new.user@example.com");
  EXPECT_EQ(answer["user"]["isAdmin"], false);
  std::string uid = answer["user"]["uid"];

  // The same token a second time is TOKEN_INVALID: a link is spent by its first use.
  auto again = c.post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*mail)}});
  EXPECT_EQ(again.code(), "TOKEN_INVALID");

  auto login = c.post("/api/auth/login", {{"email", "NEW.user@example.com"}, {"password", "12345678"}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.json()["user"]["uid"], uid);

  // Every send attempt is on record for the operator; without SMTP it was logged.
  auto log = mailLog(server(), uid);
  // Exactly one row for this uid: the single verification mail, logged with status logged_no_smtp.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, "verify_email");
  EXPECT_EQ(log[0].status, "logged_no_smtp");
}

// Each case registers with a fresh client against an address already registered and verified.
// Duplicates in any letter case or with trailing spaces get 409, and malformed input gets 400 with
// its own code.
TEST_P(AuthFlow, RegistrationRefusals) {
  registerVerified(server(), "taken@example.com");
  struct Case {
    const char* email;
    const char* password;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"taken@example.com", "whatever1", 409, "EMAIL_IN_USE"},
      {"TAKEN@example.com ", "whatever1", 409, "EMAIL_IN_USE"},
      {"nope", "whatever1", 400, "INVALID_EMAIL"},
      {"fresh@example.com", "short", 400, "INVALID_PASSWORD"},
  };
  // For the password case, "short" is refused here, while "whatever1" and "12345678" pass
  // elsewhere.
  for (const auto& k : cases) {
    auto r = client().post("/api/auth/register", {{"email", k.email}, {"password", k.password}});
    EXPECT_EQ(r.status, k.status) << k.email;
    EXPECT_EQ(r.code(), k.code) << k.email;
  }
}

TEST_P(AuthFlow, WithoutVerificationRegistrationAnswersTokens) {
  // start restarts the server with this configuration before any request. With
  // verificationRequired off, registration answers tokens at once and sends no mail.
  start([](api::AppConfig& c) { c.verificationRequired = false; });
  auto r = client().post("/api/auth/register", {{"email", "quick@example.com"}, {"password", "12345678"}});
  ASSERT_EQ(r.status, 201);
  EXPECT_EQ(r.json()["verificationRequired"], false);
  EXPECT_TRUE(r.json()["accessToken"].is_string());
  EXPECT_EQ(r.json()["user"]["email"], "quick@example.com");
  EXPECT_EQ(server().mailCount(), 0u);
}

// A verification link still unused after 49 hours answers TOKEN_EXPIRED, which differs from
// TOKEN_INVALID. A resend gives a fresh link that works.
TEST_P(AuthFlow, VerificationLinksExpireAndCanBeResent) {
  client().post("/api/auth/register", {{"email", "late@example.com"}, {"password", "12345678"}});
  auto first = server().takeMail("verify_email", "late@example.com");
  ASSERT_TRUE(first);
  // 49 × 3,600,000 ms is 49 hours of server clock, moved without waiting.
  server().advance(49LL * 3600'000);
  auto expired = client().post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*first)}});
  EXPECT_EQ(expired.status, 400);
  EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");

  // Resending to a registered, unproved address answers 204 with no body and mails a new link.
  auto resend = client().post("/api/auth/resend-verification", {{"email", "late@example.com"}});
  EXPECT_EQ(resend.status, 204);
  auto second = server().takeMail("verify_email", "late@example.com");
  ASSERT_TRUE(second);
  EXPECT_EQ(client().post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*second)}}).status, 200);

  // Once verified, or for an unknown address, resending answers the same and sends nothing.
  for (const char* email : {"late@example.com", "ghost@example.com"}) {
    EXPECT_EQ(client().post("/api/auth/resend-verification", {{"email", email}}).status, 204);
  }
  EXPECT_EQ(server().mailCount(), 0u);
  // A token the server never issued is TOKEN_INVALID, not TOKEN_EXPIRED.
  EXPECT_EQ(client().post("/api/auth/verify-email", {{"token", "made-up"}}).code(), "TOKEN_INVALID");
}

// A reset link sets a new password and revokes every access and refresh token of the account. It
// answers no session, and it works once.
TEST_P(AuthFlow, PasswordResetReplacesThePasswordAndEndsEverySession) {
  SignedIn user = registerVerified(server(), "forgetful@example.com", "old password");
  // The leading space and capital letter still reach the account, as they do at registration.
  auto forgot = client().post("/api/auth/forgot-password", {{"email", " Forgetful@example.com"}});
  EXPECT_EQ(forgot.status, 204);
  EXPECT_TRUE(forgot.body.empty());
  auto mail = server().takeMail("password_reset", "forgetful@example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->link.rfind("http://tallywise.test/reset-password?token=", 0), 0u);
  std::string token = TestServer::tokenOf(*mail);

  // A weak password is refused without spending the token: the same token succeeds on the next
  // request.
  auto weak = client().post("/api/auth/reset-password", {{"token", token}, {"password", "short"}});
  EXPECT_EQ(weak.code(), "INVALID_PASSWORD");
  auto reset = client().post("/api/auth/reset-password", {{"token", token}, {"password", "new password"}});
  ASSERT_EQ(reset.status, 204) << reset.body;
  EXPECT_FALSE(reset.json().contains("accessToken"));  // no session from a reset

  // The bearer and refresh token issued before the reset both answer 401 now, and only the new
  // password signs in.
  EXPECT_EQ(client().get("/api/auth/sessions", user.bearer()).status, 401);
  EXPECT_EQ(client().post("/api/auth/refresh", {{"refreshToken", user.refresh}}).status, 401);
  EXPECT_EQ(client().post("/api/auth/login", {{"email", user.email}, {"password", "old password"}}).status, 401);
  EXPECT_EQ(client().post("/api/auth/login", {{"email", user.email}, {"password", "new password"}}).status, 200);

  // The token was spent by the successful reset, so a third password is refused with
  // TOKEN_INVALID.
  auto reused = client().post("/api/auth/reset-password", {{"token", token}, {"password", "third password"}});
  EXPECT_EQ(reused.code(), "TOKEN_INVALID");
}

// A reset link lives one hour. 3,601,000 ms is one second past it, which gives TOKEN_EXPIRED.
TEST_P(AuthFlow, ResetLinksExpireAfterAnHour) {
  registerVerified(server(), "slow@example.com");
  client().post("/api/auth/forgot-password", {{"email", "slow@example.com"}});
  auto mail = server().takeMail("password_reset", "slow@example.com");
  ASSERT_TRUE(mail);
  server().advance(3601'000);
  auto r = client().post("/api/auth/reset-password", {{"token", TestServer::tokenOf(*mail)}, {"password", "12345678"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.code(), "TOKEN_EXPIRED");
}

// Administrator rights come from the configured adminEmails list, checked per account at sign-in.
// The listed address gets isAdmin true and another verified account gets false.
TEST_P(AuthFlow, AdministratorsComeFromTheCommandLineList) {
  start([](api::AppConfig& c) { c.adminEmails = {"boss@example.com"}; });
  SignedIn boss = registerVerified(server(), "boss@example.com");
  SignedIn staff = registerVerified(server(), "staff@example.com");
  auto r = client().post("/api/auth/login", {{"email", "boss@example.com"}, {"password", boss.password}});
  EXPECT_EQ(r.json()["user"]["isAdmin"], true);
  auto s = client().post("/api/auth/login", {{"email", "staff@example.com"}, {"password", staff.password}});
  EXPECT_EQ(s.json()["user"]["isAdmin"], false);
}

// Registering an address first gives nothing. A newer registration replaces the older one, so the
// first registrant's link and password stop working, and administrator rights arrive only when the
// address is proved.
TEST_P(AuthFlow, RegisteringSomeoneElsesAddressFirstGainsNothing) {
  start([](api::AppConfig& c) { c.adminEmails = {"owner@example.com"}; });
  auto c = client();
  // Reads is_admin straight from the users table so the check does not depend on what the API
  // reports. It is false when the query fails or finds no row.
  auto isAdminInStore = [&] {
    auto lease = server().database().acquire();
    auto rows = (*lease)->exec("SELECT is_admin FROM users WHERE email = $1", {"owner@example.com"});
    return rows && !rows->rows.empty() && rows->rows[0].integer("is_admin") == 1;
  };
  // A stranger registers the address with a password of their own.
  ASSERT_EQ(c.post("/api/auth/register", {{"email", "owner@example.com"}, {"password", "strangers pass"}}).status, 201);
  auto strangersLink = server().takeMail("verify_email", "owner@example.com");
  ASSERT_TRUE(strangersLink);
  EXPECT_FALSE(isAdminInStore()) << "the operator's list gave rights to an unproved address";

  // The owner registers it too, as the client does, waits for the mail and follows the link.
  auto reg = c.post("/api/auth/register", {{"email", "owner@example.com"}, {"password", "owners pass"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  EXPECT_EQ(reg.json()["verificationRequired"], true);
  auto ownersLink = server().takeMail("verify_email", "owner@example.com");
  ASSERT_TRUE(ownersLink);
  // The first registrant's link was invalidated by the newer registration.
  EXPECT_EQ(c.post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*strangersLink)}}).code(), "TOKEN_INVALID");
  auto verified =
      c.post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*ownersLink)}, {"password", "owners pass"}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(verified.json()["user"]["isAdmin"], true);

  // The stranger's password opens nothing, the owner's does, and the address is now taken.
  auto stranger = c.post("/api/auth/login", {{"email", "owner@example.com"}, {"password", "strangers pass"}});
  EXPECT_EQ(stranger.status, 401);
  EXPECT_EQ(stranger.code(), "INVALID_CREDENTIALS");
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "owner@example.com"}, {"password", "owners pass"}}).status, 200);
  // Once the address is verified it cannot be registered again (EMAIL_IN_USE).
  auto late = c.post("/api/auth/register", {{"email", "owner@example.com"}, {"password", "strangers pass"}});
  EXPECT_EQ(late.code(), "EMAIL_IN_USE");
}

// The victim registers, someone else registers the same address after them, and the victim
// follows the newest mail's link: from a client that asks for the password on that step, or from
// the victim's own client, whose proof is no longer the latest, which leaves the verified owner to
// set a password.
TEST_P(AuthFlow, RegisteringAnAddressAgainNeverLetsTheSecondRegistrantIn) {
  // Four cases cross two choices: giving the password at verification or not, and whether the
  // address is on the administrator list. Each listed address is used by one case.
  start([](api::AppConfig& c) { c.adminEmails = {"boss.asks@example.com", "boss.token@example.com"}; });
  struct Case {
    const char* email;
    bool passwordAtVerification;
    bool administrator;
  };
  const Case cases[] = {
      {"plain.asks@example.com", true, false},
      {"plain.token@example.com", false, false},
      {"boss.asks@example.com", true, true},
      {"boss.token@example.com", false, true},
  };
  const std::string victims = "victims password";
  const std::string attackers = "attackers password";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.email);
    server().advance(3'600'000);  // each case within a fresh hour of registrations from this address
    auto c = client();
    auto victimsRegistration = c.post("/api/auth/register", {{"email", k.email}, {"password", victims}});
    ASSERT_EQ(victimsRegistration.status, 201);
    ASSERT_TRUE(server().takeMail("verify_email", k.email));
    // The second registrant's registration also answers 201 and replaces the first. The mail taken
    // next carries the only valid link.
    ASSERT_EQ(c.post("/api/auth/register", {{"email", k.email}, {"password", attackers}}).status, 201);
    auto newest = server().takeMail("verify_email", k.email);
    ASSERT_TRUE(newest);

    // The proof shown is the first registration's, not the newest one's, so it does not carry the
    // registered password over.
    json verify = {{"token", TestServer::tokenOf(*newest)}, {"proof", victimsRegistration.json()["registrationProof"]}};
    if (k.passwordAtVerification) verify["password"] = victims;
    auto verified = c.post("/api/auth/verify-email", verify);
    ASSERT_EQ(verified.status, 200) << verified.body;
    EXPECT_EQ(verified.json()["user"]["isAdmin"], k.administrator);
    // hasPassword follows only from the password field at verification. Without it the verified
    // account has no password.
    EXPECT_EQ(verified.json()["user"]["hasPassword"], k.passwordAtVerification);
    Headers owner = {{"Authorization", "Bearer " + verified.json()["accessToken"].get<std::string>()}};
    // In that case the verified owner sets the password through change-password with the session
    // verification answered.
    if (!k.passwordAtVerification) {
      auto set = c.post("/api/auth/change-password", {{"newPassword", victims}}, owner);
      ASSERT_EQ(set.status, 200) << set.body;
    }

    // The second registrant's password never signs in, in any of the four cases.
    auto attacker = c.post("/api/auth/login", {{"email", k.email}, {"password", attackers}});
    EXPECT_EQ(attacker.status, 401);
    EXPECT_EQ(attacker.code(), "INVALID_CREDENTIALS");
    auto victim = c.post("/api/auth/login", {{"email", k.email}, {"password", victims}});
    ASSERT_EQ(victim.status, 200) << victim.body;
    EXPECT_EQ(victim.json()["user"]["isAdmin"], k.administrator);
    EXPECT_EQ(c.post("/api/auth/register", {{"email", k.email}, {"password", attackers}}).code(), "EMAIL_IN_USE");
  }
}

// A password sent with the verification link replaces the one given at registration, and the link
// then counts as spent.
TEST_P(AuthFlow, ThePasswordGivenAtVerificationIsTheAccounts) {
  auto c = client();
  ASSERT_EQ(c.post("/api/auth/register", {{"email", "typo@example.com"}, {"password", "registered pass"}}).status, 201);
  auto mail = server().takeMail("verify_email", "typo@example.com");
  ASSERT_TRUE(mail);
  std::string token = TestServer::tokenOf(*mail);
  // A weak password is refused before the link is spent.
  EXPECT_EQ(c.post("/api/auth/verify-email", {{"token", token}, {"password", "short"}}).code(), "INVALID_PASSWORD");
  auto verified = c.post("/api/auth/verify-email", {{"token", token}, {"password", "chosen at the link"}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  // The registration's password is gone and only the one chosen at the link signs in.
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "typo@example.com"}, {"password", "registered pass"}}).status, 401);
  EXPECT_EQ(c.post("/api/auth/login", {{"email", "typo@example.com"}, {"password", "chosen at the link"}}).status, 200);
  // The token was spent by the successful verification above.
  EXPECT_EQ(c.post("/api/auth/verify-email", {{"token", token}, {"password", "third password"}}).code(),
            "TOKEN_INVALID");
}

// Someone registers an address; whoever follows the mailed link reads the mailbox, but only the
// client that registered can show the proof its registration answered. Without that proof the
// password stays with nobody: a stranger who registered the owner's address never signs in once
// the owner has verified it, also when the address is on the administrator list.
TEST_P(AuthFlow, TheRegisteredPasswordOutlivesVerificationOnlyForTheClientThatRegistered) {
  // Only the proof from the latest registration keeps its password. Nothing, a made-up proof, or
  // the proof of a replaced registration all leave the verified account without one.
  start([](api::AppConfig& c) { c.adminEmails = {"boss@example.com"}; });
  enum class Shown { Nothing, WrongProof, EarlierProof, OwnProof };
  struct Case {
    const char* email;
    Shown shown;
    bool passwordKept;
  };
  const Case cases[] = {
      {"link.only@example.com", Shown::Nothing, false},  // a stranger registered it, or another device
      {"boss@example.com", Shown::Nothing, false},       // the same, on the administrator list
      {"wrong.proof@example.com", Shown::WrongProof, false},
      {"earlier.proof@example.com", Shown::EarlierProof, false},  // a registration that was replaced
      {"own.proof@example.com", Shown::OwnProof, true},
  };
  const std::string registered = "registered password";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.email);
    server().advance(3'600'000);  // each case within a fresh hour of registrations from this address
    auto c = client();
    // A registration whose mail went nowhere, then the one whose link is followed.
    auto earlier = c.post("/api/auth/register", {{"email", k.email}, {"password", "earlier password"}});
    ASSERT_EQ(earlier.status, 201) << earlier.body;
    ASSERT_TRUE(server().takeMail("verify_email", k.email));
    auto latest = c.post("/api/auth/register", {{"email", k.email}, {"password", registered}});
    ASSERT_EQ(latest.status, 201) << latest.body;
    auto mail = server().takeMail("verify_email", k.email);
    ASSERT_TRUE(mail);

    // The proof field is present only in the three cases that show one.
    json verify = {{"token", TestServer::tokenOf(*mail)}};
    if (k.shown == Shown::WrongProof) verify["proof"] = "not-what-registration-answered";
    if (k.shown == Shown::EarlierProof) verify["proof"] = earlier.json()["registrationProof"];
    if (k.shown == Shown::OwnProof) verify["proof"] = latest.json()["registrationProof"];
    auto verified = c.post("/api/auth/verify-email", verify);
    ASSERT_EQ(verified.status, 200) << verified.body;
    EXPECT_EQ(verified.json()["user"]["hasPassword"], k.passwordKept);
    // Administrator rights follow the list alone, whichever proof was shown: only the listed
    // address gets them.
    EXPECT_EQ(verified.json()["user"]["isAdmin"], std::string(k.email) == "boss@example.com");

    auto withRegistered = c.post("/api/auth/login", {{"email", k.email}, {"password", registered}});
    EXPECT_EQ(withRegistered.status, k.passwordKept ? 200 : 401) << withRegistered.body;
    // The replaced registration's password fails in every case, including OwnProof.
    EXPECT_EQ(c.post("/api/auth/login", {{"email", k.email}, {"password", "earlier password"}}).status, 401);
    if (!k.passwordKept) {
      // The verified owner sets a password of their own, which is the only one that works.
      Headers owner = {{"Authorization", "Bearer " + verified.json()["accessToken"].get<std::string>()}};
      ASSERT_EQ(c.post("/api/auth/change-password", {{"newPassword", "owners own"}}, owner).status, 200);
      EXPECT_EQ(c.post("/api/auth/login", {{"email", k.email}, {"password", "owners own"}}).status, 200);
    }
    // After verification the address is taken in every case.
    EXPECT_EQ(c.post("/api/auth/register", {{"email", k.email}, {"password", registered}}).code(), "EMAIL_IN_USE");
  }
}

// Addresses recorded unproved (by a server that did not ask for verification at the time) may
// hold sessions; a new registration of such an address ends them.
TEST_P(AuthFlow, RegisteringAnUnprovedAddressAgainEndsItsSessions) {
  // Clearing email_verified directly simulates an account recorded unproved whose session is still
  // valid (200 before the new registration).
  SignedIn old = registerVerified(server(), "legacy@example.com");
  {
    auto lease = server().database().acquire();
    ASSERT_TRUE((*lease)->exec("UPDATE users SET email_verified = 0 WHERE id = $1", {old.uid}));
  }
  ASSERT_EQ(client().get("/api/auth/sessions", old.bearer()).status, 200);
  // A new registration of that unproved address revokes both the old bearer and the old refresh
  // token.
  ASSERT_EQ(client().post("/api/auth/register", {{"email", old.email}, {"password", "another password"}}).status, 201);
  EXPECT_EQ(client().get("/api/auth/sessions", old.bearer()).status, 401);
  EXPECT_EQ(client().post("/api/auth/refresh", {{"refreshToken", old.refresh}}).status, 401);
}

// Without verification anyone may register any address, so being on the administrator list
// counts only once a link mailed to the address was followed.
TEST_P(AuthFlow, WithoutVerificationAnUnprovedAdministratorAddressHasNoRights) {
  // Verification is off, yet the listed address holds no rights until a mailed link is followed.
  // Registration and sign-in both report isAdmin false, and an admin route answers 403.
  start([](api::AppConfig& c) {
    c.verificationRequired = false;
    c.adminEmails = {"boss@example.com"};
  });
  auto c = client();
  auto reg = c.post("/api/auth/register", {{"email", "boss@example.com"}, {"password", "12345678"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  EXPECT_EQ(reg.json()["user"]["isAdmin"], false);
  Headers bearer = {{"Authorization", "Bearer " + reg.json()["accessToken"].get<std::string>()}};
  EXPECT_EQ(c.get("/api/admin/health", bearer).status, 403);
  auto login = c.post("/api/auth/login", {{"email", "boss@example.com"}, {"password", "12345678"}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.json()["user"]["isAdmin"], false);

  // resend-verification still mails a link when verification is not required. Following it turns
  // the listed address into an administrator.
  EXPECT_EQ(c.post("/api/auth/resend-verification", {{"email", "boss@example.com"}}).status, 204);
  auto mail = server().takeMail("verify_email", "boss@example.com");
  ASSERT_TRUE(mail);
  auto verified = c.post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*mail)}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(verified.json()["user"]["isAdmin"], true);
}

// Deleting the account through one session also revokes a second session, and the address can be
// registered again.
TEST_P(AuthFlow, DeletingTheAccountEndsItsSessionsAndFreesTheAddress) {
  SignedIn user = registerVerified(server(), "leaving@example.com");
  // A second sign-in gives a separate session. It checks that deletion reaches sessions other than
  // the one that asked.
  SignedIn other = loginAs(server(), user.email, user.password);
  auto del = client().request("DELETE", "/api/auth/account", "", user.bearer());
  EXPECT_EQ(del.status, 204);
  EXPECT_EQ(client().get("/api/auth/sessions", other.bearer()).status, 401);
  EXPECT_EQ(client().post("/api/auth/refresh", {{"refreshToken", other.refresh}}).status, 401);
  EXPECT_EQ(client().post("/api/auth/login", {{"email", user.email}, {"password", user.password}}).code(),
            "INVALID_CREDENTIALS");
  EXPECT_EQ(client().post("/api/auth/register", {{"email", user.email}, {"password", "12345678"}}).status, 201);
}

// With no outside sign-in configured, Apple and Google tokens are refused with their
// *_AUTH_INVALID codes. Unlinking an unlinked account still answers 204.
TEST_P(AuthFlow, OutsideSignInAnswersAsNotConfigured) {
  SignedIn user = registerVerified(server(), "plain@example.com");
  auto c = client();
  EXPECT_EQ(c.post("/api/auth/apple", {{"identityToken", "x"}}).code(), "APPLE_AUTH_INVALID");
  EXPECT_EQ(c.post("/api/auth/google", {{"idToken", "x"}}).code(), "GOOGLE_AUTH_INVALID");
  EXPECT_EQ(c.post("/api/auth/apple/link", {{"identityToken", "x"}}, user.bearer()).code(), "APPLE_AUTH_INVALID");
  EXPECT_EQ(c.post("/api/auth/apple/unlink", json::object(), user.bearer()).status, 204);
  auto status = c.get("/api/auth/providers/status", user.bearer());
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.json()["appleLinked"], false);
  auto password = c.get("/api/auth/password-status", user.bearer());
  EXPECT_EQ(password.json()["hasPassword"], true);
}

// With Apple as the only way in, unlinking would leave no sign-in method. It is refused with 409
// AUTH_METHOD_LOCKOUT and changes nothing.
TEST_P(AuthFlow, UnlinkingTheOnlySignInMethodIsRefused) {
  SignedIn user = registerVerified(server(), "apple@example.com");
  {
    auto lease = server().database().acquire();
    // Gives the account an Apple subject and removes its password hash directly, so Apple is its
    // only sign-in method.
    ASSERT_TRUE(
        (*lease)->exec("UPDATE users SET apple_sub = 'apple-1', password_hash = NULL WHERE id = $1", {user.uid}));
  }
  auto r = client().post("/api/auth/apple/unlink", json::object(), user.bearer());
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.code(), "AUTH_METHOD_LOCKOUT");
  EXPECT_EQ(client().get("/api/auth/providers/status", user.bearer()).json()["appleLinked"], true);
  EXPECT_EQ(client().get("/api/auth/password-status", user.bearer()).json()["hasPassword"], false);
}

}  // namespace
}  // namespace tw::server::testing
