// Several server processes on one database: migrations and writes that race.

#include <future>
#include <thread>

#include "server/src/store/migrations.h"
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
  auto rows = (*lease)->exec("SELECT COUNT(*) AS n FROM schema_migrations");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->rows[0].integer("n"), 1);
}

using RacingRequests = StoreTest;
TW_STORE_TEST_SUITE(RacingRequests);

TEST_P(RacingRequests, OneRefreshTokenSpentTwiceAtOnceWinsAtMostOnce) {
  SignedIn user = registerVerified(server(), "race@example.com");
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(std::async(std::launch::async, [&] {
      return client().post("/api/auth/refresh", {{"refreshToken", user.refresh}}).status;
    }));
  }
  int ok = 0;
  for (auto& a : answers) {
    int status = a.get();
    EXPECT_TRUE(status == 200 || status == 401) << status;
    ok += status == 200;
  }
  EXPECT_LE(ok, 1);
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

TEST(DatabaseRestart, LostConnectionsAnswer503ThenRecover) {
  TestServerOptions options;
  options.store = StoreKind::Postgres;
  TestServer server(options);
  SignedIn user = registerVerified(server, "restart@example.com");
  auto c = server.client();
  ASSERT_EQ(c.get("/api/health").status, 200);
  server.storage().dropConnections();
  auto broken = c.get("/api/health");
  EXPECT_EQ(broken.status, 503);
  EXPECT_EQ(broken.code(), "UNAVAILABLE");
  int status = 0;
  for (int i = 0; i < 20 && status != 200; ++i) status = c.get("/api/me/preferences", user.bearer()).status;
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace tw::server::testing
