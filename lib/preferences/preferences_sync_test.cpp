// Preference synchronisation against a scripted server: debouncing, conflicts, failures, the
// pull once per user, and the demo user who never reaches the server.
#include "lib/preferences/preferences_sync.h"

#include <gtest/gtest.h>

#include <deque>

#include "lib/ledger/ledger_cache.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"

namespace tw::preferences {
namespace {

// A server for /me/preferences: answers are taken in order (the last one repeats), and every
// request is recorded with the time it arrived.
struct Server {
  // One request as the server received it: method, body parsed as JSON (null when the body is
  // empty), and the fake clock's time.
  struct Seen {
    std::string method;
    protocol::Json body;
    double at;
  };
  // Scripted answers, one queue per method. PUT requests take from puts, every other method from
  // gets.
  std::deque<FakeHost::FakeAnswer> puts, gets;
  std::vector<Seen> seen;

  // A 200 carrying the version as updatedAt; delayMs holds the answer back on the fake clock.
  static FakeHost::FakeAnswer ok(const std::string& version, double delayMs = 0) {
    return FakeHost::json(200, R"({"data":{"amountFractionDigits":0},"updatedAt":")" + version + R"("})", delayMs);
  }
  // The status pushAfter treats as another device having written first.
  static FakeHost::FakeAnswer conflict() { return FakeHost::json(409, R"({"code":"CONFLICT","message":"stale"})"); }

  FakeHost::FakeAnswer answer(FakePlatform& platform, const HttpRequest& request) {
    seen.push_back(
        {request.method, protocol::Json::parse(request.body.empty() ? "null" : request.body), platform.nowMs()});
    auto& queue = request.method == "PUT" ? puts : gets;
    // An empty queue answers ok("v0"), which is the version a sign-in pull leaves stored in these
    // tests.
    if (queue.empty()) return ok("v0");
    FakeHost::FakeAnswer next = queue.front();
    // The last answer is never popped, so it repeats for every later request.
    if (queue.size() > 1) queue.pop_front();
    return next;
  }
  std::size_t count(const std::string& method) const {
    return static_cast<std::size_t>(
        std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.method == method; }));
  }
};

struct Fixture {
  FakePlatform platform;
  Server server;
  api::ApiClient api{platform, makeApiBases("https://ledger.example/api", "")};
  DisplaySettings display{platform};
  OnboardingCompletion onboarding{platform};
  AuthProvider session{platform, api, onboarding, localLedgerForgetter(platform)};
  PreferencesSync sync{platform, api, session, display};

  Fixture() {
    // The demo sign-in uses this device id; signIn expects the uid local-demo:device-1 from it.
    platform.storage()[keys::kLocalDemoDeviceId] = "device-1";
    // Sign-in answers come from elsewhere than the preferences server under test.
    platform.setNetwork([this](const HttpRequest& request) {
      if (request.url.find("/auth/") == std::string::npos) return server.answer(platform, request);
      const std::string email = protocol::Json::parse(request.body).value("email", "");
      const protocol::TokenAnswer answer{
          "at", std::nullopt, std::nullopt, {email.substr(0, email.find('@')), email, {}, {}, {}}};
      return FakeHost::json(200, protocol::encode(answer));
    });
  }
  // The device's demo uid is local-demo:device-1; any other uid signs in with e-mail.
  void signIn(const std::string& uid) {
    auto signedIn =
        uid == "local-demo:device-1" ? session.signInLocalDemo() : session.signIn(uid + "@example.com", "password");
    // Runs the sign-in and whatever it started, such as the pull and the drain, before the checks.
    platform.runUntilIdle();
    ASSERT_TRUE(signedIn.done() && signedIn.result().ok());
    ASSERT_EQ(session.state().user->uid, uid);
  }
  void signOut() {
    auto signedOut = session.signOutUser();
    platform.runUntilIdle();
    ASSERT_TRUE(signedOut.done());
  }
};

TEST(PreferencesSync, TenChangesWithinASecondMakeOnePut) {
  Fixture f;
  f.sync.start();
  f.signIn("u1");
  // Drops the sign-in's GET so that only the pushes below are counted.
  f.server.seen.clear();
  // Ten writes 100 ms apart, the last at 900 ms with value 9 % 3 = 0. Each write restarts the
  // debounce timer.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) f.platform.advance(100);
    f.display.setAmountFractionDigits(i % 3);
  }
  // At 2099 ms, the timer from the last write still has 1 ms left.
  f.platform.advance(kPushDebounceMs - 1);
  EXPECT_EQ(f.server.count("PUT"), 0u);
  f.platform.advance(1);
  f.platform.runUntilIdle();
  ASSERT_EQ(f.server.count("PUT"), 1u);
  const auto& put = f.server.seen.back();
  EXPECT_EQ(put.body["patch"]["amountFractionDigits"], 0) << "the document as it is when the timer fires";
  EXPECT_EQ(put.body["ifMatchUpdatedAt"], "v0") << "the version the pull left";
  // The successful PUT answered v0 as well, and that is what stays stored.
  EXPECT_EQ(f.platform.storage()["ledger_prefs_remote_etag_u1"], "v0");
}

TEST(PreferencesSync, ConflictsAreRetriedTwiceThenDroppedSilently) {
  struct Case {
    int conflicts;
    std::size_t puts, gets;
  };
  // With two conflicts, the third PUT succeeds and stores v9. With three, the third PUT conflicts
  // too, so the loop stops with v2 from the second GET and the queued v9 is never used. Both cases
  // make three PUTs and two GETs.
  for (const Case c : {Case{2, 3, 2}, Case{3, 3, 2}}) {
    SCOPED_TRACE(c.conflicts);
    Fixture f;
    for (int i = 0; i < c.conflicts; ++i) f.server.puts.push_back(Server::conflict());
    f.server.puts.push_back(Server::ok("v9"));
    f.server.gets = {Server::ok("v1"), Server::ok("v2")};
    // No start() or sign-in here: the push is called directly, so the first PUT has no stored
    // version to send.
    auto push = f.sync.pushUserPreferencesSilently("u1");
    f.platform.runUntilIdle();
    ASSERT_TRUE(push.done());
    EXPECT_EQ(f.server.count("PUT"), c.puts);
    EXPECT_EQ(f.server.count("GET"), c.gets);
    // Each retry carries the version that the GET in between brought.
    EXPECT_EQ(f.server.seen[2].body["ifMatchUpdatedAt"], "v1");
    EXPECT_EQ(f.server.seen[4].body["ifMatchUpdatedAt"], "v2");
    EXPECT_EQ(f.platform.storage()["ledger_prefs_remote_etag_u1"], c.conflicts == 2 ? "v9" : "v2");
    // Conflicts that outlast every attempt are not logged.
    EXPECT_FALSE(f.platform.logged("[Tallywise:preferences.push]"));
  }
}

TEST(PreferencesSync, OnlyFailuresThatMeanSomethingAreLogged) {
  {
    Fixture f;
    // A 413 is neither a conflict nor a network failure, so the single attempt ends in a log line
    // with the server's message.
    f.server.puts = {FakeHost::json(413, R"({"code":"PAYLOAD_TOO_LARGE","message":"The document is too large."})")};
    auto push = f.sync.pushUserPreferencesSilently("u1");
    f.platform.runUntilIdle();
    EXPECT_TRUE(push.done());
    EXPECT_TRUE(f.platform.logged("[Tallywise:preferences.push] The document is too large."));
  }
  {
    Fixture f;
    // Every request fails as unreachable.
    f.platform.setNetwork([](const HttpRequest&) { return FakeHost::unreachable(); });
    auto push = f.sync.pushUserPreferencesSilently("u1");
    f.platform.runUntilIdle();
    EXPECT_TRUE(push.done());
    EXPECT_FALSE(f.platform.logged("preferences.push")) << "offline is silent";
  }
  {
    Fixture f;
    f.server.puts = {FakeHost::json(503, R"({"code":"UNAVAILABLE","message":"maintenance"})")};
    auto push = f.sync.pushUserPreferencesSilently("u1");
    f.platform.runUntilIdle();
    EXPECT_TRUE(push.done());
    EXPECT_FALSE(f.platform.logged("preferences.push")) << "a server that is down counts as offline";
  }
}

TEST(PreferencesSync, PushesOfOneUserRunOneAfterAnother) {
  Fixture f;
  // Both answers take 500 ms on the fake clock.
  f.server.puts = {Server::ok("v1", 500), Server::ok("v2", 500)};
  auto first = f.sync.pushUserPreferencesSilently("u1");
  // Called before the first finishes, so it chains onto it through lastPush_.
  auto second = f.sync.pushUserPreferencesSilently("u1");
  f.platform.advance(499);
  EXPECT_EQ(f.server.count("PUT"), 1u) << "the second waits for the first";
  f.platform.advance(1);
  EXPECT_TRUE(first.done());
  EXPECT_EQ(f.server.count("PUT"), 2u);
  // Index 1 is the second PUT, whose precondition is read after the first stored v1.
  EXPECT_EQ(f.server.seen[1].body["ifMatchUpdatedAt"], "v1") << "and writes on top of what the first wrote";
  f.platform.advance(500);
  EXPECT_TRUE(second.done());
}

TEST(PreferencesSync, PullsOncePerUserAndAppliesWithoutPushingBack) {
  Fixture f;
  f.sync.start();
  f.signIn("u1");
  // The sign-in pulled once. The empty GET queue answered ok, whose document sets
  // amountFractionDigits to 0.
  EXPECT_EQ(f.server.count("GET"), 1u);
  EXPECT_EQ(f.platform.storage()["ledger_sync_uid"], "u1");
  EXPECT_EQ(f.display.state().amountFractionDigits, 0) << "the pulled document was applied";
  EXPECT_FALSE(f.sync.isPreferencesPushPaused());

  f.signIn("u1");  // the same user again
  // userChanged sees an unchanged uid and returns before pulling.
  EXPECT_EQ(f.server.count("GET"), 1u);

  f.signOut();
  EXPECT_FALSE(f.platform.storage().contains("ledger_sync_uid"));
  // Lets any pending debounce timer fire; with the sync uid removed, it finds no target.
  f.platform.advance(10 * kPushDebounceMs);
  f.signIn("u1");
  EXPECT_EQ(f.server.count("GET"), 2u) << "signing in again pulls again";
}

TEST(PreferencesSync, PausesNestAndAPausedTimerPushesNothing) {
  Fixture f;
  // The sync uid is seeded directly, since no one signs in here.
  f.platform.storage()["ledger_sync_uid"] = "u1";
  // Two pauses and one resume leave the count at one, so the push is still paused.
  f.sync.pausePreferencesPush();
  f.sync.pausePreferencesPush();
  f.sync.resumePreferencesPush();
  EXPECT_TRUE(f.sync.isPreferencesPushPaused());
  f.sync.schedulePreferencesPush();
  // The timer fires while paused and returns without a PUT.
  f.platform.advance(kPushDebounceMs);
  EXPECT_EQ(f.server.count("PUT"), 0u);
  f.sync.resumePreferencesPush();
  f.sync.schedulePreferencesPush();
  f.platform.advance(kPushDebounceMs);
  EXPECT_EQ(f.server.count("PUT"), 1u) << "with no uid given, the synced uid is used";
}

TEST(PreferencesSync, TheDemoUserNeverReachesTheServer) {
  Fixture f;
  f.sync.start();
  f.signIn("local-demo:device-1");
  // The write schedules a push whose target is the stored sync uid, which is the demo uid. The
  // explicit call below names that uid directly. Both are refused before any request.
  f.display.setHideBalances(true);
  f.platform.advance(10 * kPushDebounceMs);
  f.sync.schedulePreferencesPush("local-demo:device-1");
  f.platform.advance(10 * kPushDebounceMs);
  EXPECT_TRUE(f.server.seen.empty());
}

TEST(PreferencesSync, APendingLedgerIsSentAtSignInAndWhenTheNetworkReturns) {
  Fixture f;
  int drains = 0, sentSignals = 0;
  // Counts each drain and answers that a ledger was sent, so each drain also emits
  // pendingLedgerSent.
  f.sync.setPendingLedgerDrain([&]() -> Task<bool> {
    ++drains;
    return resolved(true);
  });
  auto sent = f.sync.pendingLedgerSent().subscribe([&] { ++sentSignals; });
  f.sync.start();
  // The sign-in drains once, through userChanged.
  f.signIn("u1");
  EXPECT_EQ(drains, 1);
  // Going offline does not drain. Coming back does, since u1 is a real signed-in user.
  f.platform.setOnline(false);
  f.platform.setOnline(true);
  f.platform.runUntilIdle();
  EXPECT_EQ(drains, 2);
  EXPECT_EQ(sentSignals, 2);
}

}  // namespace
}  // namespace tw::preferences
