/*
 * Checks placeDesktopMenu against a table of anchors, menu sizes and windows, with rows for
 * keeping, flipping and clamping on each axis around the 8 px margin.
 */
#include "components/desktop/desktop_menu_placement.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(DesktopMenuPlacement, KeepsFlipsOrClampsEachAxis) {
  struct Case {
    const char* what;
    MenuPoint anchor;
    MenuSize menu;
    ViewportSize viewport;
    MenuPoint expected;
  };
  // Worked row, the last: x 1200 + 216 = 1416 passes 1280 - 8 = 1272, so it flips to 1200 - 216 =
  // 984; y 120 + 240 = 360 passes 292 and 120 - 240 is below 8, so y becomes 300 - 8 - 240 = 52.
  const Case cases[] = {
      {"fits on both axes", {100, 100}, {200, 150}, {1280, 800}, {100, 100}},
      {"ends exactly at the far margin", {1072, 642}, {200, 150}, {1280, 800}, {1072, 642}},
      {"one pixel past the far margin flips", {1073, 643}, {200, 150}, {1280, 800}, {873, 493}},
      {"flips to end at the anchor", {1200, 700}, {200, 150}, {1280, 800}, {1000, 550}},
      {"flipped start exactly at the near margin", {208, 158}, {200, 150}, {210, 160}, {8, 8}},
      {"neither way fits: clamped to the far margin", {150, 120}, {200, 150}, {300, 250}, {92, 92}},
      {"larger than the window: clamped to the near margin", {10, 10}, {400, 500}, {300, 250}, {8, 8}},
      {"only the horizontal axis moves", {1200, 100}, {200, 150}, {1280, 800}, {1000, 100}},
      {"only the vertical axis moves", {100, 780}, {200, 150}, {1280, 800}, {100, 630}},
      {"flips on one axis and clamps on the other", {1200, 120}, {216, 240}, {1280, 300}, {984, 52}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeDesktopMenu(c.anchor, c.menu, c.viewport), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tw
