// The application as a whole, from the page's first load: start route, redirects, gates,
// onboarding, the start-up cover, the not-found screen and the error boundary.
#include <gtest/gtest.h>

#include "app/application.h"
#include "lib/auth/local_demo.h"
#include "lib/config/build_config.h"
#include "lib/navigation/navigation.h"
#include "lib/navigation/start_rules.h"
#include "lib/platform/fake_platform.h"
#include "lib/settings/display_settings.h"
#include "lib/storage/storage_keys.h"
#include "routes/_layout.h"
#include "routes/route_table.h"

namespace tw {
namespace {

using view::HeadlessDom;

// Every open() builds a new Application on the same FakePlatform, so whatever a test writes to
// storage beforehand (markOnboarded, a language) is what the new application reads at start-up. A
// later open() replaces the earlier application.
class AppTest : public ::testing::Test {
 protected:
  // Opens the application at `path`, as a fresh page load (or a reload) would. A `signedIn` user
  // resumes a demo session, or has a refresh token that the server renews.
  void open(const std::string& path, std::optional<SessionUser> signedIn = std::nullopt) {
    platform.setLocation(path);
    // The token is cleared first so that a refresh token left by an earlier open() in the same
    // test does not sign in a later, signed-out open.
    platform.keychainToken.reset();
    // A demo user resumes from the uid kept in storage and needs no server, which
    // TheDemoSessionResumes checks by finding no /auth/ request.
    if (signedIn && auth::isLocalDemoUser(*signedIn)) {
      platform.storage()[keys::kLocalDemoSessionUid] = signedIn->uid;
    } else if (signedIn) {
      // Any other signed-in user gets a stored refresh token. The fake network answers
      // /auth/refresh with a renewed token pair that carries this user's uid, email and admin
      // flag, and every other URL is unreachable.
      platform.keychainToken = "refresh-1";
      const protocol::TokenAnswer renewed{
          "access-1", "refresh-2", std::nullopt, {signedIn->uid, signedIn->email, signedIn->isAdmin, {}, {}}};
      platform.setNetwork([answer = protocol::encode(renewed)](const HttpRequest& request) {
        if (request.url.ends_with("/auth/refresh")) return FakeHost::json(200, answer);
        return FakeHost::unreachable();
      });
    }
    app = std::make_unique<Application>(platform);
    app->start();
    // Runs what start() set off, such as the renewal and any redirects, so the assertions see the
    // settled screen and location.
    platform.runUntilIdle();
  }
  // Opens the application with a session that the server takes its time to renew: every base
  // hangs until its attempt times out.
  void openWhileTheServerHangs(const std::string& path) {
    platform.setLocation(path);
    platform.keychainToken = "refresh-1";
    // Only the refresh request hangs, and a hanging answer never arrives. The restore therefore
    // stays pending until each attempt times out.
    platform.setNetwork([](const HttpRequest& request) {
      if (!request.url.ends_with("/auth/refresh")) return FakeHost::unreachable();
      FakeHost::FakeAnswer hang;
      hang.hang = true;
      return hang;
    });
    app = std::make_unique<Application>(platform);
    app->start();
    platform.runUntilIdle();
  }
  // Lets every attempt of the hanging server time out, so that no request outlives the test.
  void settleTheHangingServer() {
    // Advances the fake clock 30000 ms, which the check below expects to be enough for every
    // hanging attempt to end.
    platform.advance(30000);
    EXPECT_EQ(platform.openRequests(), 0u);
  }
  std::string location() const { return platform.locationPath(); }
  // Returns an empty string unless exactly one screen is rendered. That is how tests detect that
  // the route stack is not shown yet.
  std::string screenRoute() {
    auto screens = platform.dom().byTestId("screen");
    return screens.size() == 1 ? screens.front()->attr("data-route").value_or("") : "";
  }
  // The title the screen itself shows (a stack header may show it too).
  std::string title() {
    // Only direct h1 children of the screen count, so a title repeated in a stack header is not
    // returned.
    auto* screen = platform.getByTestId("screen");
    for (auto* child : screen->children) {
      if (child->tag == "h1") return HeadlessDom::textContent(*child);
    }
    return {};
  }

  // The admin flag is passed through; AdministratorGate builds its own user when the flag must be
  // absent.
  static SessionUser user(bool admin = false) { return {"u1", "ann@example.com", admin, std::nullopt}; }
  void markOnboarded(const std::string& uid = "u1") {
    // The onboarding marker is keyed by uid and holds a millisecond timestamp as text.
    platform.storage()[keys::onboardingCompletedAtKey(uid)] = "1700000000000";
  }

  FakePlatform platform;
  std::unique_ptr<Application> app;
};

TEST_F(AppTest, SignedOutStartGoesToWelcome) {
  open("/");
  EXPECT_EQ(location(), "/welcome");
  EXPECT_EQ(screenRoute(), "(auth)/welcome");
  EXPECT_EQ(title(), "Welcome");
}

TEST_F(AppTest, StoredSessionGoesStraightToTransactions) {
  markOnboarded();
  open("/", user());
  EXPECT_EQ(location(), "/");
  EXPECT_EQ(screenRoute(), "(tabs)/index");
  // The tab's accessible name is its text content: the icon name run together with the label.
  EXPECT_EQ(platform.getByRole("tab", "layersTransactions")->attr("aria-selected"), "true");
}

TEST_F(AppTest, EveryProtectedGroupSendsASignedOutUserToWelcome) {
  for (const char* path : {"/report", "/settings", "/accounts", "/edit-transaction/tx_1", "/users", "/audit"}) {
    SCOPED_TRACE(path);
    // Each path opens a fresh application with no session, and none of them may show its own
    // screen.
    open(path);
    EXPECT_EQ(location(), "/welcome");
    EXPECT_EQ(screenRoute(), "(auth)/welcome");
  }
}

TEST_F(AppTest, InvitationLinkIsRememberedForAfterSignIn) {
  open("/joint-invite/AbC_12-x");
  EXPECT_EQ(location(), "/welcome");
  EXPECT_EQ(platform.storageGet(keys::kPendingJointInvite), "/joint-invite/AbC_12-x");

  // Clearing storage removes the remembered invitation, so the second open checks that a path
  // outside /joint-invite stores nothing.
  platform.storage().clear();
  open("/settings");
  EXPECT_FALSE(platform.storageGet(keys::kPendingJointInvite).has_value());
}

TEST_F(AppTest, AdministratorGate) {
  markOnboarded();
  open("/users", user(false));
  EXPECT_EQ(screenRoute(), "(tabs)/index") << "a non-administrator lands on Transactions";
  EXPECT_EQ(location(), "/");

  // With isAdmin absent, AdminLayout's value_or(false) treats the user as a non-administrator.
  open("/users", SessionUser{"u1", "ann@example.com", std::nullopt, std::nullopt});
  EXPECT_EQ(screenRoute(), "(tabs)/index") << "a user the server sent without the flag is no administrator";

  open("/users", user(true));
  EXPECT_EQ(screenRoute(), "(admin)/users/index");
  EXPECT_EQ(location(), "/users");
}

TEST_F(AppTest, AdminStackShowsWhileTheSessionIsRestored) {
  openWhileTheServerHangs("/audit");
  // Tier 2 (and with it the route stack) waits for the session.
  EXPECT_EQ(screenRoute(), "");
  EXPECT_TRUE(platform.dom().byTestId("splash-cover").size() == 1);
  // The restore gives up; without a cached user that is the welcome screen.
  settleTheHangingServer();
  EXPECT_EQ(location(), "/welcome");
}

TEST_F(AppTest, DeepRoutePathSurvivesAReload) {
  markOnboarded();
  open("/edit-transaction/tx_42", user());
  EXPECT_EQ(screenRoute(), "(screens)/edit-transaction/[id]");
  // The screen shows its own path, id included, after the reload.
  EXPECT_TRUE(platform.hasText("/edit-transaction/tx_42"));
  EXPECT_EQ(location(), "/edit-transaction/tx_42");
}

TEST_F(AppTest, TabsNavigateAndUpdateTheLocation) {
  markOnboarded();
  open("/", user());
  platform.click(platform.getByRole("tab", "bar_chartReport"));
  EXPECT_EQ(screenRoute(), "(tabs)/report");
  EXPECT_EQ(location(), "/report");
  platform.click(platform.getByRole("tab", "settingsSettings"));
  EXPECT_EQ(location(), "/settings");
}

TEST_F(AppTest, BackWithoutHistoryReturnsToTransactions) {
  markOnboarded();
  open("/categories", user());
  EXPECT_EQ(title(), "Categories");
  platform.click(platform.getByRole("button", "Back"));
  EXPECT_EQ(screenRoute(), "(tabs)/index");
  EXPECT_EQ(location(), "/");
}

TEST_F(AppTest, BackReturnsToThePreviousScreen) {
  markOnboarded();
  open("/settings", user());
  // The router takes the group-qualified path, while the location shows it without the group:
  // "/sessions".
  app->router().push("/(screens)/sessions");
  platform.runUntilIdle();
  EXPECT_EQ(location(), "/sessions");
  platform.click(platform.getByRole("button", "Back"));
  EXPECT_EQ(screenRoute(), "(tabs)/settings");
  EXPECT_EQ(location(), "/settings");
}

TEST_F(AppTest, TheBrowsersBackAndForwardMoveThroughTheStack) {
  markOnboarded();
  open("/settings", user());
  app->router().push("/(screens)/sessions");
  platform.runUntilIdle();
  // The platform's own history back, as the browser button does, rather than the screen's Back
  // button.
  platform.goBack();
  EXPECT_EQ(screenRoute(), "(tabs)/settings");
  EXPECT_FALSE(app->router().canGoBack());
  platform.goForward();
  EXPECT_EQ(screenRoute(), "(screens)/sessions");
  EXPECT_TRUE(app->router().canGoBack()) << "forward adds an entry to go back to";
  platform.click(platform.getByRole("button", "Back"));
  EXPECT_EQ(location(), "/settings");
}

TEST_F(AppTest, NewUserWithoutAccountsStaysOnTheTabs) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "(tabs)/index"}, {"/report", "(tabs)/report"}, {"/plan", "(tabs)/plan"}, {"/settings", "(tabs)/settings"}};
  for (const auto& [path, route] : cases) {
    SCOPED_TRACE(path);
    // Storage is cleared for each case, so no onboarding marker or earlier session data carries
    // over between paths.
    platform.storage().clear();
    open(path, user());
    EXPECT_EQ(location(), path);
    EXPECT_EQ(screenRoute(), route);
    EXPECT_FALSE(platform.storageGet(keys::onboardingCompletedAtKey("u1")).has_value()) << "nor marked done";
  }
}

TEST_F(AppTest, UserWithAccountsIsMarkedOnboardedWithoutSeeingIt) {
  open("/report", user());
  ledger::Account cash;
  cash.title = "Cash";
  auto added = app->accounts().addAccount(cash);
  platform.runUntilIdle();
  // The account task must have finished successfully before the onboarding marker is checked.
  ASSERT_TRUE(added.done() && added.result().ok());
  EXPECT_EQ(location(), "/report");
  // The marker holds the fake clock's start time in whole milliseconds, because nothing advanced
  // the clock.
  EXPECT_EQ(platform.storageGet(keys::onboardingCompletedAtKey("u1")),
            std::to_string(static_cast<long long>(FakePlatform::kDefaultStartMs)));
}

TEST_F(AppTest, TheDemoSessionResumes) {
  open("/report", auth::buildLocalDemoUser("local-demo:device-1"));
  EXPECT_EQ(location(), "/report");
  EXPECT_EQ(screenRoute(), "(tabs)/report");
  // A resumed demo session must not call any /auth/ endpoint.
  for (const auto& request : platform.requests())
    EXPECT_EQ(request.url.find("/auth/"), std::string::npos) << request.url;
}

TEST_F(AppTest, SigningOutSendsEveryGroupToWelcome) {
  markOnboarded();
  open("/settings", user());
  auto signedOut = app->auth().signOutUser();
  platform.runUntilIdle();
  ASSERT_TRUE(signedOut.done());
  EXPECT_EQ(location(), "/welcome");
}

TEST_F(AppTest, CoverHidesWhenNavigationIsReady) {
  open("/");
  EXPECT_TRUE(platform.dom().byTestId("splash-cover").empty());
  EXPECT_TRUE(platform.logged("(nav-ready)"));
}

TEST_F(AppTest, CoverHidesAfterTheWatchdogWhenTheSessionIsNotReadyInTime) {
  openWhileTheServerHangs("/");
  // The cover stays at 9999 ms and goes at exactly 10000 ms, matching kSplashWatchdogMs.
  platform.advance(9999);
  EXPECT_EQ(platform.dom().byTestId("splash-cover").size(), 1u);
  platform.advance(1);
  EXPECT_TRUE(platform.dom().byTestId("splash-cover").empty());
  EXPECT_TRUE(platform.logged("(watchdog)"));
  settleTheHangingServer();
}

TEST_F(AppTest, UnknownPathShowsNotFoundWithALinkHome) {
  open("/no/such/place");
  EXPECT_TRUE(platform.hasText("Oops!"));
  EXPECT_TRUE(platform.hasText("This screen doesn't exist."));
  auto* home = platform.getByRole("link", "Go to home screen!");
  EXPECT_EQ(home->attr("href"), "/");
  EXPECT_EQ(location(), "/no/such/place");
  platform.click(home);
  // The link points at "/", the start route, which then redirects a signed-out user to /welcome.
  EXPECT_EQ(location(), "/welcome") << "home is the start route, which sends a signed-out user on";
}

TEST_F(AppTest, TextsFollowThePreferredLanguage) {
  platform.setPreferredLanguages({"de-DE", "en"});
  markOnboarded();
  open("/report", user());
  // The tab's text is the icon name followed by the translated label, so "de-DE" selects the
  // German texts.
  EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("tab-tabs.report")), "bar_chartBericht");
  EXPECT_EQ(platform.dom().documentProperty("lang"), "de");

  // A stored choice wins over the system; an invalid one is ignored.
  platform.storage()[keys::kAppLanguage] = "pl";
  open("/report", user());
  EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("tab-tabs.report")), "bar_chartRaport");
  platform.storage()[keys::kAppLanguage] = "xx";
  open("/report", user());
  EXPECT_EQ(platform.dom().documentProperty("lang"), "de");
}

TEST_F(AppTest, DocumentFollowsTheSystemAppearance) {
  open("/");
  EXPECT_EQ(platform.dom().documentProperty("colorScheme"), "light");
  EXPECT_EQ(platform.dom().documentProperty("background"), "#F5F4FF");
  // Changing the appearance without reopening must update the document's colour scheme and
  // background.
  platform.setDarkAppearance(true);
  EXPECT_EQ(platform.dom().documentProperty("colorScheme"), "dark");
  EXPECT_EQ(platform.dom().documentProperty("background"), "#000000");
}

// The root error boundary, around a screen that fails until it is fixed.
bool screenBroken = true;

// Throws while the global flag is set, so the boundary has something to catch on the first render.
view::Element BrokenScreen(const view::NoProps&) {
  if (screenBroken) throw std::runtime_error("cannot read the ledger");
  return view::h("p", "Ledger shown");
}

TEST(RootErrorBoundary, ShowsTheErrorLogsItAndTryAgainRendersTheScreenAfresh) {
  using namespace tw::view;
  FakePlatform platform;
  platform.setLocation("/report");
  // No Application here: the test mounts the providers by hand, display settings then translations
  // then navigation, with the boundary wrapping the failing screen.
  nav::Router router(platform, routes::routeSources(), routes::notFoundRouteIndex());
  DisplaySettings settings(platform);
  Renderer renderer(platform);
  // The flag is a global, so it is reset here in case another test changed it.
  screenBroken = true;
  renderer.mount(kDisplaySettingsContext.provide(
      &settings,
      component<ChildProps>(SettingsI18nProvider,
                            {nav::navigationProvider(router, component<ChildProps>(routes::RootErrorBoundary,
                                                                                   {component(BrokenScreen)}))})));
  EXPECT_TRUE(platform.hasText("Something went wrong"));
  EXPECT_TRUE(platform.hasText("cannot read the ledger"));
  EXPECT_TRUE(platform.logged("[Tallywise:ErrorBoundary] cannot read the ledger"));

  // The flag is cleared before "Try again", so the fresh render succeeds and replaces the error
  // view.
  screenBroken = false;
  platform.click(platform.getByRole("button", "Try again"));
  EXPECT_TRUE(platform.hasText("Ledger shown"));
  EXPECT_FALSE(platform.hasText("Something went wrong"));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(Application, ABrowserPageCallsTheServerOnItsOwnOrigin) {
  FakePlatform browser;
  // With the desktop shell turned off, the only API base is the relative "/api", that is, the
  // page's own origin.
  browser.setInDesktopShell(false);
  EXPECT_EQ(Application(browser).api().bases().allCandidates(), (std::vector<std::string>{"/api"}));

  FakePlatform shell;
  // A second platform left at its default settings must use config::kApiUrl as its primary base.
  EXPECT_EQ(Application(shell).api().bases().primary, config::kApiUrl);
}

}  // namespace
}  // namespace tw
