// The blocking overlay on the test host's document: what it shows with and without progress, and
// that nothing behind it hears the user while it is up.
#include "components/server_sync_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "lib/i18n/i18n_provider.h"
#include "lib/platform/fake_platform.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

using view::HeadlessDom;

class ServerSyncOverlayTest : public ::testing::Test {
 protected:
  // The overlay inside a screen that counts the clicks reaching it.
  void show(ServerSyncOverlayProps props, const char* language = "en") {
    // The overlay is a child of the click-counting div, so a click the overlay let through would
    // bubble up to it.
    renderer.mount(i18n::kI18nContext.provide(
        i18n::I18nValue{std::make_shared<i18n::Translator>(language)},
        view::h("div", view::onClick([this] { ++screenClicks; }), view::h("button", "Save"),
                view::component<ServerSyncOverlayProps>(ServerSyncOverlay, std::move(props)))));
    platform.runUntilIdle();
  }
  HeadlessDom::Node* dialog() { return platform.getByRole("dialog"); }
  HeadlessDom::Node* bar() { return platform.getByRole("progressbar"); }

  FakePlatform platform;
  view::Renderer renderer{platform};
  int screenClicks = 0;
};

// Hidden wins over progress and a message: none of them shows.
TEST_F(ServerSyncOverlayTest, HiddenRendersNothing) {
  show({false, 50, "Restoring backup…"});
  EXPECT_TRUE(platform.dom().byRole("dialog").empty());
  EXPECT_TRUE(platform.dom().byRole("progressbar").empty());
  EXPECT_FALSE(platform.hasText("Restoring backup…"));
}

TEST_F(ServerSyncOverlayTest, WithoutProgressIsABusyDialogWithAnIndicator) {
  show({true, std::nullopt, std::nullopt});
  EXPECT_EQ(dialog()->attr("aria-modal"), "true");
  EXPECT_EQ(dialog()->attr("aria-busy"), "true");
  // With no message, the name is the translated saving text.
  EXPECT_EQ(platform.dom().accessibleName(*dialog()), "Saving…");
  EXPECT_TRUE(platform.dom().byRole("progressbar").empty());
  EXPECT_EQ(HeadlessDom::textContent(*dialog()), "");  // the indicator is for the eyes only

  // Mounting again with German changes only the translator.
  show({true, std::nullopt, std::nullopt}, "de");
  EXPECT_EQ(platform.dom().accessibleName(*dialog()), "Wird gespeichert…");
}

TEST_F(ServerSyncOverlayTest, ProgressIsClampedIntoTheBarAndItsValue) {
  struct Case {
    double progress;
    const char* shown;
  };
  // 42.5 rounds up to 43, NaN gives 0, and infinity is capped at 100 like 250.
  const Case cases[] = {{0, "0"},  {42.4, "42"}, {42.5, "43"}, {100, "100"},
                        {-5, "0"}, {250, "100"}, {NAN, "0"},   {INFINITY, "100"}};
  for (const Case& c : cases) {
    show({true, c.progress, std::nullopt});
    EXPECT_EQ(bar()->attr("aria-valuenow"), c.shown) << c.progress;
    EXPECT_EQ(bar()->attr("aria-valuemin"), "0");
    EXPECT_EQ(bar()->attr("aria-valuemax"), "100");
    // The bar's only child is the fill, whose width is the same whole percent.
    ASSERT_EQ(bar()->children.size(), 1u);
    EXPECT_EQ(bar()->children[0]->styleValue("width"), std::string(c.shown) + "%") << c.progress;
  }
}

TEST_F(ServerSyncOverlayTest, TheMessageStandsAboveTheBarAndNamesTheDialog) {
  show({true, 30, "Restoring backup…"});
  EXPECT_EQ(HeadlessDom::textContent(*dialog()), "Restoring backup…");
  EXPECT_EQ(platform.dom().accessibleName(*dialog()), "Restoring backup…");
  EXPECT_EQ(platform.dom().accessibleName(*bar()), "Restoring backup…");
  // The message is its own paragraph above the bar.
  EXPECT_EQ(platform.getByText("Restoring backup…")->attr("class"), "sync-overlay-message");

  // Updates in place as the restore advances.
  show({true, 80, "Restoring backup…"});
  // A new progress value updates aria-valuenow in the same bar.
  EXPECT_EQ(bar()->attr("aria-valuenow"), "80");
}

TEST_F(ServerSyncOverlayTest, TakesFocusAndKeepsClicksFromTheScreenBehind) {
  // Hidden, the overlay lets the click through: the screen counts one.
  show({false, std::nullopt, std::nullopt});
  platform.click(platform.getByRole("button", "Save"));
  EXPECT_EQ(screenClicks, 1);

  show({true, std::nullopt, std::nullopt});
  // Shown, the overlay takes focus at once.
  EXPECT_EQ(platform.dom().focused(), dialog());
  platform.click(dialog());
  platform.runUntilIdle();
  // The overlay swallowed the click, so the count is still one.
  EXPECT_EQ(screenClicks, 1);
  EXPECT_NE(dialog(), nullptr);  // a click does not dismiss it
}

}  // namespace
}  // namespace tw
