#include "routes/_layout.h"

#include "lib/api/network_provider.h"
#include "lib/app/provider_stand_ins.h"
#include "lib/app/services.h"
#include "lib/auth/auth_provider.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/ledger/accounts_provider.h"
#include "lib/logging/log.h"
#include "lib/navigation/navigation.h"
#include "lib/onboarding/onboarding_rules.h"
#include "lib/theme/theme.h"
#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

namespace {

using HideCover = std::function<void(const std::string& reason)>;

struct CoverProps {
  HideCover hide;
};

template <class Fn>
Element wrap(Fn provider, Element child) {
  return component<ChildProps>(provider, {std::move(child)});
}

Element contents(Children children) { return h("div", {cls("contents")}, std::move(children)); }

// ---- background components of the navigation root ----

Element OnboardingRedirect(const NoProps&) {
  AppServices& services = useServices();
  const AuthState& auth = useAuth();
  const LedgerState& ledger = useAccounts();
  nav::Router& router = nav::useRouter();
  const std::string path = nav::usePathname();
  const std::string uid = auth.user ? auth.user->uid : std::string();

  // A completion signalled by the onboarding screen counts at once.
  auto forceUpdate = useForceUpdate();
  useSubscription(&services.onboarding, [&services, forceUpdate] {
    return services.onboarding.completed().subscribe([forceUpdate](const std::string&, double) { forceUpdate(); });
  });

  OnboardingInputs in;
  in.sessionReady = auth.ready;
  in.signedIn = auth.user.has_value();
  in.localDemo = auth.user && auth.user->isLocalDemo.value_or(false);
  in.ledgerReady = ledger.ready;
  in.accountCount = ledger.accounts.size();
  in.completedAt = uid.empty() ? std::nullopt : services.onboarding.read(uid);
  in.path = path;
  const OnboardingDecision decision = decideOnboarding(in);

  useEffect([&services, &router, decision, uid] {
    if (decision.markCompleted) services.onboarding.write(uid, services.platform.nowMs());
    if (decision.redirect) router.replace("/(screens)/onboarding");
  }, deps(decision.markCompleted, decision.redirect, path, uid));
  return empty();
}

// Hides the start-up cover once the first route can be decided.
Element NavReadyReporter(const CoverProps& props) {
  const AuthState& auth = useAuth();
  const AppLockState& lock = useAppLock();
  const bool ready = auth.ready && (!auth.user || lock.ready);
  useEffect([ready, hide = props.hide] {
    if (ready) hide("nav-ready");
  }, deps(ready));
  return empty();
}

Element RouteStack(const NoProps&) {
  const nav::RouteEntry& route = nav::useRoute();
  const RouteDef& def = routeTable()[route.route];
  const LayoutProps props{&def, route};
  switch (def.group) {
    case Group::Root: return renderScreen(props);
    case Group::Auth: return component<LayoutProps>(AuthLayout, props, "(auth)");
    case Group::Tabs: return component<LayoutProps>(TabsLayout, props, "(tabs)");
    case Group::Screens: return component<LayoutProps>(ScreensLayout, props, "(screens)");
    case Group::Admin: return component<LayoutProps>(AdminLayout, props, "(admin)");
  }
  return empty();
}

// Replaces a screen that fails to render; "Try again" renders the failed route afresh, and
// navigating elsewhere leaves the failure behind.
struct FallbackProps {
  std::string message;
  std::function<void()> retry;
};

Element BoundaryFallback(const FallbackProps& props) {
  const auto& t = i18n::useTranslation();
  return h("main", {cls("error-boundary"), role("alert")},
           {h("h1", {}, {text(t.t("errorBoundary.title"))}), h("p", {cls("error-message")}, {text(props.message)}),
            h("button", {cls("primary-button"), onClick(props.retry)}, {text(t.t("errorBoundary.retry"))})});
}

}  // namespace

Element RootErrorBoundary(const ChildProps& props) {
  Platform& platform = usePlatform();
  const nav::RouteEntry& route = nav::useRoute();
  return errorBoundary(
      props.child,
      [](const std::string& message, std::function<void()> retry) {
        return component<FallbackProps>(BoundaryFallback, {message, std::move(retry)});
      },
      [&platform](const std::string& message) { logError(platform, "ErrorBoundary", message); }, std::to_string(route.key));
}

namespace {

Element NavigationRoot(const NoProps&) {
  const AppLockState& lock = useAppLock();
  return h("div", {cls("nav-root")},
           {lock.blocksContent ? empty() : component(OnboardingRedirect),
            h("div", {cls("content-area"), when(lock.blocksContent, style("pointer-events", "none"))},
              {wrap(RootErrorBoundary, component(RouteStack))})});
}

// Tier 2 exists only once the session has been restored.
Element SessionTier(const CoverProps& props) {
  const AuthState& auth = useAuth();
  if (!auth.ready) return empty();
  return wrap(FxRatesProvider,
              wrap(AppLockProvider,
                   contents({component<CoverProps>(NavReadyReporter, props),
                             wrap(api::NetworkProvider,
                                  contents({component(UserPreferencesSync),
                                            wrap(JointSpacesProvider,
                                                 wrap(AccountsProvider,
                                                      wrap(DailyEntryReminderProvider,
                                                           wrap(RecurringReminderProvider, component(NavigationRoot)))))}))})));
}

Element NavigationProviderFor(const ChildProps& props) {
  return component<nav::NavigationProviderProps>(nav::NavigationProvider, {&useServices().router, props.child});
}

Element SplashCover(const NoProps&) {
  return h("div", {cls("splash-cover"), testId("splash-cover"), attr("aria-busy", "true")},
           {h("img", {attr("src", "/assets/images/icon.png"), attr("alt", ""), cls("splash-icon")}),
            h("p", {cls("splash-name")}, {text("Tallywise")})});
}

Element RootLayout(const NoProps&) {
  Platform& platform = usePlatform();
  auto cover = useState(true);
  const bool coverVisible = cover.first;
  StateSetter<bool> setCoverVisible = cover.second;
  auto& coverReason = useRef<std::string>();
  HideCover hide = [setCoverVisible, &coverReason, &platform](const std::string& reason) {
    if (!coverReason.empty()) return;
    coverReason = reason;
    platform.log(LogLevel::Debug, "[Tallywise:splash.hide] start-up cover hidden (" + reason + ")");
    setCoverVisible(false);
  };
  // The cover must not outstay a start-up that never completes.
  useMountEffect([&platform, hide] {
    const TimerId watchdog = platform.setTimeout(kSplashWatchdogMs, [hide] { hide("watchdog"); });
    return [&platform, watchdog] { platform.clearTimeout(watchdog); };
  });

  Element tier1 = wrap(
      ThemePreferenceProvider,
      wrap(TelegramWebAppProvider,
           wrap(DisplayCurrencyProvider,
                wrap(AmountDisplayProvider,
                     wrap(HideBalancesProvider,
                          wrap(ProfileIconProvider,
                               wrap(AuthProvider, wrap(NavigationProviderFor, component<CoverProps>(SessionTier, {hide})))))))));
  Element root = wrap(i18n::I18nProvider,
                      wrap(SafeAreaProvider, wrap(UsageAnalyticsProvider, contents({component(api::ApiReachabilityPing), std::move(tier1)}))));
  return h("div", {cls("root-layout")}, {std::move(root), coverVisible ? component(SplashCover) : empty()});
}

}  // namespace

Element rootLayout() { return component(RootLayout); }

}  // namespace tw::routes
