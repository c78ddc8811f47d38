/*
 * Tests the network hook, time-outs and session expiry against a fake platform. A small component
 * prints the online and reachability state, timers advance on a fake clock, and a scripted network
 * revokes a session partway through a run.
 */
#include "lib/api/use_network.h"

#include <gtest/gtest.h>

#include "app/application.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"
#include "lib/view/renderer.h"

namespace tw::api {
namespace {

view::Element Status(const view::NoProps&) {
  const NetworkState& n = useNetwork();
  // Gives text like "online/no", with "unknown" when reachability has no value yet.
  const std::string reachable = !n.apiReachable ? "unknown" : *n.apiReachable ? "yes" : "no";
  return view::h("p", view::testId("status"), std::string(n.online ? "online" : "offline") + "/" + reachable);
}

TEST(UseNetwork, FollowsTheDeviceAndTheApi) {
  FakePlatform platform;
  ApiClient client(platform, makeApiBases("https://api.example.test/api", ""));
  view::Renderer renderer(platform);
  renderer.mount(kApiClientContext.provide(&client, view::component(Status)));
  auto status = [&] { return view::HeadlessDom::textContent(*platform.getByTestId("status")); };
  EXPECT_EQ(status(), "online/unknown");
  client.noteApiReachability(false);
  // Reachability reaches the component through a callback, so pending work must run before the
  // text changes; the online change below is checked without this step.
  platform.runUntilIdle();
  EXPECT_EQ(status(), "online/no");
  platform.setOnline(false);
  EXPECT_EQ(status(), "offline/no");
}

TEST(UseNetwork, AccessorOutsideTheApplicationFailsWithItsName) {
  FakePlatform platform;
  view::Renderer renderer(platform);
  try {
    renderer.mount(view::component(Status));
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "useApiClient must be used within Application");
  }
}

TEST(Timeouts, SignalAndWithTimeout) {
  FakePlatform platform;
  auto signal = timeoutSignal(platform, 1000);
  // 999 ms leaves the 1000 ms timer pending; the next 1 ms fires it exactly at its deadline.
  platform.advance(999);
  EXPECT_FALSE(signal.cancelled());
  platform.advance(1);
  EXPECT_TRUE(signal.cancelled());

  Deferred<std::string> slow;
  auto raced = withTimeout<std::string>(platform, slow.task(), 500, "Timeout");
  platform.advance(500);
  ASSERT_TRUE(raced.done());
  EXPECT_EQ(raced.result(), "Timeout");
  slow.resolve("late");  // a late answer changes nothing
  EXPECT_EQ(raced.result(), "Timeout");

  Deferred<std::string> fast;
  auto won = withTimeout<std::string>(platform, fast.task(), 500, "Timeout");
  // Resolving the task runs onDone, which clears the time-out timer, so none stays pending.
  fast.resolve("answer");
  EXPECT_EQ(won.result(), "answer");
  EXPECT_EQ(platform.pendingTimers(), 0u) << "a settled race leaves no timer behind";
}

TEST(Session, ARejectedRefreshSignsTheUserOut) {
  FakePlatform platform;
  platform.setLocation("/settings");
  platform.storage()[keys::kCachedSessionUser] = R"({"uid":"u1","email":"a@b.c"})";
  platform.storage()[keys::onboardingCompletedAtKey("u1")] = "1700000000000";
  // A cached user, finished onboarding and a keychain token set up a signed-in start, which is
  // checked by the path staying /settings.
  platform.keychainToken = "rt";
  // The server accepts the session until it has revoked it.
  bool revoked = false;
  platform.setNetwork([&](const HttpRequest& request) {
    if (revoked) return FakePlatform::json(401, R"({"code":"UNAUTHORIZED"})");
    if (request.url.ends_with("/auth/refresh"))
      return FakePlatform::json(200, R"({"accessToken":"at","user":{"uid":"u1","email":"a@b.c"}})");
    return FakePlatform::json(200, "{}");
  });
  Application app(platform);
  app.start();
  platform.runUntilIdle();
  ASSERT_EQ(platform.locationPath(), "/settings");
  revoked = true;
  // With revoked set, every request gets 401, the refresh included, so the session ends: the user
  // lands on /welcome and the cached user is removed.
  auto call = app.api().apiFetch("/me/preferences", {});
  platform.advance(10);
  EXPECT_TRUE(call.done());
  EXPECT_EQ(platform.locationPath(), "/welcome");
  EXPECT_FALSE(platform.storageGet(keys::kCachedSessionUser).has_value());
}

}  // namespace
}  // namespace tw::api
