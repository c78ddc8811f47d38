#pragma once
// The colour scheme in use: the user's choice, or for "system" the device's appearance, followed
// live. The provider puts the whole tree in that scheme's class (the style sheet's custom
// properties) and keeps the document itself in the scheme's background.
#include <functional>
#include <string>

#include "lib/settings/display_settings.h"
#include "lib/theme/palette.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

enum class ColorScheme { Light, Dark };

struct ThemeValue {
  ThemeChoice choice = ThemeChoice::System;
  ColorScheme scheme = ColorScheme::Light;
  bool dark() const { return scheme == ColorScheme::Dark; }
  bool operator==(const ThemeValue&) const = default;
};

// The scheme a choice resolves to on a device whose appearance is (or is not) dark.
ColorScheme resolveColorScheme(ThemeChoice choice, bool deviceDark);
inline const Palette& financeColors(ColorScheme scheme) { return palette(scheme == ColorScheme::Dark); }

inline const view::Context<ThemeValue> kThemeContext{"ThemePreferenceProvider"};

view::Element ThemePreferenceProvider(const view::ChildProps& props);

struct ThemePreference {
  ThemeChoice themeChoice;
  ColorScheme resolvedScheme;
  std::function<void(ThemeChoice)> setThemeMode;
};
ThemePreference useThemePreference();
const Palette& useFinanceColors();

}  // namespace tw
