// The tabs' frame at the widths where it changes: the desktop column with the user menu from
// 960 pixels, its two widths, and a screen that survives crossing the boundary.
#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "lib/auth/local_demo.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

using view::HeadlessDom;

class TabsLayoutTest : public ::testing::Test {
 protected:
  void openAt(double width) {
    platform.resize(width, 800);
    const std::string uid = "local-demo:d1";
    platform.storage()[keys::kLocalDemoSessionUid] = uid;
    platform.storage()[keys::onboardingCompletedAtKey(uid)] = "1700000000000";
    platform.setLocation("/report");
    app = std::make_unique<Application>(platform);
    app->start();
    platform.runUntilIdle();
  }
  const HeadlessDom::Node* sideColumn() {
    auto found =
        platform.dom().all([](const HeadlessDom::Node& n, const std::string&) { return n.tag == "aside"; }, {});
    return found.empty() ? nullptr : found.front();
  }
  bool hasUserMenu() { return !platform.dom().byRole("button", "Account menu: Demo account").empty(); }

  FakePlatform platform;
  std::unique_ptr<Application> app;
};

TEST_F(TabsLayoutTest, TheDesktopColumnAndItsUserMenuStartAt960Pixels) {
  struct Case {
    double width;
    const char* column;  // its width; none below the desktop layout
  };
  const Case cases[] = {{959, nullptr}, {960, "200px"}, {1079, "200px"}, {1080, "240px"}, {1280, "240px"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    openAt(c.width);
    const auto* column = sideColumn();
    ASSERT_EQ(column != nullptr, c.column != nullptr);
    if (column) {
      EXPECT_EQ(column->styleValue("width"), c.column);
    }
    EXPECT_EQ(hasUserMenu(), c.column != nullptr);
    // Until the sidebar has the destinations, the tab bar stays the way between the tabs.
    EXPECT_EQ(platform.getByRole("tab", "bar_chartReport")->attr("aria-selected"), "true");
  }
}

TEST_F(TabsLayoutTest, CrossingTheDesktopWidthKeepsTheScreen) {
  openAt(1280);
  const auto* screen = platform.getByTestId("screen");
  const auto serial = screen->serial;
  platform.resize(800, 800);
  platform.runUntilIdle();
  EXPECT_FALSE(hasUserMenu());
  EXPECT_EQ(platform.getByTestId("screen")->serial, serial);
  platform.resize(1000, 800);
  platform.runUntilIdle();
  EXPECT_TRUE(hasUserMenu());
  EXPECT_EQ(platform.getByTestId("screen")->serial, serial);
}

}  // namespace
}  // namespace tw
