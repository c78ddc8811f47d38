// The synchronised preferences document and client log uploads.

#include "server/src/store/client_logs.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using Preferences = StoreTest;
TW_STORE_TEST_SUITE(Preferences);

// Sends the body as JSON with the given user's bearer token and returns the raw result, so callers
// can check refused writes as well.
HttpResult put(HttpClient& c, const SignedIn& u, const json& body) {
  return c.request("PUT", "/api/me/preferences", body.dump(),
                   {{"Authorization", "Bearer " + u.access}, {"Content-Type", "application/json"}});
}

TEST_P(Preferences, StartEmptyThenFollowTheUserAcrossDevices) {
  SignedIn laptop = registerVerified(server(), "prefs@example.com");
  SignedIn phone = loginAs(server(), laptop.email, laptop.password);
  auto c = client();
  // A user who never wrote preferences gets 200 with an empty object and a null version, not 404.
  auto empty = c.get("/api/me/preferences", laptop.bearer());
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(empty.json()["data"], json::object());
  EXPECT_TRUE(empty.json()["updatedAt"].is_null());

  // Null values and nested objects must come back unchanged, as the equality checks below require.
  json doc = {{"v", 1}, {"theme", "dark"}, {"appLock", nullptr}, {"monthPlans", {{"2026_11", {{"x", 1}}}}}};
  auto first = put(c, laptop, {{"patch", doc}});
  ASSERT_EQ(first.status, 200) << first.body;
  // updatedAt is the version string that later writes present in ifMatchUpdatedAt.
  std::string version = first.json()["updatedAt"];
  EXPECT_EQ(first.json()["data"], doc);

  // The phone is a separate session of the same account, so it must see the laptop's document and
  // the same version.
  auto seen = c.get("/api/me/preferences", phone.bearer());
  EXPECT_EQ(seen.json()["data"], doc);
  EXPECT_EQ(seen.json()["updatedAt"], version);
}

TEST_P(Preferences, AStaleVersionIsAConflict) {
  SignedIn user = registerVerified(server(), "stale@example.com");
  auto c = client();
  std::string v1 = put(c, user, {{"patch", {{"v", 1}, {"theme", "light"}}}}).json()["updatedAt"];
  // Presenting the current version is accepted and yields a new version.
  auto second = put(c, user, {{"patch", {{"v", 1}, {"theme", "dark"}}}, {"ifMatchUpdatedAt", v1}});
  ASSERT_EQ(second.status, 200);
  std::string v2 = second.json()["updatedAt"];
  EXPECT_NE(v1, v2);

  // v1 is now stale, so the write is refused with 409, and the answer carries the current version
  // v2; the stored theme stays "dark".
  auto stale = put(c, user, {{"patch", {{"v", 1}, {"theme", "system"}}}, {"ifMatchUpdatedAt", v1}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.json()["updatedAt"], v2);
  EXPECT_EQ(c.get("/api/me/preferences", user.bearer()).json()["data"]["theme"], "dark");
  // Writing again within the same millisecond still yields a new version.
  auto third = put(c, user, {{"patch", {{"v", 1}, {"theme", "system"}}}, {"ifMatchUpdatedAt", v2}});
  EXPECT_EQ(third.status, 200);
  EXPECT_NE(third.json()["updatedAt"], v2);
}

TEST_P(Preferences, AWholeDocumentReplacesAndAPartialPatchMerges) {
  SignedIn user = registerVerified(server(), "merge@example.com");
  auto c = client();
  put(c, user, {{"patch", {{"v", 1}, {"theme", "dark"}, {"planBudgets", {{"b", 1}}}}}});
  // The last budget was deleted on some device: the section is absent from its document.
  auto whole = put(c, user, {{"patch", {{"v", 1}, {"theme", "dark"}}}});
  // A patch that carries "v" replaces the stored document, so the section missing from it
  // disappears.
  EXPECT_FALSE(whole.json()["data"].contains("planBudgets"));
  // A patch without "v" merges into the stored document, keeping "v" and "theme".
  auto partial = put(c, user, {{"patch", {{"hideBalances", true}}}});
  EXPECT_EQ(partial.json()["data"], (json{{"v", 1}, {"theme", "dark"}, {"hideBalances", true}}));
}

TEST_P(Preferences, RefusesBadShapes) {
  SignedIn user = registerVerified(server(), "shapes@example.com");
  auto c = client();
  // Covered: no patch, a string patch, an array patch, and an ifMatchUpdatedAt that is not a
  // string.
  for (const json& body : {json::object(), json{{"patch", "x"}}, json{{"patch", json::array()}},
                           json{{"patch", json::object()}, {"ifMatchUpdatedAt", 5}}}) {
    auto r = put(c, user, body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_EQ(r.code(), "BAD_REQUEST");
  }
  // A 600 KiB body exceeds what this route accepts, so the answer is 413 rather than a shape
  // error.
  std::string huge = json{{"patch", {{"blob", std::string(600 * 1024, 'x')}}}}.dump();
  auto r = c.request("PUT", "/api/me/preferences", huge,
                     {{"Authorization", "Bearer " + user.access}, {"Content-Type", "application/json"}});
  EXPECT_EQ(r.status, 413);
}

using ClientLogs = StoreTest;
TW_STORE_TEST_SUITE(ClientLogs);

// Builds one well-formed log entry; tests vary only the scope and the level.
json entry(const std::string& scope, const std::string& level = "error") {
  return {{"level", level},      {"scope", scope},    {"message", "boom"},
          {"ts", 1765000000000}, {"platform", "web"}, {"appVersion", "1.1.0"}};
}

// Counts stored entries for one user, or with std::nullopt those uploaded without a signed-in
// user; -1 marks a failed count so that it shows up as a mismatch.
std::int64_t stored(TestServer& s, std::optional<std::string> uid) {
  auto lease = s.database().acquire();
  auto n = store::countClientLogs(**lease, std::move(uid));
  return n ? *n : -1;
}

TEST_P(ClientLogs, KeepsValidEntriesCutToSizeWithTheUser) {
  SignedIn user = registerVerified(server(), "logs@example.com");
  auto c = client();
  json entries = json::array(
      {entry(std::string(100, 's')), entry("a.b", "warn"), entry("x", "debug"), json(5), json{{"level", "error"}}});
  auto r = c.post("/api/client/logs", {{"entries", entries}}, user.bearer());
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(stored(server(), user.uid), 2);
  auto lease = server().database().acquire();
  auto scope = (*lease)->exec("SELECT scope FROM client_logs WHERE user_id = $1 ORDER BY scope DESC", {user.uid});
  ASSERT_TRUE(scope);
  // Sorting by scope descending puts the long scope first; it was cut from 100 to 96 characters.
  EXPECT_EQ(scope->rows[0].text("scope"), std::string(96, 's'));
}

TEST_P(ClientLogs, AcceptsAnonymousUploadsAndBoundsThem) {
  // At most 30 entries per hour.
  start([](api::AppConfig& c) { c.rates.clientLogEntries = {30, 60 * 60'000}; });
  auto c = client();
  json twenty = json::array();
  for (int i = 0; i < 20; ++i) twenty.push_back(entry("s"));
  // After 20 entries, a second 20 would make 40 of 30. The batch is refused, so the limit counts
  // entries rather than requests. A bearer header that does not authenticate does not escape the
  // limit, and the store still holds only the first 20.
  EXPECT_EQ(c.post("/api/client/logs", {{"entries", twenty}}).status, 204);
  EXPECT_EQ(c.post("/api/client/logs", {{"entries", twenty}}, {{"Authorization", "Bearer expired"}}).status, 429);
  EXPECT_EQ(stored(server(), std::nullopt), 20);

  json tooMany = json::array();
  for (int i = 0; i < 51; ++i) tooMany.push_back(entry("s"));
  // 51 entries in one upload answers 413, a size refusal distinct from the 429 of the rate limit.
  EXPECT_EQ(c.post("/api/client/logs", {{"entries", tooMany}}).status, 413);
}

TEST_P(ClientLogs, MaintenanceDropsOnlyWhatIsPastRetention) {
  SignedIn user = registerVerified(server(), "old@example.com");
  SignedIn ended = loginAs(server(), user.email, user.password);
  // The second session is ended by logout, so maintenance has an ended session to remove.
  ASSERT_EQ(client().post("/api/auth/logout", {{"refreshToken", ended.refresh}}).status, 204);
  ASSERT_EQ(client().post("/api/client/logs", {{"entries", json::array({entry("old")})}}).status, 204);
  // The first entry is 29 days old when the second is written; after 2 more days they are 31 and 2
  // days old.
  server().advance(29LL * 24 * 3600'000);
  ASSERT_EQ(client().post("/api/client/logs", {{"entries", json::array({entry("new")})}}).status, 204);
  server().advance(2LL * 24 * 3600'000);
  server().app().maintain();
  // Only the 2-day-old entry survives, so the retention lies between 2 and 31 days.
  EXPECT_EQ(stored(server(), std::nullopt), 1);
  auto lease = server().database().acquire();
  auto sessions = (*lease)->exec("SELECT COUNT(*) AS n FROM sessions WHERE user_id = $1", {user.uid});
  ASSERT_TRUE(sessions);
  EXPECT_EQ(sessions->rows[0].integer("n"), 1);  // the ended one is gone, the live one stays
  // The original session's refresh token still works after maintenance.
  auto refreshed = client().post("/api/auth/refresh", {{"refreshToken", user.refresh}});
  EXPECT_EQ(refreshed.status, 200);
}

}  // namespace
}  // namespace tw::server::testing
