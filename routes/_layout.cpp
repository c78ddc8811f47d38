/*
 * Builds the app's root: a start-up cover drawn over a tree of settings and translation, theme and
 * navigation providers. Below navigation, SessionTier draws nothing until the session is restored,
 * then a reporter that hides the cover and the navigation root, which holds the onboarding
 * redirect and the route stack inside an error boundary. RouteStack picks a group layout for the
 * current route from the route table. One hide callback is shared by the reporter and a watchdog
 * timer; the first reason to arrive is kept and later calls do nothing.
 */
#include "routes/_layout.h"

#include "lib/auth/local_demo.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/ledger/use_accounts.h"
#include "lib/navigation/navigation.h"
#include "lib/onboarding/onboarding_rules.h"
#include "lib/onboarding/use_onboarding.h"
#include "lib/settings/display_settings.h"
#include "lib/theme/theme.h"
#include "lib/view/device_hooks.h"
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
  // Makes the child the single ChildProps child of a provider component.
  return component<ChildProps>(provider, {std::move(child)});
}

// ---- background components of the navigation root ----

Element OnboardingRedirect(const NoProps&) {
  OnboardingCompletion& onboarding = useOnboardingCompletion();
  Scheduler& clock = useScheduler();
  const AuthState& auth = useAuth();
  const AccountsState& ledger = useAccounts();
  nav::Router& router = nav::useRouter();
  const std::string path = nav::usePathname();
  // Empty when signed out; then no completion time is read.
  const std::string uid = auth.user ? auth.user->uid : std::string();

  // A completion signalled by the onboarding screen counts at once.
  auto forceUpdate = useForceUpdate();
  // Each completion forces a re-render, so the read below sees the newly stored time.
  useSubscription(&onboarding, [&onboarding, forceUpdate] {
    return onboarding.completed().subscribe([forceUpdate](const std::string&, double) { forceUpdate(); });
  });

  // Session, ledger, onboarding and path facts go into one input, and decideOnboarding returns
  // both flags.
  OnboardingInputs in;
  in.sessionReady = auth.ready;
  in.signedIn = auth.user.has_value();
  in.localDemo = auth::isLocalDemoUser(auth.user);
  in.ledgerReady = ledger.ready;
  in.accountCount = ledger.accounts ? ledger.accounts->size() : 0;
  in.completedAt = uid.empty() ? std::nullopt : onboarding.read(uid);
  in.path = path;
  const OnboardingDecision decision = decideOnboarding(in);

  useEffect(
      [&onboarding, &clock, &router, decision, uid] {
        if (decision.markCompleted) onboarding.write(uid, clock.nowMs());
        if (decision.redirect) router.replace("/(screens)/onboarding");
      },
      deps(decision.markCompleted, decision.redirect, path, uid));
  return empty();
}

// Hides the start-up cover once the first route can be decided.
Element NavReadyReporter(const CoverProps& props) {
  const AuthState& auth = useAuth();
  const bool ready = auth.ready;
  // Hides the cover the first time auth is ready; hide ignores repeats.
  useEffect(
      [ready, hide = props.hide] {
        if (ready) hide("nav-ready");
      },
      deps(ready));
  return empty();
}

Element RouteStack(const NoProps&) {
  const nav::RouteEntry& route = nav::useRoute();
  // The route's index selects its definition, whose group picks the layout.
  const RouteDef& def = routeTable()[route.route];
  const LayoutProps props{&def, route};
  switch (def.group) {
    case Group::Root:
      return renderScreen(props);
    case Group::Auth:
      return component<LayoutProps>(AuthLayout, props, "(auth)");
    case Group::Tabs:
      return component<LayoutProps>(TabsLayout, props, "(tabs)");
    case Group::Screens:
      return component<LayoutProps>(ScreensLayout, props, "(screens)");
    case Group::Admin:
      return component<LayoutProps>(AdminLayout, props, "(admin)");
  }
  // Reached only for a group value the switch does not list.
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
  return h("main", cls("error-boundary"), role("alert"), h("h1", t.t(tr::errorBoundary::title)),
           h("p", cls("error-message"), props.message),
           h("button", cls("primary-button"), onClick(props.retry), t.t(tr::errorBoundary::retry)));
}

}  // namespace

Element RootErrorBoundary(const ChildProps& props) {
  const Logger logger = useLogger();
  const nav::RouteEntry& route = nav::useRoute();
  // Caught messages are logged under "ErrorBoundary" and shown in the fallback; the route's key,
  // as text, is passed last.
  return errorBoundary(
      Element(props.child),
      [](const std::string& message, std::function<void()> retry) {
        return component<FallbackProps>(BoundaryFallback, {message, std::move(retry)});
      },
      [logger](const std::string& message) { logger.error("ErrorBoundary", message); }, std::to_string(route.key));
}

namespace {

Element NavigationRoot(const NoProps&) {
  return h("div", cls("nav-root"), component(OnboardingRedirect),
           h("div", cls("content-area"), wrap(RootErrorBoundary, component(RouteStack))));
}

// Everything below exists only once the session has been restored.
Element SessionTier(const CoverProps& props) {
  const AuthState& auth = useAuth();
  // Until the session is restored nothing below renders, so no screen decides a route early.
  if (!auth.ready) return empty();
  return fragment(component<CoverProps>(NavReadyReporter, props), component(NavigationRoot));
}

Element SplashCover(const NoProps&) {
  return h("div", cls("splash-cover"), testId("splash-cover"), attr("aria-busy", "true"),
           h("img", attr("src", "/assets/images/icon.png"), attr("alt", ""), cls("splash-icon")),
           h("p", cls("splash-name"), "Tallywise"));
}

struct RootLayoutProps {
  nav::Router* router = nullptr;
  bool operator==(const RootLayoutProps&) const = default;
};

Element RootLayout(const RootLayoutProps& props) {
  Scheduler& scheduler = useScheduler();
  const Logger logger = useLogger();
  State<bool> coverVisible = useState(true);
  auto& coverReason = useRef<std::string>();
  // The first reason wins: once coverReason is set, later calls return at once, so the cover is
  // hidden and logged only once.
  HideCover hide = [coverVisible, &coverReason, logger](const std::string& reason) {
    if (!coverReason.empty()) return;
    coverReason = reason;
    logger.debug("splash.hide", "start-up cover hidden (" + reason + ")");
    coverVisible.set(false);
  };
  // The cover must not outstay a start-up that never completes.
  useMountEffect([&scheduler, hide] {
    // If start-up never completes, the watchdog hides the cover after kSplashWatchdogMs; if
    // nav-ready came first its call does nothing, and unmount clears the timer.
    const TimerId watchdog = scheduler.setTimeout(kSplashWatchdogMs, [hide] { hide("watchdog"); });
    return [&scheduler, watchdog] { scheduler.clearTimeout(watchdog); };
  });

  // The cover is a sibling after the provider tree, drawn over it while visible.
  return h("div", cls("root-layout"),
           wrap(SettingsI18nProvider,
                wrap(ThemePreferenceProvider,
                     nav::navigationProvider(*props.router, component<CoverProps>(SessionTier, {hide})))),
           coverVisible.get() ? component(SplashCover) : empty());
}

}  // namespace

// The router is kept by address in the props, so it must outlive the layout.
Element rootLayout(nav::Router& router) { return component<RootLayoutProps>(RootLayout, {&router}); }

}  // namespace tw::routes
