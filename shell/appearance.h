// The desktop's light or dark preference, handed to GTK so that the web view's
// `prefers-color-scheme` follows it live. GTK 4.8 on its own reads neither the settings portal's
// color-scheme nor GNOME's, and WebKitGTK follows only GTK's `gtk-application-prefer-dark-theme`
// (and a theme name ending in "-dark"); this closes the gap without forcing either appearance.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tw::shell {

enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// org.freedesktop.appearance color-scheme of the settings portal: 0 none, 1 dark, 2 light;
// values a later portal may add count as no preference.
[[nodiscard]] ColorScheme colorSchemeFromPortal(std::uint32_t value);
// org.gnome.desktop.interface color-scheme: "default", "prefer-dark", "prefer-light".
[[nodiscard]] ColorScheme colorSchemeFromGnome(std::string_view value);
// What GTK's prefer-dark setting becomes. Without a preference the toolkit keeps the value it
// started with, which the user's own GTK settings may have chosen.
[[nodiscard]] bool prefersDark(ColorScheme scheme, bool toolkitDefault);

// Follows the desktop for as long as it lives: the settings portal on the session bus, else
// GNOME's settings when the portal cannot be asked (gio.appearance.cpp). Create it after GTK
// is initialised; everything runs on the main loop and nothing blocks start-up.
class DesktopAppearance {
 public:
  DesktopAppearance();
  ~DesktopAppearance();
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tw::shell
