/*
 * Russian interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "ru".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Holds the same 44 keys, in the same order, as the other locale files, grouped as common, tabs,
// errorBoundary, routeTitles and boot. The text of routeTitles.forgot has no question mark, unlike
// the Spanish, Polish and Portuguese tables. Several texts use the letter ё, as in "Отчёт" and
// "Новый счёт".
constexpr Entry kEntries[] = {
    {"common.back", "Назад"},
    {"common.soon", "Скоро"},
    {"tabs.transactions", "Операции"},
    {"tabs.report", "Отчёт"},
    {"tabs.plan", "План"},
    {"tabs.settings", "Настройки"},
    {"errorBoundary.title", "Что-то пошло не так"},
    {"errorBoundary.retry", "Попробовать снова"},
    {"routeTitles.welcome", "Добро пожаловать"},
    {"routeTitles.login", "Вход"},
    {"routeTitles.register", "Регистрация"},
    {"routeTitles.forgot", "Забыли пароль"},
    {"routeTitles.resetPassword", "Новый пароль"},
    {"routeTitles.verifyPending", "Подтвердите e-mail"},
    {"routeTitles.verifyEmail", "Подтверждение e-mail"},
    {"routeTitles.newTransaction", "Новая операция"},
    {"routeTitles.editTransaction", "Редактирование операции"},
    {"routeTitles.accounts", "Счета"},
    {"routeTitles.newAccount", "Новый счёт"},
    {"routeTitles.editAccount", "Редактирование счёта"},
    {"routeTitles.accountGroups", "Группы счетов"},
    {"routeTitles.editAccountGroup", "Редактирование группы счетов"},
    {"routeTitles.categories", "Категории"},
    {"routeTitles.tags", "Метки"},
    {"routeTitles.recurring", "Регулярные платежи"},
    {"routeTitles.editRecurring", "Редактирование регулярного платежа"},
    {"routeTitles.trends", "Тенденции"},
    {"routeTitles.balanceGrowth", "Рост баланса"},
    {"routeTitles.backups", "Резервные копии"},
    {"routeTitles.dataPortability", "Экспорт и импорт"},
    {"routeTitles.csvImport", "Импорт банковской выписки"},
    {"routeTitles.sessions", "Устройства со входом"},
    {"routeTitles.changePassword", "Смена пароля"},
    {"routeTitles.connectedAccounts", "Способы входа"},
    {"routeTitles.jointInvites", "Приглашения к общему учёту"},
    {"routeTitles.jointInvite", "Приглашение к общему учёту"},
    {"routeTitles.jointShare", "Поделиться счётом"},
    {"routeTitles.onboarding", "Начало работы"},
    {"routeTitles.about", "О программе"},
    {"routeTitles.adminOverview", "Администрирование"},
    {"routeTitles.adminUsers", "Пользователи"},
    {"routeTitles.adminUser", "Пользователь"},
    {"routeTitles.adminAudit", "Журнал аудита"},
    {"boot.loading", "Загрузка…"},
};
}  // namespace

// kRu ties the code "ru" to kEntries. The unnamed namespace gives each locale file its own private
// kEntries, so there is no clash between them, and kRu is the only way to reach these texts.
const Table kRu{"ru", kEntries};

}  // namespace tw::i18n
