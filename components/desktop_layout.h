#pragma once
// From this window width the application uses its desktop layout: a sidebar instead of the tab
// bar, and the brand name in the top bars that have room for it.
#include "lib/view/hooks.h"

namespace tw {

inline constexpr double kDesktopWebMinWidth = 960;

inline bool isDesktopLayout(double width) { return width >= kDesktopWebMinWidth; }

// The layout of the window as it is now; the component re-renders when the window is resized.
inline bool useDesktopLayout() { return isDesktopLayout(view::useViewportSize().width); }

}  // namespace tw
