/*
 * Italian interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "it".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Keeps the 44 keys common to all locale files in their shared order, grouped as common, tabs,
// errorBoundary, routeTitles and boot. Some texts reuse English words as they stand, such as
// "Tag", "Backup" and "password", so these words appear both here and in the English table.
constexpr Entry kEntries[] = {
    {"common.back", "Indietro"},
    {"common.soon", "Prossimamente"},
    {"tabs.transactions", "Movimenti"},
    {"tabs.report", "Resoconto"},
    {"tabs.plan", "Piano"},
    {"tabs.settings", "Impostazioni"},
    {"errorBoundary.title", "Qualcosa è andato storto"},
    {"errorBoundary.retry", "Riprova"},
    {"routeTitles.welcome", "Benvenuto"},
    {"routeTitles.login", "Accedi"},
    {"routeTitles.register", "Crea account"},
    {"routeTitles.forgot", "Password dimenticata"},
    {"routeTitles.resetPassword", "Nuova password"},
    {"routeTitles.verifyPending", "Conferma il tuo indirizzo e-mail"},
    {"routeTitles.verifyEmail", "Verifica dell'indirizzo e-mail"},
    {"routeTitles.newTransaction", "Nuovo movimento"},
    {"routeTitles.editTransaction", "Modifica movimento"},
    {"routeTitles.accounts", "Conti"},
    {"routeTitles.newAccount", "Nuovo conto"},
    {"routeTitles.editAccount", "Modifica conto"},
    {"routeTitles.accountGroups", "Gruppi di conti"},
    {"routeTitles.editAccountGroup", "Modifica gruppo di conti"},
    {"routeTitles.categories", "Categorie"},
    {"routeTitles.tags", "Tag"},
    {"routeTitles.recurring", "Pagamenti ricorrenti"},
    {"routeTitles.editRecurring", "Modifica pagamento ricorrente"},
    {"routeTitles.trends", "Tendenze"},
    {"routeTitles.balanceGrowth", "Andamento del saldo"},
    {"routeTitles.backups", "Backup"},
    {"routeTitles.dataPortability", "Esportazione e importazione"},
    {"routeTitles.csvImport", "Importa un estratto conto"},
    {"routeTitles.sessions", "Dispositivi connessi"},
    {"routeTitles.changePassword", "Cambia password"},
    {"routeTitles.connectedAccounts", "Metodi di accesso"},
    {"routeTitles.jointInvites", "Inviti al registro condiviso"},
    {"routeTitles.jointInvite", "Invito al registro condiviso"},
    {"routeTitles.jointShare", "Condividi conto"},
    {"routeTitles.onboarding", "Primi passi"},
    {"routeTitles.about", "Informazioni"},
    {"routeTitles.adminOverview", "Amministrazione"},
    {"routeTitles.adminUsers", "Utenti"},
    {"routeTitles.adminUser", "Utente"},
    {"routeTitles.adminAudit", "Registro di controllo"},
    {"boot.loading", "Caricamento…"},
};
}  // namespace

// kIt pairs "it" with kEntries. The unnamed namespace keeps the array private to this file, so
// every locale file can use the name kEntries, and only kIt exposes these texts to the rest of the
// program.
const Table kIt{"it", kEntries};

}  // namespace tw::i18n
