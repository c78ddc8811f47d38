/*
 * Checks which texts normalise and to what, that rgbToHex rounds and clamps, and that hex to HSV
 * and back gives the same text for primaries, greys and a pastel.
 */
#include "lib/theme/colors.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Colors, NormalisedHexAndConversions) {
  EXPECT_EQ(normalizeHexColor(" a8a3f6 "), "#A8A3F6");
  EXPECT_EQ(normalizeHexColor("#282b6B"), "#282B6B");
  for (const char* bad : {"", "#FFF", "#GGGGGG", "##A8A3F6", "A8A3F6F", "A8 A3F6"})
    EXPECT_EQ(normalizeHexColor(bad), std::nullopt) << bad;
  EXPECT_EQ(hexToRgb("#F8D5EE"), (Rgb{248, 213, 238}));
  // 300 clamps to FF, -4 to 00, and 127.5 rounds to 128, which is 80.
  EXPECT_EQ(rgbToHex(300, -4, 127.5), "#FF0080");

  struct Case {
    const char* hex;
    double h, s, v;
  };
  // For #A8A3F6, max 246 gives v 0.965 and delta 83 gives s 83/246 = 0.337; blue is largest, so h
  // = ((168 - 163)/83 + 4) * 60 = 243.6.
  const Case cases[] = {
      {"#FF0000", 0, 1, 1}, {"#00FF00", 120, 1, 1}, {"#0000FF", 240, 1, 1},          {"#FF00FF", 300, 1, 1},
      {"#000000", 0, 0, 0}, {"#FFFFFF", 0, 0, 1},   {"#A8A3F6", 243.6, 0.337, 0.965}};
  for (const auto& c : cases) {
    const auto hsv = hexToHsv(c.hex);
    ASSERT_TRUE(hsv) << c.hex;
    EXPECT_NEAR(hsv->h, c.h, 0.1) << c.hex;
    EXPECT_NEAR(hsv->s, c.s, 0.001) << c.hex;
    EXPECT_NEAR(hsv->v, c.v, 0.001) << c.hex;
    EXPECT_EQ(hsvToHex(*hsv), c.hex) << "round trip";
  }
  EXPECT_EQ(hsvToHex({-120, 1, 1}), "#0000FF") << "negative hues wrap";
  // A hue of 360 wraps to 0, which is red.
  EXPECT_EQ(hsvToHex({360, 1, 1}), "#FF0000");
}

}  // namespace
}  // namespace tw
