/*
 * Turns the desktop's color-scheme reading, the portal's number or GNOME's string, into one
 * ColorScheme, and that into GTK's prefer-dark flag. Any value not recognised counts as no
 * preference, and then the toolkit keeps its starting value.
 */
#include "shell/appearance.h"

namespace tw::shell {

ColorScheme colorSchemeFromPortal(std::uint32_t value) {
  switch (value) {
    case 1:
      return ColorScheme::PreferDark;
    case 2:
      return ColorScheme::PreferLight;
    default:
      return ColorScheme::NoPreference;
  }
}

ColorScheme colorSchemeFromGnome(std::string_view value) {
  if (value == "prefer-dark") return ColorScheme::PreferDark;
  if (value == "prefer-light") return ColorScheme::PreferLight;
  return ColorScheme::NoPreference;
}

bool prefersDark(ColorScheme scheme, bool toolkitDefault) {
  switch (scheme) {
    case ColorScheme::PreferDark:
      return true;
    case ColorScheme::PreferLight:
      return false;
    case ColorScheme::NoPreference:
      break;
  }
  return toolkitDefault;
}

}  // namespace tw::shell
