// The verification and reset links of a server without a front end: its own page, which hands the
// token to the desktop app and uses nothing up by being opened.

#include <optional>

#include "lib/protocol/email_links.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

class EmailLinkPage : public StoreTest {
 protected:
  // A verification mail, for a new registration, and a reset mail, for a verified account that
  // forgot its password.
  void mailBothLinks(std::optional<mail::MailMessage>& verify, std::optional<mail::MailMessage>& reset) {
    auto c = client();
    ASSERT_EQ(c.post("/api/auth/register", {{"email", "pending@example.com"}, {"password", "12345678"}}).status, 201);
    verify = server().takeMail("verify_email", "pending@example.com");
    ASSERT_TRUE(verify);
    registerVerified(server(), "known@example.com");
    ASSERT_EQ(c.post("/api/auth/forgot-password", {{"email", "known@example.com"}}).status, 204);
    reset = server().takeMail("password_reset", "known@example.com");
    ASSERT_TRUE(reset);
  }
};
TW_STORE_TEST_SUITE(EmailLinkPage);

// The link's path and query, as a browser would request it from this server.
std::string targetOf(const mail::MailMessage& m) {
  const std::string base = "http://tallywise.test";
  EXPECT_EQ(m.link.rfind(base, 0), 0u) << m.link;
  return m.link.substr(base.size());
}

TEST_P(EmailLinkPage, LinksInTheMailsAreTheRoutesWithTheirToken) {
  std::optional<mail::MailMessage> verify, reset;
  ASSERT_NO_FATAL_FAILURE(mailBothLinks(verify, reset));
  for (const auto& [mail, route] : {std::pair{*verify, "/verify-email"}, std::pair{*reset, "/reset-password"}}) {
    const std::string token = TestServer::tokenOf(mail);
    EXPECT_TRUE(protocol::isEmailLinkToken(token)) << token;
    EXPECT_EQ(mail.link, "http://tallywise.test" + std::string(route) + "?token=" + token);
    EXPECT_NE(mail.text.find(mail.link), std::string::npos);
  }
}

TEST_P(EmailLinkPage, OpeningTheLinkOffersTheAppAndUsesNothingUp) {
  auto c = client();
  std::optional<mail::MailMessage> verify, reset;
  ASSERT_NO_FATAL_FAILURE(mailBothLinks(verify, reset));

  struct Case {
    const mail::MailMessage& mail;
    const char* appLink;
  };
  for (const Case& k :
       {Case{*verify, "tallywise://verify-email?token="}, Case{*reset, "tallywise://reset-password?token="}}) {
    const std::string token = TestServer::tokenOf(k.mail);
    SCOPED_TRACE(k.appLink);
    // Opened more than once, as a mail scanner and then the user would.
    for (int i = 0; i < 2; ++i) {
      auto page = c.get(targetOf(k.mail));
      ASSERT_EQ(page.status, 200) << page.body;
      EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
      EXPECT_NE(page.body.find(std::string("href=\"") + k.appLink + token + "\""), std::string::npos) << page.body;
      EXPECT_NE(page.body.find("Open in Tallywise"), std::string::npos);
      EXPECT_EQ(page.header("referrer-policy"), "no-referrer");
      EXPECT_EQ(page.header("cache-control"), "no-store");
      const std::string policy = page.header("content-security-policy");
      EXPECT_EQ(policy.rfind("default-src 'none'; style-src 'sha256-", 0), 0u) << policy;
      EXPECT_EQ(page.body.find("<script"), std::string::npos);
      EXPECT_EQ(page.body.find("http"), std::string::npos) << "no outside resource, no link elsewhere";
    }
    EXPECT_EQ(c.request("HEAD", targetOf(k.mail)).status, 200);
  }
  // The tokens still work for the app.
  auto verified = c.post("/api/auth/verify-email", {{"token", TestServer::tokenOf(*verify)}});
  EXPECT_EQ(verified.status, 200) << verified.body;
  auto resetDone =
      c.post("/api/auth/reset-password", {{"token", TestServer::tokenOf(*reset)}, {"password", "a new password"}});
  EXPECT_EQ(resetDone.status, 204) << resetDone.body;
}

TEST_P(EmailLinkPage, ATokenOutsideTheAlphabetIsNeverEchoedNorOffered) {
  auto c = client();
  const char* targets[] = {
      "/verify-email?token=%3Cscript%3Ealert(1)%3C%2Fscript%3E",
      "/reset-password?token=abc%22%20onmouseover%3D%22x",
      "/verify-email?token=abc%26next%3Dhttps%3A%2F%2Fevil.example",
      "/verify-email?token=",
      "/reset-password",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    auto page = c.get(target);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("tallywise://"), std::string::npos);
    EXPECT_NE(page.body.find("This link is incomplete"), std::string::npos);
    for (const char* raw : {"<script", "onmouseover", "evil.example"})
      EXPECT_EQ(page.body.find(raw), std::string::npos);
  }
}

TEST_P(EmailLinkPage, OnlyTheTwoRoutesAndOnlyGetAndHead) {
  auto c = client();
  // (With a body it would not get this far: outside /api no body is read at all.)
  auto post = c.request("POST", "/verify-email?token=abc");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("allow"), "GET, HEAD");
  for (const char* target : {"/verify-email/extra?token=abc", "/Verify-Email?token=abc", "/", "/welcome"}) {
    auto r = c.get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.code(), "NOT_FOUND") << target;
  }
}

}  // namespace
}  // namespace tw::server::testing
