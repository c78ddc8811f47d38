/*
 * Builds a JSON preferences document from this device's key-value storage, and writes a pulled
 * document back into that storage. Collecting reads each field through its owner: the passed
 * display state, the KeyValueStore, the reminder readers, OnboardingCompletion and the per-user
 * app-lock keys. The core fields are always filled, and month plans, plan window, budgets and
 * rates are added only when usable ones exist. Applying walks the document field by field and
 * writes only fields that pass their check. A refused write is logged through keep and does not
 * stop the fields after it. Exchange rates are merged by fetch time, so an older pulled table
 * never replaces a newer local one.
 */
#include "lib/preferences/preferences_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "lib/core/ascii.h"
#include "lib/core/currencies.h"
#include "lib/logging/log.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/reminders/reminder_settings.h"
#include "lib/storage/key_value_store.h"
#include "lib/storage/storage_keys.h"

namespace tw::preferences {

namespace {

using protocol::findMember;
using protocol::finiteNumber;
using protocol::Json;
using protocol::nonEmptyString;

// Scope under which keep logs a refused write.
constexpr const char* kApplyScope = "preferences.apply";
// Used when a stored or pulled lock has no usable length, for example a stored length of "x".
constexpr int kLegacyPinLength = 4;
constexpr int kLegacyKdfVersion = 1;

// An empty string is collected as null, the same as an absent one, so a stored "" last-used
// account comes out as null.
Json textOrNull(const std::optional<std::string>& text) { return text && !text->empty() ? Json(*text) : Json(nullptr); }

// Logs a failed write and swallows it, so one refused key does not keep the remaining fields of a
// pulled document from being applied.
void keep(Platform& platform, const Result<void>& stored) {
  if (!stored) logWarn(platform, kApplyScope, "could not store a pulled preference:", stored.error().message);
}

// ---- exchange rates ----

// The local cache counts only with a numeric time and a table that has the dollar.
std::optional<double> localRatesFetchedAt(const std::optional<Json>& cache) {
  // No cache, or a cache that is not an object, gives nullopt: collect then leaves the rates out,
  // and apply treats them as having no local copy to compare against.
  if (!cache || !cache->is_object()) return std::nullopt;
  const Json* rates = findMember(*cache, "rates");
  // A table without a finite "usd" is unusable, so {"fetchedAt":100,"rates":{"rub":95}} counts as
  // no cache at all.
  if (!rates || !rates->is_object() || !finiteNumber(findMember(*rates, "usd"))) return std::nullopt;
  return finiteNumber(findMember(*cache, "fetchedAt"));
}

// Lower-case codes and positive finite rates only; the dollar is 1 unless the table says otherwise.
Json cleanRates(const Json& rates) {
  // The dollar is set first, so a table that has no usd still gets 1; a positive finite usd in the
  // table overwrites it in the loop.
  Json out = Json::object();
  out["usd"] = 1;
  for (const auto& [code, rate] : rates.items()) {
    const auto value = finiteNumber(&rate);
    // Keys are lower-cased, so "Rub":90 is stored as "rub"; "EUR":-1 and the string "0.8" are
    // dropped. Two codes that differ only in case keep whichever comes later in iteration order.
    if (value && *value > 0) out[toLowerAscii(code)] = rate;
  }
  return out;
}

// ---- app lock ----

int storedPositiveInt(const std::optional<std::string>& text, int fallback) {
  if (!text) return fallback;
  int value = 0;
  const char* end = text->data() + text->size();
  // from_chars has to consume the whole text and must not overflow, so "6a", "x", "0", "-3" and
  // out-of-range digits all give the fallback.
  const auto [at, failure] = std::from_chars(text->data(), end, value);
  return failure == std::errc{} && at == end && value > 0 ? value : fallback;
}

Json collectAppLock(Platform& platform, const std::string& uid) {
  const auto field = [&](keys::AppLockField f) { return platform.storageGet(keys::appLockKey(uid, f)); };
  const auto hash = field(keys::AppLockField::PinHash);
  const auto salt = field(keys::AppLockField::PinSalt);
  // A lock is collected only when it is enabled as exactly "1" with a non-empty hash and salt.
  // Otherwise it is null, and applying null on another device removes that device's lock.
  if (field(keys::AppLockField::Enabled) != "1" || !hash || hash->empty() || !salt || salt->empty()) return nullptr;
  return {{"pinHash", *hash},
          {"pinSalt", *salt},
          {"pinLength", storedPositiveInt(field(keys::AppLockField::PinLength), kLegacyPinLength)},
          {"kdfVersion", storedPositiveInt(field(keys::AppLockField::KdfVersion), kLegacyKdfVersion)}};
}

// Accepts only whole numbers from 1 to 1e6: 6 gives 6, while 6.5, 0 and "6" give the fallback. The
// upper bound keeps the cast inside int.
int pulledPositiveInt(const Json* value, int fallback) {
  const auto number = finiteNumber(value);
  return number && *number >= 1 && *number <= 1e6 && *number == std::floor(*number) ? static_cast<int>(*number)
                                                                                    : fallback;
}

// The PIN travels between devices; whether this device also unlocks with biometrics does not.
void applyAppLock(Platform& platform, const std::string& uid, const Json& lock) {
  // Null switches the lock off for this uid only, removing every field including the biometric
  // flag; other users' lock keys stay.
  if (lock.is_null()) {
    for (auto field : keys::kAppLockFields) platform.storageRemove(keys::appLockKey(uid, field));
    return;
  }
  // Any other non-object, such as "on", or a missing or empty hash or salt, leaves the local lock
  // untouched.
  if (!lock.is_object()) return;
  const std::string* hash = nonEmptyString(findMember(lock, "pinHash"));
  const std::string* salt = nonEmptyString(findMember(lock, "pinSalt"));
  if (!hash || !salt) return;
  // Read before the writes so the device's own biometric choice is written back unchanged; a
  // device that has none gets "0".
  const bool biometric = platform.storageGet(keys::appLockKey(uid, keys::AppLockField::Biometric)) == "1";
  // Enabled is always written as "1", so a pulled lock turns the lock on even on a device that had
  // none.
  const std::pair<keys::AppLockField, std::string> entries[] = {
      {keys::AppLockField::Enabled, "1"},
      {keys::AppLockField::PinHash, *hash},
      {keys::AppLockField::PinSalt, *salt},
      {keys::AppLockField::PinLength,
       std::to_string(pulledPositiveInt(findMember(lock, "pinLength"), kLegacyPinLength))},
      {keys::AppLockField::KdfVersion,
       std::to_string(pulledPositiveInt(findMember(lock, "kdfVersion"), kLegacyKdfVersion))},
      {keys::AppLockField::Biometric, biometric ? "1" : "0"},
  };
  // As with every write of the lock, a store that refuses it is not the user's concern: the next
  // pull writes it again.
  for (const auto& [field, text] : entries) (void)platform.storageSet(keys::appLockKey(uid, field), text);
}

// ---- collecting ----

Json stringMembers(const Json& list) {
  // Anything that is not a string is dropped: ["cash",3,null,"cards"] becomes ["cash","cards"].
  Json texts = Json::array();
  for (const Json& item : list)
    if (item.is_string()) texts.push_back(item);
  return texts;
}

Json collectCollapsedSections(const KeyValueStore& store, const std::string& uid) {
  const auto stored = store.getJson(keys::accountsCollapsedSectionsKey(uid));
  // A stored value that is not an array, such as {"ids":[...]}, or that does not parse, is
  // collected as an empty list.
  return stored && stored->is_array() ? stringMembers(*stored) : Json::array();
}

std::optional<Json> collectMonthPlans(const KeyValueStore& store, const std::string& uid) {
  Json plans = Json::object();
  // The prefix for uid u1 can also match keys of u10 or u1_x, so parseMonthPlanKey, not the
  // prefix, decides which keys belong to this uid.
  for (const auto& key : store.keysStartingWith(keys::monthPlanKeyPrefix(uid))) {
    const auto month = keys::parseMonthPlanKey(uid, key);
    if (!month) continue;
    // Plans that do not parse or are not objects, such as "[]", are skipped.
    if (auto plan = store.getJson(key); plan && plan->is_object())
      plans[keys::planMonthText(*month)] = std::move(*plan);
  }
  // Nullopt rather than an empty object, so the document leaves monthPlans out altogether.
  if (plans.empty()) return std::nullopt;
  return plans;
}

std::optional<Json> collectPlanBudgets(const KeyValueStore& store, const std::string& uid) {
  auto budgets = store.getJson(keys::planBudgetsKey(uid));
  if (!budgets || !budgets->is_object()) return std::nullopt;
  const Json* rows = findMember(*budgets, "budgets");
  // A budgets object with an empty list is left out, even though applying stores such an object.
  if (!rows || !rows->is_array() || rows->empty()) return std::nullopt;
  return budgets;
}

std::optional<Json> collectFxRates(const KeyValueStore& store) {
  const auto cache = store.getJson(keys::kFxUsdRates);
  const auto fetchedAt = localRatesFetchedAt(cache);
  if (!fetchedAt || *fetchedAt <= 0) return std::nullopt;
  // Tagged with v 1, which applyFxRates requires. Both at() calls are reached only after
  // localRatesFetchedAt has found the members.
  return Json{{"v", 1}, {"fetchedAt", cache->at("fetchedAt")}, {"rates", cache->at("rates")}};
}

// ---- applying ----

std::string coerceCurrency(const std::string& code) { return isSupportedCurrency(code) ? code : "RUB"; }

void applyDisplaySettings(DisplaySettings& display, const Json& data) {
  // A theme that parseThemeChoice does not know, such as "sepia", changes nothing.
  if (const Json* theme = findMember(data, "theme"); theme && theme->is_string()) {
    if (const auto choice = parseThemeChoice(theme->get_ref<const std::string&>())) display.setThemeMode(*choice);
  }
  // Setting the language also forgets the demo seeds, so only a different one is set.
  if (const std::string* language = nonEmptyString(findMember(data, "language"));
      language && display.state().chosenLanguage != *language) {
    display.setAppLanguage(*language);
  }
  // An empty currency is ignored; a non-empty one is always written, coerced if it is unsupported.
  if (const std::string* currency = nonEmptyString(findMember(data, "displayCurrency"))) {
    display.setDisplayCurrency(coerceCurrency(*currency));
  }
  // Only a real boolean counts; the string "true" is ignored.
  if (const Json* hidden = findMember(data, "hideBalances"); hidden && hidden->is_boolean()) {
    display.setHideBalances(hidden->get<bool>());
  }
  // Only exactly 0, 1 or 2, so 1.5 and 3 are rejected and the cast is exact.
  if (const auto digits = finiteNumber(findMember(data, "amountFractionDigits"));
      digits && (*digits == 0 || *digits == 1 || *digits == 2)) {
    display.setAmountFractionDigits(static_cast<int>(*digits));
  }
}

// Writes each plan whose key parses as a month; months that are absent from the document keep
// their local plans, because nothing is removed.
void applyMonthPlans(Platform& platform, KeyValueStore& store, const std::string& uid, const Json& plans) {
  for (const auto& [text, plan] : plans.items()) {
    const auto month = keys::parsePlanMonth(text);
    if (!month || !plan.is_object()) continue;
    keep(platform, store.setJson(keys::monthPlanKey(uid, month->year, month->monthIndex), plan));
  }
}

void applyFxRates(Platform& platform, KeyValueStore& store, const Json& copy) {
  if (!copy.is_object()) return;
  const Json* version = findMember(copy, "v");
  const auto fetchedAt = finiteNumber(findMember(copy, "fetchedAt"));
  const Json* rates = findMember(copy, "rates");
  // Needs v equal to 1, a positive finite fetchedAt and an object table; a copy without "v" is
  // ignored.
  if (!version || *version != 1 || !fetchedAt || *fetchedAt <= 0 || !rates || !rates->is_object()) return;
  // Equal times replace (200 over 200), older ones do not (199 against 200). A local cache with no
  // usable table counts as none.
  if (const auto local = localRatesFetchedAt(store.getJson(keys::kFxUsdRates)); local && *fetchedAt < *local) return;
  // Stored without the "v" tag and with the table cleaned.
  keep(platform,
       store.setJson(keys::kFxUsdRates, {{"fetchedAt", copy.at("fetchedAt")}, {"rates", cleanRates(*rates)}}));
}

}  // namespace

std::string coerceProfileIconId(std::string_view id) {
  // Any id outside the list, including an empty one, becomes the first, "person".
  const bool known = std::find(kProfileIconIds.begin(), kProfileIconIds.end(), id) != kProfileIconIds.end();
  return std::string(known ? id : kProfileIconIds.front());
}

Json collectUserPreferencesFromLocal(Platform& platform, const std::string& uid, const DisplaySettingsState& display) {
  KeyValueStore store(platform);
  // These members are always present, each with its owner's default, so a fresh store still yields
  // a complete document.
  Json document = {
      {"v", kDocumentVersion},
      {"profileIconId", coerceProfileIconId(store.get(keys::kProfileIconId).value_or(""))},
      {"theme", display.themeChoice ? Json(std::string(themeChoiceName(*display.themeChoice))) : Json(nullptr)},
      {"language", textOrNull(display.chosenLanguage)},
      {"displayCurrency", display.displayCurrency()},
      {"hideBalances", display.hideBalances},
      {"amountFractionDigits", display.amountFractionDigits},
      {"collapsedSectionIds", collectCollapsedSections(store, uid)},
      {"lastUsedTxnAccountId", textOrNull(store.get(keys::kLastTxnAccount))},
      {"lastUsedTransferToAccountId", textOrNull(store.get(keys::kLastTxnToAccount))},
      {"dailyEntryReminder", reminders::toJson(reminders::readDailyEntryReminder(platform))},
      {"recurringReminder", reminders::toJson(reminders::readRecurringReminder(platform))},
      {"retentionNotifications", reminders::toJson(reminders::readRetentionNotifications(platform))},
      {"appLock", collectAppLock(platform, uid)},
      {"entryStreak", reminders::toJson(reminders::readEntryStreak(platform, uid))},
  };
  const auto completedAt = OnboardingCompletion(platform).read(uid);
  // Cast to an integer so the time is written as a whole number.
  document["onboardingCompletedAt"] = completedAt ? Json(static_cast<std::int64_t>(*completedAt)) : Json(nullptr);
  // The optional members are added only when a usable one is stored, so a fresh store's document
  // has none of them.
  if (auto plans = collectMonthPlans(store, uid)) document["monthPlans"] = std::move(*plans);
  if (auto window = store.getJson(keys::planWindowKey(uid)); window && window->is_object())
    document["planWindow"] = std::move(*window);
  if (auto budgets = collectPlanBudgets(store, uid)) document["planBudgets"] = std::move(*budgets);
  if (auto rates = collectFxRates(store)) document["fxUsdRatesCache"] = std::move(*rates);
  return document;
}

void applyUserPreferencesToLocal(Platform& platform, const std::string& uid, const Json& data,
                                 const LiveSetters& setters) {
  // A document that is not an object changes nothing.
  if (!data.is_object()) return;
  KeyValueStore store(platform);

  // Without live settings to switch, the same setters still store the values.
  std::optional<DisplaySettings> storedOnly;
  // storedOnly lives until the function returns; emplacing it builds a DisplaySettings on the
  // platform so its setters persist the values without a live instance.
  applyDisplaySettings(setters.display ? *setters.display : storedOnly.emplace(platform), data);

  if (const std::string* icon = nonEmptyString(findMember(data, "profileIconId"))) {
    const std::string id = coerceProfileIconId(*icon);
    // The coerced id is stored and then handed to the live setter, so "dragon" becomes "person" in
    // both places.
    keep(platform, store.set(keys::kProfileIconId, id));
    if (setters.setProfileIcon) setters.setProfileIcon(id);
  }
  if (const Json* sections = findMember(data, "collapsedSectionIds"); sections && sections->is_array())
    keep(platform, store.setJson(keys::accountsCollapsedSectionsKey(uid), stringMembers(*sections)));
  // Empty or non-string ids are ignored, so a document can never clear the last-used accounts.
  if (const std::string* account = nonEmptyString(findMember(data, "lastUsedTxnAccountId")))
    keep(platform, store.set(keys::kLastTxnAccount, *account));
  if (const std::string* account = nonEmptyString(findMember(data, "lastUsedTransferToAccountId")))
    keep(platform, store.set(keys::kLastTxnToAccount, *account));

  if (const Json* plans = findMember(data, "monthPlans"); plans && plans->is_object())
    applyMonthPlans(platform, store, uid, *plans);
  // Stored as they come; the plan screen reads every one of them through its own coercion.
  if (const Json* window = findMember(data, "planWindow"); window && window->is_object())
    keep(platform, store.setJson(keys::planWindowKey(uid), *window));
  if (const Json* budgets = findMember(data, "planBudgets"); budgets && budgets->is_object())
    keep(platform, store.setJson(keys::planBudgetsKey(uid), *budgets));
  // Passed on whatever its type; applyFxRates does the checking.
  if (const Json* rates = findMember(data, "fxUsdRatesCache")) applyFxRates(platform, store, *rates);

  if (const Json* daily = findMember(data, "dailyEntryReminder"); daily && daily->is_object())
    keep(platform, reminders::storeDailyEntryReminder(platform, reminders::coerceDailyEntryReminder(*daily)));
  const Json* recurring = findMember(data, "recurringReminder");
  // The field name recurringNotifications is read only when recurringReminder is missing or not an
  // object.
  if (!recurring || !recurring->is_object()) recurring = findMember(data, "recurringNotifications");
  if (recurring && recurring->is_object())
    keep(platform, reminders::storeRecurringReminder(platform, reminders::coerceRecurringReminder(*recurring)));
  if (const Json* retention = findMember(data, "retentionNotifications"); retention && retention->is_object()) {
    keep(platform,
         reminders::storeRetentionNotifications(platform, reminders::coerceRetentionNotifications(*retention)));
  }

  // Absent leaves the lock alone, null removes it, and an object may set it.
  if (const Json* lock = findMember(data, "appLock")) applyAppLock(platform, uid, *lock);
  // Zero, negative and non-numeric times are ignored.
  if (const auto completedAt = finiteNumber(findMember(data, "onboardingCompletedAt")); completedAt && *completedAt > 0)
    OnboardingCompletion(platform).write(uid, *completedAt);
  if (const Json* streak = findMember(data, "entryStreak"); streak && streak->is_object())
    keep(platform, reminders::storeEntryStreak(platform, uid, reminders::coerceEntryStreak(*streak)));
}

}  // namespace tw::preferences
