// The preferences document between the local store and another device: a pulled document
// changes exactly the local values it holds valid versions of, and a collected one carries every
// local value (or its default) back out unchanged.
#include "lib/preferences/preferences_document.h"

#include <gtest/gtest.h>

#include "lib/platform/fake_platform.h"

namespace tw::preferences {
namespace {

using protocol::Json;
using Store = std::map<std::string, std::string>;

// insert does not overwrite, so on a shared key a's value wins; the fixtures merged here share no
// keys.
Store merged(Store a, const Store& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A complete enabled lock for u1 with biometric "1", so the pull cases can show that the device's
// biometric choice survives.
const Store kLockOfU1 = {
    {"ledger_app_lock_v1_u1_enabled", "1"},     {"ledger_app_lock_v1_u1_pin_hash", "h1"},
    {"ledger_app_lock_v1_u1_pin_salt", "s1"},   {"ledger_app_lock_v1_u1_pin_length", "6"},
    {"ledger_app_lock_v1_u1_kdf_version", "2"}, {"ledger_app_lock_v1_u1_biometric", "1"},
};
// A u2 lock that is present only to show that clearing u1's lock leaves other users' keys in
// place.
const Store kLockOfU2 = {{"ledger_app_lock_v1_u2_enabled", "1"}, {"ledger_app_lock_v1_u2_pin_hash", "h"}};

// Each case seeds storage, applies a document for u1 and expects storage to equal the seed plus
// the listed changes. An empty changes list therefore asserts that nothing was written or removed.
TEST(PreferencesDocument, ApplyingChangesOnlyTheValidFieldsItHolds) {
  struct Case {
    const char* name;
    Store before;
    const char* document;
    std::map<std::string, std::optional<std::string>> changes;  // none: removed
  };
  const Case cases[] = {
      {"an empty document", merged(kLockOfU1, {{"ledger_hide_balances_v1", "1"}}), "{}", {}},
      {"appLock null turns the lock off",
       merged(kLockOfU1, kLockOfU2),
       R"({"appLock": null})",
       {{"ledger_app_lock_v1_u1_enabled", std::nullopt},
        {"ledger_app_lock_v1_u1_pin_hash", std::nullopt},
        {"ledger_app_lock_v1_u1_pin_salt", std::nullopt},
        {"ledger_app_lock_v1_u1_pin_length", std::nullopt},
        {"ledger_app_lock_v1_u1_kdf_version", std::nullopt},
        {"ledger_app_lock_v1_u1_biometric", std::nullopt}}},
      {"a document without appLock leaves the lock alone",
       kLockOfU1,
       R"({"v": 1, "hideBalances": true})",
       {{"ledger_hide_balances_v1", "1"}}},
      {"a pulled lock keeps this device's biometric choice",
       kLockOfU1,
       R"({"appLock": {"pinHash": "h2", "pinSalt": "s2"}})",
       {{"ledger_app_lock_v1_u1_pin_hash", "h2"},
        {"ledger_app_lock_v1_u1_pin_salt", "s2"},
        {"ledger_app_lock_v1_u1_pin_length", "4"},
        {"ledger_app_lock_v1_u1_kdf_version", "1"}}},
      {"a pulled lock on a device without one",
       {},
       R"({"appLock": {"pinHash": "h2", "pinSalt": "s2", "pinLength": 6, "kdfVersion": 2}})",
       {{"ledger_app_lock_v1_u1_enabled", "1"},
        {"ledger_app_lock_v1_u1_pin_hash", "h2"},
        {"ledger_app_lock_v1_u1_pin_salt", "s2"},
        {"ledger_app_lock_v1_u1_pin_length", "6"},
        {"ledger_app_lock_v1_u1_kdf_version", "2"},
        {"ledger_app_lock_v1_u1_biometric", "0"}}},
      {"a lock without a salt, or of another form, is ignored",
       kLockOfU1,
       R"({"appLock": {"pinHash": "h2", "pinSalt": ""}})",
       {}},
      {"invalid fields leave every local value alone",
       merged(kLockOfU1, {{"app_language", "ru"}, {"ledger_amount_fraction_digits_v1", "1"}}),
       R"({"theme": "sepia", "language": "xx", "displayCurrency": "", "hideBalances": "true",
           "amountFractionDigits": 3, "profileIconId": "", "collapsedSectionIds": "cash",
           "lastUsedTxnAccountId": "", "lastUsedTransferToAccountId": 7, "monthPlans": [],
           "planWindow": "goals", "planBudgets": null, "dailyEntryReminder": "on",
           "recurringReminder": [9], "retentionNotifications": false, "appLock": "on",
           "onboardingCompletedAt": 0, "entryStreak": 5,
           "fxUsdRatesCache": {"v": 1, "fetchedAt": 0, "rates": {"usd": 1}}})",
       {}},
      {"fraction digits 1.5 are no choice", {}, R"({"amountFractionDigits": 1.5})", {}},
      {"fraction digits 0", {}, R"({"amountFractionDigits": 0})", {{"ledger_amount_fraction_digits_v1", "0"}}},
      {"display settings, an unknown currency read as roubles, and a new language forgets the demo seeds",
       {{"ledger_demo_seed_version_u1", "3"}},
       R"({"theme": "dark", "language": "de", "displayCurrency": "XYZ", "hideBalances": false})",
       {{"app_theme_preference", "dark"},
        {"app_language", "de"},
        {"ledger_display_currency_v1", "RUB"},
        {"ledger_hide_balances_v1", "0"},
        {"ledger_demo_seed_version_u1", std::nullopt}}},
      {"the language already chosen keeps the demo seeds",
       {{"app_language", "de"}, {"ledger_demo_seed_version_u1", "3"}},
       R"({"language": "de"})",
       {}},
      {"an unknown profile icon", {}, R"({"profileIconId": "dragon"})", {{"ledger_profile_icon_id", "person"}}},
      {"a known profile icon", {}, R"({"profileIconId": "leaf"})", {{"ledger_profile_icon_id", "leaf"}}},
      {"collapsed sections keep their texts",
       {},
       R"({"collapsedSectionIds": ["cash", 3, null, "cards"]})",
       {{"ledger_accounts_collapsed_sections_v1_u1", R"(["cash","cards"])"}}},
      {"last used accounts",
       {},
       R"({"lastUsedTxnAccountId": "a1", "lastUsedTransferToAccountId": "a2"})",
       {{"ledger_last_txn_account_v1", "a1"}, {"ledger_last_txn_to_account_v1", "a2"}}},
      {"month plans whose key names a month",
       {},
       R"({"monthPlans": {"2026_0": {"incomeGoal": 5}, "2026_12": {}, "26_1": {}, "2026_01": {}, "2026_2": 5}})",
       {{"ledger_month_plan_v1_u1_2026_0", R"({"incomeGoal":5})"}}},
      {"plan goals and budgets",
       {},
       R"({"planWindow": {"version": 2, "goals": []}, "planBudgets": {"version": 2, "budgets": []}})",
       {{"ledger_plan_window_v1_u1", R"({"goals":[],"version":2})"},
        {"ledger_plan_budgets_v1_u1", R"({"budgets":[],"version":2})"}}},
      {"pulled rates replace none, with their table cleaned",
       {},
       R"({"fxUsdRatesCache": {"v": 1, "fetchedAt": 200, "rates": {"Rub": 90, "EUR": -1, "gbp": "0.8"}}})",
       {{"ledger_fx_usd_rates_v1", R"({"fetchedAt":200,"rates":{"rub":90,"usd":1}})"}}},
      {"pulled rates as new as the local ones replace them",
       {{"ledger_fx_usd_rates_v1", R"({"fetchedAt":200,"rates":{"rub":95,"usd":1}})"}},
       R"({"fxUsdRatesCache": {"v": 1, "fetchedAt": 200, "rates": {"rub": 90, "usd": 1}}})",
       {{"ledger_fx_usd_rates_v1", R"({"fetchedAt":200,"rates":{"rub":90,"usd":1}})"}}},
      {"older pulled rates are ignored",
       {{"ledger_fx_usd_rates_v1", R"({"fetchedAt":200,"rates":{"rub":95,"usd":1}})"}},
       R"({"fxUsdRatesCache": {"v": 1, "fetchedAt": 199, "rates": {"rub": 90}}})",
       {}},
      {"rates of another version are ignored", {}, R"({"fxUsdRatesCache": {"fetchedAt": 5, "rates": {}}})", {}},
      {"recurringNotifications alone sets the recurring reminder, defaultHourLocal 25 giving 23",
       {},
       R"({"recurringNotifications": {"enabled": false, "defaultHourLocal": 25}})",
       {{"ledger_recurring_reminder_v1", R"({"daysBefore":[1],"enabled":false,"hour":23,"minute":0,"v":1})"}}},
      {"recurringReminder wins over the older name",
       {},
       R"({"recurringReminder": {"hour": 7}, "recurringNotifications": {"hour": 20}})",
       {{"ledger_recurring_reminder_v1", R"({"daysBefore":[1],"enabled":true,"hour":7,"minute":0,"v":1})"}}},
      {"weekdays deduplicated and sorted",
       {},
       R"({"dailyEntryReminder": {"weekdays": [5, 1, 5, 3]}})",
       {{"ledger_daily_entry_reminder_v1",
         R"({"enabled":false,"hour":21,"minute":0,"onlyIfNoEntriesToday":true,"v":1,"weekdays":[1,3,5]})"}}},
      {"an invalid weekday list gives every day",
       {{"ledger_daily_entry_reminder_v1", R"({"weekdays":[1]})"}},
       R"({"dailyEntryReminder": {"enabled": true, "weekdays": "weekends"}})",
       {{"ledger_daily_entry_reminder_v1",
         R"({"enabled":true,"hour":21,"minute":0,"onlyIfNoEntriesToday":true,"v":1,"weekdays":[0,1,2,3,4,5,6]})"}}},
      {"retention notifications, onboarding and the streak",
       {},
       R"({"retentionNotifications": {"weeklyDigest": false}, "onboardingCompletedAt": 1772442000000,
           "entryStreak": {"current": 3}})",
       {{"ledger_retention_notifications_v1",
         R"({"budgetAlerts":true,"reEngagement":true,"weeklyDigest":false,"weeklyDigestHour":10,"weeklyDigestWeekday":0})"},
        {"ledger_onboarding_completed_at_u1", "1772442000000"},
        {"ledger_entry_streak_u1", R"({"current":3,"lastDayKey":null})"}}},
  };
  for (const auto& c : cases) {
    // A fresh platform for each case, so cases cannot leak storage into one another.
    FakePlatform platform;
    platform.storage() = c.before;
    // Built after seeding, so it reads the seeded language; that is what makes the "already
    // chosen" case keep its seed.
    DisplaySettings display(platform);
    // A live display and no icon setter, so the icon case only checks storage.
    applyUserPreferencesToLocal(platform, "u1", Json::parse(c.document), {&display, {}});
    Store expected = c.before;
    for (const auto& [key, value] : c.changes) {
      if (value)
        expected[key] = *value;
      else
        expected.erase(key);
    }
    EXPECT_EQ(platform.storage(), expected) << c.name;
  }
}

TEST(PreferencesDocument, ApplyingSwitchesTheLiveValues) {
  FakePlatform platform;
  DisplaySettings display(platform);
  std::vector<std::string> icons;
  // The icon setter records each id it receives, to check both that it is called and the value it
  // is given.
  const LiveSetters setters{&display, [&](const std::string& id) { icons.push_back(id); }};
  applyUserPreferencesToLocal(platform, "u1",
                              Json::parse(R"({"theme": "light", "language": "ru", "displayCurrency": "EUR",
                                              "hideBalances": true, "amountFractionDigits": 1,
                                              "profileIconId": "dragon"})"),
                              setters);
  const DisplaySettingsState& state = display.state();
  EXPECT_EQ(state.themeChoice, ThemeChoice::Light);
  EXPECT_EQ(state.language, "ru");
  EXPECT_EQ(state.displayCurrency(), "EUR");
  EXPECT_TRUE(state.hideBalances);
  EXPECT_EQ(state.amountFractionDigits, 1);
  // The setter receives the coerced id, "person", not "dragon".
  EXPECT_EQ(icons, std::vector<std::string>{"person"});

  // Without live values the document still lands in the store.
  FakePlatform other;
  // Empty setters take the stored-only path through a temporary DisplaySettings.
  applyUserPreferencesToLocal(other, "u1", Json::parse(R"({"theme": "dark", "profileIconId": "star"})"), {});
  // Only the two fields in the document are stored; the temporary display settings write nothing
  // else.
  EXPECT_EQ(other.storage(), (Store{{"app_theme_preference", "dark"}, {"ledger_profile_icon_id", "star"}}));

  // With every write refused, applying still returns, and keep logs the failure under the apply
  // scope.
  other.failStorageWrites(true);
  applyUserPreferencesToLocal(other, "u1", Json::parse(R"({"lastUsedTxnAccountId": "a1"})"), {});
  EXPECT_TRUE(other.logged("[Tallywise:preferences.apply]"));
}

TEST(PreferencesDocument, AFreshStoreGivesTheDefaults) {
  FakePlatform platform;
  // A fresh store's document has only the core members, each with its owner's default, such as USD
  // for the currency and 2 fraction digits.
  EXPECT_EQ(collectUserPreferencesFromLocal(platform, "u1", DisplaySettings(platform).state()), Json::parse(R"({
    "v": 1, "profileIconId": "person", "theme": null, "language": null, "displayCurrency": "USD",
    "hideBalances": false, "amountFractionDigits": 2, "collapsedSectionIds": [],
    "lastUsedTxnAccountId": null, "lastUsedTransferToAccountId": null,
    "dailyEntryReminder": {"v": 1, "enabled": false, "hour": 21, "minute": 0, "weekdays": [0, 1, 2, 3, 4, 5, 6],
                           "onlyIfNoEntriesToday": true},
    "recurringReminder": {"v": 1, "enabled": true, "hour": 9, "minute": 0, "daysBefore": [1]},
    "appLock": null, "onboardingCompletedAt": null, "entryStreak": {"current": 0, "lastDayKey": null},
    "retentionNotifications": {"budgetAlerts": true, "weeklyDigest": true, "reEngagement": true,
                               "weeklyDigestWeekday": 0, "weeklyDigestHour": 10}})"));
}

// Every value here is unusable, so the collected document must equal a fresh store's: dragon
// becomes person, the object-shaped sections become [], the empty account becomes null, and the
// plans, window, budgets, usd-less rates, salt-less lock and onboarding time of -5 all drop out.
TEST(PreferencesDocument, UnusableLocalValuesAreCollectedAsDefaultsOrLeftOut) {
  FakePlatform platform;
  platform.storage() = {
      {"ledger_profile_icon_id", "dragon"},
      {"ledger_accounts_collapsed_sections_v1_u1", R"({"ids": ["cash"]})"},
      {"ledger_last_txn_account_v1", ""},
      {"ledger_month_plan_v1_u1_2026_4", "not json"},
      {"ledger_month_plan_v1_u1_2026_5", "[]"},
      {"ledger_plan_window_v1_u1", "{"},
      {"ledger_plan_budgets_v1_u1", R"({"version": 2, "budgets": []})"},
      {"ledger_fx_usd_rates_v1", R"({"fetchedAt": 100, "rates": {"rub": 95}})"},
      // A lock is off unless it is enabled with a hash and a salt.
      {"ledger_app_lock_v1_u1_enabled", "1"},
      {"ledger_app_lock_v1_u1_pin_hash", "h1"},
      {"ledger_onboarding_completed_at_u1", "-5"},
  };
  FakePlatform fresh;
  auto expected = collectUserPreferencesFromLocal(fresh, "u1", DisplaySettings(fresh).state());
  EXPECT_EQ(collectUserPreferencesFromLocal(platform, "u1", DisplaySettings(platform).state()), expected);

  // A lock stored by an older version without its length and scheme.
  platform.storage()["ledger_app_lock_v1_u1_pin_salt"] = "s1";
  platform.storage()["ledger_app_lock_v1_u1_pin_length"] = "x";
  EXPECT_EQ(collectUserPreferencesFromLocal(platform, "u1", DisplaySettings(platform).state())["appLock"],
            Json::parse(R"({"pinHash": "h1", "pinSalt": "s1", "pinLength": 4, "kdfVersion": 1})"));
}

// The stored keys mix u1 with u10 and u1_x, whose keys share u1's prefix; each uid must get only
// its own months, and u1's key for month 12 is not collected.
TEST(PreferencesDocument, MonthPlansAreCollectedForTheirUserOnly) {
  FakePlatform platform;
  platform.storage() = {
      {"ledger_month_plan_v1_u1_2026_1", R"({"incomeGoal": 1})"},
      {"ledger_month_plan_v1_u1_2025_11", R"({"incomeGoal": 2})"},
      {"ledger_month_plan_v1_u10_2026_2", R"({"incomeGoal": 10})"},
      {"ledger_month_plan_v1_u1_x_2026_3", R"({"incomeGoal": 3})"},
      {"ledger_month_plan_v1_u1_2026_12", R"({"incomeGoal": 12})"},
  };
  const struct {
    const char* uid;
    const char* monthPlans;
  } cases[] = {
      {"u1", R"({"2026_1": {"incomeGoal": 1}, "2025_11": {"incomeGoal": 2}})"},
      {"u10", R"({"2026_2": {"incomeGoal": 10}})"},
      {"u1_x", R"({"2026_3": {"incomeGoal": 3}})"},
  };
  const DisplaySettingsState display = DisplaySettings(platform).state();
  for (const auto& c : cases) {
    EXPECT_EQ(collectUserPreferencesFromLocal(platform, c.uid, display)["monthPlans"], Json::parse(c.monthPlans))
        << c.uid;
  }
  // A uid with no plans gets no monthPlans member at all, rather than an empty object.
  EXPECT_FALSE(collectUserPreferencesFromLocal(platform, "u2", display).contains("monthPlans"));
}

// Every field is given in the form that applying and collecting keep unchanged, including a usd of
// 1 in the rates, so the round trip has to reproduce the document exactly.
TEST(PreferencesDocument, ADocumentAppliedIsCollectedBackUnchanged) {
  const Json document = Json::parse(R"({
    "v": 1, "profileIconId": "leaf", "theme": "dark", "language": "de", "displayCurrency": "EUR",
    "hideBalances": true, "amountFractionDigits": 0, "collapsedSectionIds": ["cash", "cards"],
    "lastUsedTxnAccountId": "a1", "lastUsedTransferToAccountId": "a2",
    "monthPlans": {"2026_0": {"incomeGoal": 1000, "expenseLimit": 500, "incomeAccountIds": null,
                              "expenseAccountIds": ["a1"]},
                   "2025_11": {"incomeGoal": 0, "expenseLimit": 0, "incomeAccountIds": null,
                               "expenseAccountIds": null}},
    "planWindow": {"version": 2, "goals": []},
    "planBudgets": {"version": 2, "budgets": [{"id": "b1", "monthlyLimitAmount": 300}]},
    "fxUsdRatesCache": {"v": 1, "fetchedAt": 1772440000000, "rates": {"usd": 1, "rub": 95.5}},
    "dailyEntryReminder": {"v": 1, "enabled": true, "hour": 8, "minute": 15, "weekdays": [1, 2, 3, 4, 5],
                           "onlyIfNoEntriesToday": false},
    "recurringReminder": {"v": 1, "enabled": false, "hour": 18, "minute": 30, "daysBefore": [0, 3]},
    "appLock": {"pinHash": "abc", "pinSalt": "def", "pinLength": 6, "kdfVersion": 2},
    "onboardingCompletedAt": 1772442000000,
    "entryStreak": {"current": 12, "lastDayKey": "2026-03-01"},
    "retentionNotifications": {"budgetAlerts": false, "weeklyDigest": true, "reEngagement": false,
                               "weeklyDigestWeekday": 1, "weeklyDigestHour": 18}})");
  FakePlatform platform;
  applyUserPreferencesToLocal(platform, "u1", document, {});
  EXPECT_EQ(collectUserPreferencesFromLocal(platform, "u1", DisplaySettings(platform).state()), document);
  // Applied for u1 only, so u2 collects a null lock.
  EXPECT_TRUE(collectUserPreferencesFromLocal(platform, "u2", DisplaySettings(platform).state())["appLock"].is_null())
      << "the lock is kept per user";
}

}  // namespace
}  // namespace tw::preferences
