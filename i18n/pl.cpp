/*
 * Polish interface texts keyed by dotted identifiers, bundled into one Table under the locale code
 * "pl".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Uses the same 44 keys, in the same order, as the other locale files, grouped as common, tabs,
// errorBoundary, routeTitles and boot. The text of routeTitles.forgot is worded as a question and
// carries its question mark inside the literal. The text of tabs.plan is the same word as in the
// English table.
constexpr Entry kEntries[] = {
    {"common.back", "Wstecz"},
    {"common.soon", "Wkrótce"},
    {"tabs.transactions", "Transakcje"},
    {"tabs.report", "Raport"},
    {"tabs.plan", "Plan"},
    {"tabs.settings", "Ustawienia"},
    {"errorBoundary.title", "Coś poszło nie tak"},
    {"errorBoundary.retry", "Spróbuj ponownie"},
    {"routeTitles.welcome", "Witaj"},
    {"routeTitles.login", "Logowanie"},
    {"routeTitles.register", "Utwórz konto"},
    {"routeTitles.forgot", "Nie pamiętasz hasła?"},
    {"routeTitles.resetPassword", "Nowe hasło"},
    {"routeTitles.verifyPending", "Potwierdź adres e-mail"},
    {"routeTitles.verifyEmail", "Weryfikacja adresu e-mail"},
    {"routeTitles.newTransaction", "Nowa transakcja"},
    {"routeTitles.editTransaction", "Edytuj transakcję"},
    {"routeTitles.accounts", "Konta"},
    {"routeTitles.newAccount", "Nowe konto"},
    {"routeTitles.editAccount", "Edytuj konto"},
    {"routeTitles.accountGroups", "Grupy kont"},
    {"routeTitles.editAccountGroup", "Edytuj grupę kont"},
    {"routeTitles.categories", "Kategorie"},
    {"routeTitles.tags", "Tagi"},
    {"routeTitles.recurring", "Płatności cykliczne"},
    {"routeTitles.editRecurring", "Edytuj płatność cykliczną"},
    {"routeTitles.trends", "Trendy"},
    {"routeTitles.balanceGrowth", "Wzrost salda"},
    {"routeTitles.backups", "Kopie zapasowe"},
    {"routeTitles.dataPortability", "Eksport i import"},
    {"routeTitles.csvImport", "Import wyciągu bankowego"},
    {"routeTitles.sessions", "Zalogowane urządzenia"},
    {"routeTitles.changePassword", "Zmiana hasła"},
    {"routeTitles.connectedAccounts", "Metody logowania"},
    {"routeTitles.jointInvites", "Zaproszenia do wspólnej księgi"},
    {"routeTitles.jointInvite", "Zaproszenie do wspólnej księgi"},
    {"routeTitles.jointShare", "Udostępnij konto"},
    {"routeTitles.onboarding", "Pierwsze kroki"},
    {"routeTitles.about", "O aplikacji"},
    {"routeTitles.adminOverview", "Administracja"},
    {"routeTitles.adminUsers", "Użytkownicy"},
    {"routeTitles.adminUser", "Użytkownik"},
    {"routeTitles.adminAudit", "Dziennik audytu"},
    {"boot.loading", "Ładowanie…"},
};
}  // namespace

// kPl binds the code "pl" to kEntries. Because the array is in an unnamed namespace, its name
// never clashes with the kEntries of the other locale files, and kPl is the only way to reach it.
const Table kPl{"pl", kEntries};

}  // namespace tw::i18n
