// Token rotation and reuse detection, revocation, rate limits, and answers that do not tell
// whether an address has an account.

#include <functional>

#include "server/src/store/users.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using Sessions = StoreTest;
TW_STORE_TEST_SUITE(Sessions);

// Posts a refresh token with no access token, as a client whose access token has expired would.
HttpResult refresh(HttpClient& c, const std::string& token) {
  return c.post("/api/auth/refresh", {{"refreshToken", token}});
}

TEST_P(Sessions, RefreshRotatesBothTokens) {
  SignedIn user = registerVerified(server(), "rotate@example.com");
  auto c = client();
  // A refresh answers with a new access token, a new refresh token and the user.
  auto r = refresh(c, user.refresh);
  ASSERT_EQ(r.status, 200) << r.body;
  std::string access = r.json()["accessToken"];
  std::string next = r.json()["refreshToken"];
  EXPECT_NE(next, user.refresh);
  EXPECT_NE(access, user.access);
  EXPECT_EQ(r.json()["user"]["uid"], user.uid);
  EXPECT_EQ(c.get("/api/auth/password-status", {{"Authorization", "Bearer " + access}}).status, 200);
  // The old access token is refused at once, without any time passing.
  EXPECT_EQ(c.get("/api/auth/password-status", user.bearer()).status, 401);  // replaced
  // The new refresh token can itself be exchanged.
  EXPECT_EQ(refresh(c, next).status, 200);
}

TEST_P(Sessions, AReusedRefreshTokenEndsTheSession) {
  SignedIn user = registerVerified(server(), "stolen@example.com");
  auto c = client();
  auto first = refresh(c, user.refresh);
  ASSERT_EQ(first.status, 200);
  std::string legitRefresh = first.json()["refreshToken"];
  std::string legitAccess = first.json()["accessToken"];

  // The old token shows up again after its grace: whoever holds either copy is shut out.
  server().advance(61'000);
  // The grace is shorter than 61 s, so the old token now counts as reused and is refused.
  auto replay = refresh(c, user.refresh);
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(replay.code(), "UNAUTHORIZED");
  // The legitimate holder's newer token is refused too: reuse ends the whole session, not just the
  // one token.
  EXPECT_EQ(refresh(c, legitRefresh).status, 401);
  EXPECT_EQ(c.get("/api/auth/sessions", {{"Authorization", "Bearer " + legitAccess}}).status, 401);
  // Other sessions of the same user are not affected.
  SignedIn other = loginAs(server(), user.email, user.password);
  // A fresh login still works, so the user's other sessions are not affected.
  EXPECT_EQ(c.get("/api/auth/sessions", other.bearer()).status, 200);
}

TEST_P(Sessions, ARetryAfterALostAnswerKeepsTheSessionWithinTheGrace) {
  SignedIn user = registerVerified(server(), "retry@example.com");
  auto c = client();
  ASSERT_EQ(refresh(c, user.refresh).status, 200);  // this answer never arrives
  // 20 s after the first rotation, the old token is still inside the grace.
  server().advance(20'000);
  auto retried = refresh(c, user.refresh);
  ASSERT_EQ(retried.status, 200) << retried.body;
  // 40 s after the first rotation; the second retry is measured from that rotation, not from the
  // first retry.
  server().advance(20'000);
  auto again = refresh(c, user.refresh);  // lost once more; the grace is not renewed by retries
  ASSERT_EQ(again.status, 200) << again.body;
  // The tokens from the last retry form a working pair: the access token is accepted and the
  // refresh token can be exchanged.
  std::string current = again.json()["refreshToken"];
  EXPECT_EQ(
      c.get("/api/auth/password-status", {{"Authorization", "Bearer " + std::string(again.json()["accessToken"])}})
          .status,
      200);
  EXPECT_EQ(refresh(c, current).status, 200);
}

TEST_P(Sessions, TheGraceNeverHelpsATokenThief) {
  struct Case {
    const char* name;
    std::int64_t waitMs;  // before the old token shows up again
    bool rotateTwice;     // the owner refreshed once more before that
    int replayStatus;
  };
  // Cases: a replay after the grace, a replay of a token two rotations old even within 1 s, and a
  // replay within the grace, which is the only one allowed.
  const Case cases[] = {
      {"after the grace", 61'000, false, 401},
      {"two rotations back", 1'000, true, 401},
      {"within the grace", 1'000, false, 200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The case index, taken from the pointer difference, keeps each case on its own account.
    SignedIn user = registerVerified(server(), std::string("thief-") + std::to_string(&k - cases) + "@example.com");
    auto c = client();
    auto owner = refresh(c, user.refresh);
    ASSERT_EQ(owner.status, 200);
    std::string ownerRefresh = owner.json()["refreshToken"];
    if (k.rotateTwice) {
      auto next = refresh(c, ownerRefresh);
      ASSERT_EQ(next.status, 200);
      ownerRefresh = next.json()["refreshToken"];
    }
    server().advance(k.waitMs);
    // Replays within the grace succeed, and replays of a token two rotations back are refused even
    // inside it.
    EXPECT_EQ(refresh(c, user.refresh).status, k.replayStatus);
    // Either the replay itself ended the session, or the owner's token, replaced by the thief's,
    // does when it comes back: the session never lives on with two holders.
    EXPECT_EQ(refresh(c, ownerRefresh).status, 401);
    // A fresh login lists exactly one session, so in each case the compromised session ended.
    SignedIn fresh = loginAs(server(), user.email, user.password);
    auto sessions = c.get("/api/auth/sessions", fresh.bearer());
    ASSERT_EQ(sessions.status, 200);
    EXPECT_EQ(sessions.json()["sessions"].size(), 1u) << sessions.body;
  }
}

TEST_P(Sessions, AccessTokensAreShortLivedAndRefreshTokensExpire) {
  SignedIn user = registerVerified(server(), "clock@example.com");
  auto c = client();
  // 14 minutes in, the access token is accepted; at 16 minutes it is refused, so its lifetime lies
  // between them.
  server().advance(14 * 60'000);
  EXPECT_EQ(c.get("/api/auth/password-status", user.bearer()).status, 200);
  server().advance(2 * 60'000);
  EXPECT_EQ(c.get("/api/auth/password-status", user.bearer()).status, 401);
  auto renewed = refresh(c, user.refresh);
  ASSERT_EQ(renewed.status, 200);
  // The refresh token from 16 minutes in is refused 61 days later, so refresh tokens expire in
  // under 61 days.
  server().advance(61LL * 24 * 3600'000);
  EXPECT_EQ(refresh(c, renewed.json()["refreshToken"]).status, 401);
}

// An access token in use is remembered for a moment, so that each request need not look it up;
// whatever ends its session, or replaces it, takes it away at once.
TEST_P(Sessions, AnAccessTokenInUseIsRefusedTheMomentItsSessionEnds) {
  struct Case {
    const char* name;
    // Ends the session in one way and returns the HTTP status of that call.
    std::function<int(HttpClient&, const SignedIn&)> end;
  };
  const Case cases[] = {
      {"sign-out",
       [](HttpClient& c, const SignedIn& u) {
         return c.post("/api/auth/logout", {{"refreshToken", u.refresh}}, u.bearer()).status;
       }},
      {"refresh", [](HttpClient& c, const SignedIn& u) { return refresh(c, u.refresh).status; }},
      {"account deleted",
       [](HttpClient& c, const SignedIn& u) {
         return c.request("DELETE", "/api/auth/account", "", u.bearer()).status;
       }},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SignedIn user = registerVerified(server(), "in-use" + std::to_string(n++) + "@example.com");
    auto c = client();
    // This first request puts the access token in use before the session ends.
    ASSERT_EQ(c.get("/api/me/preferences", user.bearer()).status, 200);
    int ended = k.end(c, user);
    // Logout answers 204 and a refresh answers 200, so either counts as success.
    ASSERT_TRUE(ended == 200 || ended == 204) << ended;
    // The refusal comes with no clock advance, so the remembered token is dropped at once rather
    // than timing out.
    EXPECT_EQ(c.get("/api/me/preferences", user.bearer()).status, 401);
  }
}

TEST_P(Sessions, ADisabledUserLosesEverySession) {
  SignedIn user = registerVerified(server(), "disabled@example.com");
  SignedIn second = loginAs(server(), user.email, user.password);
  {
    auto lease = server().database().acquire();
    ASSERT_TRUE(store::setDisabled(**lease, user.uid, server().now(), std::string("abuse")));
  }
  auto c = client();
  for (const SignedIn* s : {&user, &second}) {
    // Both sessions lose their access and refresh tokens at once.
    EXPECT_EQ(c.get("/api/me/preferences", s->bearer()).status, 401);
    EXPECT_EQ(refresh(c, s->refresh).status, 401);
  }
  auto login = c.post("/api/auth/login", {{"email", user.email}, {"password", user.password}});
  // Sign-in is refused with its own 403 code rather than the 401 of a wrong password.
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(login.code(), "ACCOUNT_DISABLED");
  // Re-enabling lets the user sign in again, but the old sessions stay ended.
  {
    auto lease = server().database().acquire();
    ASSERT_TRUE(store::setDisabled(**lease, user.uid, std::nullopt, std::nullopt));
  }
  // Lifting the block does not revive sessions ended by it.
  EXPECT_EQ(refresh(c, second.refresh).status, 401);
  EXPECT_EQ(c.post("/api/auth/login", {{"email", user.email}, {"password", user.password}}).status, 200);
}

TEST_P(Sessions, ChangingThePasswordEndsTheOtherSessions) {
  SignedIn here = registerVerified(server(), "change@example.com", "first password");
  SignedIn elsewhere = loginAs(server(), here.email, here.password);
  auto c = client();
  struct Case {
    json body;
    int status;
    const char* code;
  };
  // A missing or wrong current password answers 403, a current password that is not a string
  // answers 400 with the same code, and a too-short new password answers INVALID_PASSWORD.
  const Case refused[] = {
      {{{"newPassword", "second password"}}, 403, "INVALID_CREDENTIALS"},
      {{{"newPassword", "second password"}, {"currentPassword", "wrong one"}}, 403, "INVALID_CREDENTIALS"},
      {{{"newPassword", "second password"}, {"currentPassword", 5}}, 400, "INVALID_CREDENTIALS"},
      {{{"newPassword", "short"}, {"currentPassword", "first password"}}, 400, "INVALID_PASSWORD"},
  };
  for (const auto& k : refused) {
    auto r = c.post("/api/auth/change-password", k.body, here.bearer());
    EXPECT_EQ(r.status, k.status) << k.body.dump();
    EXPECT_EQ(r.code(), k.code) << k.body.dump();
  }
  // Refused attempts leave the other session alive.
  EXPECT_EQ(c.get("/api/auth/sessions", elsewhere.bearer()).status, 200);

  auto ok = c.post("/api/auth/change-password",
                   {{"newPassword", "second password"}, {"currentPassword", "first password"}}, here.bearer());
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["emailNotified"], false);  // no SMTP: the notice only reached the log
  // takeMail finds the notice of that kind for that address.
  EXPECT_TRUE(server().takeMail("password_changed", here.email));
  // The session that changed the password keeps working; only the others end.
  EXPECT_EQ(c.get("/api/auth/sessions", here.bearer()).status, 200);
  EXPECT_EQ(c.get("/api/auth/sessions", elsewhere.bearer()).status, 401);
  EXPECT_EQ(refresh(c, elsewhere.refresh).status, 401);
  EXPECT_EQ(c.post("/api/auth/login", {{"email", here.email}, {"password", "second password"}}).status, 200);
}

TEST_P(Sessions, AUserWithoutPasswordSetsOneWithoutTheCurrent) {
  SignedIn user = registerVerified(server(), "nopass@example.com");
  {
    auto lease = server().database().acquire();
    // An account with no password hash but another sign-in identity set.
    ASSERT_TRUE((*lease)->exec("UPDATE users SET password_hash = NULL, apple_sub = 'a' WHERE id = $1", {user.uid}));
  }
  // With no password stored, no currentPassword is needed.
  auto r = client().post("/api/auth/change-password", {{"newPassword", "brand new pw"}}, user.bearer());
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(client().get("/api/auth/password-status", user.bearer()).json()["hasPassword"], true);
}

TEST_P(Sessions, DeviceSessionsCanBeListedAndEnded) {
  // These headers describe the device and are echoed back in the session list.
  Headers phone = {{"X-Client", "native"}, {"X-Device-Platform", "web"}, {"X-Device-Label", "Safari · macOS"}};
  SignedIn laptop = registerVerified(server(), "devices@example.com", "correct horse");
  SignedIn mobile = loginAs(server(), laptop.email, laptop.password, phone);
  SignedIn intruder = registerVerified(server(), "intruder@example.com");
  auto c = client();

  auto list = c.get("/api/auth/sessions", mobile.bearer());
  ASSERT_EQ(list.status, 200);
  auto sessions = list.json()["sessions"];
  // Two sessions, laptop and mobile; the intruder's session belongs to another user and is not
  // listed.
  ASSERT_EQ(sessions.size(), 2u);
  std::string mobileSid, laptopSid;
  for (const auto& s : sessions) {
    EXPECT_GT(s["createdAtMs"].get<std::int64_t>(), 0);
    EXPECT_GT(s["lastSeenAtMs"].get<std::int64_t>(), 0);
    // current marks the session of the token used for the request.
    if (s["current"] == true) {
      mobileSid = s["sid"];
      EXPECT_EQ(s["deviceLabel"], "Safari · macOS");
      EXPECT_EQ(s["platform"], "web");
      EXPECT_EQ(s["clientKind"], "native");
    } else {
      laptopSid = s["sid"];
    }
  }
  ASSERT_FALSE(mobileSid.empty());

  // Another user's session id answers like an unknown one.
  auto foreign = c.request("DELETE", "/api/auth/sessions/" + laptopSid, "", intruder.bearer());
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(foreign.code(), "NOT_FOUND");

  // Ending another of one's own sessions answers 200 with revokedCurrent false, and that session's
  // access token stops working.
  auto other = c.request("DELETE", "/api/auth/sessions/" + laptopSid, "", mobile.bearer());
  ASSERT_EQ(other.status, 200);
  EXPECT_EQ(other.json()["revokedCurrent"], false);
  EXPECT_EQ(c.get("/api/auth/sessions", laptop.bearer()).status, 401);

  auto self = c.request("DELETE", "/api/auth/sessions/" + mobileSid, "", mobile.bearer());
  ASSERT_EQ(self.status, 200);
  // Ending one's own session reports revokedCurrent true and ends it immediately.
  EXPECT_EQ(self.json()["revokedCurrent"], true);
  EXPECT_EQ(c.get("/api/auth/sessions", mobile.bearer()).status, 401);
}

TEST_P(Sessions, DeviceLabelsAreStoredAsUtf8WhateverTheirEncoding) {
  SignedIn user = registerVerified(server(), "labels@example.com");
  const std::pair<const char*, const char*> labels[] = {
      {"Chrome \xC2\xB7 Linux", "Chrome \xC2\xB7 Linux"},    // UTF-8, as the desktop bridge sends it
      {"Firefox \xB7 Windows", "Firefox \xC2\xB7 Windows"},  // ISO-8859-1, as a browser sends it
  };
  // A label that is not valid UTF-8 is taken as ISO-8859-1 and converted, so the lone high byte
  // becomes a two-byte sequence; a valid UTF-8 label is stored unchanged.
  for (const auto& [sent, stored] : labels) {
    SignedIn s = loginAs(server(), user.email, user.password, {{"X-Device-Label", sent}});
    auto list = client().get("/api/auth/sessions", s.bearer());
    ASSERT_EQ(list.status, 200) << list.body;
    std::string label;
    json answer = list.json();
    for (const auto& item : answer["sessions"]) {
      if (item["current"] == true) label = item["deviceLabel"];
    }
    EXPECT_EQ(label, stored) << list.body;
  }
}

TEST_P(Sessions, EndingOtherSessionsKeepsThisOne) {
  SignedIn a = registerVerified(server(), "many@example.com");
  SignedIn b = loginAs(server(), a.email, a.password);
  SignedIn c2 = loginAs(server(), a.email, a.password);
  auto c = client();
  // Ending the other sessions answers 204 and keeps only the calling one.
  EXPECT_EQ(c.request("DELETE", "/api/auth/sessions", "", b.bearer()).status, 204);
  auto list = c.get("/api/auth/sessions", b.bearer()).json()["sessions"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["current"], true);
  EXPECT_EQ(c.get("/api/auth/sessions", a.bearer()).status, 401);
  EXPECT_EQ(c.get("/api/auth/sessions", c2.bearer()).status, 401);
}

TEST_P(Sessions, LogoutEndsTheSessionOfTheRefreshToken) {
  SignedIn user = registerVerified(server(), "bye@example.com");
  auto c = client();
  // Logout answers 204 even without a token or with an unknown token.
  EXPECT_EQ(c.post("/api/auth/logout", json::object()).status, 204);
  EXPECT_EQ(c.post("/api/auth/logout", {{"refreshToken", "unknown"}}).status, 204);
  EXPECT_EQ(c.post("/api/auth/logout", {{"refreshToken", user.refresh}}).status, 204);
  EXPECT_EQ(refresh(c, user.refresh).status, 401);
  // Logout also ends the session's access token, not only its refresh token.
  EXPECT_EQ(c.get("/api/auth/sessions", user.bearer()).status, 401);
}

TEST_P(Sessions, SignInAndResetAnswersDoNotRevealAccounts) {
  SignedIn user = registerVerified(server(), "known@example.com");
  auto c = client();
  auto wrong = c.post("/api/auth/login", {{"email", "known@example.com"}, {"password", "not the password"}});
  auto unknown = c.post("/api/auth/login", {{"email", "unknown@example.com"}, {"password", "not the password"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.status, unknown.status);
  // A wrong password and an unknown address must give byte-identical answers.
  EXPECT_EQ(wrong.body, unknown.body);

  auto knownReset = c.post("/api/auth/forgot-password", {{"email", "known@example.com"}});
  auto unknownReset = c.post("/api/auth/forgot-password", {{"email", "unknown@example.com"}});
  EXPECT_EQ(knownReset.status, 204);
  EXPECT_EQ(knownReset.status, unknownReset.status);
  EXPECT_EQ(knownReset.body, unknownReset.body);
  // Mail is sent only for the known address, though the answers are the same.
  EXPECT_TRUE(server().takeMail("password_reset", "known@example.com"));
  EXPECT_FALSE(server().takeMail("password_reset", "unknown@example.com"));
}

// A case of the rate-limit test; tighten lowers one rule so that three attempts pass and the
// fourth is refused.
struct LimitCase {
  const char* name;
  const char* path;
  std::function<json(int)> body;  // the i-th attempt
  std::function<void(api::RateRules&)> tighten;
};

// Each case checks three allowed attempts, then 429 with RATE_LIMIT and a Retry-After header, then
// success again once 61 s pass the 60 s window.
TEST_P(Sessions, RateLimitsAnswer429UntilTheWindowPasses) {
  const LimitCase cases[] = {
      {"login per address", "/api/auth/login",
       [](int i) {
         return json{{"email", "u" + std::to_string(i) + "@example.com"}, {"password", "whatever1"}};
       },
       [](api::RateRules& r) {
         // Every attempt uses a new address with a wrong password, so only the per-address failure
         // count can trip.
         r.login.addressFailures = 3;
         r.login.windowMs = 60'000;
       }},
      {"login per account and address", "/api/auth/login",
       [](int) {
         // The same email and password each time, so the limit on that pair is what trips.
         return json{{"email", "victim@example.com"}, {"password", "guess1234"}};
       },
       [](api::RateRules& r) { r.login.pairFreeFailures = 3; }},
      {"register per address", "/api/auth/register",
       [](int i) {
         return json{{"email", "r" + std::to_string(i) + "@example.com"}, {"password", "12345678"}};
       },
       [](api::RateRules& r) {
         // Each rule is a count and a window in milliseconds: 3 attempts per 60 s.
         r.registerIp = {3, 60'000};
       }},
      {"forgot per account", "/api/auth/forgot-password",
       [](int) {
         return json{{"email", "victim@example.com"}};
       },
       [](api::RateRules& r) {
         r.forgotAccount = {3, 60'000};
       }},
      {"forgot per address", "/api/auth/forgot-password",
       [](int i) {
         return json{{"email", "f" + std::to_string(i) + "@example.com"}};
       },
       [](api::RateRules& r) {
         r.forgotIp = {3, 60'000};
       }},
      {"resend per account", "/api/auth/resend-verification",
       [](int) {
         return json{{"email", "victim@example.com"}};
       },
       [](api::RateRules& r) {
         r.resendAccount = {3, 60'000};
       }},
      {"resend per address", "/api/auth/resend-verification",
       [](int i) {
         return json{{"email", "v" + std::to_string(i) + "@example.com"}};
       },
       [](api::RateRules& r) {
         r.resendIp = {3, 60'000};
       }},
      {"refresh per address", "/api/auth/refresh",
       [](int i) {
         return json{{"refreshToken", "bogus" + std::to_string(i)}};
       },
       [](api::RateRules& r) {
         r.refreshIp = {3, 60'000};
       }},
  };
  for (const auto& k : cases) {
    // The server is started per case with that one rule tightened.
    start([&](api::AppConfig& c) { k.tighten(c.rates); });
    auto c = client();
    // EXPECT_NE is used because these attempts may fail for other reasons, such as 401; they must
    // just not be rate limited.
    for (int i = 0; i < 3; ++i) EXPECT_NE(c.post(k.path, k.body(i)).status, 429) << k.name << " attempt " << i;
    auto limited = c.post(k.path, k.body(3));
    EXPECT_EQ(limited.status, 429) << k.name;
    EXPECT_EQ(limited.code(), "RATE_LIMIT") << k.name;
    EXPECT_FALSE(limited.header("retry-after").empty()) << k.name;
    server().advance(61'000);
    EXPECT_NE(c.post(k.path, k.body(4)).status, 429) << k.name << " after the window";
  }
}

// Six valid refreshes from one address go past the limit of 3 without refusal.
TEST_P(Sessions, ManyUsersBehindOneAddressKeepRefreshing) {
  start([](api::AppConfig& c) { c.rates.refreshIp = {3, 60'000}; });
  std::vector<SignedIn> users;
  for (int i = 0; i < 6; ++i)
    users.push_back(registerVerified(server(), "office" + std::to_string(i) + "@example.com"));
  auto c = client();
  for (const SignedIn& u : users) EXPECT_EQ(refresh(c, u.refresh).status, 200) << u.email;
  // Tokens that are no longer valid are what the address limit counts.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(refresh(c, "rt_spent" + std::to_string(i)).status, 401);
  EXPECT_EQ(refresh(c, "rt_spent").status, 429);
}

TEST_P(Sessions, RefreshIsLimitedPerAccount) {
  start([](api::AppConfig& c) { c.rates.refreshAccount = {2, 60'000}; });
  SignedIn user = registerVerified(server(), "busy@example.com");
  auto c = client();
  std::string token = user.refresh;
  for (int i = 0; i < 2; ++i) {
    // Two exchanges use up the per-account limit of 2 per minute.
    auto r = refresh(c, token);
    ASSERT_EQ(r.status, 200);
    token = r.json()["refreshToken"];
  }
  auto limited = refresh(c, token);
  EXPECT_EQ(limited.status, 429);
  // The limit refused the exchange without using the token up.
  server().advance(61'000);
  // After the window, the same token still works: the refused exchange did not rotate or spend it.
  EXPECT_EQ(refresh(c, token).status, 200);
}

}  // namespace
}  // namespace tw::server::testing

namespace tw::server::testing {
namespace {

TEST_P(Sessions, ForwardedAddressesCountOnlyBehindATrustedProxy) {
  // Each round restarts the server with the proxy trusted or not and allows two failed logins per
  // address.
  for (bool trusted : {false, true}) {
    start([&](api::AppConfig& c) {
      c.trustProxy = trusted;
      c.rates.login.addressFailures = 2;
    });
    auto c = client();
    int limited = 0;
    for (int i = 0; i < 4; ++i) {
      // Each request claims another client address.
      Headers h = {{"X-Forwarded-For", "10.0.0." + std::to_string(i)}};
      limited += c.post("/api/auth/login", {{"email", "x@example.com"}, {"password", "12345678"}}, h).status == 429;
    }
    // Trusted: each claimed address gets one failure, so none reaches the limit. Untrusted: all
    // four attempts come from the same socket address, and attempts 3 and 4 are refused, giving 2.
    EXPECT_EQ(limited, trusted ? 0 : 2) << (trusted ? "trusted" : "untrusted");
  }
}

TEST_P(Sessions, AForwardedValueThatIsNoAddressIsIgnored) {
  start([](api::AppConfig& c) {
    c.trustProxy = true;
    // With verification off, register answers 201 with a session at once, whose stored address can
    // be checked.
    c.verificationRequired = false;
  });
  auto c = client();
  // Invalid bytes, a name, five parts, an address with a zone suffix, and a list whose last entry
  // is malformed.
  const char* forwarded[] = {"\xff\xfe", "not-an-address", "1.2.3.4.5", "::1%eth0", "203.0.113.9, \xc3("};
  int n = 0;
  for (const char* value : forwarded) {
    std::string email = "proxied" + std::to_string(n++) + "@example.com";
    auto r = c.post("/api/auth/register", {{"email", email}, {"password", "12345678"}}, {{"X-Forwarded-For", value}});
    ASSERT_EQ(r.status, 201) << value << " " << r.body;
    auto lease = server().database().acquire();
    auto ip =
        (*lease)->exec("SELECT s.ip FROM sessions s JOIN users u ON u.id = s.user_id WHERE u.email = $1", {email});
    ASSERT_TRUE(ip);
    ASSERT_EQ(ip->rows.size(), 1u);
    // Each is ignored, and the connection's own address is stored.
    EXPECT_EQ(ip->rows[0].text("ip"), "127.0.0.1") << value;
  }
  // A valid one is kept, in its canonical spelling.
  auto r = c.post("/api/auth/register", {{"email", "v6@example.com"}, {"password", "12345678"}},
                  {{"X-Forwarded-For", "10.0.0.1, 2001:DB8:0:0::1"}});
  ASSERT_EQ(r.status, 201);
  auto lease = server().database().acquire();
  auto ip = (*lease)->exec("SELECT ip FROM sessions WHERE user_id = $1", {r.json()["user"]["uid"].get<std::string>()});
  ASSERT_TRUE(ip);
  EXPECT_EQ(ip->rows.at(0).text("ip"), "2001:db8::1");
}

}  // namespace
}  // namespace tw::server::testing
