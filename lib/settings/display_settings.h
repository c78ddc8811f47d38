#pragma once
// The user's display settings: theme, interface language, fraction digits, hidden balances and
// display currency. Read from the local store once, changed through the setters, which update
// the live value at once, then store it and announce the write so that the preferences
// document follows the user to their other devices.
#include <functional>
#include <optional>
#include <string>

#include "lib/core/signal.h"
#include "lib/platform/platform.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

enum class ThemeChoice { Light, Dark, System };

std::optional<ThemeChoice> parseThemeChoice(std::string_view text);
std::string_view themeChoiceName(ThemeChoice choice);

struct DisplaySettingsState {
  std::optional<ThemeChoice> themeChoice;     // none: never chosen, which reads as System
  std::optional<std::string> chosenLanguage;  // none: never chosen
  std::string language;                       // the interface language in use
  int amountFractionDigits = 2;
  bool hideBalances = false;
  std::optional<std::string> chosenDisplayCurrency;  // none: the default of the language
  bool operator==(const DisplaySettingsState&) const = default;

  ThemeChoice effectiveThemeChoice() const { return themeChoice.value_or(ThemeChoice::System); }
  std::string displayCurrency() const;
};

// The interface language as the next start would choose it: the stored choice when it is one of
// the ten, else the system's first preferred language the app speaks, else English.
std::string storedOrDetectedLanguage(Platform& platform);

class DisplaySettings {
 public:
  // Reads the stored values (unreadable ones fall back to the defaults, logged).
  explicit DisplaySettings(Platform& platform);

  const DisplaySettingsState& state() const { return state_; }
  Signal<>& changed() { return changed_; }
  // A synced setting was written to the local store.
  Signal<>& written() { return written_; }

  void setThemeMode(ThemeChoice choice);
  // Stores the language, switches to it, and forgets every demo seed stamp so that the demo
  // ledger is generated again in the new language. An unknown code is ignored.
  void setAppLanguage(const std::string& code);
  void setAmountFractionDigits(int digits);
  void setHideBalances(bool hidden);
  // A code outside the supported list is kept as the default account currency.
  void setDisplayCurrency(const std::string& code);

 private:
  void store(const char* scope, const std::string& key, const std::string& value);
  void update(const DisplaySettingsState& next);

  Platform& platform_;
  DisplaySettingsState state_;
  Signal<> changed_, written_;
};

inline const view::Context<DisplaySettings*> kDisplaySettingsContext{"Application"};
DisplaySettings& useDisplaySettings();

// The translator of the interface language these settings hold, following every change of it.
view::Element SettingsI18nProvider(const view::ChildProps& props);

// The display settings' parts. Each accessor re-renders its component only when its part changes.
struct AmountDisplay {
  int amountFractionDigits = 2;
  std::function<void(int)> setAmountFractionDigits;
};
AmountDisplay useAmountDisplay();
struct HideBalances {
  bool hideBalances = false;
  std::function<void(bool)> setHideBalances;
};
HideBalances useHideBalances();
struct DisplayCurrency {
  std::string displayCurrency;
  std::function<void(const std::string&)> setDisplayCurrency;
};
DisplayCurrency useDisplayCurrency();

}  // namespace tw
