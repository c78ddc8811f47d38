// Display settings as a user meets them: stored choices read back with their defaults, the theme
// following the device live, the language switching the texts, and failed writes kept live.
#include "lib/settings/display_settings.h"

#include <gtest/gtest.h>

#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/platform/fake_platform.h"
#include "lib/theme/theme.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

using namespace tw::view;

// Prints every setting the tests check as one line: a translated word that shows the language, the
// theme choice, the resolved scheme, the fraction digits and the display currency. Each case then
// compares a single string.
Element Probe(const NoProps&) {
  const ThemePreference theme = useThemePreference();
  const auto& t = i18n::useTranslation();
  const AmountDisplay amounts = useAmountDisplay();
  const DisplayCurrency currency = useDisplayCurrency();
  return h("p", testId("probe"),
           t.t(tr::common::back) + " " + std::string(themeChoiceName(theme.themeChoice)) + " " +
               (theme.resolvedScheme == ColorScheme::Dark ? "dark" : "light") + " " +
               std::to_string(amounts.amountFractionDigits) + " " + currency.displayCurrency);
}

// The settings and the renderer are built only in mount, so a test can fill the fake storage and
// device languages first; the constructor reads storage just once.
struct Screen {
  FakePlatform platform;
  std::optional<DisplaySettings> settings;
  std::optional<Renderer> renderer;

  void mount() {
    settings.emplace(platform);
    renderer.emplace(platform);
    // The settings context sits outermost because SettingsI18nProvider and the accessors in Probe
    // look it up, and Probe sits inside both the theme provider and the translation provider.
    renderer->mount(kDisplaySettingsContext.provide(
        &*settings, component<ChildProps>(ThemePreferenceProvider,
                                          {component<ChildProps>(SettingsI18nProvider, {component(Probe)})})));
  }
  std::string text() { return HeadlessDom::textContent(*platform.getByTestId("probe")); }
};

TEST(DisplaySettings, StoredValuesAndTheirDefaults) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::vector<std::string> deviceLanguages;
    std::string expected;
  };
  // With nothing stored, an en-US device gets English texts and USD, while a uk-UA device gets
  // Russian texts and RUB. An unknown stored language "xx" falls back to the German device
  // language, stored digits of "3" read as 2, and the theme name "sepia" reads as system.
  const Case cases[] = {
      {{}, {"en-US"}, "Back system light 2 USD"},
      {{}, {"uk-UA"}, "Назад system light 2 RUB"},
      {{{"app_language", "ru"}, {"ledger_amount_fraction_digits_v1", "0"}}, {"en-US"}, "Назад system light 0 RUB"},
      {{{"app_language", "xx"}, {"ledger_amount_fraction_digits_v1", "3"}, {"ledger_display_currency_v1", "XXX"}},
       {"de-DE"},
       "Zurück system light 2 RUB"},  // an unlisted stored currency reads as the default one
      {{{"app_theme_preference", "dark"}, {"ledger_display_currency_v1", "EUR"}}, {"ru"}, "Назад dark dark 2 EUR"},
      {{{"app_theme_preference", "sepia"}}, {"en"}, "Back system light 2 USD"},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.platform.storage() = c.stored;
    screen.platform.setPreferredLanguages(c.deviceLanguages);
    screen.mount();
    EXPECT_EQ(screen.text(), c.expected);
  }
  // The flag is checked on the settings alone: "true" counts as hidden and "yes" does not.
  FakePlatform platform;
  platform.storage()["ledger_hide_balances_v1"] = "true";
  EXPECT_TRUE(DisplaySettings(platform).state().hideBalances);
  platform.storage()["ledger_hide_balances_v1"] = "yes";
  EXPECT_FALSE(DisplaySettings(platform).state().hideBalances);
}

TEST(DisplaySettings, TheThemeFollowsTheDeviceUntilTheUserChooses) {
  Screen screen;
  screen.mount();
  int writes = 0;
  // Counts successful writes, to show that changes of the device's appearance never write and one
  // choice writes once.
  auto counted = screen.settings->written().subscribe([&] { ++writes; });
  EXPECT_EQ(screen.text(), "Back system light 2 USD");
  // With no choice stored, the resolved scheme follows the device, and the document's color scheme
  // and background follow with it.
  screen.platform.setDarkAppearance(true);
  EXPECT_EQ(screen.text(), "Back system dark 2 USD");
  EXPECT_EQ(screen.platform.dom().documentProperty("colorScheme"), "dark");
  EXPECT_EQ(screen.platform.dom().documentProperty("background"), "#000000");

  screen.settings->setThemeMode(ThemeChoice::Light);
  screen.platform.runUntilIdle();
  EXPECT_EQ(screen.text(), "Back light light 2 USD");
  EXPECT_EQ(screen.platform.storage()["app_theme_preference"], "light");
  // Flipping the device both ways after the choice leaves the light scheme in place.
  screen.platform.setDarkAppearance(false);
  screen.platform.setDarkAppearance(true);
  EXPECT_EQ(screen.text(), "Back light light 2 USD") << "a chosen scheme ignores the device";
  EXPECT_EQ(writes, 1);
}

TEST(DisplaySettings, ChangingTheLanguageSwitchesTextsAndForgetsDemoSeeds) {
  Screen screen;
  // The two users' seed stamps must go, while the unrelated cached revision must stay.
  screen.platform.storage()["ledger_demo_seed_version_u1"] = "3";
  screen.platform.storage()["ledger_demo_seed_version_u2"] = "3";
  screen.platform.storage()["ledger_cached_revision_u1"] = "7";
  screen.mount();
  screen.settings->setAppLanguage("ru");
  screen.platform.runUntilIdle();
  EXPECT_EQ(screen.text(), "Назад system light 2 RUB") << "the display currency follows the language until chosen";
  EXPECT_EQ(screen.platform.dom().documentProperty("lang"), "ru");
  // The whole store is compared, so this also checks that nothing besides the language was
  // written.
  EXPECT_EQ(screen.platform.storage(),
            (std::map<std::string, std::string>{{"app_language", "ru"}, {"ledger_cached_revision_u1", "7"}}));
  // Returns quietly, with no throw and no change.
  screen.settings->setAppLanguage("klingon");
  EXPECT_EQ(screen.settings->state().language, "ru");
}

TEST(DisplaySettings, AFailedWriteIsLoggedAndTheChoiceHoldsForThisLaunch) {
  Screen screen;
  screen.mount();
  int writes = 0;
  auto counted = screen.settings->written().subscribe([&] { ++writes; });
  // From here every storage write fails, yet the live state must still change.
  screen.platform.failStorageWrites(true);
  screen.settings->setAmountFractionDigits(1);
  screen.settings->setDisplayCurrency("JPY");
  screen.settings->setHideBalances(true);
  screen.platform.runUntilIdle();
  EXPECT_EQ(screen.text(), "Back system light 1 JPY");
  EXPECT_TRUE(screen.settings->state().hideBalances);
  // There is one log line per refused setting, named by the scope that each setter passes to
  // store.
  EXPECT_TRUE(screen.platform.logged("[Tallywise:amountFractionDigits.write]"));
  EXPECT_TRUE(screen.platform.logged("[Tallywise:displayCurrency.write]"));
  EXPECT_TRUE(screen.platform.logged("[Tallywise:hideBalances.write]"));
  // Stays at zero because store emits written only after a successful write.
  EXPECT_EQ(writes, 0);
}

// Each accessor alone in a component, to see which provider it names when it has none.
template <class Accessor>
Element Using(const NoProps&) {
  (void)Accessor{}();
  return empty();
}

// Each accessor is mounted with no provider at all and must throw std::logic_error naming the
// provider it needs.
TEST(DisplaySettings, AccessorsOutsideTheirProvidersNameThem) {
  FakePlatform platform;
  struct Case {
    Element (*screen)(const NoProps&);
    const char* error;
  };
  // Each Accessor is a captureless lambda type, which Using default-constructs and calls while
  // rendering.
  const Case cases[] = {
      {Using<decltype([] { return useThemePreference(); })>,
       "useThemePreference must be used within ThemePreferenceProvider"},
      {Using<decltype([] { return &i18n::useTranslation(); })>, "useTranslation must be used within I18nProvider"},
      // The parts are the application's display settings themselves, with no provider of their own.
      {Using<decltype([] { return useAmountDisplay(); })>, "useAmountDisplay must be used within Application"},
      {Using<decltype([] { return useHideBalances(); })>, "useHideBalances must be used within Application"},
      {Using<decltype([] { return useDisplayCurrency(); })>, "useDisplayCurrency must be used within Application"},
  };
  for (const auto& c : cases) {
    Renderer renderer(platform);
    try {
      renderer.mount(component(c.screen));
      // Reached only when the mount did not throw; the expected message is then printed as the
      // failure.
      ADD_FAILURE() << c.error;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace tw
