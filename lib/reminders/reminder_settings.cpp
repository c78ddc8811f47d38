/*
 * Turns JSON of any shape into valid reminder, notification and streak records, writes them back
 * as JSON, and moves them through the platform store. Each coerce function starts from the
 * record's defaults and overwrites only fields whose value passes a helper: numbers rounded half
 * up and clamped, or taken only when whole and in range, booleans only when boolean, day lists
 * filtered, sorted and deduplicated. The read functions parse the stored text and pass it, or a
 * null Json when absent or unparsable, to the matching coerce function, so a damaged store reads
 * as defaults. The store functions serialize with toJson and write.
 */
#include "lib/reminders/reminder_settings.h"

#include <algorithm>
#include <cmath>

#include "lib/logging/log.h"
#include "lib/storage/key_value_store.h"
#include "lib/storage/storage_keys.h"

namespace tw::reminders {

namespace {

using protocol::findMember;
using protocol::finiteNumber;
using protocol::Json;

// Rounded as the other devices round (halves up), then clamped.
std::optional<int> roundedClamped(const Json* value, int low, int high) {
  const auto number = finiteNumber(value);
  if (!number) return std::nullopt;
  // Clamping the double before the cast keeps values such as 99 or 1e20 inside int; e.g. 7.5 gives
  // floor(8.0) = 8, and 99 clamps to 23.
  return static_cast<int>(std::clamp(std::floor(*number + 0.5), double(low), double(high)));
}

// A whole number from low to high; anything else is nothing.
std::optional<int> wholeInRange(const Json* value, int low, int high) {
  const auto number = finiteNumber(value);
  // Unlike roundedClamped, out of range gives nothing rather than the nearest bound: 7 is no
  // weekday and 2.5 no hour.
  if (!number || *number != std::floor(*number) || *number < low || *number > high) return std::nullopt;
  return static_cast<int>(*number);
}

bool booleanOr(const Json* value, bool fallback) {
  // Only a JSON boolean counts; "yes" or 0 keep the fallback.
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// The list's members that `accept` keeps, without duplicates, ascending; none at all gives the
// fallback, so that a reminder always has a day to fire on.
template <class Accept>
std::vector<int> daySet(const Json* value, const std::vector<int>& fallback, Accept accept) {
  // A non-array, such as an object or a string, gives the fallback, as does an array with no
  // accepted member.
  if (!value || !value->is_array()) return fallback;
  std::vector<int> days;
  for (const Json& item : *value) {
    if (auto day = accept(&item)) days.push_back(*day);
  }
  std::sort(days.begin(), days.end());
  // unique needs the sorted order to drop every repeat, e.g. [6, 0, 4, 0] becomes [0, 4, 6].
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days.empty() ? fallback : days;
}

bool isDayKey(const std::string& text) {
  // Checks only the ten-character shape, dashes at 4 and 7 and digits elsewhere; whether the date
  // exists is not checked.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// The stored JSON, or nothing when absent or not JSON (logged under `scope` when one is given).
std::optional<Json> readStored(Platform& platform, const std::string& key, const char* scope) {
  const auto text = platform.storageGet(key);
  if (!text) return std::nullopt;
  // Without exceptions, text that is not JSON yields a discarded value instead of throwing.
  auto json = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    // Only unparsable text is logged; valid JSON of the wrong shape passes on and is coerced to
    // defaults silently.
    if (scope) logWarn(platform, scope, "stored value is not JSON, using the defaults");
    return std::nullopt;
  }
  return json;
}

}  // namespace

DailyEntryReminder coerceDailyEntryReminder(const Json& value) {
  DailyEntryReminder out;
  // The defaults come from the struct's initializers, so a non-object returns them unchanged.
  if (!value.is_object()) return out;
  out.enabled = booleanOr(findMember(value, "enabled"), out.enabled);
  out.hour = roundedClamped(findMember(value, "hour"), 0, 23).value_or(out.hour);
  out.minute = roundedClamped(findMember(value, "minute"), 0, 59).value_or(out.minute);
  out.weekdays =
      daySet(findMember(value, "weekdays"), out.weekdays, [](const Json* day) { return wholeInRange(day, 0, 6); });
  out.onlyIfNoEntriesToday = booleanOr(findMember(value, "onlyIfNoEntriesToday"), out.onlyIfNoEntriesToday);
  return out;
}

RecurringReminder coerceRecurringReminder(const Json& value) {
  RecurringReminder out;
  if (!value.is_object()) return out;
  out.enabled = booleanOr(findMember(value, "enabled"), out.enabled);
  // Older devices kept the hour as "defaultHourLocal".
  auto hour = roundedClamped(findMember(value, "hour"), 0, 23);
  // hour wins when it is a number; only otherwise is defaultHourLocal read, e.g. hour "6" with
  // defaultHourLocal 20.5 gives 21.
  if (!hour) hour = roundedClamped(findMember(value, "defaultHourLocal"), 0, 23);
  out.hour = hour.value_or(out.hour);
  out.minute = roundedClamped(findMember(value, "minute"), 0, 59).value_or(out.minute);
  // A lead time must be whole, within 0 to 7 and one of kRecurringReminderDayOptions, so 5 is
  // dropped and [5] alone falls back to {1}.
  out.daysBefore = daySet(findMember(value, "daysBefore"), out.daysBefore, [](const Json* day) -> std::optional<int> {
    const auto whole = wholeInRange(day, 0, 7);
    if (whole && std::find(kRecurringReminderDayOptions.begin(), kRecurringReminderDayOptions.end(), *whole) !=
                     kRecurringReminderDayOptions.end())
      return whole;
    return std::nullopt;
  });
  return out;
}

RetentionNotifications coerceRetentionNotifications(const Json& value) {
  RetentionNotifications out;
  if (!value.is_object()) return out;
  // Each is on unless turned off explicitly.
  const auto on = [&](const char* name) {
    const Json* flag = findMember(value, name);
    return !(flag && flag->is_boolean() && !flag->get<bool>());
  };
  out.budgetAlerts = on("budgetAlerts");
  out.weeklyDigest = on("weeklyDigest");
  out.reEngagement = on("reEngagement");
  out.weeklyDigestWeekday =
      wholeInRange(findMember(value, "weeklyDigestWeekday"), 0, 6).value_or(out.weeklyDigestWeekday);
  out.weeklyDigestHour = wholeInRange(findMember(value, "weeklyDigestHour"), 0, 23).value_or(out.weeklyDigestHour);
  return out;
}

EntryStreak coerceEntryStreak(const Json& value) {
  EntryStreak out;
  if (!value.is_object()) return out;
  if (const auto current = finiteNumber(findMember(value, "current"))) {
    // Rounded half up and clamped to 0..1e9, so -2 gives 0 and 2.6 gives 3; the upper bound keeps
    // the cast within int.
    out.current = static_cast<int>(std::clamp(std::floor(*current + 0.5), 0.0, 1e9));
  }
  if (const Json* day = findMember(value, "lastDayKey"); day && day->is_string() && isDayKey(day->get<std::string>())) {
    out.lastDayKey = day->get<std::string>();
  }
  return out;
}

Json toJson(const DailyEntryReminder& reminder) {
  // v is written for the format, but no coerce function reads it back.
  return {{"v", 1},
          {"enabled", reminder.enabled},
          {"hour", reminder.hour},
          {"minute", reminder.minute},
          {"weekdays", reminder.weekdays},
          {"onlyIfNoEntriesToday", reminder.onlyIfNoEntriesToday}};
}

Json toJson(const RecurringReminder& reminder) {
  return {{"v", 1},
          {"enabled", reminder.enabled},
          {"hour", reminder.hour},
          {"minute", reminder.minute},
          {"daysBefore", reminder.daysBefore}};
}

Json toJson(const RetentionNotifications& notifications) {
  return {{"budgetAlerts", notifications.budgetAlerts},
          {"weeklyDigest", notifications.weeklyDigest},
          {"reEngagement", notifications.reEngagement},
          {"weeklyDigestWeekday", notifications.weeklyDigestWeekday},
          {"weeklyDigestHour", notifications.weeklyDigestHour}};
}

Json toJson(const EntryStreak& streak) {
  // An absent day key is written as null, which coerceEntryStreak reads back as absent.
  return {{"current", streak.current}, {"lastDayKey", streak.lastDayKey ? Json(*streak.lastDayKey) : Json(nullptr)}};
}

DailyEntryReminder readDailyEntryReminder(Platform& platform) {
  return coerceDailyEntryReminder(
      readStored(platform, keys::kDailyEntryReminder, "dailyEntryReminder.read").value_or(Json()));
}

RecurringReminder readRecurringReminder(Platform& platform) {
  return coerceRecurringReminder(
      readStored(platform, keys::kRecurringReminder, "recurringReminder.read").value_or(Json()));
}

RetentionNotifications readRetentionNotifications(Platform& platform) {
  // No scope is passed, so an unparsable value here is not logged.
  return coerceRetentionNotifications(readStored(platform, keys::kRetentionNotifications, nullptr).value_or(Json()));
}

EntryStreak readEntryStreak(Platform& platform, const std::string& uid) {
  // Keyed by uid, so each user reads only their own streak.
  return coerceEntryStreak(readStored(platform, keys::entryStreakKey(uid), nullptr).value_or(Json()));
}

Result<void> storeDailyEntryReminder(Platform& platform, const DailyEntryReminder& reminder) {
  return KeyValueStore(platform).setJson(keys::kDailyEntryReminder, toJson(reminder));
}

Result<void> storeRecurringReminder(Platform& platform, const RecurringReminder& reminder) {
  return KeyValueStore(platform).setJson(keys::kRecurringReminder, toJson(reminder));
}

Result<void> storeRetentionNotifications(Platform& platform, const RetentionNotifications& notifications) {
  return KeyValueStore(platform).setJson(keys::kRetentionNotifications, toJson(notifications));
}

Result<void> storeEntryStreak(Platform& platform, const std::string& uid, const EntryStreak& streak) {
  return KeyValueStore(platform).setJson(keys::entryStreakKey(uid), toJson(streak));
}

}  // namespace tw::reminders
