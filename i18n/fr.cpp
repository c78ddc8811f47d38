/*
 * French interface texts keyed by dotted identifiers, bundled into one Table under the locale code
 * "fr".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Holds the same 44 keys, in the same order, as the other locale files: common, tabs,
// errorBoundary, routeTitles and boot. Apostrophes, as in "Modifier l'opération", are plain
// characters inside double-quoted literals and need no escaping. The texts of
// routeTitles.adminOverview and tabs.plan are the same words as in the English table.
constexpr Entry kEntries[] = {
    {"common.back", "Retour"},
    {"common.soon", "Bientôt disponible"},
    {"tabs.transactions", "Opérations"},
    {"tabs.report", "Rapport"},
    {"tabs.plan", "Plan"},
    {"tabs.settings", "Paramètres"},
    {"errorBoundary.title", "Une erreur s'est produite"},
    {"errorBoundary.retry", "Réessayer"},
    {"routeTitles.welcome", "Bienvenue"},
    {"routeTitles.login", "Connexion"},
    {"routeTitles.register", "Créer un compte"},
    {"routeTitles.forgot", "Mot de passe oublié"},
    {"routeTitles.resetPassword", "Nouveau mot de passe"},
    {"routeTitles.verifyPending", "Confirmez votre adresse e-mail"},
    {"routeTitles.verifyEmail", "Vérification de l'adresse e-mail"},
    {"routeTitles.newTransaction", "Nouvelle opération"},
    {"routeTitles.editTransaction", "Modifier l'opération"},
    {"routeTitles.accounts", "Comptes"},
    {"routeTitles.newAccount", "Nouveau compte"},
    {"routeTitles.editAccount", "Modifier le compte"},
    {"routeTitles.accountGroups", "Groupes de comptes"},
    {"routeTitles.editAccountGroup", "Modifier le groupe de comptes"},
    {"routeTitles.categories", "Catégories"},
    {"routeTitles.tags", "Étiquettes"},
    {"routeTitles.recurring", "Paiements récurrents"},
    {"routeTitles.editRecurring", "Modifier le paiement récurrent"},
    {"routeTitles.trends", "Tendances"},
    {"routeTitles.balanceGrowth", "Évolution du solde"},
    {"routeTitles.backups", "Sauvegardes"},
    {"routeTitles.dataPortability", "Export et import"},
    {"routeTitles.csvImport", "Importer un relevé bancaire"},
    {"routeTitles.sessions", "Appareils connectés"},
    {"routeTitles.changePassword", "Changer le mot de passe"},
    {"routeTitles.connectedAccounts", "Méthodes de connexion"},
    {"routeTitles.jointInvites", "Invitations à un registre partagé"},
    {"routeTitles.jointInvite", "Invitation à un registre partagé"},
    {"routeTitles.jointShare", "Partager le compte"},
    {"routeTitles.onboarding", "Premiers pas"},
    {"routeTitles.about", "À propos"},
    {"routeTitles.adminOverview", "Administration"},
    {"routeTitles.adminUsers", "Utilisateurs"},
    {"routeTitles.adminUser", "Utilisateur"},
    {"routeTitles.adminAudit", "Journal d'audit"},
    {"boot.loading", "Chargement…"},
};
}  // namespace

// kFr ties the code "fr" to kEntries. kEntries stays in an unnamed namespace, which gives each
// locale file its own private array of that name, so other files reach these texts only through
// kFr.
const Table kFr{"fr", kEntries};

}  // namespace tw::i18n
