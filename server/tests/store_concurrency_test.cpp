// Several server processes on one database: migrations and writes that race.

#include <algorithm>
#include <future>
#include <thread>

#include "server/src/core/crypto.h"
#include "server/src/store/migrations.h"
#include "server/src/store/sessions.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

class Concurrency : public ::testing::TestWithParam<StoreKind> {};
TW_STORE_TEST_SUITE(Concurrency);

TEST_P(Concurrency, ServersStartingTogetherMigrateOnce) {
  TestStorage storage(GetParam());
  std::vector<std::unique_ptr<db::Database>> servers;
  for (int i = 0; i < 4; ++i) servers.push_back(storage.open(2));
  std::vector<std::future<bool>> done;
  for (auto& db : servers) {
    done.push_back(std::async(std::launch::async, [&db] { return store::migrate(*db).ok(); }));
  }
  for (auto& d : done) EXPECT_TRUE(d.get());
  auto lease = servers[0]->acquire();
  ASSERT_TRUE(lease);
  // Versions count up from 1, each recorded once.
  auto rows = (*lease)->exec("SELECT COUNT(*) AS n, MAX(version) AS latest FROM schema_migrations");
  ASSERT_TRUE(rows);
  EXPECT_GE(rows->rows[0].integer("latest"), 1);
  EXPECT_EQ(rows->rows[0].integer("n"), rows->rows[0].integer("latest"));
}

using RacingRequests = StoreTest;
TW_STORE_TEST_SUITE(RacingRequests);

// How many of the refresh tokens handed out still belong to a live session.
int liveRefreshTokens(TestServer& server, const std::vector<std::string>& tokens) {
  auto lease = server.database().acquire();
  EXPECT_TRUE(lease);
  int live = 0;
  for (const auto& token : tokens) {
    auto found = store::findSessionByRefresh(**lease, sha256Hex(token));
    EXPECT_TRUE(found);
    live += found && *found && !(*found)->revoked;
  }
  return live;
}

// Requests racing with one token may each be answered (the grace for a retry after a lost answer
// lets the token the last rotation replaced through once more), but every answer replaces the one
// before it: at most one holder keeps a working token.
TEST_P(RacingRequests, OneRefreshTokenSpentTwiceAtOnceLeavesAtMostOneHolder) {
  SignedIn user = registerVerified(server(), "race@example.com");
  std::vector<std::future<HttpResult>> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(std::async(std::launch::async, [&] {
      return client().post("/api/auth/refresh", {{"refreshToken", user.refresh}});
    }));
  }
  std::vector<std::string> issued;
  for (auto& a : answers) {
    HttpResult r = a.get();
    EXPECT_TRUE(r.status == 200 || r.status == 401) << r.status;
    if (r.status == 200) issued.push_back(r.json()["refreshToken"]);
  }
  EXPECT_LE(liveRefreshTokens(server(), issued), 1);
}

// The second request reaches the token while the first one's rotation is not yet committed: the
// first has replaced the session's tokens and waits, at its last write, for a user row the test
// holds locked. Whatever the isolation level, the second never makes a second holder: without a
// grace it loses, and as a reuse ends the session; with one it counts as the retry of a lost answer and replaces the
// first's tokens.
class RefreshDuringRotation : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Isolation, RefreshDuringRotation,
                         ::testing::Values("read committed", "repeatable read", "serializable"), [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_P(RefreshDuringRotation, TheSecondSpenderOfATokenNeverMakesASecondHolder) {
  struct Case {
    std::int64_t graceMs;
    int secondStatus;
    int liveAfter;  // without a grace the second spend is a reuse, which ends the session
  };
  for (Case k : {Case{0, 401, 0}, Case{60'000, 200, 1}}) {
    SCOPED_TRACE("grace " + std::to_string(k.graceMs) + " ms");
    TestServerOptions options;
    options.store = StoreKind::Postgres;
    options.configure = [&](api::AppConfig& c) { c.refreshGraceMs = k.graceMs; };
    std::string level = GetParam();
    // A backslash keeps the space inside the setting; it is doubled to survive the quoted conninfo.
    if (auto space = level.find(' '); space != std::string::npos) level.replace(space, 1, "\\\\ ");
    options.pgSettings = "-c default_transaction_isolation=" + level;
    TestServer server(options);
    SignedIn user = registerVerified(server, "rotation@example.com");
    PgSession holder(server.storage());
    holder.exec("BEGIN");
    holder.exec("SELECT id FROM users WHERE id = '" + user.uid + "' FOR UPDATE");
    auto spend = [&] { return server.client().post("/api/auth/refresh", {{"refreshToken", user.refresh}}); };
    auto first = std::async(std::launch::async, spend);
    ASSERT_TRUE(holder.awaitLockWaiters(1)) << "the first refresh never reached the user row";
    auto second = std::async(std::launch::async, spend);
    ASSERT_TRUE(holder.awaitLockWaiters(2)) << "the second refresh never reached the session row";
    holder.exec("COMMIT");
    HttpResult firstAnswer = first.get();
    HttpResult secondAnswer = second.get();
    ASSERT_EQ(firstAnswer.status, 200);
    ASSERT_EQ(secondAnswer.status, k.secondStatus) << secondAnswer.body;
    std::vector<std::string> issued{firstAnswer.json()["refreshToken"]};
    if (secondAnswer.status == 200) issued.push_back(secondAnswer.json()["refreshToken"]);
    EXPECT_EQ(liveRefreshTokens(server, issued), k.liveAfter);
  }
}

// Two retries of the token the last rotation replaced, within the grace, both past their reads
// and waiting for the session row the test holds: the one that writes first gets the tokens, and
// the other finds the session moved on and gets none.
TEST(RefreshRetries, TwoRetriesRacingWithinTheGraceGetTokensOnceBetweenThem) {
  TestServerOptions options;
  options.store = StoreKind::Postgres;
  TestServer server(options);
  SignedIn user = registerVerified(server, "retries@example.com");
  auto spend = [&] { return server.client().post("/api/auth/refresh", {{"refreshToken", user.refresh}}); };
  ASSERT_EQ(spend().status, 200);  // the rotation whose answer the retries stand for

  PgSession holder(server.storage());
  holder.exec("BEGIN");
  holder.exec("SELECT id FROM sessions WHERE user_id = '" + user.uid + "' FOR UPDATE");
  auto first = std::async(std::launch::async, spend);
  auto second = std::async(std::launch::async, spend);
  ASSERT_TRUE(holder.awaitLockWaiters(2)) << "the retries never both reached the session row";
  holder.exec("COMMIT");
  std::vector<std::string> issued;
  for (HttpResult r : {first.get(), second.get()}) {
    EXPECT_TRUE(r.status == 200 || r.status == 401) << r.status << " " << r.body;
    if (r.status == 200) issued.push_back(r.json()["refreshToken"]);
  }
  EXPECT_LE(issued.size(), 1u);
  EXPECT_LE(liveRefreshTokens(server, issued), 1);
}

TEST_P(RacingRequests, SimultaneousPreferenceWritesAllLand) {
  SignedIn user = registerVerified(server(), "writers@example.com");
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 8; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      json body = {{"patch", {{"k" + std::to_string(i), i}}}};
      return client()
          .request("PUT", "/api/me/preferences", body.dump(),
                   {{"Authorization", "Bearer " + user.access}, {"Content-Type", "application/json"}})
          .status;
    }));
  }
  for (auto& a : answers) EXPECT_EQ(a.get(), 200);
  auto doc = client().get("/api/me/preferences", user.bearer()).json()["data"];
  EXPECT_EQ(doc.size(), 8u) << doc.dump();
}

// Every pooled connection is open and idle when the database ends them all; then each kind of
// request, reads and writes, in and outside transactions, arrives on a stale connection.
TEST(DatabaseRestart, NoRequestFailsAfterTheDatabaseRestarts) {
  TestServerOptions options;
  options.store = StoreKind::Postgres;
  TestServer server(options);
  SignedIn owner = registerVerified(server, "restart@example.com");
  constexpr int kClients = 8;  // the server's pool size: every pooled connection gets used
  std::vector<SignedIn> sessions;
  for (int i = 0; i < kClients; ++i) sessions.push_back(loginAs(server, owner.email, owner.password));

  auto round = [&](int i) {
    SignedIn& me = sessions[static_cast<std::size_t>(i)];
    auto c = server.client();
    std::vector<std::string> failures;
    auto expect = [&](const char* what, const HttpResult& r) {
      if (r.status / 100 != 2) failures.push_back(std::string(what) + " " + std::to_string(r.status) + " " + r.body);
    };
    expect("health", c.get("/api/health"));
    expect("preferences", c.get("/api/me/preferences", me.bearer()));
    auto refreshed = c.post("/api/auth/refresh", {{"refreshToken", me.refresh}});
    expect("refresh", refreshed);
    if (refreshed.status == 200) {
      me.access = refreshed.json()["accessToken"];
      me.refresh = refreshed.json()["refreshToken"];
    }
    json patch = {{"patch", {{"k" + std::to_string(i), i}}}};
    expect("write", c.request("PUT", "/api/me/preferences", patch.dump(),
                              {{"Authorization", "Bearer " + me.access}, {"Content-Type", "application/json"}}));
    return failures;
  };
  auto allAtOnce = [&] {
    std::vector<std::future<std::vector<std::string>>> answers;
    for (int i = 0; i < kClients; ++i) answers.push_back(std::async(std::launch::async, round, i));
    std::string failures;
    for (auto& a : answers) {
      for (auto& f : a.get()) failures += f + "\n";
    }
    return failures;
  };

  EXPECT_EQ(allAtOnce(), "") << "before the restart";
  for (int restart = 1; restart <= 2; ++restart) {
    server.storage().dropConnections();
    EXPECT_EQ(allAtOnce(), "") << "after restart " << restart;
  }
}

}  // namespace
}  // namespace tw::server::testing

namespace tw::server::testing {
namespace {

// A known address and an unknown one must not answer in different times: with the users table
// locked, every request that would read it waits, so an answer that arrives shows that neither
// kind of address is looked up before answering.
TEST(MailRequests, AnswerBeforeTheAddressIsLookedUp) {
  TestServerOptions options;
  options.store = StoreKind::Postgres;
  TestServer server(options);
  registerVerified(server, "known@example.com");
  ASSERT_EQ(
      server.client().post("/api/auth/register", {{"email", "pending@example.com"}, {"password", "12345678"}}).status,
      201);
  ASSERT_TRUE(server.takeMail("verify_email", "pending@example.com"));

  PgSession holder(server.storage());
  holder.exec("BEGIN");
  holder.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE");
  const std::pair<const char*, const char*> requests[] = {
      {"/api/auth/forgot-password", "known@example.com"},
      {"/api/auth/forgot-password", "nobody@example.com"},
      {"/api/auth/resend-verification", "pending@example.com"},
      {"/api/auth/resend-verification", "nobody@example.com"},
  };
  std::vector<std::future<int>> answers;
  for (const auto& r : requests) {
    answers.push_back(std::async(std::launch::async, [&server, path = r.first, email = r.second] {
      return server.client().post(path, {{"email", email}}).status;
    }));
  }
  bool answered = true;
  for (auto& a : answers) answered = answered && a.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  holder.exec("COMMIT");
  ASSERT_TRUE(answered) << "a request waited for the locked users table";
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].get(), 204) << requests[i].first;

  // The lookups ran afterwards: the known addresses get their mail, the unknown nothing.
  EXPECT_TRUE(server.takeMail("password_reset", "known@example.com"));
  EXPECT_TRUE(server.takeMail("verify_email", "pending@example.com"));
  EXPECT_EQ(server.mailCount(), 0u);
}

}  // namespace
}  // namespace tw::server::testing
