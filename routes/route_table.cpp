/*
 * Holds the application's fixed list of routes, each pairing a source path with its group, the
 * screen function that renders it, an optional title key and a presentation that defaults to
 * Plain. Only the start route, the not-found route and the seven auth routes have screens of their
 * own; every other entry shows the placeholder screen. A second array holds just the source
 * strings in the same order, so an index into one is an index into the other. Callers read both
 * through spans, and the not-found route is found by its fixed position.
 */
#include "routes/route_table.h"

#include <array>

#include "lib/i18n/translation_keys.h"
#include "routes/auth/screens.h"
#include "routes/screens.h"

namespace tw::routes {

namespace {

using P = Presentation;
using G = Group;

// Routes whose screen is not built yet point here, so they still render their title and route.
constexpr ScreenFn kSoon = PlaceholderScreen;

// Order is significant: kSources mirrors this array index for index, and notFoundRouteIndex
// returns position 1, so an entry inserted above "+not-found" makes that lookup return the wrong
// route.
const RouteDef kRoutes[] = {
    {"index", G::Root, StartRoute, {}},
    {"+not-found", G::Root, NotFoundScreen, {}},
    {"(auth)/welcome", G::Auth, WelcomeScreen, tr::routeTitles::welcome},
    {"(auth)/login", G::Auth, LoginScreen, tr::routeTitles::login},
    {"(auth)/register", G::Auth, RegisterScreen, tr::routeTitles::register_},
    {"(auth)/forgot", G::Auth, ForgotPasswordScreen, tr::routeTitles::forgot},
    {"(auth)/reset-password", G::Auth, ResetPasswordScreen, tr::routeTitles::resetPassword},
    {"(auth)/verify-pending", G::Auth, VerifyPendingScreen, tr::routeTitles::verifyPending},
    {"(auth)/verify-email", G::Auth, VerifyEmailScreen, tr::routeTitles::verifyEmail},
    {"(tabs)/index", G::Tabs, kSoon, tr::tabs::transactions},
    {"(tabs)/report", G::Tabs, kSoon, tr::tabs::report},
    {"(tabs)/plan", G::Tabs, kSoon, tr::tabs::plan},
    {"(tabs)/settings", G::Tabs, kSoon, tr::tabs::settings},
    {"(screens)/new-transaction", G::Screens, kSoon, tr::routeTitles::newTransaction, P::Card},
    {"(screens)/edit-transaction/[id]", G::Screens, kSoon, tr::routeTitles::editTransaction, P::Card},
    {"(screens)/accounts", G::Screens, kSoon, tr::routeTitles::accounts, P::Header},
    {"(screens)/new-account", G::Screens, kSoon, tr::routeTitles::newAccount, P::ModalWithHeader},
    {"(screens)/edit-account/[id]", G::Screens, kSoon, tr::routeTitles::editAccount, P::ModalWithHeader},
    {"(screens)/account-groups", G::Screens, kSoon, tr::routeTitles::accountGroups, P::Header},
    {"(screens)/edit-account-group/[id]", G::Screens, kSoon, tr::routeTitles::editAccountGroup, P::Header},
    {"(screens)/categories", G::Screens, kSoon, tr::routeTitles::categories, P::Header},
    {"(screens)/tags", G::Screens, kSoon, tr::routeTitles::tags, P::Header},
    {"(screens)/recurring", G::Screens, kSoon, tr::routeTitles::recurring, P::Header},
    {"(screens)/edit-recurring/[id]", G::Screens, kSoon, tr::routeTitles::editRecurring, P::Header},
    {"(screens)/trends", G::Screens, kSoon, tr::routeTitles::trends, P::Header},
    {"(screens)/balance-growth", G::Screens, kSoon, tr::routeTitles::balanceGrowth, P::Header},
    {"(screens)/backups", G::Screens, kSoon, tr::routeTitles::backups, P::Header},
    {"(screens)/data-portability", G::Screens, kSoon, tr::routeTitles::dataPortability, P::EmptyTitleHeader},
    {"(screens)/csv-import", G::Screens, kSoon, tr::routeTitles::csvImport, P::EmptyTitleHeader},
    {"(screens)/sessions", G::Screens, kSoon, tr::routeTitles::sessions, P::EmptyTitleHeader},
    {"(screens)/change-password", G::Screens, kSoon, tr::routeTitles::changePassword, P::EmptyTitleHeader},
    {"(screens)/connected-accounts", G::Screens, kSoon, tr::routeTitles::connectedAccounts, P::EmptyTitleHeader},
    {"(screens)/joint-invites", G::Screens, kSoon, tr::routeTitles::jointInvites, P::EmptyTitleHeader},
    {"(screens)/joint-invite/[token]", G::Screens, kSoon, tr::routeTitles::jointInvite, P::EmptyTitleHeader},
    {"(screens)/joint-share/[accountId]", G::Screens, kSoon, tr::routeTitles::jointShare, P::EmptyTitleHeader},
    {"(screens)/onboarding", G::Screens, kSoon, tr::routeTitles::onboarding, P::NoHeader},
    {"(screens)/modal", G::Screens, kSoon, tr::routeTitles::about, P::Modal},
    {"(admin)/index", G::Admin, kSoon, tr::routeTitles::adminOverview},
    {"(admin)/users/index", G::Admin, kSoon, tr::routeTitles::adminUsers},
    {"(admin)/users/[uid]", G::Admin, kSoon, tr::routeTitles::adminUser},
    {"(admin)/audit", G::Admin, kSoon, tr::routeTitles::adminAudit},
};

// Taken from the initializer, so adding a route also resizes kSources.
constexpr std::size_t kRouteCount = std::size(kRoutes);

// kRoutes is defined earlier in this file, so it is already initialized when this lambda runs
// during static initialization.
const std::array<std::string_view, kRouteCount> kSources = [] {
  std::array<std::string_view, kRouteCount> out{};
  // The views refer to the same string literals as kRoutes; no text is copied.
  for (std::size_t i = 0; i < kRouteCount; ++i) out[i] = kRoutes[i].source;
  return out;
}();

}  // namespace

// Both spans view arrays with static storage, so they stay valid for the whole program.
std::span<const RouteDef> routeTable() { return kRoutes; }
std::span<const std::string_view> routeSources() { return kSources; }
// Position of "+not-found" in kRoutes; reordering the table must keep it at index 1.
std::size_t notFoundRouteIndex() { return 1; }

}  // namespace tw::routes
