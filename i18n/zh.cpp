/*
 * Chinese interface texts keyed by dotted identifiers, bundled into one Table under the locale
 * code "zh".
 */
#include "lib/i18n/table.h"

namespace tw::i18n {
namespace {
// Holds the same 44 keys, in the same order, as the other locale files. Two pairs of keys share a
// text: routeTitles.jointInvites and routeTitles.jointInvite, and routeTitles.adminUsers and
// routeTitles.adminUser.
constexpr Entry kEntries[] = {
    {"common.back", "返回"},
    {"common.soon", "即将推出"},
    {"tabs.transactions", "交易"},
    {"tabs.report", "报表"},
    {"tabs.plan", "计划"},
    {"tabs.settings", "设置"},
    {"errorBoundary.title", "出了点问题"},
    {"errorBoundary.retry", "重试"},
    {"routeTitles.welcome", "欢迎"},
    {"routeTitles.login", "登录"},
    {"routeTitles.register", "创建账户"},
    {"routeTitles.forgot", "忘记密码"},
    {"routeTitles.resetPassword", "新密码"},
    {"routeTitles.verifyPending", "确认你的邮箱"},
    {"routeTitles.verifyEmail", "邮箱验证"},
    {"routeTitles.newTransaction", "新建交易"},
    {"routeTitles.editTransaction", "编辑交易"},
    {"routeTitles.accounts", "账户"},
    {"routeTitles.newAccount", "新建账户"},
    {"routeTitles.editAccount", "编辑账户"},
    {"routeTitles.accountGroups", "账户分组"},
    {"routeTitles.editAccountGroup", "编辑账户分组"},
    {"routeTitles.categories", "分类"},
    {"routeTitles.tags", "标签"},
    {"routeTitles.recurring", "定期付款"},
    {"routeTitles.editRecurring", "编辑定期付款"},
    {"routeTitles.trends", "趋势"},
    {"routeTitles.balanceGrowth", "余额增长"},
    {"routeTitles.backups", "备份"},
    {"routeTitles.dataPortability", "导出和导入"},
    {"routeTitles.csvImport", "导入银行对账单"},
    {"routeTitles.sessions", "已登录设备"},
    {"routeTitles.changePassword", "修改密码"},
    {"routeTitles.connectedAccounts", "登录方式"},
    {"routeTitles.jointInvites", "共享账本邀请"},
    {"routeTitles.jointInvite", "共享账本邀请"},
    {"routeTitles.jointShare", "共享账户"},
    {"routeTitles.onboarding", "入门指南"},
    {"routeTitles.about", "关于"},
    {"routeTitles.adminOverview", "管理"},
    {"routeTitles.adminUsers", "用户"},
    {"routeTitles.adminUser", "用户"},
    {"routeTitles.adminAudit", "审计日志"},
    {"boot.loading", "加载中…"},
};
}  // namespace

// kZh binds "zh" to kEntries. The array lives in an unnamed namespace, so other files reach it
// only through kZh.
const Table kZh{"zh", kEntries};

}  // namespace tw::i18n
