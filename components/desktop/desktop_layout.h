#pragma once
// The window widths at which the navigation frame changes, in logical pixels.
#include "lib/view/hooks.h"

namespace tw {

// From this width: the desktop layout with its left sidebar instead of the bottom tab bar.
inline constexpr double kDesktopWebMinWidth = 960;
inline constexpr double kDesktopWebSidebarWidth = 240;         // from kSidebarFullFromWidth
inline constexpr double kDesktopWebSidebarWidthCompact = 200;  // below it
inline constexpr double kDesktopWebSidebarWidthCollapsed = 68;
inline constexpr double kSidebarFullFromWidth = 1080;

inline bool isDesktopLayout(double width) { return width >= kDesktopWebMinWidth; }

// The layout of the window as it is now; the component re-renders when the window is resized.
inline bool useDesktopLayout() { return isDesktopLayout(view::useViewportSize().width); }

inline double webSidebarWidth(double width, bool collapsed) {
  if (collapsed) return kDesktopWebSidebarWidthCollapsed;
  return width < kSidebarFullFromWidth ? kDesktopWebSidebarWidthCompact : kDesktopWebSidebarWidth;
}

}  // namespace tw
