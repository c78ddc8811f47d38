#pragma once
// Where a popup menu opened at an anchor point goes so that it stays inside the window.
#include "lib/platform/document.h"

namespace tw {

inline constexpr double kDesktopMenuViewportMargin = 8;

struct MenuPoint {
  double x = 0, y = 0;
  bool operator==(const MenuPoint&) const = default;
};

struct MenuSize {
  double width = 0, height = 0;
  bool operator==(const MenuSize&) const = default;
};

// One axis: the menu starts at the anchor when it ends at least the margin before the far edge;
// else it ends at the anchor when it then starts at least the margin after the near edge; else
// it is pushed back inside the far margin, but never past the near one.
double placeMenuOnAxis(double anchor, double size, double viewport);

// The menu's top-left corner: each axis on its own.
MenuPoint placeDesktopMenu(MenuPoint anchor, MenuSize menu, ViewportSize viewport);

}  // namespace tw
