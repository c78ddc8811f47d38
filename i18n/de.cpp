/*
 * German interface texts keyed by dotted identifiers, bundled into one Table under the locale code
 * "de".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Holds 44 key and text pairs grouped by the first part of the key: common, tabs, errorBoundary,
// routeTitles and boot. The keys and their order match the other locale files, so a key added or
// renamed here needs its counterpart in each of them. Two keys may share one text:
// routeTitles.adminUsers and routeTitles.adminUser both read "Benutzer".
constexpr Entry kEntries[] = {
    {"common.back", "Zurück"},
    {"common.soon", "Demnächst verfügbar"},
    {"tabs.transactions", "Buchungen"},
    {"tabs.report", "Bericht"},
    {"tabs.plan", "Plan"},
    {"tabs.settings", "Einstellungen"},
    {"errorBoundary.title", "Etwas ist schiefgelaufen"},
    {"errorBoundary.retry", "Erneut versuchen"},
    {"routeTitles.welcome", "Willkommen"},
    {"routeTitles.login", "Anmelden"},
    {"routeTitles.register", "Konto erstellen"},
    {"routeTitles.forgot", "Passwort vergessen"},
    {"routeTitles.resetPassword", "Neues Passwort"},
    {"routeTitles.verifyPending", "E-Mail-Adresse bestätigen"},
    {"routeTitles.verifyEmail", "E-Mail-Bestätigung"},
    {"routeTitles.newTransaction", "Neue Buchung"},
    {"routeTitles.editTransaction", "Buchung bearbeiten"},
    {"routeTitles.accounts", "Konten"},
    {"routeTitles.newAccount", "Neues Konto"},
    {"routeTitles.editAccount", "Konto bearbeiten"},
    {"routeTitles.accountGroups", "Kontogruppen"},
    {"routeTitles.editAccountGroup", "Kontogruppe bearbeiten"},
    {"routeTitles.categories", "Kategorien"},
    {"routeTitles.tags", "Tags"},
    {"routeTitles.recurring", "Wiederkehrende Zahlungen"},
    {"routeTitles.editRecurring", "Wiederkehrende Zahlung bearbeiten"},
    {"routeTitles.trends", "Trends"},
    {"routeTitles.balanceGrowth", "Saldoentwicklung"},
    {"routeTitles.backups", "Sicherungen"},
    {"routeTitles.dataPortability", "Export und Import"},
    {"routeTitles.csvImport", "Kontoauszug importieren"},
    {"routeTitles.sessions", "Angemeldete Geräte"},
    {"routeTitles.changePassword", "Passwort ändern"},
    {"routeTitles.connectedAccounts", "Anmeldemethoden"},
    {"routeTitles.jointInvites", "Einladungen zum gemeinsamen Haushaltsbuch"},
    {"routeTitles.jointInvite", "Einladung zum gemeinsamen Haushaltsbuch"},
    {"routeTitles.jointShare", "Konto teilen"},
    {"routeTitles.onboarding", "Erste Schritte"},
    {"routeTitles.about", "Info"},
    {"routeTitles.adminOverview", "Verwaltung"},
    {"routeTitles.adminUsers", "Benutzer"},
    {"routeTitles.adminUser", "Benutzer"},
    {"routeTitles.adminAudit", "Audit-Protokoll"},
    {"boot.loading", "Wird geladen…"},
};
}  // namespace

// Pairs the code "de" with kEntries. Every locale file names its array kEntries, and the unnamed
// namespace lets them do so without a clash, which leaves kDe as the only way other files reach
// these texts.
const Table kDe{"de", kEntries};

}  // namespace tw::i18n
