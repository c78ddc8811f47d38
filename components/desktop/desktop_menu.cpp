/*
 * Renders a context-style menu in a portal. On its first layout the menu is measured unseen at the
 * corner, then placed beside `props.anchor` within the viewport. Keyboard handling keeps a
 * highlighted index in state and moves focus through per-item refs. Every exit goes through
 * `close`, which returns focus to `props.returnFocusTo` before calling `onClose`. A chosen action
 * is posted to the scheduler after closing rather than run inline.
 */
#include "components/desktop/desktop_menu.h"

#include <cmath>
#include <optional>

#include "lib/theme/theme.h"
#include "lib/view/device_hooks.h"
#include "lib/view/hooks.h"

namespace tw {

using namespace tw::view;

namespace {

// Rounds to the nearest whole pixel; `lround` takes halves away from zero, so 12.5 gives "13px".
std::string px(double value) { return std::to_string(std::lround(value)) + "px"; }

// The highlight after `key` among `count` items (-1: none), or nothing when the key does not move it.
std::optional<int> movedHighlight(int current, int count, const std::string& key) {
  // With no items no key moves anything, which also avoids a modulo by zero below.
  if (count == 0) return std::nullopt;
  // From "none" (-1), Down goes to the first item and Up to the last. With 3 items, Down from 2
  // gives (2 + 1) % 3 = 0, and Up from 0 gives (0 + 3 - 1) % 3 = 2.
  if (key == "ArrowDown") return current < 0 ? 0 : (current + 1) % count;
  if (key == "ArrowUp") return current < 0 ? count - 1 : (current + count - 1) % count;
  if (key == "Home") return 0;
  if (key == "End") return count - 1;
  return std::nullopt;
}

}  // namespace

Element DesktopMenu(const DesktopMenuProps& props) {
  Scheduler& scheduler = useScheduler();
  const ViewportSize viewport = useViewportSize();
  // The modal layer is outside the themed tree: the menu carries the scheme's class itself.
  const ThemeValue* theme = useContext(kThemeContext);
  // Starts with a space because it is appended to the menu's class list.
  const std::string scheme = theme && theme->dark() ? " theme-dark" : " theme-light";
  State<std::optional<MenuSize>> measured = useState(std::optional<MenuSize>{});
  State<int> highlighted = useState(-1);
  NodeRef menu = useNodeRef();
  auto& itemRefs = useRef<std::vector<NodeRef>>();
  // Resized on every render so there is exactly one ref per current item.
  itemRefs.resize(props.items.size());

  // The menu is first laid out at the window's corner, unseen, where nothing squeezes it; its
  // size then decides where it goes. Focus goes in at once: an invisible item takes focus too.
  useMountEffect([menu, measured, first = itemRefs.empty() ? NodeRef() : itemRefs.front()] {
    first.focus();
    // The measured size goes into state; the re-render it causes places the menu and drops the
    // measuring class.
    menu.measure([measured](DomRect box) { measured.set(MenuSize{box.width, box.height}); });
  });

  auto close = [returnFocusTo = props.returnFocusTo, onClose = props.onClose] {
    returnFocusTo.focus();
    if (onClose) onClose();
  };
  // Closes first and posts the action, so the action runs after the menu has closed rather than
  // inside the key or click handler.
  auto select = [close, &scheduler](const std::function<void()>& action) {
    close();
    if (action) scheduler.post(action);
  };
  std::vector<std::function<void()>> actions;
  for (const auto& item : props.items) actions.push_back(item.onSelect);
  // Captures copies of the refs and actions as they were at this render.
  auto onKeyDown = [highlighted, refs = itemRefs, actions, close, select](EventContext& e) {
    // Keys typed during an input-method composition belong to the composition, not the menu.
    if (e->isComposing) return;
    const int count = static_cast<int>(actions.size());
    if (auto next = movedHighlight(highlighted.get(), count, e->key)) {
      e.preventDefault();
      highlighted.set(*next);
      refs[static_cast<std::size_t>(*next)].focus();
    } else if (e->key == "Escape") {
      e.preventDefault();
      close();
    } else if (e->key == "Tab") {
      close();  // not prevented: the browser moves focus on from the control that opened the menu
    } else if ((e->key == "Enter" || e->key == " ") && highlighted.get() >= 0 && highlighted.get() < count) {
      e.preventDefault();
      select(actions[static_cast<std::size_t>(highlighted.get())]);
    }
  };

  Children rows;
  for (std::size_t i = 0; i < props.items.size(); ++i) {
    const DesktopMenuItem& item = props.items[i];
    std::string classes = "desktop-menu-item";
    if (item.destructive) classes += " desktop-menu-item-destructive";
    if (static_cast<int>(i) == highlighted.get()) classes += " desktop-menu-item-highlighted";
    // `tabindex="-1"` makes items focusable from code but skipped by Tab, so Tab leaves the menu,
    // which closes it.
    rows.push_back(
        h("button", key(item.key), type("button"), role("menuitem"), attr("tabindex", "-1"), cls(classes),
          ariaLabel(item.label), ref(itemRefs[i]), onClick([select, action = item.onSelect] { select(action); }),
          item.icon.empty()
              ? empty()
              : h("span", cls("material-icons desktop-menu-item-icon"), attr("aria-hidden", "true"), item.icon),
          h("span", cls("desktop-menu-item-label"), item.label)));
  }

  const std::optional<MenuSize>& size = measured.get();
  // Until measured, the menu sits at (0, 0) with the measuring class.
  const MenuPoint at = size ? placeDesktopMenu(props.anchor, *size, viewport) : MenuPoint{};
  // The header row appears only when a non-empty header element is given.
  const bool withHeader = props.header.kind != Element::Kind::Empty;
  // The portal renders into the modal layer. The backdrop closes on a click or a right-click, and
  // preventing the default suppresses the browser's own context menu.
  return portal(
      h("div", cls("desktop-menu-backdrop"), testId("desktop-menu-backdrop"), onClick(close),
        on("contextmenu",
           [close](EventContext& e) {
             e.preventDefault();
             close();
           })),
      h("div", cls((size ? "desktop-menu" : "desktop-menu desktop-menu-measuring") + scheme), role("menu"),
        ariaLabel(props.label), ref(menu), style("left", px(at.x)), style("top", px(at.y)),
        style("min-width", px(props.minWidth)), style("max-width", px(kDesktopMenuMaxWidth)), on("keydown", onKeyDown),
        withHeader ? h("div", cls("desktop-menu-header"), Element(props.header)) : empty(), std::move(rows)));
}

}  // namespace tw
