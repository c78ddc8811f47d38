/*
 * Spanish interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "es".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Lists the 44 keys shared by every locale file, in their common order, grouped as common, tabs,
// errorBoundary, routeTitles and boot. The text of routeTitles.forgot is a question, and both its
// opening and its closing question mark are part of the literal itself. The text of tabs.plan is
// the same word as in the English table.
constexpr Entry kEntries[] = {
    {"common.back", "Atrás"},
    {"common.soon", "Próximamente"},
    {"tabs.transactions", "Movimientos"},
    {"tabs.report", "Informe"},
    {"tabs.plan", "Plan"},
    {"tabs.settings", "Ajustes"},
    {"errorBoundary.title", "Algo salió mal"},
    {"errorBoundary.retry", "Intentar de nuevo"},
    {"routeTitles.welcome", "Bienvenido"},
    {"routeTitles.login", "Iniciar sesión"},
    {"routeTitles.register", "Crear cuenta"},
    {"routeTitles.forgot", "¿Olvidaste tu contraseña?"},
    {"routeTitles.resetPassword", "Nueva contraseña"},
    {"routeTitles.verifyPending", "Confirma tu correo electrónico"},
    {"routeTitles.verifyEmail", "Verificación del correo electrónico"},
    {"routeTitles.newTransaction", "Nuevo movimiento"},
    {"routeTitles.editTransaction", "Editar movimiento"},
    {"routeTitles.accounts", "Cuentas"},
    {"routeTitles.newAccount", "Nueva cuenta"},
    {"routeTitles.editAccount", "Editar cuenta"},
    {"routeTitles.accountGroups", "Grupos de cuentas"},
    {"routeTitles.editAccountGroup", "Editar grupo de cuentas"},
    {"routeTitles.categories", "Categorías"},
    {"routeTitles.tags", "Etiquetas"},
    {"routeTitles.recurring", "Pagos recurrentes"},
    {"routeTitles.editRecurring", "Editar pago recurrente"},
    {"routeTitles.trends", "Tendencias"},
    {"routeTitles.balanceGrowth", "Evolución del saldo"},
    {"routeTitles.backups", "Copias de seguridad"},
    {"routeTitles.dataPortability", "Exportar e importar"},
    {"routeTitles.csvImport", "Importar un extracto bancario"},
    {"routeTitles.sessions", "Dispositivos con sesión iniciada"},
    {"routeTitles.changePassword", "Cambiar contraseña"},
    {"routeTitles.connectedAccounts", "Métodos de inicio de sesión"},
    {"routeTitles.jointInvites", "Invitaciones a libros compartidos"},
    {"routeTitles.jointInvite", "Invitación a libro compartido"},
    {"routeTitles.jointShare", "Compartir cuenta"},
    {"routeTitles.onboarding", "Primeros pasos"},
    {"routeTitles.about", "Acerca de"},
    {"routeTitles.adminOverview", "Administración"},
    {"routeTitles.adminUsers", "Usuarios"},
    {"routeTitles.adminUser", "Usuario"},
    {"routeTitles.adminAudit", "Registro de auditoría"},
    {"boot.loading", "Cargando…"},
};
}  // namespace

// kEs pairs the code "es" with kEntries. The unnamed namespace keeps this kEntries private to the
// file, so each locale file reuses the name without a linker clash. A key changed here alone falls
// out of step with the other locales.
const Table kEs{"es", kEntries};

}  // namespace tw::i18n
