// The permission table: which window may call which operation.
#include <gtest/gtest.h>

#include "shell/permissions.h"

namespace tw::shell {
namespace {

TEST(Permissions, GrantsEveryOperationToMainAndNothingElse) {
  static constexpr std::array<std::string_view, 1> kDialogOnly{kDialogPermission};
  static constexpr std::array kPartial{WindowGrant{"main", kMainWindowPermissions}, WindowGrant{"viewer", kDialogOnly}};
  struct Case {
    std::string_view window, op;
    const char* error;  // nullptr: allowed
  };
  const Case cases[] = {
      {"main", "http.start", nullptr},
      {"main", "http.send", nullptr},
      {"main", "http.read", nullptr},
      {"main", "http.cancel", nullptr},
      {"main", "http.release", nullptr},
      {"main", "dialog.message", nullptr},
      {"main", "keychain.read", nullptr},
      {"main", "keychain.write", nullptr},
      {"viewer", "dialog.message", nullptr},
      {"viewer", "keychain.read",
       "command keychain.read not allowed on window viewer (it needs allow-session-keychain)"},
      {"viewer", "http.start", "command http.start not allowed on window viewer (it needs http:default)"},
      {"other", "dialog.message", "command dialog.message not allowed on window other (it needs dialog:allow-message)"},
      {"", "keychain.write", "command keychain.write not allowed on window  (it needs allow-session-keychain)"},
      {"main", "read_refresh_token", "command read_refresh_token not found"},
      {"main", "http.fetch", "command http.fetch not found"},
      {"main", "", "command  not found"},
      {"main", "HTTP.START", "command HTTP.START not found"},
      {"other", "shell.open", "command shell.open not found"},  // not found wins over not allowed
  };
  for (const auto& c : cases) {
    auto outcome = authorize(c.window, c.op, kPartial);
    if (!c.error) {
      ASSERT_TRUE(outcome) << c.window << " " << c.op << ": " << outcome.error().message;
      EXPECT_EQ(outcome.value()->op, c.op);
    } else {
      ASSERT_FALSE(outcome) << c.window << " " << c.op;
      EXPECT_EQ(outcome.error().message, c.error);
    }
  }
}

TEST(Permissions, TheShippedTableGrantsOnlyMain) {
  for (const auto& operation : kOperations) {
    EXPECT_TRUE(authorize("main", operation.op)) << operation.op;
    EXPECT_FALSE(authorize("settings", operation.op)) << operation.op;
  }
}

}  // namespace
}  // namespace tw::shell
