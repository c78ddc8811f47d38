/*
 * Renders a theme menu from hooks. A toggle button flips the open state, and the checked index is
 * derived from the current theme choice on each render. Each choice has a `NodeRef` held in a ref
 * array, so focus can be moved by index. When the menu opens, an effect focuses the checked item
 * and reports the open state. Choosing an item applies the theme and then closes the menu, handing
 * focus back to the toggle button.
 */
#include "components/appearance_menu.h"

#include <array>

#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/theme/theme.h"
#include "lib/view/hooks.h"

namespace tw {

using namespace tw::view;

namespace {

struct Choice {
  ThemeChoice choice;
  i18n::Key label;
  const char* icon;  // the icon font's glyph, drawn by the style sheet
};

// This order is both the on-screen order and the index into `items`, so arrow keys move through it
// in this sequence.
constexpr std::array<Choice, 3> kChoices{{
    {ThemeChoice::Light, tr::settings::themePreferenceLight, "light"},
    {ThemeChoice::Dark, tr::settings::themePreferenceDark, "dark"},
    {ThemeChoice::System, tr::settings::themePreferenceSystem, "system"},
}};

}  // namespace

Element AppearanceMenu(const AppearanceMenuProps& props) {
  const auto& t = i18n::useTranslation();
  const ThemePreference theme = useThemePreference();
  const State<bool> open = useState(false);
  const NodeRef button = useNodeRef();
  // One ref per choice, at the same index as in `kChoices`. It persists across renders, so the
  // effect and key handlers can reach the buttons.
  auto& items = useRef<std::array<NodeRef, kChoices.size()>>();
  // The item that has focus, for moving it with the arrow keys.
  auto& focusedItem = useRef<std::size_t>(0);

  // Stays at 0 (Light) if the theme's choice matches none of the entries.
  std::size_t checkedIndex = 0;
  for (std::size_t i = 0; i < kChoices.size(); ++i) {
    if (kChoices[i].choice == theme.themeChoice) checkedIndex = i;
  }
  const bool isOpen = open.get();
  // Runs only when `isOpen` changes, so `onOpenChange` hears both the opening and the closing.
  useEffect(
      [isOpen, &items, &focusedItem, checkedIndex, onOpenChange = props.onOpenChange] {
        if (isOpen) {
          // Keeps `focusedItem` in step with real focus, so the first arrow key moves from the
          // checked item.
          focusedItem = checkedIndex;
          items[checkedIndex].focus();
        }
        if (onOpenChange) onOpenChange(isOpen);
      },
      deps(isOpen));

  auto close = [open, button] {
    open.set(false);
    button.focus();
  };
  auto moveFocus = [&items, &focusedItem](std::size_t step) {
    // Wraps modulo the three items. Up passes a step of `kChoices.size() - 1` = 2, so from index 0
    // it gives (0 + 2) % 3 = 2, the last item.
    focusedItem = (focusedItem + step) % items.size();
    items[focusedItem].focus();
  };

  const std::string title = t.t(tr::settings::sectionAppearance);
  Children menu;
  // Items are built only while open, so a closed menu renders only the toggle button.
  if (isOpen) {
    menu.reserve(kChoices.size());
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
      const Choice& c = kChoices[i];
      const bool checked = i == checkedIndex;
      menu.push_back(
          h("button", key(c.icon), type("button"), role("menuitemradio"),
            cls(checked ? "appearance-item appearance-item-checked" : "appearance-item"),
            attr("aria-checked", checked ? "true" : "false"), ref(items[i]),
            on("focusin", [&focusedItem, i](EventContext&) { focusedItem = i; }),
            onClick([set = theme.setThemeMode, choice = c.choice, close] {
              set(choice);
              // Closes after applying, so the menu disappears and focus returns to the toggle
              // button.
              close();
            }),
            h("span", cls(std::string("appearance-glyph appearance-glyph-") + c.icon), attr("aria-hidden", "true")),
            h("span", t.t(c.label))));
    }
  }

  // A backdrop click, Escape and Tab all close the menu and put focus back on the toggle button.
  return h("div", cls("appearance"),
           h("button", type("button"), cls("appearance-button"), ref(button), ariaLabel(title),
             attr("aria-haspopup", "menu"), attr("aria-expanded", isOpen ? "true" : "false"),
             onClick([open] { open.update([](bool was) { return !was; }); }),
             h("span", cls("appearance-glyph appearance-glyph-palette"), attr("aria-hidden", "true"))),
           isOpen ? h("div", cls("appearance-backdrop"), attr("aria-hidden", "true"), onClick(close)) : empty(),
           isOpen ? h("div", cls("appearance-menu"), role("menu"), ariaLabel(title), onKey("Escape", close),
                      onKey("Tab", close), onKey("ArrowDown", [moveFocus] { moveFocus(1); }),
                      onKey("ArrowUp", [moveFocus] { moveFocus(kChoices.size() - 1); }),
                      h("p", cls("appearance-title"), attr("aria-hidden", "true"), title), std::move(menu))
                  : empty());
}

}  // namespace tw
