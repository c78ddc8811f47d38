#pragma once
// The keys of the key-value store, from the one table in storage_keys.def: fixed keys are
// constants (keys::kAppLanguage), per-user keys functions of the uid (keys::cachedSnapshotKey),
// and every prefix that callers list keys by has a constant (keys::kDemoSeedVersionPrefix).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw::keys {

#define TW_STORAGE_KEY(constant, text) inline constexpr const char* constant = text;
#define TW_USER_STORAGE_KEY(function, prefix, text) \
  inline constexpr const char* prefix = text;       \
  inline std::string function(std::string_view uid) { return std::string(prefix).append(uid); }
#define TW_STORAGE_KEY_FAMILY(prefix, text) inline constexpr const char* prefix = text;
#include "lib/storage/storage_keys.def"
#undef TW_STORAGE_KEY
#undef TW_USER_STORAGE_KEY
#undef TW_STORAGE_KEY_FAMILY

// A calendar month as the plan keys it: the year and the month index, 0 for January.
struct PlanMonth {
  int year = 0;
  int monthIndex = 0;
  bool operator==(const PlanMonth&) const = default;
};

// "2026_0": the form month plans are keyed by, in the store and in the preferences document.
std::string planMonthText(PlanMonth month);
// The inverse of planMonthText, and only of it: four-digit year, index 0 to 11 without leading
// zeros, so that two texts never name one month.
std::optional<PlanMonth> parsePlanMonth(std::string_view text);

// "ledger_month_plan_v1_<uid>_<year>_<month index>".
std::string monthPlanKey(std::string_view uid, int year, int monthIndex);
// What every month plan key of `uid` starts with: the prefix to list them by.
std::string monthPlanKeyPrefix(std::string_view uid);
// The month of a month plan key of `uid`; nothing for any other key, including those of a user
// whose uid merely starts with `uid`.
std::optional<PlanMonth> parseMonthPlanKey(std::string_view uid, std::string_view key);

// The app lock's configuration, one key per field: "ledger_app_lock_v1_<uid>_<field>".
enum class AppLockField { Enabled, PinHash, PinSalt, PinLength, KdfVersion, Biometric };
inline constexpr std::array kAppLockFields{AppLockField::Enabled,   AppLockField::PinHash,    AppLockField::PinSalt,
                                           AppLockField::PinLength, AppLockField::KdfVersion, AppLockField::Biometric};
std::string appLockKey(std::string_view uid, AppLockField field);

}  // namespace tw::keys
