// The user menu in the running application: who it names, where Settings goes, and sign-out with
// its confirmation, against the scripted server.
#include "components/desktop/desktop_user_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "lib/auth/local_demo.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

using view::HeadlessDom;

// The demo check wins over an e-mail, and an empty e-mail counts as nobody; the German row shows
// the label is translated.
TEST(AccountLabel, NamesTheDemoUserTheEmailOrNobody) {
  struct Case {
    const char* what;
    std::optional<SessionUser> user;
    const char* language;
    std::string expected;
  };
  const Case cases[] = {
      {"a signed-in user", SessionUser{"u1", "ann@example.com", std::nullopt, std::nullopt}, "en", "ann@example.com"},
      {"the demo user", auth::buildLocalDemoUser("local-demo:d1"), "en", "Demo account"},
      {"a demo uid without the flag", SessionUser{"local-demo:d1", "x@example.com", std::nullopt, std::nullopt}, "en",
       "Demo account"},
      {"nobody", std::nullopt, "en", "Not signed in"},
      {"a user without an e-mail", SessionUser{"u1", "", std::nullopt, std::nullopt}, "en", "Not signed in"},
      {"the demo user in German", auth::buildLocalDemoUser("local-demo:d1"), "de", "Demo-Konto"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accountLabel(c.user, i18n::Translator(c.language)), c.expected) << c.what;
  }
}

// Each test starts the whole Application on a FakePlatform with a scripted network.
class DesktopUserMenuTest : public ::testing::Test {
 protected:
  // Opens the application on Transactions in a desktop-wide window, with a session the server
  // renews (a real user) or a stored demo session.
  void open(const SessionUser& user) {
    // 1280 is at least the 960 desktop width, so the sidebar with the account button is shown.
    platform.resize(1280, 800);
    // Onboarding is stored as completed for this uid, so start-up lands on the tabs.
    platform.storage()[keys::onboardingCompletedAtKey(user.uid)] = "1700000000000";
    // A demo user comes from the stored demo uid, a real one from a keychain refresh token the
    // server renews.
    if (auth::isLocalDemoUser(user)) {
      platform.storage()[keys::kLocalDemoSessionUid] = user.uid;
    } else {
      platform.keychainToken = "refresh-1";
    }
    // The refresh answer names this user's uid and e-mail, so the session that starts is this
    // user's.
    const protocol::TokenAnswer renewed{"access-1", "refresh-2", std::nullopt, {user.uid, user.email, {}, {}, {}}};
    // Refresh answers at once, logout after logoutDelayMs, and any other request finds the server
    // unreachable.
    platform.setNetwork([this, answer = protocol::encode(renewed)](const HttpRequest& request) {
      if (request.url.ends_with("/auth/refresh")) return FakeHost::json(200, answer);
      if (request.url.ends_with("/auth/logout")) return FakeHost::json(200, "{}", logoutDelayMs);
      return FakeHost::unreachable();
    });
    app = std::make_unique<Application>(platform);
    app->start();
    platform.runUntilIdle();
  }
  void openMenu(const std::string& account) {
    // The button's accessible name is the menu label built from the account label.
    platform.click(platform.getByRole("button", "Account menu: " + account));
    platform.runUntilIdle();
  }
  void chooseSignOut(const std::string& account) {
    openMenu(account);
    platform.click(platform.getByRole("menuitem", "Sign out"));
    platform.runUntilIdle();
  }
  int logoutRequests() const {
    int count = 0;
    // Each POST to the logout endpoint adds one; the comparison adds as 0 or 1.
    for (const auto& r : platform.requests()) count += r.method == "POST" && r.url.ends_with("/auth/logout");
    return count;
  }
  std::string screenRoute() {
    auto screens = platform.dom().byTestId("screen");
    // An empty string unless exactly one screen is rendered.
    return screens.size() == 1 ? screens.front()->attr("data-route").value_or("") : "";
  }

  static SessionUser ann() { return {"u1", "ann@example.com", std::nullopt, std::nullopt}; }

  FakePlatform platform;
  std::unique_ptr<Application> app;
  double logoutDelayMs = 0;
};

TEST_F(DesktopUserMenuTest, ShowsWhoIsSignedInAndOpensSettings) {
  open(ann());
  const auto* button = platform.getByRole("button", "Account menu: ann@example.com");
  // The text includes the glyph names person and unfold_more, since the icons are text spans.
  EXPECT_EQ(HeadlessDom::textContent(*button), "personann@example.comunfold_more");
  EXPECT_EQ(button->attr("aria-expanded"), "false");

  openMenu("ann@example.com");
  const auto* menu = platform.getByRole("menu", "Account menu: ann@example.com");
  EXPECT_EQ(HeadlessDom::textContent(*menu), "Signed in asann@example.comsettingsSettingslogoutSign out");
  EXPECT_EQ(menu->styleValue("min-width"), "216px");
  EXPECT_EQ(button->attr("aria-expanded"), "true");
  // Opening the menu puts focus on its first item.
  EXPECT_EQ(platform.dom().focused(), platform.getByRole("menuitem", "Settings"));

  // Enter selects Settings, which replaces the route and closes the menu.
  platform.press("Enter");
  EXPECT_EQ(platform.locationPath(), "/settings");
  EXPECT_EQ(screenRoute(), "(tabs)/settings");
  EXPECT_TRUE(platform.dom().byRole("menu").empty());
}

TEST_F(DesktopUserMenuTest, ConfirmedSignOutEndsTheSessionAndOpensSignIn) {
  open(ann());
  platform.clearRequests();
  chooseSignOut("ann@example.com");

  // Here the dialog is answered with Sign out, as the logout request below shows.
  ASSERT_EQ(platform.dialogs().size(), 1u);
  const MessageDialog& asked = platform.dialogs()[0];
  EXPECT_EQ(asked.title, "Sign out?");
  EXPECT_EQ(asked.message, "You will need to sign in again.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Sign out", "Cancel"}));
  EXPECT_EQ(logoutRequests(), 1);
  EXPECT_FALSE(app->auth().state().user.has_value());
  EXPECT_FALSE(platform.keychainToken.has_value());
  EXPECT_EQ(platform.locationPath(), "/login");
  EXPECT_EQ(screenRoute(), "(auth)/login");
}

TEST_F(DesktopUserMenuTest, CancelledSignOutChangesNothing) {
  open(ann());
  platform.clearRequests();
  // Cancel leaves the confirm callback unrun, so no request is sent and the user and route stay.
  platform.setDialogAnswer([](const MessageDialog&) { return std::string("Cancel"); });
  chooseSignOut("ann@example.com");

  EXPECT_EQ(platform.dialogs().size(), 1u);
  EXPECT_EQ(logoutRequests(), 0);
  EXPECT_EQ(app->auth().state().user, ann());
  EXPECT_EQ(platform.locationPath(), "/");
  EXPECT_EQ(screenRoute(), "(tabs)/index");
}

TEST_F(DesktopUserMenuTest, ASecondSignOutWhileOneRunsIsIgnored) {
  // The logout answer waits 2000 ms, so the first sign-out is still pending when the second is
  // asked for.
  logoutDelayMs = 2000;
  open(ann());
  platform.clearRequests();
  chooseSignOut("ann@example.com");
  ASSERT_EQ(logoutRequests(), 1);
  ASSERT_TRUE(app->auth().state().user.has_value()) << "the server has not answered yet";

  // The menu opens again and Sign out is chosen; requestSignOut sees the pending action and
  // returns.
  chooseSignOut("ann@example.com");
  EXPECT_EQ(platform.dialogs().size(), 1u) << "no second confirmation while one sign-out runs";

  // Only after the answer arrives does the route move to sign-in, still with one request.
  platform.advance(2000);
  EXPECT_EQ(logoutRequests(), 1);
  EXPECT_EQ(platform.locationPath(), "/login");
}

TEST_F(DesktopUserMenuTest, TheDemoUserSignsOutWithoutTheServer) {
  const SessionUser demo = auth::buildLocalDemoUser("local-demo:d1");
  open(demo);
  EXPECT_EQ(platform.getByRole("button", "Account menu: Demo account")->attr("aria-expanded"), "false");
  platform.clearRequests();
  chooseSignOut("Demo account");

  // The demo session ends locally: no logout request, and its stored uid is removed.
  EXPECT_EQ(logoutRequests(), 0);
  EXPECT_FALSE(platform.storageGet(keys::kLocalDemoSessionUid).has_value());
  EXPECT_EQ(platform.locationPath(), "/login");
}

}  // namespace
}  // namespace tw
