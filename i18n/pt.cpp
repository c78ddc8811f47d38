/*
 * Portuguese interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "pt".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Carries the 44 keys shared by all locale files, in the same order, grouped as common, tabs,
// errorBoundary, routeTitles and boot. The text of routeTitles.forgot is a question, with its
// question mark inside the literal. The text of boot.loading is a three-word phrase that ends in a
// single ellipsis character.
constexpr Entry kEntries[] = {
    {"common.back", "Voltar"},
    {"common.soon", "Brevemente"},
    {"tabs.transactions", "Movimentos"},
    {"tabs.report", "Relatório"},
    {"tabs.plan", "Plano"},
    {"tabs.settings", "Definições"},
    {"errorBoundary.title", "Algo correu mal"},
    {"errorBoundary.retry", "Tentar novamente"},
    {"routeTitles.welcome", "Bem-vindo"},
    {"routeTitles.login", "Iniciar sessão"},
    {"routeTitles.register", "Criar conta"},
    {"routeTitles.forgot", "Esqueceu-se da palavra-passe?"},
    {"routeTitles.resetPassword", "Nova palavra-passe"},
    {"routeTitles.verifyPending", "Confirme o seu e-mail"},
    {"routeTitles.verifyEmail", "Verificação de e-mail"},
    {"routeTitles.newTransaction", "Novo movimento"},
    {"routeTitles.editTransaction", "Editar movimento"},
    {"routeTitles.accounts", "Contas"},
    {"routeTitles.newAccount", "Nova conta"},
    {"routeTitles.editAccount", "Editar conta"},
    {"routeTitles.accountGroups", "Grupos de contas"},
    {"routeTitles.editAccountGroup", "Editar grupo de contas"},
    {"routeTitles.categories", "Categorias"},
    {"routeTitles.tags", "Etiquetas"},
    {"routeTitles.recurring", "Pagamentos recorrentes"},
    {"routeTitles.editRecurring", "Editar pagamento recorrente"},
    {"routeTitles.trends", "Tendências"},
    {"routeTitles.balanceGrowth", "Evolução do saldo"},
    {"routeTitles.backups", "Cópias de segurança"},
    {"routeTitles.dataPortability", "Exportar e importar"},
    {"routeTitles.csvImport", "Importar um extrato bancário"},
    {"routeTitles.sessions", "Dispositivos com sessão iniciada"},
    {"routeTitles.changePassword", "Alterar palavra-passe"},
    {"routeTitles.connectedAccounts", "Métodos de início de sessão"},
    {"routeTitles.jointInvites", "Convites para registo partilhado"},
    {"routeTitles.jointInvite", "Convite para registo partilhado"},
    {"routeTitles.jointShare", "Partilhar conta"},
    {"routeTitles.onboarding", "Primeiros passos"},
    {"routeTitles.about", "Acerca de"},
    {"routeTitles.adminOverview", "Administração"},
    {"routeTitles.adminUsers", "Utilizadores"},
    {"routeTitles.adminUser", "Utilizador"},
    {"routeTitles.adminAudit", "Registo de auditoria"},
    {"boot.loading", "A carregar…"},
};
}  // namespace

// kPt pairs "pt" with kEntries. The unnamed namespace keeps this array private to the file, so
// other files reach it only through kPt, and a renamed key here would differ from the same key in
// the other locales.
const Table kPt{"pt", kEntries};

}  // namespace tw::i18n
