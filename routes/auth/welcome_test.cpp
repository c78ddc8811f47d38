// The welcome carousel as a user meets it: paging by arrows, keys, segments and scrolling, the
// appearance menu, the brand name by window width, and the way on to sign-in or sign-up.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/application.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"
#include "routes/auth/welcome_paging.h"

namespace tw {
namespace {

using Node = view::HeadlessDom::Node;

// The English slide titles, in slide order. Segments and slides are found by these accessible
// names, so they must match the English welcome.slides.<id>.title texts.
const std::array<std::string, 8> kTitles{
    "See where money goes",  "Take control of your money", "Save toward what matters", "Categories that make sense",
    "All accounts together", "Reports at a glance",        "Gentle daily nudges",      "Built for everyday money"};

class WelcomeTest : public ::testing::Test {
 protected:
  // The previous Application is destroyed before a new one starts, and runUntilIdle lets startup
  // settle before anything is checked. The default width of 1280 gives the desktop layout.
  void open(double width = 1280) {
    platform.resize(width, 800);
    platform.setLocation("/welcome");
    app.reset();
    app = std::make_unique<Application>(platform);
    app->start();
    platform.runUntilIdle();
  }
  Node* segment(int i) { return platform.getByRole("button", kTitles[static_cast<std::size_t>(i)]); }
  Node* slide(int i) { return platform.getByRole("group", kTitles[static_cast<std::size_t>(i)]); }
  // The slide the segments mark as current, and every slide the user has been shown since.
  int current() {
    // Stays -1 when no segment carries aria-current. If several do, the last one wins.
    int found = -1;
    for (int i = 0; i < 8; ++i) {
      if (segment(i)->attr("aria-current") == "step") found = i;
    }
    return found;
  }
  // One character per segment, '#' when highlighted and '.' otherwise. For example, with slide 5
  // current this gives "######..".
  std::string highlighted() {
    std::string out;
    for (int i = 0; i < 8; ++i)
      out += segment(i)->attr("class")->find("welcome-segment-on") != std::string::npos ? '#' : '.';
    return out;
  }
  bool hasButton(const std::string& name) { return !platform.dom().byRole("button", name).empty(); }
  // The id of the node most recently scrolled into view, or 0 if none has been.
  std::uint32_t lastScrolledTo() {
    const auto& scrolled = platform.dom().scrolledIntoView();
    return scrolled.empty() ? 0 : scrolled.back();
  }

  FakePlatform platform;
  std::unique_ptr<Application> app;
};

TEST_F(WelcomeTest, ArrowsAndKeysMoveOneSlideAndNeverPassTheEnds) {
  open();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(slide(i)->parent, slide(0)->parent) << "the eight slides share one track";
  EXPECT_EQ(current(), 0);
  EXPECT_FALSE(hasButton("Previous slide")) << "no way back from the first slide";

  // Left from the first slide is clamped, so it stays at 0.
  platform.press("ArrowLeft");
  EXPECT_EQ(current(), 0);

  struct Step {
    const char* action;  // a key, or the label of an arrow button
    int expected;
  };
  // Keys and arrow buttons are mixed. The final ArrowRight at 7 checks the clamp at the last
  // slide.
  const Step steps[] = {
      {"ArrowRight", 1}, {"Next slide", 2}, {"ArrowRight", 3}, {"Previous slide", 2},
      {"ArrowLeft", 1},  {"Next slide", 2}, {"ArrowRight", 3}, {"ArrowRight", 4},
      {"ArrowRight", 5}, {"Next slide", 6}, {"ArrowRight", 7}, {"ArrowRight", 7},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    // Actions that start with "Arrow" are key names. Anything else is an arrow button's label.
    if (std::string(step.action).starts_with("Arrow"))
      platform.press(step.action);
    else
      platform.click(platform.getByRole("button", step.action));
    EXPECT_EQ(current(), step.expected);
    // Even the clamped last step scrolls, back onto slide 7.
    EXPECT_EQ(lastScrolledTo(), slide(step.expected)->id) << "the track scrolls to the slide";
  }
  EXPECT_FALSE(hasButton("Next slide")) << "no way on from the last slide";
  EXPECT_TRUE(hasButton("Previous slide"));
  EXPECT_EQ(highlighted(), "########");
}

TEST_F(WelcomeTest, SegmentsJumpAndMarkTheSlidesUpToTheCurrentOne) {
  open();
  EXPECT_EQ(highlighted(), "#.......");
  platform.click(segment(5));
  EXPECT_EQ(current(), 5);
  EXPECT_EQ(highlighted(), "######..");
  EXPECT_EQ(lastScrolledTo(), slide(5)->id);
  platform.click(segment(1));
  EXPECT_EQ(highlighted(), "##......");
}

TEST_F(WelcomeTest, ScrollingMakesTheMostlyVisibleSlideCurrent) {
  open();
  Node* track = slide(0)->parent;
  // Headless nodes have no layout, so the boxes are set by hand. Moving the first slide's x left
  // by the offset stands for the scroll.
  track->x = 0;
  track->width = 1280;
  struct Case {
    double offset;  // how far the track has scrolled, in slide widths
    int expected;
  };
  // At 3.7, slide 4 starts 0.3 widths into the track and shows 70%, while slide 3 shows only 30%.
  // At 0.35, slide 0 still shows 65%.
  const Case cases[] = {
      {3.0, 3},  // snapped onto the fourth slide
      {3.5, 3},  // halfway between two: neither is 60 % visible, so nothing changes
      {3.7, 4}, {0.35, 0}, {7.0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Node* first = slide(0);
    first->x = -1280 * c.offset;
    first->width = 1280;
    platform.dispatch(domEvent("scroll", track->id));
    EXPECT_EQ(current(), c.expected);
  }
}

TEST(WelcomePaging, ASlideCountsWhenSixtyPercentOfItShows) {
  // Given as x, y, width, height: the track spans x = 100 to 500.
  const view::DomRect track{100, 0, 400, 300};
  struct Case {
    double firstX;
    int current;
    int expected;
  };
  // At 1.4 widths the first slide sits at -460, so the second spans -60 to 340 and overlaps the
  // track by 240, exactly 60% of 400. At 7.2 the last slide spans 20 to 420, an overlap of 320. At
  // +0.3 the first spans 220 to 620, an overlap of 280.
  const Case cases[] = {
      {100, 5, 0},              // at rest on the first slide
      {100 - 400 * 2, 0, 2},    // on the third
      {100 - 400 * 1.4, 3, 1},  // 60 % of the second shows
      {100 - 400 * 1.5, 3, 3},  // half and half: the current one stays
      {100 - 400 * 7.2, 0, 7},  // overscrolled past the last one
      {100 + 400 * 0.3, 0, 0},  // pulled back before the first one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(routes::slideAfterScroll(track, {c.firstX, 0, 400, 300}, 8, c.current), c.expected) << c.firstX;
  }
  // A zero width means nothing has been measured yet, so the current slide is kept.
  EXPECT_EQ(routes::slideAfterScroll(track, {0, 0, 0, 0}, 8, 4), 4) << "nothing measured yet";
  // Both ends are clamped: -1 becomes the first slide and 8 becomes the last.
  EXPECT_EQ(routes::clampSlide(-1, 8), 0);
  EXPECT_EQ(routes::clampSlide(8, 8), 7);
}

TEST_F(WelcomeTest, FooterButtonsRememberTheWelcomeAndReplaceIt) {
  struct Case {
    const char* button;
    const char* location;
    const char* route;
  };
  const Case cases[] = {{"Sign in", "/login", "(auth)/login"}, {"Get started →", "/register", "(auth)/register"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case starts without the seen marker and with a freshly started application.
    platform.storage().clear();
    open();
    platform.click(platform.getByRole("button", c.button));
    EXPECT_EQ(platform.storageGet(keys::kWelcomeSeen), "1");
    EXPECT_EQ(platform.locationPath(), c.location);
    // The footer buttons replace the welcome rather than adding to the history.
    EXPECT_EQ(platform.history().size(), 1u) << "going back does not return to the welcome";
    EXPECT_EQ(platform.getByTestId("screen")->attr("data-route"), c.route);
  }
}

TEST_F(WelcomeTest, AppearanceMenuSetsTheThemeAndKeepsTheSlidesStill) {
  open();
  // The class of the single element whose class starts with "app theme-", or empty when there is
  // none or more than one.
  auto scheme = [&] {
    auto themed = platform.dom().all(
        [](const Node& n, const std::string&) { return n.attr("class").value_or("").starts_with("app theme-"); }, {});
    return themed.size() == 1 ? *themed.front()->attr("class") : "";
  };
  EXPECT_EQ(scheme(), "app theme-light");

  platform.click(platform.getByRole("button", "Appearance"));
  Node* menu = platform.getByRole("menu", "Appearance");
  EXPECT_EQ(platform.getByRole("menuitemradio", "System")->attr("aria-checked"), "true");
  // Opening the menu moves focus to the checked item.
  EXPECT_EQ(platform.dom().focusedId(), platform.getByRole("menuitemradio", "System")->id);
  platform.press("ArrowRight");
  // While the menu is open, `menuOpen` makes the carousel ignore the arrow keys.
  EXPECT_EQ(current(), 0) << "keys belong to the open menu";
  platform.press("ArrowDown");
  EXPECT_EQ(platform.dom().focusedId(), platform.getByRole("menuitemradio", "Light")->id);
  ASSERT_TRUE(platform.dom().connected(menu));

  platform.click(platform.getByRole("menuitemradio", "Dark"));
  EXPECT_EQ(scheme(), "app theme-dark");
  EXPECT_EQ(platform.storageGet(keys::kAppThemePreference), "dark");
  EXPECT_TRUE(platform.dom().byRole("menu").empty());
  // After a choice, the menu closes and focus returns to the Appearance button.
  EXPECT_EQ(platform.dom().focusedId(), platform.getByRole("button", "Appearance")->id);

  platform.click(platform.getByRole("button", "Appearance"));
  EXPECT_EQ(platform.getByRole("menuitemradio", "Dark")->attr("aria-checked"), "true");
  platform.press("Escape");
  EXPECT_TRUE(platform.dom().byRole("menu").empty());
  platform.press("ArrowRight");
  EXPECT_EQ(current(), 1) << "a closed menu leaves the keys to the carousel";
}

TEST_F(WelcomeTest, BrandNameOnlyInTheDesktopLayout) {
  struct Case {
    double width;
    bool brand;
  };
  // Widths of 960 and 959 sit on either side of the desktop threshold.
  for (const Case& c : {Case{1280, true}, Case{960, true}, Case{959, false}, Case{390, false}}) {
    SCOPED_TRACE(c.width);
    open(c.width);
    EXPECT_EQ(platform.hasText("Tallywise"), c.brand);
  }
  // Resizing without reopening shows that the layout follows the window.
  platform.resize(1280, 800);
  EXPECT_TRUE(platform.hasText("Tallywise")) << "follows the window as it is resized";
}

TEST_F(WelcomeTest, IllustrationsShowTheSampleFigures) {
  open();
  // Samples from several illustrations. The "% of goal" entries check that the percentage is
  // substituted into ofGoal.
  for (const char* sample : {"On track ✓", "42% of goal", "68% of goal", "18% of goal", "Daily reminder",
                             "Today · 20:00", "Fresh Market", "$2,340.50", "Sun"}) {
    EXPECT_TRUE(platform.hasText(sample)) << sample;
  }
  EXPECT_TRUE(platform.hasText("Tallywise helps you stay on top of spending and plans"));
  // The slides name their texts by their data, which the compiler cannot check: a missing key
  // would show as itself. Every language has every English key (table_completeness_test).
  const std::string shown = view::HeadlessDom::textContent(*platform.dom().root());
  // Any key left untranslated would show up as text starting with its "welcome." prefix.
  EXPECT_EQ(shown.find("welcome."), std::string::npos) << shown;
}

}  // namespace
}  // namespace tw
