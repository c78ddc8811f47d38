/*
 * Tests the renderer against a fake platform. Each test mounts a tree, then drives it through
 * state setters, clicks, typing, focus changes or resizes, and lets the platform run until idle.
 * It then checks the headless document, the renderer's commit and patch-command counts, or a log
 * of side effects. Module-level optionals capture a component's State handle on each render, so a
 * test can change state from outside the tree. Global logs and flags carry what components did
 * back to the assertions, and the tests that read them reset them first.
 */
#include "lib/view/renderer.h"

#include <gtest/gtest.h>

#include "lib/platform/fake_platform.h"
#include "lib/view/hooks.h"

namespace tw::view {
namespace {

// State inside the tree drives updates, so that the diff (not a remount) is exercised.
struct Items {
  std::vector<std::string> items;
  bool operator==(const Items&) const = default;
};
// Re-emplaced on every render of KeyedList, so it holds the handle from the latest render.
// setItems dereferences it, so it may only be called after KeyedList has mounted.
std::optional<State<Items>> itemsState;
void setItems(Items next) { itemsState->set(std::move(next)); }

Element KeyedList(const NoProps&) {
  // The four starting keys a to d are the baseline every KeyedDiff case diffs from.
  State<Items> state = useState(Items{{"a", "b", "c", "d"}});
  itemsState.emplace(state);
  Children rows;
  for (const auto& item : state.get().items) {
    // key(item) lets the diff match rows by identity rather than position. testId(item) lets a
    // test find a row by the same string.
    rows.push_back(h("li", key(item), testId(item), text(item)));
  }
  return h("ul", std::move(rows));
}

TEST(KeyedDiff, ReusesNodesAcrossInsertMoveAndRemoval) {
  struct Case {
    const char* name;
    std::vector<std::string> next;
  };
  // Every case mounts afresh with a, b, c, d, so each next list is one diff from that same
  // starting list.
  const Case cases[] = {
      {"insert in the middle", {"a", "b", "x", "c", "d"}},
      {"insert at both ends", {"x", "a", "b", "c", "d", "y"}},
      {"move last to first", {"d", "a", "b", "c"}},
      {"swap two", {"a", "c", "b", "d"}},
      {"reverse", {"d", "c", "b", "a"}},
      {"remove middle", {"a", "d"}},
      {"remove all", {}},
      {"replace all", {"p", "q"}},
      {"mixed", {"c", "x", "a", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Renderer renderer(platform);
    renderer.mount(component(KeyedList));
    std::map<std::string, std::uint32_t> idsBefore;
    // Records each original row's element id. After the update, any key still present must keep
    // the same id, which shows that its node was kept or moved rather than recreated.
    for (const char* k : {"a", "b", "c", "d"}) idsBefore[k] = platform.getByTestId(k)->id;

    setItems(Items{c.next});
    platform.runUntilIdle();

    std::vector<std::string> shown;
    // Comparing these texts with c.next checks both which rows remain and their order.
    for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {}))
      shown.push_back(view::HeadlessDom::textContent(*li));
    EXPECT_EQ(shown, c.next);
    // Surviving keys keep their element: nothing was recreated.
    for (const auto& k : c.next) {
      if (idsBefore.count(k)) {
        EXPECT_EQ(platform.getByTestId(k)->id, idsBefore[k]) << k;
      }
    }
    // One child under the root means the ul was patched in place, with no second list mounted
    // beside it.
    EXPECT_EQ(platform.dom().root()->children.size(), 1u);
  }
}

TEST(KeyedDiff, OneChangedRowPatchesOnlyThatRow) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(KeyedList));
  // Appending e after d leaves a to d untouched, so only the new row may produce patch commands.
  setItems(Items{{"a", "b", "c", "d", "e"}});
  platform.runUntilIdle();
  // Appending one keyed row: create it, set its test id, create its text, append both.
  EXPECT_EQ(renderer.lastPatchCommandCount(), 5u);
}

TEST(KeyedDiff, MovingOneChildIsOneMove) {
  struct Case {
    const char* name;
    std::vector<std::string> next;
  };
  // Each case moves one element relative to the rest. For example, d,a,b,c keeps a,b,c in order
  // and only d moves. In a,c,b,d, moving either b or c restores the order.
  const Case cases[] = {
      {"last to first", {"d", "a", "b", "c"}},      {"first to last", {"b", "c", "d", "a"}},
      {"second to last", {"a", "c", "d", "b"}},     {"third to first", {"c", "a", "b", "d"}},
      {"neighbours swapped", {"a", "c", "b", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Renderer renderer(platform);
    renderer.mount(component(KeyedList));
    setItems(Items{c.next});
    platform.runUntilIdle();
    // One command means the diff kept the largest in-order run of existing rows and moved only the
    // element left over.
    EXPECT_EQ(renderer.lastPatchCommandCount(), 1u);
    std::vector<std::string> shown;
    for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {}))
      shown.push_back(view::HeadlessDom::textContent(*li));
    EXPECT_EQ(shown, c.next);
  }
}

struct Styled {
  std::string cls, color, label;
  bool withTitle = false;
  bool operator==(const Styled&) const = default;
};
std::optional<State<Styled>> styledState;
void setStyled(Styled next) { styledState->set(std::move(next)); }

Element StyledBox(const NoProps&) {
  // The starting state has class a, colour red, label one, and a title attribute.
  State<Styled> state = useState(Styled{"a", "red", "one", true});
  styledState.emplace(state);
  const Styled& s = state.get();
  return h("div", cls(s.cls), style("color", s.color), testId("box"), when(s.withTitle, attr("title", "t")),
           text(s.label));
}

TEST(HostDiff, AttributesStylesAndTextFollowTheTree) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(StyledBox));
  auto* box = platform.getByTestId("box");
  EXPECT_EQ(box->attr("class"), "a");
  EXPECT_EQ(box->attr("title"), "t");
  EXPECT_EQ(box->styleValue("color"), "red");

  setStyled(Styled{"b", "blue", "two", false});
  platform.runUntilIdle();
  box = platform.getByTestId("box");
  EXPECT_EQ(box->attr("class"), "b");
  EXPECT_FALSE(box->attr("title").has_value());
  EXPECT_EQ(box->styleValue("color"), "blue");
  EXPECT_EQ(view::HeadlessDom::textContent(*box), "two");

  // Rendering the same state again writes nothing.
  const auto commits = renderer.commitCount();
  // This value is equal to the current one under Styled's defaulted operator==, and the renderer
  // must produce no commit for it.
  setStyled(Styled{"b", "blue", "two", false});
  platform.runUntilIdle();
  EXPECT_EQ(renderer.commitCount(), commits);
}

Element Counter(const NoProps&) {
  State<int> count = useState(0);
  // The handler is a new closure on every render; it must see the current count.
  return h("button", testId("counter"), onClick([count, n = count.get()] { count.set(n + 1); }),
           text(std::to_string(count.get())));
}

TEST(Events, HandlersAreReplacedOnEveryRender) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Counter));
  for (int i = 0; i < 3; ++i) platform.click(platform.getByTestId("counter"));
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("counter")), "3");
}

Element Bubbling(const NoProps&) {
  State<std::string> logState = useState(std::string());
  const std::string log = logState.get();
  return h("div", testId("outer"), onClick([logState, log] { logState.set(log + "outer;"); }),
           h("button", testId("inner"),
             on("click",
                [logState, log](EventContext& e) {
                  // Both handlers captured the same empty log, so inner writes "inner;" and outer,
                  // running after it as the click bubbles, overwrites it with "outer;".
                  logState.set(log + "inner;");
                  // Propagation stops only once the log exceeds 20 characters, which a single
                  // click in this test never reaches.
                  if (log.size() > 20) e.stopPropagation();
                }),
             text("x")),
           h("span", testId("log"), text(log)));
}

TEST(Events, BubbleFromTargetToAncestors) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Bubbling));
  platform.click(platform.getByTestId("inner"));
  // Both handlers saw the same render's state; the last update wins, as in any batched renderer.
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("log")), "outer;");
}

Element Field(const NoProps&) {
  State<std::string> typed = useState(std::string());
  State<bool> upper = useState(false);
  std::string shown = typed.get();
  if (upper.get()) {
    // Each byte is cast to unsigned char because std::toupper is undefined for negative char
    // values.
    for (auto& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // value(shown) makes the input controlled, and onInput stores the typed text. With upper off,
  // the next render's value equals what the document already holds.
  return h("div", h("input", testId("field"), value(shown), onInput([typed](const std::string& v) { typed.set(v); })),
           h("button", testId("upper"), onClick([upper] { upper.set(true); }), text("upper")));
}

TEST(TextInput, TypingNeverRewritesTheValueOrMovesTheCaret) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Field));
  auto* field = platform.getByTestId("field");
  platform.type(field, "hello");
  EXPECT_EQ(field->value, "hello");
  EXPECT_EQ(field->selectionStart, 5u);

  // Move the caret into the middle and type there, as a user would.
  field->selectionStart = field->selectionEnd = 2;
  const auto commits = renderer.commitCount();
  platform.type(field, "X");
  EXPECT_EQ(field->value, "heXllo");
  EXPECT_EQ(field->selectionStart, 3u);
  // State becomes "heXllo" and the render yields exactly the document's value, so the renderer
  // must skip the write.
  EXPECT_EQ(renderer.commitCount(), commits) << "an echoed value must not be written back";
  EXPECT_EQ(platform.dom().focusedId(), field->id);

  // A value changed by the program is written.
  platform.click(platform.getByTestId("upper"));
  // Typed state is still "heXllo", but upper is now true, so the rendered value "HEXLLO" differs
  // from the document and is written.
  EXPECT_EQ(platform.getByTestId("field")->value, "HEXLLO");
}

TEST(TextInput, CompositionIsNotInterrupted) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Field));
  auto* field = platform.getByTestId("field");
  platform.type(field, "a");
  const auto commits = renderer.commitCount();
  // The composed text follows the earlier "a", and no commit may happen while it is being
  // composed.
  platform.compose(field, "\xE3\x81\x8B");  // one kana, composed byte by byte
  EXPECT_EQ(field->value, "a\xE3\x81\x8B");
  EXPECT_EQ(renderer.commitCount(), commits);
}

// Moving a focused element keeps it focused (keyed move of an input).
Element FocusList(const NoProps&) {
  State<std::vector<std::string>> order = useState(std::vector<std::string>{"one", "two"});
  Children rows;
  // Keying each input by its string lets the swap move the existing inputs rather than rewrite
  // their attributes.
  for (const auto& k : order.get()) rows.push_back(h("input", key(k), testId(k)));
  rows.push_back(h("button", key("swap"), testId("swap"), onClick([order] {
                     // The lambda takes the vector by value, so it swaps a copy and returns that
                     // copy as the new state.
                     order.update([](auto next) {
                       std::swap(next[0], next[1]);
                       return next;
                     });
                   }),
                   "swap"));
  return h("div", std::move(rows));
}

TEST(Focus, KeptWhenTheFocusedElementMoves) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(FocusList));
  auto* two = platform.getByTestId("two");
  platform.focus(two);
  DomEvent click = domEvent("click", platform.getByTestId("swap")->id);
  platform.dispatch(click);  // a click that does not move focus (as from a pointer-less script)
  // The root's first child is the div. After the swap, its first child must be the input tested as
  // two, and that same element must still hold focus.
  auto kids = platform.dom().root()->children.front()->children;
  EXPECT_EQ(kids.front()->attr("data-testid"), "two");
  EXPECT_EQ(platform.dom().focusedId(), two->id);
}

// Effects, cleanups and contexts.
std::vector<std::string> effectLog;
const Context<int> kNumberContext("NumberProvider");

struct ChildProps {
  std::string name;
  bool operator==(const ChildProps&) const = default;
};

Element Reader(const ChildProps& p) {
  // Throws std::logic_error naming both the accessor and the provider when no provider is above
  // this component, as the Context test below shows.
  const int& n = useRequiredContext(kNumberContext, "useNumber");
  // Because of deps(n), the effect reruns only when n changes. The previous run's cleanup, which
  // captured the old n, runs first.
  useEffect(
      [name = p.name, n] {
        effectLog.push_back(name + " on " + std::to_string(n));
        return [name, n] { effectLog.push_back(name + " off " + std::to_string(n)); };
      },
      deps(n));
  return h("span", testId(p.name), text(std::to_string(n)));
}

Element Host(const NoProps&) {
  State<int> n = useState(1);
  State<bool> shown = useState(true);
  // The provider wraps the div, so Reader sees n. Its props stay {"reader"} on every render, so
  // only the context change makes it render again.
  return kNumberContext.provide(
      n.get(), h("div", shown.get() ? component<ChildProps>(Reader, {"reader"}) : empty(),
                 h("button", testId("inc"), onClick([n] { n.update([](int v) { return v + 1; }); }), "+"),
                 h("button", testId("hide"), onClick([shown] { shown.set(false); }), "hide")));
}

TEST(Effects, RunAfterCommitCleanUpOnChangeAndUnmount) {
  effectLog.clear();
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Host));
  // At mount, only the first effect has run. The inc click then adds "reader off 1" and "reader on
  // 2", and hide adds "reader off 2".
  EXPECT_EQ(effectLog, (std::vector<std::string>{"reader on 1"}));
  // The memoised child re-renders because the context it reads changed.
  platform.click(platform.getByTestId("inc"));
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("reader")), "2");
  platform.click(platform.getByTestId("hide"));
  EXPECT_EQ(effectLog, (std::vector<std::string>{"reader on 1", "reader off 1", "reader on 2", "reader off 2"}));
}

Element Orphan(const NoProps&) {
  (void)useRequiredContext(kNumberContext, "useNumber");
  return empty();
}

TEST(Context, AccessorOutsideItsProviderNamesBoth) {
  FakePlatform platform;
  Renderer renderer(platform);
  try {
    renderer.mount(component(Orphan));
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "useNumber must be used within NumberProvider");
  }
}

const Context<std::string> kWordContext("WordProvider");

Element NumberAndWord(const NoProps&) {
  return text(std::to_string(*useContext(kNumberContext)) + " " + *useContext(kWordContext));
}

TEST(Context, ProvideAllGivesEveryValueAndTheLaterOfTwoForOneContext) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(h("p", testId("both"),
                   provideAll(component(NumberAndWord), kNumberContext.with(1), kWordContext.with("outer"),
                              kNumberContext.with(2))));
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("both")), "2 outer");
}

// Error boundaries.
bool screenFails = true;
int renders = 0;

Element FlakyScreen(const NoProps&) {
  ++renders;
  if (screenFails) throw std::runtime_error("ledger exploded");
  return h("p", testId("fine"), text("all good"));
}

Element Guarded(const NoProps&) {
  State<int> errors = useState(0);
  // The third argument runs on each caught failure. It updates state in Guarded, which lies
  // outside the boundary, so the error count renders beside the fallback.
  return h("main",
           errorBoundary(
               component(FlakyScreen),
               [](const std::string& message, std::function<void()> retry) {
                 return h("div", testId("fallback"), h("p", text(message)),
                          h("button", onClick(retry), text("Try again")));
               },
               [errors](const std::string&) { errors.update([](int e) { return e + 1; }); }),
           h("span", testId("errors"), text(std::to_string(errors.get()))));
}

TEST(ErrorBoundary, CatchesAFailingScreenAndTryAgainRendersItAfresh) {
  screenFails = true;
  renders = 0;
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Guarded));
  // Mounting renders FlakyScreen once, and that render throws. The fallback shows the message and
  // errors becomes 1.
  EXPECT_TRUE(platform.hasText("ledger exploded"));
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("errors")), "1");

  platform.click(platform.getByRole("button", "Try again"));
  EXPECT_TRUE(platform.hasText("ledger exploded")) << "still failing: the fallback comes back";

  screenFails = false;
  platform.click(platform.getByRole("button", "Try again"));
  EXPECT_TRUE(platform.hasText("all good"));
  EXPECT_TRUE(platform.dom().byTestId("fallback").empty());
  // The screen rendered three times: at mount, on the first retry, which still failed, and on the
  // second retry, which succeeded. So each retry renders it exactly once.
  EXPECT_EQ(renders, 3);
}

// The boundary keeps its child to render it afresh on "try again"; every render takes what it
// needs out of a copy, so a control's value and a style must still be in the kept child.
TEST(ErrorBoundary, TryAgainRendersTheKeptChildWhole) {
  screenFails = true;
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(errorBoundary(
      h("form", h("input", testId("amount"), value("12.50"), style("width", "8em")), component(FlakyScreen)),
      [](const std::string&, std::function<void()> retry) {
        return h("button", onClick(std::move(retry)), text("Try again"));
      }));
  platform.click(platform.getByRole("button", "Try again"));
  screenFails = false;
  platform.click(platform.getByRole("button", "Try again"));
  const auto* amount = platform.getByTestId("amount");
  EXPECT_EQ(amount->value, "12.50");
  EXPECT_EQ(amount->styles, (std::vector<std::pair<std::string, std::string>>{{"width", "8em"}}));
}

// A component that fails on update (not on first render) is caught as well, and the half
// updated subtree disappears.
Element FailsLater(const NoProps&) {
  State<int> step = useState(0);
  // The first render, with step 0, shows the button. The click sets step to 1, and the resulting
  // update throws.
  if (step.get() == 1) throw std::runtime_error("second render failed");
  return h("button", testId("step"), onClick([step] { step.set(1); }), text("go"));
}

TEST(ErrorBoundary, CatchesAFailureDuringAnUpdate) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(errorBoundary(component(FailsLater), [](const std::string& m, std::function<void()>) {
    return h("p", testId("fallback"), text(m));
  }));
  platform.click(platform.getByTestId("step"));
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("fallback")), "second render failed");
  // The button from the last successful render is gone, replaced by the fallback.
  EXPECT_TRUE(platform.dom().byTestId("step").empty());
}

// SVG children are created in the SVG namespace, HTML inside foreignObject again in HTML.
TEST(Svg, ChildrenInheritTheNamespace) {
  FakePlatform platform;
  Renderer renderer(platform);
  // svg switches its descendants to the SVG namespace, and foreignObject switches its own children
  // back to HTML.
  renderer.mount(h("div", h("svg", testId("svg"), h("circle", testId("c")), h("foreignObject", h("p", testId("p"))))));
  EXPECT_EQ(platform.getByTestId("svg")->ns, Namespace::Svg);
  EXPECT_EQ(platform.getByTestId("c")->ns, Namespace::Svg);
  EXPECT_EQ(platform.getByTestId("p")->ns, Namespace::Html);
}

Element SizeLabel(const NoProps&) {
  auto size = useViewportSize();
  return h("p", testId("size"), text(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height))));
}

TEST(Viewport, ComponentsSeeEveryResize) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(h("div", component(SizeLabel)));
  // The fake platform's starting viewport is 1200 by 800, as this assertion requires.
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("size")), "1200x800");
  platform.resize(959, 600);
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("size")), "959x600");
}

}  // namespace
}  // namespace tw::view

namespace tw::view {
namespace {

// A document that, like a browser, fires focus events synchronously while a batch is applied.
class EagerFocusPlatform : public FakePlatform {
 public:
  // Counts batches and delivers focusin immediately, before returning, whenever applying the batch
  // moved focus. From the renderer's side, this event arrives in the middle of a commit.
  void applyDomPatches(std::span<const std::uint8_t> commands) override {
    ++batches;
    const auto before = dom().focusedId();
    FakePlatform::applyDomPatches(commands);
    if (dom().focusedId() && dom().focusedId() != before) deliverNow(domEvent("focusin", dom().focusedId()));
  }
  int batches = 0;
};

Element FocusCounter(const NoProps&) {
  State<int> focusCount = useState(0);
  return h("div",
           h("input", testId("field"), autoFocus(),
             on("focusin", [focusCount](EventContext&) { focusCount.update([](int n) { return n + 1; }); })),
           h("span", testId("count"), text(std::to_string(focusCount.get()))));
}

TEST(Commit, EventsFiredWhileABatchIsAppliedArriveAfterIt) {
  EagerFocusPlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(FocusCounter));
  platform.runUntilIdle();
  // The focus event was handled once, after the batch, and each batch was applied once: a
  // second application would have created every element twice.
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("count")), "1");
  EXPECT_EQ(platform.dom().byTestId("field").size(), 1u);
  // The two batches are the mount, which creates the field and autofocuses it, and the update of
  // the count from 0 to 1.
  EXPECT_EQ(platform.batches, 2);
}

int cleanups = 0;
bool throwNow = false;

Element WithCleanup(const NoProps&) {
  useMountEffect([] { return [] { ++cleanups; }; });
  return h("li", text("kept"));
}

struct TickProps {
  int tick;
  bool operator==(const TickProps&) const = default;
};

Element Thrower(const TickProps&) {
  if (throwNow) throw std::runtime_error("row failed");
  return h("li", text("row"));
}

Element ListHost(const NoProps&) {
  State<int> tick = useState(0);
  // tick is passed to Thrower as props, so each click changes its props and makes it render.
  // Meanwhile WithCleanup, keyed a, stays mounted beside it.
  return h("div", h("button", testId("go"), onClick([tick] { tick.update([](int n) { return n + 1; }); }), text("go")),
           h("ul", component(WithCleanup, "a"), component<TickProps>(Thrower, {tick.get()}, "b"),
             text(std::to_string(tick.get()))));
}

TEST(ErrorBoundary, ASiblingThatFailsStillLetsTheListCleanUp) {
  cleanups = 0;
  throwNow = false;
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(errorBoundary(component(ListHost), [](const std::string& m, std::function<void()>) {
    return h("p", testId("fallback"), text(m));
  }));
  throwNow = true;
  // Thrower throws during this update, so the boundary replaces the whole list, including the
  // still-healthy WithCleanup.
  platform.click(platform.getByTestId("go"));
  EXPECT_EQ(view::HeadlessDom::textContent(*platform.getByTestId("fallback")), "row failed");
  // Its mount effect's cleanup must run exactly once when the list is torn down.
  EXPECT_EQ(cleanups, 1) << "the surviving sibling's effect was cleaned up";
}

std::vector<std::string> ran;

Element Effects(const NoProps&) {
  useMountEffect([] {
    ran.push_back("first");
    // The first mount effect records itself and then throws. The second must still run, and the
    // error reaches mount's caller afterwards, as EXPECT_THROW checks.
    throw std::runtime_error("effect failed");
  });
  useMountEffect([] { ran.push_back("second"); });
  return empty();
}

TEST(Effects, OneFailingEffectDoesNotStopTheOthers) {
  ran.clear();
  FakePlatform platform;
  Renderer renderer(platform);
  EXPECT_THROW(renderer.mount(component(Effects)), std::runtime_error);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace tw::view
