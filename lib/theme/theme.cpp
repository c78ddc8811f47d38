/*
 * Turns the stored theme choice and the device's live appearance into one ThemeValue, and provides
 * it to the tree. ThemePreferenceProvider reads the choice from the display settings and the
 * device flag from the platform's signal, then resolves them through resolveColorScheme. It wraps
 * the child in a scheme-classed div beside a WebDocumentTheme that copies the scheme onto the
 * document. useThemePreference and useFinanceColors read the provided value back, so they throw
 * outside the provider.
 */
#include "lib/theme/theme.h"

namespace tw {

using namespace tw::view;

namespace {

// Keeps the document itself (outside the root container) in the palette's background, so that
// overscroll and the area behind the window's content never flash the other scheme.
Element WebDocumentTheme(const ThemeValue& theme) {
  Renderer& renderer = useRenderer();
  const bool dark = theme.dark();
  // Keyed on dark alone, so the document properties are written once per scheme change, not on
  // every render.
  useEffect(
      [&renderer, dark] {
        renderer.setDocumentProperty("colorScheme", dark ? "dark" : "light");
        renderer.setDocumentProperty("background", palette(dark).bg);
      },
      deps(dark));
  return empty();
}

}  // namespace

ColorScheme resolveColorScheme(ThemeChoice choice, bool deviceDark) {
  switch (choice) {
    case ThemeChoice::Light:
      return ColorScheme::Light;
    case ThemeChoice::Dark:
      return ColorScheme::Dark;
    case ThemeChoice::System:
      break;
  }
  // Only System reaches here: System with deviceDark true gives Dark, false gives Light.
  return deviceDark ? ColorScheme::Dark : ColorScheme::Light;
}

Element ThemePreferenceProvider(const ChildProps& props) {
  Platform& platform = usePlatform();
  DisplaySettings& settings = useDisplaySettings();
  const ThemeChoice choice =
      useStore(settings, [](const DisplaySettings& s) { return s.state().effectiveThemeChoice(); });
  const bool deviceDark = useSignalValue(platform.appearanceChanged(), platform.prefersDarkAppearance());
  const ThemeValue theme{choice, resolveColorScheme(choice, deviceDark)};
  return kThemeContext.provide(theme, h("div", cls(theme.dark() ? "app theme-dark" : "app theme-light"),
                                        component<ThemeValue>(WebDocumentTheme, theme), Element(props.child)));
}

ThemePreference useThemePreference() {
  const ThemeValue& theme = useRequiredContext(kThemeContext, "useThemePreference");
  DisplaySettings& settings = useDisplaySettings();
  // The setter writes the settings store; the new choice comes back through useStore on the
  // provider's next render.
  return {theme.choice, theme.scheme, [&settings](ThemeChoice choice) { settings.setThemeMode(choice); }};
}

const Palette& useFinanceColors() {
  return financeColors(useRequiredContext(kThemeContext, "useFinanceColors").scheme);
}

}  // namespace tw
