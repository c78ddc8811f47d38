#pragma once
// The resolved colour scheme and the handful of colours the frame itself needs. The full
// palette and the user's theme choice build on this provider later.
#include <string>

#include "lib/theme/palette.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

struct ThemeValue {
  bool dark = false;
  std::string background;  // the navigation theme's background
  bool operator==(const ThemeValue&) const = default;
};

inline const view::Context<ThemeValue> kThemeContext{"ThemePreferenceProvider"};

// Follows the system appearance; sets the document's colour scheme and background on change.
view::Element ThemePreferenceProvider(const view::ChildProps& props);
const ThemeValue& useTheme();

}  // namespace tw
