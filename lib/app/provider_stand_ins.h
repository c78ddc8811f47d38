#pragma once
// Providers of the root layout whose features are built by later work. Each keeps its place
// in the tree and reports ready, so that the order of the tiers and everything that waits for
// readiness already behave as they will.
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

// Window insets: the desktop window has none.
view::Element SafeAreaProvider(const view::ChildProps& props);
// Usage analytics (not built in the desktop app); its sibling is the API reachability ping,
// which arrives with the API client.
// Usage analytics are not part of the desktop app; the provider keeps its place in the tree.
view::Element UsageAnalyticsProvider(const view::ChildProps& props);

struct TelegramWebApp {
  bool isTelegramWebApp = false;  // the desktop app is never hosted by a messenger
  bool operator==(const TelegramWebApp&) const = default;
};
inline const view::Context<TelegramWebApp> kTelegramContext{"TelegramWebAppProvider"};
view::Element TelegramWebAppProvider(const view::ChildProps& props);

// Completed by the exchange-rate and display-currency work.
view::Element DisplayCurrencyProvider(const view::ChildProps& props);
view::Element FxRatesProvider(const view::ChildProps& props);
// Completed by the localisation and formatting work.
view::Element AmountDisplayProvider(const view::ChildProps& props);
view::Element HideBalancesProvider(const view::ChildProps& props);
// Completed by the settings work.
view::Element ProfileIconProvider(const view::ChildProps& props);
// Completed by the preference synchronisation work.
view::Element UserPreferencesSync(const view::NoProps&);
// Completed by the shared-ledger work.
view::Element JointSpacesProvider(const view::ChildProps& props);
// Completed by the reminders work.
view::Element DailyEntryReminderProvider(const view::ChildProps& props);
view::Element RecurringReminderProvider(const view::ChildProps& props);

// Completed by the app-lock work: never locked, ready at once.
struct AppLockState {
  bool ready = true;
  bool blocksContent = false;
  bool operator==(const AppLockState&) const = default;
};
inline const view::Context<AppLockState> kAppLockContext{"AppLockProvider"};
view::Element AppLockProvider(const view::ChildProps& props);
const AppLockState& useAppLock();

}  // namespace tw
