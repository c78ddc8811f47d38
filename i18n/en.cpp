/*
 * English interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "en".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Carries the same 44 keys, in the same order, as the other locale files, grouped by prefix:
// common, tabs, errorBoundary, routeTitles and boot. Entry and its literals are constexpr, so the
// array is built at compile time and needs no start-up work. The text of boot.loading ends in a
// single ellipsis character, not three dots.
constexpr Entry kEntries[] = {
    {"common.back", "Back"},
    {"common.soon", "Coming soon"},
    {"tabs.transactions", "Transactions"},
    {"tabs.report", "Report"},
    {"tabs.plan", "Plan"},
    {"tabs.settings", "Settings"},
    {"errorBoundary.title", "Something went wrong"},
    {"errorBoundary.retry", "Try again"},
    {"routeTitles.welcome", "Welcome"},
    {"routeTitles.login", "Sign in"},
    {"routeTitles.register", "Create account"},
    {"routeTitles.forgot", "Forgot password"},
    {"routeTitles.resetPassword", "New password"},
    {"routeTitles.verifyPending", "Confirm your e-mail"},
    {"routeTitles.verifyEmail", "E-mail verification"},
    {"routeTitles.newTransaction", "New transaction"},
    {"routeTitles.editTransaction", "Edit transaction"},
    {"routeTitles.accounts", "Accounts"},
    {"routeTitles.newAccount", "New account"},
    {"routeTitles.editAccount", "Edit account"},
    {"routeTitles.accountGroups", "Account groups"},
    {"routeTitles.editAccountGroup", "Edit account group"},
    {"routeTitles.categories", "Categories"},
    {"routeTitles.tags", "Tags"},
    {"routeTitles.recurring", "Recurring payments"},
    {"routeTitles.editRecurring", "Edit recurring payment"},
    {"routeTitles.trends", "Trends"},
    {"routeTitles.balanceGrowth", "Balance growth"},
    {"routeTitles.backups", "Backups"},
    {"routeTitles.dataPortability", "Export and import"},
    {"routeTitles.csvImport", "Import a bank statement"},
    {"routeTitles.sessions", "Signed-in devices"},
    {"routeTitles.changePassword", "Change password"},
    {"routeTitles.connectedAccounts", "Sign-in methods"},
    {"routeTitles.jointInvites", "Shared ledger invitations"},
    {"routeTitles.jointInvite", "Shared ledger invitation"},
    {"routeTitles.jointShare", "Share account"},
    {"routeTitles.onboarding", "Getting started"},
    {"routeTitles.about", "About"},
    {"routeTitles.adminOverview", "Administration"},
    {"routeTitles.adminUsers", "Users"},
    {"routeTitles.adminUser", "User"},
    {"routeTitles.adminAudit", "Audit log"},
    {"boot.loading", "Loading…"},
};
}  // namespace

// Binds "en" to kEntries. Because kEntries sits in an unnamed namespace, kEn is the only way other
// files reach these texts, and each key must be spelled exactly as in the other locales.
const Table kEn{"en", kEntries};

}  // namespace tw::i18n
