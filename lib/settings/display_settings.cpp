/*
 * Keeps the user's display settings in one DisplaySettingsState, which the constructor reads from
 * platform storage once. Each setter copies the state, changes one part and passes the copy to
 * update, which emits changed only when something really differs. store then writes the value,
 * emitting written on success and logging under the setter's scope on failure. The view functions
 * find the settings through kDisplaySettingsContext and each selects one part.
 */
#include "lib/settings/display_settings.h"

#include "lib/core/currencies.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/languages.h"
#include "lib/i18n/money_format.h"
#include "lib/logging/log.h"
#include "lib/storage/key_value_store.h"
#include "lib/storage/storage_keys.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

using view::ChildProps;
using view::Element;

namespace {

// Only "1" and "true" read as set; a missing value, "yes" or anything else reads as false.
// setHideBalances writes "1" or "0", which read back here.
bool parseFlag(const std::optional<std::string>& stored) { return stored == "1" || stored == "true"; }

}  // namespace

// Any other text, an empty one included, gives nullopt, which effectiveThemeChoice reads as
// System.
std::optional<ThemeChoice> parseThemeChoice(std::string_view text) {
  if (text == "light") return ThemeChoice::Light;
  if (text == "dark") return ThemeChoice::Dark;
  if (text == "system") return ThemeChoice::System;
  return std::nullopt;
}

// System, and any value outside the three enumerators, falls through to the final "system".
std::string_view themeChoiceName(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::Light:
      return "light";
    case ThemeChoice::Dark:
      return "dark";
    case ThemeChoice::System:
      break;
  }
  return "system";
}

// Without a chosen currency, the default is derived from the language in use, so it follows each
// language switch.
std::string DisplaySettingsState::displayCurrency() const {
  return chosenDisplayCurrency.value_or(i18n::defaultDisplayCurrencyFromLanguage(language));
}

// Applies the constructor's language rule without building the settings: a stored code the app
// does not speak gives way to detection.
std::string storedOrDetectedLanguage(Platform& platform) {
  if (auto stored = platform.storageGet(keys::kAppLanguage); stored && i18n::isAppLanguage(*stored)) return *stored;
  return i18n::detectLanguage(platform.preferredLanguages());
}

DisplaySettings::DisplaySettings(Platform& platform) : platform_(platform) {
  if (auto stored = platform.storageGet(keys::kAppThemePreference)) state_.themeChoice = parseThemeChoice(*stored);
  if (auto stored = platform.storageGet(keys::kAppLanguage); stored && i18n::isAppLanguage(*stored))
    state_.chosenLanguage = *stored;
  state_.language = state_.chosenLanguage.value_or(i18n::detectLanguage(platform.preferredLanguages()));
  const auto digits = platform.storageGet(keys::kAmountFractionDigits);
  state_.amountFractionDigits = i18n::coerceAmountFractionDigits(digits ? std::optional<std::string_view>(*digits)
                                                                        : std::optional<std::string_view>());
  state_.hideBalances = parseFlag(platform.storageGet(keys::kHideBalances));
  // An empty stored currency stays unset and keeps following the language; a non-empty one is
  // coerced before use.
  if (auto stored = platform.storageGet(keys::kDisplayCurrency); stored && !stored->empty())
    state_.chosenDisplayCurrency = std::string(coerceAccountCurrency(*stored));
}

void DisplaySettings::update(const DisplaySettingsState& next) {
  // An unchanged state emits nothing, but the setters still call store afterwards, so written can
  // fire without changed.
  if (next == state_) return;
  state_ = next;
  changed_.emit();
}

void DisplaySettings::store(const char* scope, const std::string& key, const std::string& value) {
  // A refused write emits no written signal, so nothing is announced for a value that was not
  // kept.
  if (auto stored = platform_.storageSet(key, value); !stored) {
    // The live value stays: the choice holds for this launch even when it cannot be kept.
    logError(platform_, scope, stored.error());
    return;
  }
  written_.emit();
}

void DisplaySettings::setThemeMode(ThemeChoice choice) {
  auto next = state_;
  next.themeChoice = choice;
  update(next);
  store("theme.writeStored", keys::kAppThemePreference, std::string(themeChoiceName(choice)));
}

void DisplaySettings::setAppLanguage(const std::string& code) {
  // An unknown code changes nothing: no state, no stored language and no removed demo seeds.
  if (!i18n::isAppLanguage(code)) return;
  auto next = state_;
  next.chosenLanguage = code;
  next.language = code;
  update(next);
  // The seed stamps are removed before the language is written, and they stay gone even if that
  // write then fails.
  KeyValueStore(platform_).removeKeysStartingWith(keys::kDemoSeedVersionPrefix);
  store("i18n.setAppLanguage", keys::kAppLanguage, code);
}

void DisplaySettings::setAmountFractionDigits(int digits) {
  auto next = state_;
  // The coerced number is both shown and stored, so the next launch reads what is shown now.
  next.amountFractionDigits = i18n::coerceAmountFractionDigits(static_cast<double>(digits));
  update(next);
  store("amountFractionDigits.write", keys::kAmountFractionDigits, std::to_string(next.amountFractionDigits));
}

void DisplaySettings::setHideBalances(bool hidden) {
  auto next = state_;
  next.hideBalances = hidden;
  update(next);
  store("hideBalances.write", keys::kHideBalances, hidden ? "1" : "0");
}

void DisplaySettings::setDisplayCurrency(const std::string& code) {
  auto next = state_;
  // Even a code coerced to the default counts as chosen, so the currency stops following the
  // language.
  next.chosenDisplayCurrency = std::string(coerceAccountCurrency(code));
  update(next);
  store("displayCurrency.write", keys::kDisplayCurrency, *next.chosenDisplayCurrency);
}

DisplaySettings& useDisplaySettings() {
  // Throws when no DisplaySettings is provided above; the tests show the accessors' messages
  // naming the context, Application.
  return *view::useRequiredContext(kDisplaySettingsContext, "useDisplaySettings");
}

Element SettingsI18nProvider(const ChildProps& props) {
  DisplaySettings& settings = useDisplaySettings();
  // Because it selects only the language, this provider re-renders for language changes alone.
  const std::string& language = view::useStore(settings, [](const DisplaySettings& s) { return s.state().language; });
  return view::component<i18n::I18nProviderProps>(i18n::I18nProvider, {language, Element(props.child)});
}

AmountDisplay useAmountDisplay() {
  DisplaySettings& settings = *view::useRequiredContext(kDisplaySettingsContext, "useAmountDisplay");
  const int digits = view::useStore(settings, [](const DisplaySettings& s) { return s.state().amountFractionDigits; });
  // The setter holds the settings by reference, so they must outlive any component that keeps it.
  return {digits, [&settings](int value) { settings.setAmountFractionDigits(value); }};
}

HideBalances useHideBalances() {
  DisplaySettings& settings = *view::useRequiredContext(kDisplaySettingsContext, "useHideBalances");
  const bool hidden = view::useStore(settings, [](const DisplaySettings& s) { return s.state().hideBalances; });
  return {hidden, [&settings](bool value) { settings.setHideBalances(value); }};
}

DisplayCurrency useDisplayCurrency() {
  DisplaySettings& settings = *view::useRequiredContext(kDisplaySettingsContext, "useDisplayCurrency");
  const std::string& currency =
      view::useStore(settings, [](const DisplaySettings& s) { return s.state().displayCurrency(); });
  return {currency, [&settings](const std::string& value) { settings.setDisplayCurrency(value); }};
}

}  // namespace tw
