#pragma once
// The theme preference as a small menu: a button that opens "Light", "Dark" and "System" under
// the title "Appearance"; the current choice is checked, and choosing one applies it at once.
#include "lib/view/element.h"

namespace tw {

struct AppearanceMenuProps {
  // Told when the menu opens and closes, so that a screen with keys of its own leaves the
  // menu's keys alone.
  view::Callback<void(bool)> onOpenChange;
  bool operator==(const AppearanceMenuProps&) const = default;
};

view::Element AppearanceMenu(const AppearanceMenuProps& props);

}  // namespace tw
