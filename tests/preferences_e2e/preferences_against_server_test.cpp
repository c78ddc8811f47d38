// The preferences of a signed-in user travel between the front end and a real server on
// loopback: the front end runs on the test host with virtual time, and every request it makes
// leaves as real HTTP. Another device is played by a second session writing through the API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/api/api_client.h"
#include "lib/auth/auth_provider.h"
#include "lib/ledger/ledger_cache.h"
#include "lib/platform/fake_platform.h"
#include "lib/preferences/preferences_sync.h"
#include "lib/settings/display_settings.h"
#include "lib/storage/storage_keys.h"
#include "server/tests/support/test_server.h"
#include "tests/support/loopback_bridge.h"

namespace tw {
namespace {

namespace srv = server::testing;

constexpr const char* kPath = "/me/preferences";

struct Device {
  FakePlatform platform;
  api::ApiClient api;
  DisplaySettings display{platform};
  OnboardingCompletion onboarding{platform};
  AuthProvider session{platform, api, onboarding, localLedgerForgetter(platform)};
  preferences::PreferencesSync sync{platform, api, session, display};
  testing::LoopbackBridge bridge;

  explicit Device(srv::TestServer& server)
      : api(platform, makeApiBases("http://127.0.0.1:" + std::to_string(server.port()) + "/api", "")),
        bridge(platform, server.port()) {
    sync.start();
  }
  void signIn(const srv::SignedIn& user) {
    auto signedIn = session.signIn(user.email, user.password);
    platform.runUntilIdle();
    ASSERT_TRUE(signedIn.done() && signedIn.result().ok());
  }
  void settle() {
    platform.advance(preferences::kPushDebounceMs);
    platform.runUntilIdle();
  }
};

// Another device of the same user changes a preference through the API.
void writeFromAnotherDevice(srv::TestServer& server, const srv::SignedIn& other, int value) {
  auto client = server.client();
  auto current = client.get("/api/me/preferences", other.bearer()).json();
  nlohmann::json body = {{"patch", {{"otherDevice", value}}}};
  if (current.contains("updatedAt") && current["updatedAt"].is_string())
    body["ifMatchUpdatedAt"] = current["updatedAt"];
  auto written = client.request("PUT", "/api/me/preferences", body.dump(),
                                {{"Authorization", "Bearer " + other.access}, {"Content-Type", "application/json"}});
  ASSERT_EQ(written.status, 200) << written.body;
}

TEST(PreferencesAgainstServer, TenChangesWithinASecondMakeOnePut) {
  srv::TestServer server{srv::TestServerOptions{}};
  srv::SignedIn user = srv::registerVerified(server, "ten@example.com");
  Device device(server);
  device.signIn(user);
  device.settle();
  ASSERT_EQ(device.bridge.count("GET", kPath, 200), 1u) << "one pull at sign-in";
  for (int i = 0; i < 10; ++i) {
    if (i > 0) device.platform.advance(100);
    device.display.setAmountFractionDigits(i % 3);
  }
  device.settle();
  EXPECT_EQ(device.bridge.count("PUT", kPath), 1u);
  EXPECT_EQ(device.bridge.count("PUT", kPath, 200), 1u);
  auto stored = server.client().get("/api/me/preferences", user.bearer()).json();
  EXPECT_EQ(stored["data"]["amountFractionDigits"], 0) << stored.dump();
}

TEST(PreferencesAgainstServer, TwoConflictsThenSuccessWithAGetBeforeEachRetry) {
  srv::TestServer server{srv::TestServerOptions{}};
  srv::SignedIn user = srv::registerVerified(server, "conflict@example.com");
  srv::SignedIn other = srv::loginAs(server, user.email, user.password);
  writeFromAnotherDevice(server, other, 0);  // a stored document, so that writes carry its version
  Device device(server);
  device.signIn(user);
  device.settle();
  device.bridge.beforePut = [&, writes = 0]() mutable {
    if (writes < 2) writeFromAnotherDevice(server, other, ++writes);
  };
  device.display.setHideBalances(true);
  device.settle();

  std::vector<std::string> sequence;
  for (const auto& s : device.bridge.seen()) {
    if (s.path.ends_with("/me/preferences")) sequence.push_back(s.method + " " + std::to_string(s.status));
  }
  // The pull at sign-in, then the push: two conflicts, each followed by a fresh read.
  EXPECT_EQ(sequence, (std::vector<std::string>{"GET 200", "PUT 409", "GET 200", "PUT 409", "GET 200", "PUT 200"}));
  auto stored = server.client().get("/api/me/preferences", user.bearer()).json();
  EXPECT_EQ(stored["data"]["hideBalances"], true) << stored.dump();
  EXPECT_FALSE(device.platform.logged("[Tallywise:preferences.push]"));
}

TEST(PreferencesAgainstServer, TheDemoUserSendsNothing) {
  srv::TestServer server{srv::TestServerOptions{}};
  Device device(server);
  device.platform.storage()[keys::kLocalDemoDeviceId] = "device-1";
  auto demo = device.session.signInLocalDemo();
  device.platform.runUntilIdle();
  ASSERT_TRUE(demo.done() && demo.result().ok());
  device.display.setHideBalances(true);
  device.display.setAmountFractionDigits(2);
  device.settle();
  device.sync.schedulePreferencesPush("local-demo:device-1");
  device.settle();
  EXPECT_TRUE(device.bridge.seen().empty());
}

}  // namespace
}  // namespace tw
