// The reminder records as another device, an older version or a damaged store may hand them
// over: each reads into a record a reminder can fire by, keeping whatever part is usable.
#include "lib/reminders/reminder_settings.h"

#include <gtest/gtest.h>

#include "lib/platform/fake_platform.h"

namespace tw::reminders {

// A failing comparison shows the records as JSON.
void PrintTo(const DailyEntryReminder& r, std::ostream* os) { *os << toJson(r).dump(); }
void PrintTo(const RecurringReminder& r, std::ostream* os) { *os << toJson(r).dump(); }
void PrintTo(const RetentionNotifications& r, std::ostream* os) { *os << toJson(r).dump(); }
void PrintTo(const EntryStreak& r, std::ostream* os) { *os << toJson(r).dump(); }

namespace {

using protocol::Json;

// One JSON text and the record it must coerce to; the text goes through Json::parse, so it must be
// valid JSON even when it is not an object.
template <class Record>
struct Case {
  const char* json;
  Record expected;
};

TEST(ReminderSettings, DailyEntryReminderKeepsAUsableTimeAndAtLeastOneDay) {
  const DailyEntryReminder defaults;
  // 7.5 rounds up to 8 and -3 clamps to 0; of [7, 3, 3, 1.5] only 3 is kept, since 7 is past the
  // last weekday, 1.5 is not whole and the second 3 repeats. An empty list falls back to every
  // day, and strings, null or 0 in place of the right types leave the defaults.
  const Case<DailyEntryReminder> cases[] = {
      {"null", defaults},
      {"[1, 2]", defaults},
      {"{}", defaults},
      {R"({"enabled": true, "hour": 7.5, "minute": -3, "weekdays": [7, 3, 3, 1.5], "onlyIfNoEntriesToday": false})",
       {true, 8, 0, {3}, false}},
      {R"({"hour": 99, "minute": 59.4, "weekdays": []})", {false, 23, 59, {0, 1, 2, 3, 4, 5, 6}, true}},
      {R"({"weekdays": [6, 0, "2", true, 4, 0]})", {false, 21, 0, {0, 4, 6}, true}},
      {R"({"enabled": "yes", "hour": "9", "minute": null, "weekdays": "1,2", "onlyIfNoEntriesToday": 0})", defaults},
  };
  for (const auto& c : cases) EXPECT_EQ(coerceDailyEntryReminder(Json::parse(c.json)), c.expected) << c.json;
}

TEST(ReminderSettings, RecurringReminderKeepsOnlyOfferedLeadTimes) {
  const RecurringReminder defaults;
  // [5] holds no offered lead time, so {1} stays; 2.0 counts as whole; defaultHourLocal is clamped
  // like hour and used only when hour is not a number; minute 61 clamps to 59; an object for
  // daysBefore is ignored.
  const Case<RecurringReminder> cases[] = {
      {"\"on\"", defaults},
      {"{}", defaults},
      {R"({"daysBefore": [5]})", defaults},
      {R"({"daysBefore": [7, 0, 3, 3, 7, 2.0, 1.5, -1]})", {true, 9, 0, {0, 2, 3, 7}}},
      {R"({"defaultHourLocal": 25})", {true, 23, 0, {1}}},
      {R"({"hour": 6, "defaultHourLocal": 20})", {true, 6, 0, {1}}},
      {R"({"hour": "6", "defaultHourLocal": 20.5})", {true, 21, 0, {1}}},
      {R"({"enabled": false, "minute": 61, "daysBefore": {"0": 1}})", {false, 9, 59, {1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(coerceRecurringReminder(Json::parse(c.json)), c.expected) << c.json;
}

TEST(ReminderSettings, RetentionNotificationsAreOnUnlessTurnedOffExplicitly) {
  const RetentionNotifications defaults;
  // Only an explicit false turns a flag off; weekday 7, hour -1 and weekday 2.5 keep their
  // defaults instead of being clamped or rounded, while hour 23 is in range and kept.
  const Case<RetentionNotifications> cases[] = {
      {"false", defaults},
      {"{}", defaults},
      {R"({"budgetAlerts": "no", "weeklyDigest": false, "reEngagement": 0, "weeklyDigestWeekday": 7,
           "weeklyDigestHour": 23})",
       {true, false, true, 0, 23}},
      {R"({"budgetAlerts": false, "weeklyDigestWeekday": 6, "weeklyDigestHour": -1})", {false, true, true, 6, 10}},
      {R"({"reEngagement": null, "weeklyDigestWeekday": 2.5, "weeklyDigestHour": "8"})", defaults},
  };
  for (const auto& c : cases) EXPECT_EQ(coerceRetentionNotifications(Json::parse(c.json)), c.expected) << c.json;
}

TEST(ReminderSettings, EntryStreakKeepsACountAndADayKey) {
  // -2 clamps to 0 and 2.6 rounds to 3; a day key that is null, a number or not of the YYYY-MM-DD
  // shape is left out.
  const Case<EntryStreak> cases[] = {
      {"[]", {}},
      {R"({"current": 4, "lastDayKey": "2026-03-01"})", {4, "2026-03-01"}},
      {R"({"current": "4", "lastDayKey": "yesterday"})", {}},
      {R"({"current": -2, "lastDayKey": null})", {}},
      {R"({"current": 2.6, "lastDayKey": 20260301})", {3, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(coerceEntryStreak(Json::parse(c.json)), c.expected) << c.json;
}

TEST(ReminderSettings, StoredRecordsReadBackAndDamagedOnesReadAsDefaults) {
  // Nothing is stored yet, so every read gives the defaults.
  FakePlatform platform;
  EXPECT_EQ(readDailyEntryReminder(platform), DailyEntryReminder{});
  EXPECT_EQ(readRecurringReminder(platform), RecurringReminder{});
  EXPECT_EQ(readRetentionNotifications(platform), RetentionNotifications{});
  EXPECT_EQ(readEntryStreak(platform, "u1"), EntryStreak{});

  const DailyEntryReminder daily{true, 7, 30, {1, 5}, false};
  const RecurringReminder recurring{false, 18, 15, {0, 7}};
  const RetentionNotifications retention{false, true, false, 3, 20};
  ASSERT_TRUE(storeDailyEntryReminder(platform, daily));
  ASSERT_TRUE(storeRecurringReminder(platform, recurring));
  ASSERT_TRUE(storeRetentionNotifications(platform, retention));
  ASSERT_TRUE(storeEntryStreak(platform, "u1", {5, "2026-03-02"}));
  EXPECT_EQ(readDailyEntryReminder(platform), daily);
  EXPECT_EQ(readRecurringReminder(platform), recurring);
  EXPECT_EQ(readRetentionNotifications(platform), retention);
  EXPECT_EQ(readEntryStreak(platform, "u1"), (EntryStreak{5, "2026-03-02"}));
  // u2 has nothing stored under its own key, so its streak reads as the defaults.
  EXPECT_EQ(readEntryStreak(platform, "u2"), EntryStreak{}) << "the streak is kept per user";
  // The stored text itself: members sorted by name, with the format mark v.
  EXPECT_EQ(platform.storage()["ledger_daily_entry_reminder_v1"],
            R"({"enabled":true,"hour":7,"minute":30,"onlyIfNoEntriesToday":false,"v":1,"weekdays":[1,5]})");

  // Truncated JSON fails to parse, so the read falls back to defaults and logs under its scope.
  platform.storage()["ledger_daily_entry_reminder_v1"] = "{\"enabled\":tru";
  // Valid JSON that is not an object falls back too, but with no log line.
  platform.storage()["ledger_recurring_reminder_v1"] = "[1]";
  EXPECT_EQ(readDailyEntryReminder(platform), DailyEntryReminder{});
  EXPECT_EQ(readRecurringReminder(platform), RecurringReminder{});
  EXPECT_TRUE(platform.logged("[Tallywise:dailyEntryReminder.read]"));
  EXPECT_FALSE(platform.logged("[Tallywise:recurringReminder.read]")) << "JSON that is not an object is no failure";
  // Text that is not JSON at all does log for the recurring reminder.
  platform.storage()["ledger_recurring_reminder_v1"] = "nine";
  EXPECT_EQ(readRecurringReminder(platform), RecurringReminder{});
  EXPECT_TRUE(platform.logged("[Tallywise:recurringReminder.read]"));
}

}  // namespace
}  // namespace tw::reminders
