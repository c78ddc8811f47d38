/*
 * Checks that composed keys are spelled as they are stored, that month plan keys parse only for
 * their own user and only in the canonical form, and that the table in storage_keys.def holds no
 * key that another key's text or per-user prefix could be taken for.
 */
#include "lib/storage/storage_keys.h"

#include <gtest/gtest.h>

namespace tw::keys {
namespace {

// Keys composed of several parts, as they must appear in the store.
TEST(StorageKeys, ComposedKeysAreSpelledAsStored) {
  struct Case {
    std::string key;
    const char* expected;
  };
  const Case cases[] = {
      {cachedSnapshotKey("u1"), "ledger_cached_snapshot_u1"},
      {autoBackupDayKey("u1"), "@ledger_auto_backup_day_u1"},
      {monthPlanKey("u1", 2026, 0), "ledger_month_plan_v1_u1_2026_0"},
      {monthPlanKey("u1", 2025, 11), "ledger_month_plan_v1_u1_2025_11"},
      {appLockKey("u1", AppLockField::Enabled), "ledger_app_lock_v1_u1_enabled"},
      {appLockKey("u1", AppLockField::PinHash), "ledger_app_lock_v1_u1_pin_hash"},
      {appLockKey("u1", AppLockField::KdfVersion), "ledger_app_lock_v1_u1_kdf_version"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, c.expected);
}

TEST(StorageKeys, MonthPlanKeysParseOnlyForTheirOwnUser) {
  struct Case {
    const char* key;
    std::optional<PlanMonth> expected;
  };
  // "2026_01" has a leading zero, "26_1" a short year, and in "2026_1_" the index becomes "1_",
  // which is not all digits.
  const Case cases[] = {
      {"ledger_month_plan_v1_u1_2026_0", PlanMonth{2026, 0}},
      {"ledger_month_plan_v1_u1_2025_11", PlanMonth{2025, 11}},
      // Another user whose uid starts with "u1".
      {"ledger_month_plan_v1_u10_2026_1", std::nullopt},
      {"ledger_month_plan_v1_u1_x_2026_1", std::nullopt},
      {"ledger_month_plan_v1_u1_2026_12", std::nullopt},
      {"ledger_month_plan_v1_u1_2026_01", std::nullopt},
      {"ledger_month_plan_v1_u1_2026_-1", std::nullopt},
      {"ledger_month_plan_v1_u1_2026_", std::nullopt},
      {"ledger_month_plan_v1_u1_26_1", std::nullopt},
      {"ledger_month_plan_v1_u1_2026_1_", std::nullopt},
      {"ledger_month_plan_v1_u1_2026", std::nullopt},
      {"ledger_plan_budgets_v1_u1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMonthPlanKey("u1", c.key), c.expected) << c.key;
  // planMonthText and parsePlanMonth must be inverses.
  EXPECT_EQ(parsePlanMonth(planMonthText({2027, 5})), (PlanMonth{2027, 5}));
}

// Listing by a prefix must find one kind of key only: no key may start with another key's
// per-user prefix, and no two keys may share a text.
TEST(StorageKeys, NoKeyIsMistakenForAnother) {
  struct Row {
    std::string_view text;
    bool perUser;
  };
  // The same table expanded a third time, into rows, so every key listed there is checked; fixed
  // keys are matched exactly, while per-user and family texts are prefixes that keys are listed
  // by.
  constexpr Row kRows[] = {
#define TW_STORAGE_KEY(constant, text) {text, false},
#define TW_USER_STORAGE_KEY(function, prefix, text) {text, true},
#define TW_STORAGE_KEY_FAMILY(prefix, text) {text, true},
#include "lib/storage/storage_keys.def"
#undef TW_STORAGE_KEY
#undef TW_USER_STORAGE_KEY
#undef TW_STORAGE_KEY_FAMILY
  };
  for (const auto& a : kRows) {
    for (const auto& b : kRows) {
      // Rows are told apart by address, so two rows with equal text are still compared and fail.
      if (&a == &b) continue;
      EXPECT_NE(a.text, b.text);
      // Only prefixes are tested with starts_with, because only they are used to list keys.
      if (b.perUser) {
        EXPECT_FALSE(a.text.starts_with(b.text)) << a.text << " looks like a key of " << b.text;
      }
    }
  }
}

}  // namespace
}  // namespace tw::keys
