/*
 * Checks that the portal's numeric color scheme and GNOME's string setting map to the same
 * ColorScheme, and that only an explicit preference overrides the toolkit's dark setting.
 */
#include "shell/appearance.h"

#include <gtest/gtest.h>

#include <string>

using namespace tw::shell;

TEST(Appearance, BothDesktopSourcesMapToOneScheme) {
  struct Case {
    std::uint32_t portal;
    std::string gnome;
    ColorScheme scheme;
  };
  // Each row pairs a portal value with a GNOME string that must give the same scheme. Values
  // unknown on either side give NoPreference.
  const Case cases[] = {
      {0, "default", ColorScheme::NoPreference},
      {1, "prefer-dark", ColorScheme::PreferDark},
      {2, "prefer-light", ColorScheme::PreferLight},
      // Values from a newer desktop than this shell knows.
      {3, "prefer-sepia", ColorScheme::NoPreference},
      {0xFFFFFFFF, "", ColorScheme::NoPreference},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colorSchemeFromPortal(c.portal), c.scheme) << c.portal;
    EXPECT_EQ(colorSchemeFromGnome(c.gnome), c.scheme) << c.gnome;
  }
}

TEST(Appearance, OnlyAPreferenceOverridesTheToolkitsOwnSetting) {
  for (bool toolkit : {false, true}) {
    EXPECT_TRUE(prefersDark(ColorScheme::PreferDark, toolkit));
    EXPECT_FALSE(prefersDark(ColorScheme::PreferLight, toolkit));
    EXPECT_EQ(prefersDark(ColorScheme::NoPreference, toolkit), toolkit);
  }
}
