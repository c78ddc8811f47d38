/*
 * Builds the keys that are composed of several parts and parses the month plan keys back. A month
 * plan key is a per-user prefix ending in "_" followed by "year_index"; the parser first requires
 * that exact prefix, then accepts only the text planMonthText would write, so one month has one
 * key.
 */
#include "lib/storage/storage_keys.h"

#include <charconv>

namespace tw::keys {

namespace {

// The whole text must be consumed; trailing characters or an int overflow give nothing.
std::optional<int> parseDigits(std::string_view text) {
  int value = 0;
  const auto* end = text.data() + text.size();
  auto [at, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc{} || at != end) return std::nullopt;
  return value;
}

// Rejects signs as well, which from_chars would accept for an int: "-1" fails here first.
bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view fieldText(AppLockField field) {
  switch (field) {
    case AppLockField::Enabled:
      return "enabled";
    case AppLockField::PinHash:
      return "pin_hash";
    case AppLockField::PinSalt:
      return "pin_salt";
    case AppLockField::PinLength:
      return "pin_length";
    case AppLockField::KdfVersion:
      return "kdf_version";
    case AppLockField::Biometric:
      return "biometric";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace

std::string planMonthText(PlanMonth month) {
  return std::to_string(month.year) + "_" + std::to_string(month.monthIndex);
}

std::optional<PlanMonth> parsePlanMonth(std::string_view text) {
  const auto split = text.find('_');
  if (split == std::string_view::npos) return std::nullopt;
  const auto year = text.substr(0, split);
  const auto index = text.substr(split + 1);
  // Four digits with no leading zero: years 1000 to 9999.
  if (year.size() != 4 || !allDigits(year) || year[0] == '0') return std::nullopt;
  // "1" passes and "01" does not, so no month has two spellings.
  if (index.empty() || index.size() > 2 || !allDigits(index) || (index.size() == 2 && index[0] == '0'))
    return std::nullopt;
  const auto y = parseDigits(year);
  const auto m = parseDigits(index);
  if (!y || !m || *m > 11) return std::nullopt;
  return PlanMonth{*y, *m};
}

std::string monthPlanKeyPrefix(std::string_view uid) { return std::string(kMonthPlanPrefix).append(uid).append("_"); }

std::string monthPlanKey(std::string_view uid, int year, int monthIndex) {
  return monthPlanKeyPrefix(uid) + planMonthText({year, monthIndex});
}

std::optional<PlanMonth> parseMonthPlanKey(std::string_view uid, std::string_view key) {
  const std::string prefix = monthPlanKeyPrefix(uid);
  // The prefix ends in "_", so for uid "u1" the key "..._u10_2026_1" fails here, and
  // "..._u1_x_2026_1" leaves "x_2026_1", whose year "x" is rejected.
  if (!key.starts_with(prefix)) return std::nullopt;
  return parsePlanMonth(key.substr(prefix.size()));
}

std::string appLockKey(std::string_view uid, AppLockField field) {
  return std::string(kAppLockPrefix).append(uid).append("_").append(fieldText(field));
}

}  // namespace tw::keys
