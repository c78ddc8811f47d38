// The narrow hooks that screens and components take instead of the platform.
#include "lib/view/device_hooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/platform/fake_platform.h"
#include "lib/view/renderer.h"

namespace tw::view {
namespace {

// Keeps every record the logger forwards to the platform's sink, in order, for the tests to
// inspect.
struct Records final : LogSink {
  std::vector<LogRecord> seen;
  void record(const LogRecord& r) override { seen.push_back(r); }
};

struct Captured {
  std::optional<Logger> logger;
  std::optional<Connectivity> connectivity;
};
// Hooks run only inside a render, so Capture stores what they return here for the test bodies to
// use after mount.
Captured captured;

Element Capture(const NoProps&) {
  captured = {useLogger(), useConnectivity()};
  return empty();
}

class DeviceHooksTest : public ::testing::Test {
 protected:
  DeviceHooksTest() {
    platform.setLogSink(&sink);
    renderer.mount(component(Capture));
  }
  // The sink is destroyed before platform, so it is unset first to leave platform no pointer to
  // it.
  ~DeviceHooksTest() override { platform.setLogSink(nullptr); }

  FakePlatform platform;
  Records sink;
  // Declared after platform and sink, so it mounts only once the sink is installed.
  Renderer renderer{platform};
};

TEST_F(DeviceHooksTest, TheLoggerWritesConsoleLinesAndRecordsAllButDebugLines) {
  const Logger& logger = *captured.logger;
  logger.error("screen.load", "no ledger");
  logger.warn("screen.save", "could not store:", "quota");
  logger.debug("splash.hide", "cover hidden (nav-ready)");
  EXPECT_TRUE(platform.logged("[Tallywise:screen.load] no ledger"));
  EXPECT_TRUE(platform.logged("[Tallywise:screen.save] could not store: quota"));
  EXPECT_TRUE(platform.logged("[Tallywise:splash.hide] cover hidden (nav-ready)"));
  ASSERT_EQ(sink.seen.size(), 2u) << "a debug line is for the console only";
  EXPECT_EQ(sink.seen[0].level, LogLevel::Error);
  // The warn's last argument becomes the record's detail, while the console line joins it onto the
  // message.
  EXPECT_EQ(sink.seen[1].detail, "quota");
}

TEST_F(DeviceHooksTest, ConnectivityIsWhatTheDeviceSaysWhenAsked) {
  const Connectivity connectivity = *captured.connectivity;
  EXPECT_TRUE(connectivity.online());
  platform.setOnline(false);
  EXPECT_FALSE(connectivity.online()) << "asked after the change, not as it was at render";
}

}  // namespace
}  // namespace tw::view
