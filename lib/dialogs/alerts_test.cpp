/*
 * Tests the alert functions against FakePlatform. Its setDialogAnswer picks the label each dialog
 * returns, runUntilIdle lets the dialogs close, and dialogs() records them in the order raised.
 * The cases cover which press confirms, default labels, message shapes, a failing dialog service,
 * and dialogs raised through useAlerts from a mounted component.
 */
#include "lib/dialogs/alerts.h"

#include <gtest/gtest.h>

#include "lib/dialogs/use_alerts.h"
#include "lib/platform/fake_platform.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

TEST(Alerts, ConfirmRunsTheActionOnlyForTheOkLabel) {
  struct Case {
    const char* pressed;
    bool confirmed;
  };
  // Each case gets a fresh platform, so dialogs() holds only that case's dialog.
  for (const Case c : {Case{"Delete", true}, Case{"Cancel", false}}) {
    SCOPED_TRACE(c.pressed);
    FakePlatform platform;
    platform.setDialogAnswer([&](const MessageDialog&) { return std::string(c.pressed); });
    bool ran = false;
    platformAlertConfirm(platform, "Delete account?", "This cannot be undone.", "Cancel", "Delete",
                         [&] { ran = true; });
    EXPECT_FALSE(ran) << "nothing happens before the dialog closes";
    platform.runUntilIdle();
    EXPECT_EQ(ran, c.confirmed);
    ASSERT_EQ(platform.dialogs().size(), 1u);
    // The OK label comes first, then the cancel label.
    EXPECT_EQ(platform.dialogs()[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_EQ(platform.dialogs()[0].title, "Delete account?");
  }
}

TEST(Alerts, ButtonLabelsAndMessageShapes) {
  FakePlatform platform;
  // Five dialogs are raised before runUntilIdle, and the indices checked below follow this order.
  platformAlertConfirm(platform, "Sure?", "", std::nullopt, std::nullopt, [] {});
  platformAlertConfirm(platform, "Sure?", "", std::nullopt, "Leave", [] {});
  platformAlertMessage(platform, "Saved", "Your backup is ready.");
  platformAlertMessage(platform, "No connection");
  int oks = 0;
  platformAlertOk(platform, "Done", "Imported 3 rows.", "Great", [&] { ++oks; });
  platform.runUntilIdle();
  const auto& d = platform.dialogs();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(d[1].buttons, (std::vector<std::string>{"Leave", "No"}));
  EXPECT_EQ(d[2].title, "Saved");
  EXPECT_EQ(d[2].message, "Your backup is ready.");
  EXPECT_FALSE(d[3].title.has_value());
  EXPECT_EQ(d[3].message, "No connection");
  EXPECT_EQ(d[4].buttons, (std::vector<std::string>{"Great"}));
  // The one-button dialog runs onOk once, whichever label the fake returns.
  EXPECT_EQ(oks, 1);
}

TEST(Alerts, AFailedDialogNeverConfirms) {
  // The dialog service itself fails: modelled by a platform that refuses to show it.
  struct RefusingPlatform : FakePlatform {
    // Returns an already failed result, so show takes its error branch and logs instead of calling
    // the action.
    Task<Result<protocol::PressedButton>> showMessageDialog(const MessageDialog&) override {
      return resolved(Result<protocol::PressedButton>(Error{"NATIVE", "dialog not allowed"}));
    }
  } refusing;
  bool ran = false;
  platformAlertConfirm(refusing, "Delete?", "", "Cancel", "Delete", [&] { ran = true; });
  refusing.runUntilIdle();
  EXPECT_FALSE(ran);
  // The logged line carries the scope given to logError and the error's message.
  EXPECT_TRUE(refusing.logged("[Tallywise:dialogs.show] dialog not allowed"));
}

// A component raises the same dialogs through its hook, without the platform.
std::optional<Alerts> raisedFrom;

// Stores the hook's result so the test can raise dialogs after mounting; it renders nothing.
view::Element RaisesAlerts(const view::NoProps&) {
  raisedFrom = useAlerts();
  return view::empty();
}

TEST(Alerts, TheHookRaisesTheSameDialogs) {
  FakePlatform platform;
  platform.setDialogAnswer([](const MessageDialog&) { return std::string("Leave"); });
  view::Renderer renderer(platform);
  renderer.mount(view::component(RaisesAlerts));
  bool left = false;
  // The fake answers "Leave", which is the OK label here, so the confirm action runs.
  raisedFrom->confirm("Sign out?", "", "Stay", "Leave", [&] { left = true; });
  raisedFrom->message("Signed out");
  platform.runUntilIdle();
  EXPECT_TRUE(left);
  ASSERT_EQ(platform.dialogs().size(), 2u);
  EXPECT_EQ(platform.dialogs()[0].buttons, (std::vector<std::string>{"Leave", "Stay"}));
  EXPECT_EQ(platform.dialogs()[1].message, "Signed out");
}

}  // namespace
}  // namespace tw
