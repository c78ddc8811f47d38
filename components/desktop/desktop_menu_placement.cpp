#include "components/desktop/desktop_menu_placement.h"

#include <algorithm>

namespace tw {

double placeMenuOnAxis(double anchor, double size, double viewport) {
  constexpr double kMargin = kDesktopMenuViewportMargin;
  if (anchor + size <= viewport - kMargin) return anchor;
  if (anchor - size >= kMargin) return anchor - size;
  // A menu taller (or wider) than the window keeps its start in view: its first items matter most.
  return std::max(kMargin, viewport - kMargin - size);
}

MenuPoint placeDesktopMenu(MenuPoint anchor, MenuSize menu, ViewportSize viewport) {
  return {placeMenuOnAxis(anchor.x, menu.width, viewport.width),
          placeMenuOnAxis(anchor.y, menu.height, viewport.height)};
}

}  // namespace tw
