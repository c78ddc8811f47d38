#pragma once
// A popup menu for the desktop layout: opened at an anchor point in the modal layer, moved to stay
// inside the window, and worked by keyboard as well as by pointer. Its owner renders it while it
// is open and drops it from `onClose`.
//
//   open ? component<DesktopMenuProps>(DesktopMenu, {anchor, items, "Account menu", header, 216,
//                                                    button, [open] { open.set(false); }})
//        : empty()
#include <functional>
#include <string>
#include <vector>

#include "components/desktop/desktop_menu_placement.h"
#include "lib/view/element.h"

namespace tw {

inline constexpr double kDesktopMenuMinWidth = 200;
inline constexpr double kDesktopMenuMaxWidth = 320;

struct DesktopMenuItem {
  std::string key;
  std::string label;
  std::string icon;  // a glyph name of the symbol font; none when empty
  bool destructive = false;
  std::function<void()> onSelect;
};

struct DesktopMenuProps {
  MenuPoint anchor;
  std::vector<DesktopMenuItem> items;
  std::string label;     // the menu's accessible name
  view::Element header;  // above the items; empty() for none
  double minWidth = kDesktopMenuMinWidth;
  view::NodeRef returnFocusTo;  // the control that opened the menu
  std::function<void()> onClose;
};

// Keys: Arrow Down and Up move the highlight round the items (from none, Down takes the first and
// Up the last), Home and End jump to the ends, Enter or Space select, Tab and Escape close. A
// selection closes the menu and runs the item's action on a later turn, so that the action
// (a dialog, a navigation) meets a closed menu. Every way of closing gives focus back to
// `returnFocusTo`.
view::Element DesktopMenu(const DesktopMenuProps& props);

}  // namespace tw
