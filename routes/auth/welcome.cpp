/*
 * Renders the welcome carousel: segment buttons and the appearance menu on top, a scroll-snapping
 * track with one slide and illustration per entry of kWelcomeSlides, arrows to either side, and
 * footer buttons to sign-in or sign-up. The current index lives in `current`. Arrows, segments and
 * the Left/Right keys change it through `go`, which clamps the index and scrolls that slide's node
 * into view. The track's scroll handler measures the track and the first slide, and lets
 * slideAfterScroll decide which slide now shows. Leaving stores that the welcome was seen, then
 * replaces the route.
 */
#include <array>
#include <string>

#include "components/appearance_menu.h"
#include "components/desktop/desktop_layout.h"
#include "lib/auth/sign_in_markers.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "lib/view/device_hooks.h"
#include "routes/auth/screens.h"
#include "routes/auth/welcome_art.h"
#include "routes/auth/welcome_paging.h"

namespace tw::routes {

using namespace tw::view;

namespace {

// Taken from kWelcomeSlides, so the segments, the pages and the per-slide refs all grow together
// when a slide is added there.
constexpr int kSlideCount = static_cast<int>(kWelcomeSlides.size());

// The key is built at run time, so translateDynamic is needed and nothing checks it when
// compiling. For example, slide "budget" with part "title" gives welcome.slides.budget.title.
std::string slideText(const i18n::Translator& t, std::string_view slide, const char* part) {
  return t.translateDynamic("welcome.slides." + std::string(slide) + "." + part);
}

}  // namespace

// Eight slides that page sideways (the track scroll-snaps; scrolling moves the current slide,
// and the arrows, keys and segments scroll to theirs), the appearance menu, and the way on to
// sign-in or sign-up.
Element WelcomeScreen(const ScreenProps& props) {
  const auto& t = i18n::useTranslation();
  const auth::SignInMarkers markers = auth::useSignInMarkers();
  const Logger logger = useLogger();
  nav::Router& router = nav::useRouter();
  const bool desktop = useDesktopLayout();
  const State<int> current = useState(0);
  const NodeRef track = useNodeRef();
  // One node per slide, filled by ref() on each section. `go` scrolls through these, and the
  // scroll handler measures the first one.
  auto& slides = useRef<std::array<NodeRef, kWelcomeSlides.size()>>();
  auto& menuOpen = useRef<bool>(false);
  // The appearance menu reports its open state here. The key listener reads the ref so that arrow
  // keys belong to the menu while it is open.
  auto onMenuOpenChange = useCallback<void(bool)>([&menuOpen](bool open) { menuOpen = open; }, deps());

  // Clamping keeps the arrows and keys at the ends in place: index 8 of 8 becomes 7, and -1
  // becomes 0. The chosen slide is then scrolled into view.
  auto go = [current, &slides](int index) {
    const int next = clampSlide(index, kSlideCount);
    current.set(next);
    slides[static_cast<std::size_t>(next)].scrollIntoView();
  };
  useWindowListener("keydown", [&menuOpen, current, go](EventContext& e) {
    // Modified keys and keys typed during IME composition are left alone.
    if (menuOpen || e->altKey || e->ctrlKey || e->metaKey || e->shiftKey || e->isComposing) return;
    if (e->key != "ArrowLeft" && e->key != "ArrowRight") return;
    // The track would scroll by itself as well; the slide is moved here, once.
    e.preventDefault();
    go(current.get() + (e->key == "ArrowRight" ? 1 : -1));
  });
  // Boxes are measured after the scroll, on a later turn; by then the user may have left.
  auto followScroll = [track, first = slides[0], current](EventContext&) {
    track.measure([first, current](DomRect trackBox) {
      first.measure([trackBox, current](DomRect firstBox) {
        current.set(slideAfterScroll(trackBox, firstBox, kSlideCount, current.get()));
      });
    });
  };
  // If storing the seen marker fails, the failure is only logged and the user still moves on.
  // Replacing the route keeps the welcome out of the history.
  auto leave = [markers, logger, &router](const char* href) {
    if (auto stored = markers.markWelcomeSeen(); !stored) {
      logger.warn("welcome.markSeen", "could not store that the welcome was seen:", stored.error().message);
    }
    router.replace(href);
  };

  // Every segment up to and including `at` is highlighted. For example, at 5 the first six are on,
  // and only the current one carries aria-current="step".
  const int at = current.get();
  Children segments;
  Children pages;
  segments.reserve(kWelcomeSlides.size());
  pages.reserve(kWelcomeSlides.size());
  for (int i = 0; i < kSlideCount; ++i) {
    const std::string_view slide = kWelcomeSlides[static_cast<std::size_t>(i)];
    const std::string title = slideText(t, slide, "title");
    segments.push_back(h("button", key(std::string(slide)), type("button"),
                         cls(i <= at ? "welcome-segment welcome-segment-on" : "welcome-segment"), ariaLabel(title),
                         when(i == at, attr("aria-current", "step")), onClick([go, i] { go(i); })));
    pages.push_back(h("section", key(std::string(slide)), cls("welcome-slide"), role("group"), ariaLabel(title),
                      ref(slides[static_cast<std::size_t>(i)]), welcomeArt(slide, t),
                      h("div", cls("welcome-copy"), h("h2", cls("welcome-title"), title),
                        h("p", cls("welcome-subtitle"), slideText(t, slide, "subtitle")))));
  }

  return h(
      "main", cls("welcome"), testId("screen"), attr("data-route", props.route.source),
      // The page's title for screen readers; the carousel itself has no heading of its own.
      h("h1", cls("visually-hidden"), t.t(props.titleKey)),
      h("header", cls("welcome-top"), desktop ? h("span", cls("welcome-brand"), t.t(tr::modal::brandName)) : empty(),
        h("div", cls("welcome-segments"), std::move(segments)),
        component<AppearanceMenuProps>(AppearanceMenu, {onMenuOpenChange})),
      h("div", cls("welcome-stage"),
        at > 0 ? h("button", type("button"), cls("welcome-arrow welcome-arrow-prev"),
                   ariaLabel(t.t(tr::welcome::prevSlide)), onClick([go, at] { go(at - 1); }))
               : empty(),
        h("div", cls("welcome-track"), ref(track), on("scroll", followScroll), std::move(pages)),
        at < kSlideCount - 1 ? h("button", type("button"), cls("welcome-arrow welcome-arrow-next"),
                                 ariaLabel(t.t(tr::welcome::nextSlide)), onClick([go, at] { go(at + 1); }))
                             : empty()),
      h("footer", cls("welcome-footer"),
        h("button", type("button"), cls("welcome-secondary"), onClick([leave] { leave("/(auth)/login"); }),
          t.t(tr::welcome::signIn)),
        h("button", type("button"), cls("welcome-primary"), onClick([leave] { leave("/(auth)/register"); }),
          t.t(tr::welcome::getStarted))));
}

}  // namespace tw::routes
