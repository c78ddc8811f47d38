/*
 * Defines the root layout's providers as pass-throughs: most return their child unchanged, so each
 * keeps its place in the tree without adding anything. Two wrap the child in a context holding a
 * default-built value: the messenger context, which is not hosted by a messenger, and the app-lock
 * context, which is ready and never blocks content. useAppLock reads the app-lock value.
 */
#include "lib/app/provider_stand_ins.h"

namespace tw {

using namespace tw::view;

Element SafeAreaProvider(const ChildProps& props) { return props.child; }
Element UsageAnalyticsProvider(const ChildProps& props) { return props.child; }
Element TelegramWebAppProvider(const ChildProps& props) { return kTelegramContext.provide({}, props.child); }
Element DisplayCurrencyProvider(const ChildProps& props) { return props.child; }
Element FxRatesProvider(const ChildProps& props) { return props.child; }
Element AmountDisplayProvider(const ChildProps& props) { return props.child; }
Element HideBalancesProvider(const ChildProps& props) { return props.child; }
Element ProfileIconProvider(const ChildProps& props) { return props.child; }
Element UserPreferencesSync(const NoProps&) { return empty(); }
Element JointSpacesProvider(const ChildProps& props) { return props.child; }
Element DailyEntryReminderProvider(const ChildProps& props) { return props.child; }
Element RecurringReminderProvider(const ChildProps& props) { return props.child; }

Element AppLockProvider(const ChildProps& props) { return kAppLockContext.provide({}, props.child); }
// Reads the value that AppLockProvider supplies. With the provider above, that value is always
// ready and never blocks content.
const AppLockState& useAppLock() { return useRequiredContext(kAppLockContext, "useAppLock"); }

}  // namespace tw
