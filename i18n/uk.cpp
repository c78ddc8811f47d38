/*
 * Ukrainian interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "uk".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Keeps the 44 keys common to all locale files in their shared order, grouped as common, tabs,
// errorBoundary, routeTitles and boot. Two keys share one text: routeTitles.jointInvites and
// routeTitles.jointInvite both read "Запрошення до спільного обліку". The text of common.back is
// the same word as in the Russian table.
constexpr Entry kEntries[] = {
    {"common.back", "Назад"},
    {"common.soon", "Незабаром"},
    {"tabs.transactions", "Операції"},
    {"tabs.report", "Звіт"},
    {"tabs.plan", "План"},
    {"tabs.settings", "Налаштування"},
    {"errorBoundary.title", "Щось пішло не так"},
    {"errorBoundary.retry", "Спробувати знову"},
    {"routeTitles.welcome", "Ласкаво просимо"},
    {"routeTitles.login", "Вхід"},
    {"routeTitles.register", "Реєстрація"},
    {"routeTitles.forgot", "Забули пароль"},
    {"routeTitles.resetPassword", "Новий пароль"},
    {"routeTitles.verifyPending", "Підтвердьте e-mail"},
    {"routeTitles.verifyEmail", "Підтвердження e-mail"},
    {"routeTitles.newTransaction", "Нова операція"},
    {"routeTitles.editTransaction", "Редагування операції"},
    {"routeTitles.accounts", "Рахунки"},
    {"routeTitles.newAccount", "Новий рахунок"},
    {"routeTitles.editAccount", "Редагування рахунку"},
    {"routeTitles.accountGroups", "Групи рахунків"},
    {"routeTitles.editAccountGroup", "Редагування групи рахунків"},
    {"routeTitles.categories", "Категорії"},
    {"routeTitles.tags", "Мітки"},
    {"routeTitles.recurring", "Регулярні платежі"},
    {"routeTitles.editRecurring", "Редагування регулярного платежу"},
    {"routeTitles.trends", "Тенденції"},
    {"routeTitles.balanceGrowth", "Зростання балансу"},
    {"routeTitles.backups", "Резервні копії"},
    {"routeTitles.dataPortability", "Експорт та імпорт"},
    {"routeTitles.csvImport", "Імпорт банківської виписки"},
    {"routeTitles.sessions", "Пристрої з виконаним входом"},
    {"routeTitles.changePassword", "Зміна пароля"},
    {"routeTitles.connectedAccounts", "Способи входу"},
    {"routeTitles.jointInvites", "Запрошення до спільного обліку"},
    {"routeTitles.jointInvite", "Запрошення до спільного обліку"},
    {"routeTitles.jointShare", "Поділитися рахунком"},
    {"routeTitles.onboarding", "Початок роботи"},
    {"routeTitles.about", "Про програму"},
    {"routeTitles.adminOverview", "Адміністрування"},
    {"routeTitles.adminUsers", "Користувачі"},
    {"routeTitles.adminUser", "Користувач"},
    {"routeTitles.adminAudit", "Журнал аудиту"},
    {"boot.loading", "Завантаження…"},
};
}  // namespace

// kUk pairs "uk" with kEntries. Because kEntries sits in an unnamed namespace, every locale file
// can reuse the name, and kUk alone exposes these texts to the rest of the program.
const Table kUk{"uk", kEntries};

}  // namespace tw::i18n
