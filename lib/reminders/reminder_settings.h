#pragma once
// The small records about nudging the user: the daily entry reminder, the reminder before
// recurring transactions, the retention notifications and the entry streak. They come from the
// local store and from other devices (the preferences document), so every reader turns any JSON
// value into a valid record: whatever cannot be used takes the field's default.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "lib/platform/platform.h"
#include "lib/protocol/json.h"

namespace tw::reminders {

// Days before a recurring transaction's due date that its reminder may fire on.
inline constexpr std::array kRecurringReminderDayOptions{0, 1, 2, 3, 7};

struct DailyEntryReminder {
  bool enabled = false;
  int hour = 21;   // 0 to 23
  int minute = 0;  // 0 to 59
  // 0 = Sunday to 6 = Saturday, ascending, never empty.
  std::vector<int> weekdays{0, 1, 2, 3, 4, 5, 6};
  bool onlyIfNoEntriesToday = true;
  bool operator==(const DailyEntryReminder&) const = default;
};

struct RecurringReminder {
  bool enabled = true;
  int hour = 9;
  int minute = 0;
  // Members of kRecurringReminderDayOptions, ascending, never empty.
  std::vector<int> daysBefore{1};
  bool operator==(const RecurringReminder&) const = default;
};

struct RetentionNotifications {
  bool budgetAlerts = true;
  bool weeklyDigest = true;
  bool reEngagement = true;
  int weeklyDigestWeekday = 0;  // 0 = Sunday
  int weeklyDigestHour = 10;
  bool operator==(const RetentionNotifications&) const = default;
};

// Consecutive local days with at least one transaction.
struct EntryStreak {
  int current = 0;
  std::optional<std::string> lastDayKey;  // "2026-03-02"
  bool operator==(const EntryStreak&) const = default;
};

// Anything that is not an object gives the defaults.
DailyEntryReminder coerceDailyEntryReminder(const protocol::Json& value);
RecurringReminder coerceRecurringReminder(const protocol::Json& value);
RetentionNotifications coerceRetentionNotifications(const protocol::Json& value);
EntryStreak coerceEntryStreak(const protocol::Json& value);

protocol::Json toJson(const DailyEntryReminder& reminder);
protocol::Json toJson(const RecurringReminder& reminder);
protocol::Json toJson(const RetentionNotifications& notifications);
protocol::Json toJson(const EntryStreak& streak);

// The stored records; missing or unreadable ones read as the defaults. The reminders belong to
// the device's current user and are not keyed by uid; the streak is.
DailyEntryReminder readDailyEntryReminder(Platform& platform);
RecurringReminder readRecurringReminder(Platform& platform);
RetentionNotifications readRetentionNotifications(Platform& platform);
EntryStreak readEntryStreak(Platform& platform, const std::string& uid);

// Only the store: telling the preferences document that it changed is the caller's part.
Result<void> storeDailyEntryReminder(Platform& platform, const DailyEntryReminder& reminder);
Result<void> storeRecurringReminder(Platform& platform, const RecurringReminder& reminder);
Result<void> storeRetentionNotifications(Platform& platform, const RetentionNotifications& notifications);
Result<void> storeEntryStreak(Platform& platform, const std::string& uid, const EntryStreak& streak);

}  // namespace tw::reminders
