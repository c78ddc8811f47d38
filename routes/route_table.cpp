#include "routes/route_table.h"

#include <array>

#include "routes/auth/screens.h"
#include "routes/screens.h"

namespace tw::routes {

namespace {

using P = Presentation;
using G = Group;

constexpr ScreenFn kSoon = PlaceholderScreen;

const RouteDef kRoutes[] = {
    {"index", G::Root, StartRoute, ""},
    {"+not-found", G::Root, NotFoundScreen, ""},
    {"(auth)/welcome", G::Auth, WelcomeScreen, "routeTitles.welcome"},
    {"(auth)/login", G::Auth, LoginScreen, "routeTitles.login"},
    {"(auth)/register", G::Auth, RegisterScreen, "routeTitles.register"},
    {"(auth)/forgot", G::Auth, ForgotPasswordScreen, "routeTitles.forgot"},
    {"(auth)/reset-password", G::Auth, ResetPasswordScreen, "routeTitles.resetPassword"},
    {"(auth)/verify-pending", G::Auth, VerifyPendingScreen, "routeTitles.verifyPending"},
    {"(auth)/verify-email", G::Auth, VerifyEmailScreen, "routeTitles.verifyEmail"},
    {"(tabs)/index", G::Tabs, kSoon, "tabs.transactions"},
    {"(tabs)/report", G::Tabs, kSoon, "tabs.report"},
    {"(tabs)/plan", G::Tabs, kSoon, "tabs.plan"},
    {"(tabs)/settings", G::Tabs, kSoon, "tabs.settings"},
    {"(screens)/new-transaction", G::Screens, kSoon, "routeTitles.newTransaction", P::Card},
    {"(screens)/edit-transaction/[id]", G::Screens, kSoon, "routeTitles.editTransaction", P::Card},
    {"(screens)/accounts", G::Screens, kSoon, "routeTitles.accounts", P::Header},
    {"(screens)/new-account", G::Screens, kSoon, "routeTitles.newAccount", P::ModalWithHeader},
    {"(screens)/edit-account/[id]", G::Screens, kSoon, "routeTitles.editAccount", P::ModalWithHeader},
    {"(screens)/account-groups", G::Screens, kSoon, "routeTitles.accountGroups", P::Header},
    {"(screens)/edit-account-group/[id]", G::Screens, kSoon, "routeTitles.editAccountGroup", P::Header},
    {"(screens)/categories", G::Screens, kSoon, "routeTitles.categories", P::Header},
    {"(screens)/tags", G::Screens, kSoon, "routeTitles.tags", P::Header},
    {"(screens)/recurring", G::Screens, kSoon, "routeTitles.recurring", P::Header},
    {"(screens)/edit-recurring/[id]", G::Screens, kSoon, "routeTitles.editRecurring", P::Header},
    {"(screens)/trends", G::Screens, kSoon, "routeTitles.trends", P::Header},
    {"(screens)/balance-growth", G::Screens, kSoon, "routeTitles.balanceGrowth", P::Header},
    {"(screens)/backups", G::Screens, kSoon, "routeTitles.backups", P::Header},
    {"(screens)/data-portability", G::Screens, kSoon, "routeTitles.dataPortability", P::EmptyTitleHeader},
    {"(screens)/csv-import", G::Screens, kSoon, "routeTitles.csvImport", P::EmptyTitleHeader},
    {"(screens)/sessions", G::Screens, kSoon, "routeTitles.sessions", P::EmptyTitleHeader},
    {"(screens)/change-password", G::Screens, kSoon, "routeTitles.changePassword", P::EmptyTitleHeader},
    {"(screens)/connected-accounts", G::Screens, kSoon, "routeTitles.connectedAccounts", P::EmptyTitleHeader},
    {"(screens)/joint-invites", G::Screens, kSoon, "routeTitles.jointInvites", P::EmptyTitleHeader},
    {"(screens)/joint-invite/[token]", G::Screens, kSoon, "routeTitles.jointInvite", P::EmptyTitleHeader},
    {"(screens)/joint-share/[accountId]", G::Screens, kSoon, "routeTitles.jointShare", P::EmptyTitleHeader},
    {"(screens)/onboarding", G::Screens, kSoon, "routeTitles.onboarding", P::NoHeader},
    {"(screens)/modal", G::Screens, kSoon, "routeTitles.about", P::Modal},
    {"(admin)/index", G::Admin, kSoon, "routeTitles.adminOverview"},
    {"(admin)/users/index", G::Admin, kSoon, "routeTitles.adminUsers"},
    {"(admin)/users/[uid]", G::Admin, kSoon, "routeTitles.adminUser"},
    {"(admin)/audit", G::Admin, kSoon, "routeTitles.adminAudit"},
};

constexpr std::size_t kRouteCount = std::size(kRoutes);

const std::array<std::string_view, kRouteCount> kSources = [] {
  std::array<std::string_view, kRouteCount> out{};
  for (std::size_t i = 0; i < kRouteCount; ++i) out[i] = kRoutes[i].source;
  return out;
}();

}  // namespace

std::span<const RouteDef> routeTable() { return kRoutes; }
std::span<const std::string_view> routeSources() { return kSources; }
std::size_t notFoundRouteIndex() { return 1; }

}  // namespace tw::routes
