// The popup menu as a keyboard and pointer user meets it, on the test host's document.
#include "components/desktop/desktop_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/platform/fake_platform.h"
#include "lib/theme/theme.h"
#include "lib/view/hooks.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

using view::Element;
using view::HeadlessDom;

// Lays the menu out at a fixed size, as a page would from its items.
class SizedMenuPlatform : public FakePlatform {
 public:
  // Every menu node is given 240 x 150 after each batch of patches, so placement in the tests
  // below works from a known size.
  void applyDomPatches(std::span<const std::uint8_t> commands) override {
    FakePlatform::applyDomPatches(commands);
    for (HeadlessDom::Node* menu : dom().byRole("menu")) {
      menu->width = 240;
      menu->height = 150;
    }
  }
};

// What an item's action saw when it ran; menuStillShown is true if any menu node was still in the
// document then.
struct Selection {
  std::string item;
  bool menuStillShown = false;
};

// selected points at the fixture's own vector.
struct HostProps {
  MenuPoint anchor;
  std::vector<Selection>* selected;
};

// An "Actions" button that opens a three-item menu at `anchor`.
Element MenuHost(const HostProps& p) {
  using namespace view;
  State<bool> open = useState(false);
  NodeRef button = useNodeRef();
  Platform& platform = usePlatform();
  std::vector<DesktopMenuItem> items;
  for (const char* label : {"Rename", "Duplicate", "Delete"}) {
    // Only Delete is destructive; each action records its label and whether a menu was still in
    // the document at that moment.
    items.push_back({label, label, "", std::string(label) == "Delete", [&platform, label, selected = p.selected] {
                       auto& dom = static_cast<FakePlatform&>(platform).dom();
                       selected->push_back({label, !dom.byRole("menu").empty()});
                     }});
  }
  // The button holds the ref the menu gives focus back to, and onClose clears open, which drops
  // the menu on the next render.
  return h("div", h("button", ref(button), onClick([open] { open.set(true); }), "Actions"),
           open.get()
               ? component<DesktopMenuProps>(DesktopMenu, {p.anchor, std::move(items), "Actions", empty(),
                                                           kDesktopMenuMinWidth, button, [open] { open.set(false); }})
               : empty());
}

class DesktopMenuTest : public ::testing::Test {
 protected:
  // The system theme choice with a fixed scheme, so that a test can pick light or dark.
  void mount(MenuPoint anchor = {40, 40}, ColorScheme scheme = ColorScheme::Light) {
    renderer.mount(kThemeContext.provide({ThemeChoice::System, scheme},
                                         view::component<HostProps>(MenuHost, {anchor, &selected})));
  }
  // Running until idle lets the menu mount, place itself and take focus before the test looks.
  void openMenu() {
    platform.click(platform.getByRole("button", "Actions"));
    platform.runUntilIdle();
  }
  bool menuShown() { return !platform.dom().byRole("menu").empty(); }
  // The accessible name of the focused node, or an empty string when nothing has focus.
  std::string focused() {
    const auto* node = platform.dom().focused();
    return node ? platform.dom().accessibleName(*node) : "";
  }
  void press(const std::vector<std::string>& keys) {
    for (const auto& key : keys) platform.press(key);
  }

  SizedMenuPlatform platform;
  view::Renderer renderer{platform};
  std::vector<Selection> selected;
};

TEST_F(DesktopMenuTest, OpensWithTheFirstItemFocusedAndPlacedInsideTheWindow) {
  platform.resize(1280, 800);
  mount({1200, 780});
  openMenu();
  EXPECT_EQ(focused(), "Rename");
  const auto* menu = platform.getByRole("menu", "Actions");
  // 240 x 150 does not fit right of and below (1200, 780): it ends at the anchor on both axes.
  EXPECT_EQ(menu->styleValue("left"), "960px");
  EXPECT_EQ(menu->styleValue("top"), "630px");
  EXPECT_EQ(menu->styleValue("min-width"), "200px");
  EXPECT_EQ(menu->styleValue("max-width"), "320px");

  // A window grown round the open menu lets it keep its anchor.
  platform.resize(1600, 1000);
  // Pending work places the menu again against 1600 x 1000: 1200 + 240 = 1440 ends before 1592 and
  // 780 + 150 = 930 before 992, so it starts at the anchor on both axes.
  platform.runUntilIdle();
  EXPECT_EQ(menu->styleValue("left"), "1200px");
  EXPECT_EQ(menu->styleValue("top"), "780px");
}

TEST_F(DesktopMenuTest, ArrowsHomeAndEndMoveTheHighlightRoundTheItems) {
  struct Case {
    std::vector<std::string> keys;
    std::string focused;
  };
  // With three items, End then ArrowDown wraps round to Rename, and Home then ArrowUp wraps round
  // to Delete.
  const Case cases[] = {
      {{}, "Rename"},
      {{"ArrowDown"}, "Rename"},  // from no highlight: the first, where focus already is
      {{"ArrowDown", "ArrowDown"}, "Duplicate"},
      {{"ArrowUp"}, "Delete"},  // from no highlight: the last
      {{"ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"}, "Rename"},
      {{"ArrowDown", "ArrowUp"}, "Delete"},
      {{"End"}, "Delete"},
      {{"End", "Home"}, "Rename"},
      {{"End", "ArrowDown"}, "Rename"},
      {{"Home", "ArrowUp"}, "Delete"},
  };
  mount();
  // All cases share one mount; each opens the menu afresh and ends with Escape, so every key
  // sequence starts with no highlight.
  for (const Case& c : cases) {
    std::string keys;
    for (const auto& k : c.keys) keys += k + " ";
    SCOPED_TRACE(keys);
    openMenu();
    press(c.keys);
    EXPECT_EQ(focused(), c.focused);
    platform.press("Escape");
  }
  // Moving the highlight and closing with Escape never ran an action.
  EXPECT_TRUE(selected.empty());
}

TEST_F(DesktopMenuTest, SelectingClosesTheMenuThenRunsTheActionOnALaterTurn) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // none: a click on "Delete"
    std::string selected;
  };
  const Case cases[] = {
      {"Enter on the highlighted item", {"ArrowDown", "ArrowDown", "Enter"}, "Duplicate"},
      {"Space on the highlighted item", {"End", " "}, "Delete"},
      {"Enter on the focused item without a highlight", {"Enter"}, "Rename"},
      {"a click", {}, "Delete"},
  };
  mount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that the size check sees only this case's selection.
    selected.clear();
    openMenu();
    if (c.keys.empty())
      platform.click(platform.getByRole("menuitem", "Delete"));
    else
      press(c.keys);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].item, c.selected);
    // menuStillShown false means the menu was gone when the action ran, so the close came before
    // it.
    EXPECT_FALSE(selected[0].menuStillShown) << "the action met the menu still open";
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(focused(), "Actions");
  }
}

TEST_F(DesktopMenuTest, TabEscapeAClickOutsideAndARightClickOutsideClose) {
  mount();
  for (const char* key : {"Tab", "Escape"}) {
    SCOPED_TRACE(key);
    openMenu();
    platform.press("ArrowDown");
    platform.press(key);
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(focused(), "Actions") << "focus goes back to the button that opened the menu";
  }

  openMenu();
  // A click on the backdrop outside the menu closes it.
  platform.click(platform.getByTestId("desktop-menu-backdrop"));
  EXPECT_FALSE(menuShown());

  openMenu();
  DomEvent rightClick = domEvent("contextmenu", platform.getByTestId("desktop-menu-backdrop")->id);
  rightClick.button = 2;
  // The dispatch answers that the default was prevented, and the menu closes as it does for a left
  // click.
  EXPECT_EQ(platform.dispatch(rightClick), kEventPreventDefault) << "no browser menu over ours";
  EXPECT_FALSE(menuShown());

  // A right-click on the menu itself leaves it open.
  openMenu();
  // A context-menu event on an item neither closes the menu nor selects Rename.
  platform.dispatch(domEvent("contextmenu", platform.getByRole("menuitem", "Rename")->id));
  EXPECT_TRUE(menuShown());
  EXPECT_TRUE(selected.empty());
}

// The modal layer is outside the element that carries the colour scheme's class.
TEST_F(DesktopMenuTest, CarriesTheColourSchemeIntoTheModalLayer) {
  // Each scheme is mounted and opened in turn; Escape closes the menu before the next round.
  for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    mount({40, 40}, scheme);
    openMenu();
    const std::string classes = platform.getByRole("menu")->attr("class").value_or("");
    // The menu must carry theme-dark or theme-light in its own class list.
    EXPECT_NE(classes.find(scheme == ColorScheme::Dark ? "theme-dark" : "theme-light"), std::string::npos) << classes;
    platform.press("Escape");
  }
}

}  // namespace
}  // namespace tw
