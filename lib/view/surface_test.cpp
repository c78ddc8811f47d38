// The authoring surface: building trees without copies, fragments, portals, node references,
// state handles and memoisation, stores, asynchronous work, and the browser's default actions
// that screen tests rely on.
#include <gtest/gtest.h>

#include "lib/platform/fake_platform.h"
#include "lib/view/hooks.h"
#include "lib/view/renderer.h"
#include "lib/view/store_hooks.h"

namespace tw::view {
namespace {

using Node = HeadlessDom::Node;

// Finds the element with test id `id` and returns the text of its whole subtree; the lookup result
// is dereferenced with no check.
std::string textOf(FakePlatform& platform, const std::string& id) {
  return HeadlessDom::textContent(*platform.getByTestId(id));
}

// ---- building trees ----------------------------------------------------------------------------

struct CopyCounter {
  // Points at a counter owned by the test; each copy construction increments it, so the count
  // shows how many times a handler was copied.
  int* copies;
  explicit CopyCounter(int* c) : copies(c) {}
  CopyCounter(const CopyCounter& o) : copies(o.copies) { ++*copies; }
  // Moves are defaulted and not counted, so a tree that only moves its handlers leaves the count
  // at zero.
  CopyCounter(CopyCounter&&) noexcept = default;
  CopyCounter& operator=(const CopyCounter&) = delete;
  // Lets the object serve as a click handler; calling it does nothing.
  void operator()() const {}
};

// Two handlers, one six levels deep and one shallow, are checked for copies twice: after the
// nested h() calls build the tree, and again after mount takes it.
TEST(Building, NestingNeverCopiesAHandler) {
  int copies = 0;
  Element tree = h("main", h("section", h("ul", h("li", h("div", h("button", onClick(CopyCounter(&copies)), "deep")))),
                             h("p", onClick(CopyCounter(&copies)), "shallow")));
  EXPECT_EQ(copies, 0);
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(std::move(tree));
  EXPECT_EQ(copies, 0) << "mounting moves the handlers into the tree";
  EXPECT_EQ(platform.getByRole("button", "deep")->tag, "button");
}

// Returns two siblings with no wrapper element; mounted under the dl, they become its direct
// children.
Element Pair(const NoProps&) { return fragment(h("dt", "term"), h("dd", "meaning")); }

struct Groups {
  std::vector<std::string> names;
  bool operator==(const Groups&) const = default;
};

// Holds a copy of the handle from the latest GroupList render, so the test can set new names from
// outside the component.
std::optional<State<Groups>> groupsState;

Element GroupList(const NoProps&) {
  State<Groups> state = useState(Groups{{"a", "b", "c"}});
  groupsState.emplace(state);
  const Groups& groups = state.get();
  Children items;
  for (const auto& name : groups.names) {
    // Each pair of h2 and p is one fragment keyed by its name, so reordering the names moves the
    // pair as a unit; the test id on the h2 lets the test compare node ids across updates.
    items.push_back(fragment(key(name), h("h2", testId(name), name), h("p", name + " rows")));
  }
  // The footer follows the keyed items, so every expected text ends in "end" and moved items must
  // land before it.
  return h("section", testId("groups"), std::move(items), h("footer", "end"));
}

TEST(Fragments, SiblingsWithoutAWrapperThroughUpdatesAndMoves) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(h("dl", testId("dl"), component(Pair)));
  auto* dl = platform.getByTestId("dl");
  std::vector<std::string> tags;
  // Text nodes are skipped so only element tags are compared.
  for (auto* c : dl->children) {
    if (!c->isText) tags.push_back(c->tag);
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"dt", "dd"}));

  // Mounting again replaces the whole dl tree with GroupList.
  renderer.mount(component(GroupList));
  // Node id of b's heading before any update, compared after each move to show the same node is
  // reused.
  const auto bId = platform.getByTestId("b")->id;
  // Sets the names, runs pending work so the update is applied, and returns the section's text:
  // for {"c","b","a"} each name is followed by its "<name> rows" paragraph, then "end".
  auto show = [&](std::vector<std::string> names) {
    groupsState->set(Groups{std::move(names)});
    platform.runUntilIdle();
    return textOf(platform, "groups");
  };
  EXPECT_EQ(show({"c", "b", "a"}), "cc rowsbb rowsaa rowsend");
  EXPECT_EQ(platform.getByTestId("b")->id, bId) << "a keyed fragment keeps its elements when it moves";
  // Drops a and c and adds x: b keeps its node while x's pair is new.
  EXPECT_EQ(show({"b", "x"}), "bb rowsxx rowsend");
  EXPECT_EQ(platform.getByTestId("b")->id, bId);
  // An empty list leaves only the footer; the next call adds an item back starting from empty.
  EXPECT_EQ(show({}), "end");
  EXPECT_EQ(show({"a"}), "aa rowsend");
}

// ---- portals -------------------------------------------------------------------------------------

Element WithDialog(const NoProps&) {
  State<bool> open = useState(true);
  State<int> clicks = useState(0);
  // The page counts every click that bubbles to it, including the one on the dialog's Close
  // button.
  return h("div", testId("page"), onClick([clicks] { clicks.update([](int n) { return n + 1; }); }),
           h("span", testId("clicks"), std::to_string(clicks.get())),
           open.get() ? portal(h("div", role("dialog"), h("button", onClick([open] { open.set(false); }), "Close")))
                      : empty());
}

TEST(Portals, RenderIntoTheModalLayerAndBubbleThroughTheComponentTree) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(WithDialog));
  auto* dialog = platform.getByRole("dialog");
  // The dialog's grandparent is the modal layer, which hangs off the document root rather than off
  // the page div.
  const Node* layer = dialog->parent->parent;
  EXPECT_EQ(layer->attr("class"), "modal-layer");
  EXPECT_EQ(layer->parent, platform.dom().root());
  EXPECT_FALSE(platform.dom().connected(platform.getByTestId("page")) &&
               dialog->parent == platform.getByTestId("page"));

  platform.click(platform.getByRole("button", "Close"));
  EXPECT_TRUE(platform.dom().byRole("dialog").empty());
  EXPECT_EQ(textOf(platform, "clicks"), "1") << "the click reached the page that owns the dialog";
}

TEST(Portals, LeaveWithTheirOwnerEvenWhenTheOwnerIsRemovedAsAWhole) {
  FakePlatform platform;
  Renderer renderer(platform);
  // The portal sits inside a section; replacing the whole tree with a different div must still
  // take the portal's content out of the modal layer.
  renderer.mount(h("div", h("section", portal(h("p", role("dialog"), "sheet")))));
  ASSERT_EQ(platform.dom().byRole("dialog").size(), 1u);
  renderer.mount(h("div", "gone"));
  EXPECT_TRUE(platform.dom().byRole("dialog").empty());
}

// ---- node references --------------------------------------------------------------------------

std::optional<DomRect> measured;

Element Measured(const NoProps&) {
  // Each ref is bound to its element by ref(); the handlers capture copies and act on whatever
  // element the ref holds when clicked.
  NodeRef field = useNodeRef();
  NodeRef box = useNodeRef();
  return h("div", h("input", testId("field"), ref(field)), h("div", testId("box"), ref(box)),
           h("button", onClick([field] { field.focus(); }), "Focus"),
           h("button", onClick([box] { box.scrollIntoView(); }), "Show"),
           h("button", onClick([box] { box.measure([](DomRect r) { measured = r; }); }), "Measure"));
}

TEST(NodeRefs, FocusScrollAndMeasureTheElement) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(Measured));
  platform.click(platform.getByRole("button", "Focus"));
  EXPECT_EQ(platform.dom().focusedId(), platform.getByTestId("field")->id);

  platform.click(platform.getByRole("button", "Show"));
  EXPECT_EQ(platform.dom().scrolledIntoView(), (std::vector<std::uint32_t>{platform.getByTestId("box")->id}));

  auto* box = platform.getByTestId("box");
  // Geometry is set by hand on the fake node; measure must report exactly these four values.
  box->x = 10;
  box->y = 20;
  box->width = 300;
  box->height = 40;
  // Cleared so a value left by an earlier run cannot satisfy the check.
  measured.reset();
  platform.click(platform.getByRole("button", "Measure"));
  platform.runUntilIdle();
  ASSERT_TRUE(measured.has_value());
  EXPECT_EQ(*measured, (DomRect{10, 20, 300, 40}));
}

TEST(NodeRefs, EmptyOnceTheElementIsGone) {
  FakePlatform platform;
  Renderer renderer(platform);
  // A ref made outside any component: it attaches when its p is mounted and detaches when the p is
  // removed.
  NodeRef r;
  renderer.mount(h("div", h("p", ref(r))));
  EXPECT_TRUE(r.attached());
  renderer.mount(h("div"));
  EXPECT_FALSE(r.attached());
  r.focus();  // harmless
}

// ---- events that do not bubble ------------------------------------------------------------------

TEST(Events, NonBubblingEventsReachOnlyTheirTarget) {
  FakePlatform platform;
  Renderer renderer(platform);
  std::vector<std::string> seen;
  // The outer div listens for mouseenter and scroll; because neither bubbles, its handlers must
  // never run, so seen holds only the targets' own entries, in dispatch order.
  renderer.mount(h("div", on("mouseenter", [&](EventContext&) { seen.push_back("outer enter"); }),
                   on("scroll", [&](EventContext&) { seen.push_back("outer scroll"); }),
                   h("img", testId("img"), on("load", [&](EventContext&) { seen.push_back("img load"); }),
                     on("mouseenter", [&](EventContext&) { seen.push_back("img enter"); })),
                   h("ul", testId("list"), on("scroll", [&](EventContext&) { seen.push_back("list scroll"); }))));
  for (const char* type : {"mouseenter", "load"}) platform.dispatch(domEvent(type, platform.getByTestId("img")->id));
  platform.dispatch(domEvent("scroll", platform.getByTestId("list")->id));
  EXPECT_EQ(seen, (std::vector<std::string>{"img enter", "img load", "list scroll"}));
  // "load" must appear among the event types the document listens for, even though it never
  // bubbles to the root.
  EXPECT_TRUE(std::count(platform.dom().listenedTypes().begin(), platform.dom().listenedTypes().end(), "load"));
}

// ---- memoisation --------------------------------------------------------------------------------

int rowRenders = 0;

// Defaulted equality compares id and onRemove; equal props are what let Row skip a render when the
// parent passes the same callback.
struct RowProps {
  std::string id;
  Callback<void(std::string)> onRemove;
  bool operator==(const RowProps&) const = default;
};

Element Row(const RowProps& p) {
  ++rowRenders;
  // The lambda captures the props by value; the label "Remove <id>" is how the test finds the
  // button.
  return h("li", testId(p.id), p.id, h("button", onClick([p] { p.onRemove(p.id); }), "Remove " + p.id));
}

struct ListAction {
  enum { Remove, Add } kind;
  std::string id;
};

// Copies the rows, then erases every occurrence of the id or appends it: {"a","b","c"} with Remove
// "b" gives {"a","c"}.
std::vector<std::string> reduceList(const std::vector<std::string>& rows, const ListAction& a) {
  auto next = rows;
  if (a.kind == ListAction::Remove)
    std::erase(next, a.id);
  else
    next.push_back(a.id);
  return next;
}

Element MemoList(const NoProps&) {
  auto rows = useReducer<ListAction>(reduceList, std::vector<std::string>{"a", "b", "c"});
  State<int> ticks = useState(0);
  // Depends only on the rows handle, so a tick leaves the callback, and with it each Row's props,
  // unchanged.
  auto remove = useCallback<void(std::string)>(
      [rows](std::string id) {
        rows.dispatch({ListAction::Remove, id});
      },
      deps(rows));
  const auto& total = useMemo([&] { return std::to_string(rows.get().size()) + " rows"; }, deps(rows.get()));
  Children items;
  // Each Row is keyed by its id and handed the one shared remove callback.
  for (const auto& id : rows.get()) items.push_back(component<RowProps>(Row, {id, remove}, id));
  return h("div", h("ul", std::move(items)), h("p", testId("total"), total),
           h("button", onClick([ticks] { ticks.update([](int n) { return n + 1; }); }), "Tick"),
           h("span", testId("ticks"), std::to_string(ticks.get())));
}

TEST(Memo, RowsWithStableCallbacksSkipRerendering) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(MemoList));
  // rowRenders is a global never reset here, so these counts assume no other test renders Row
  // first.
  EXPECT_EQ(rowRenders, 3);
  platform.click(platform.getByRole("button", "Tick"));
  EXPECT_EQ(textOf(platform, "ticks"), "1");
  EXPECT_EQ(rowRenders, 3) << "the parent re-rendered, the rows did not";

  // The click runs the row's captured callback, which dispatches Remove to the reducer; the total
  // and the list follow.
  platform.click(platform.getByRole("button", "Remove b"));
  EXPECT_EQ(textOf(platform, "total"), "2 rows");
  EXPECT_TRUE(platform.dom().byTestId("b").empty());
}

// ---- stores -------------------------------------------------------------------------------------

class CounterStore {
 public:
  // Two independent counters; each add bumps one and emits the same changed signal, so listeners
  // cannot tell which field moved.
  struct Data {
    int apples = 0;
    int pears = 0;
  };
  const Data& data() const { return data_; }
  void addApple() {
    ++data_.apples;
    changed_.emit();
  }
  void addPear() {
    ++data_.pears;
    changed_.emit();
  }
  // The signal emitted after every change to either counter.
  Signal<>& changed() { return changed_; }

 private:
  Data data_;
  Signal<> changed_;
};

// The context carries a pointer the store does not hand over; the store must outlive every tree
// that reads it.
const Context<CounterStore*> kCounterStore("CounterStoreOwner");
int appleRenders = 0;

Element Apples(const NoProps&) {
  ++appleRenders;
  CounterStore& store = *useRequiredContext(kCounterStore, "useCounterStore");
  // The selector returns only the apple count, so a change that leaves it equal, such as adding a
  // pear, does not re-render Apples.
  const int apples = useStore(store, [](const CounterStore& s) { return s.data().apples; });
  return h("p", testId("apples"), std::to_string(apples));
}

TEST(Stores, AComponentRerendersOnlyForThePartItSelects) {
  FakePlatform platform;
  Renderer renderer(platform);
  CounterStore store;
  renderer.mount(kCounterStore.provide(&store, component(Apples)));
  // The pear change emits, but apples stays 0, so Apples has rendered only once, at mount.
  store.addPear();
  platform.runUntilIdle();
  EXPECT_EQ(appleRenders, 1);
  store.addApple();
  platform.runUntilIdle();
  EXPECT_EQ(textOf(platform, "apples"), "1");
  EXPECT_EQ(appleRenders, 2);
  // After unmount, further emits must find no subscription left.
  renderer.unmount();
  store.addApple();  // no subscriber left behind
  platform.runUntilIdle();
  EXPECT_EQ(appleRenders, 2);
}

// ---- asynchronous work --------------------------------------------------------------------------

std::vector<Deferred<std::string>> lookups;
// Signals handed to each run, index i matching lookups[i], so the test can check which runs were
// cancelled.
std::vector<CancellationSignal> lookupSignals;

struct QueryProps {
  std::string query;
  bool operator==(const QueryProps&) const = default;
};

Element Lookup(const QueryProps& p) {
  const auto& result = useAsync(
      [](const CancellationSignal& signal) {
        // Each run records a fresh Deferred and its signal and returns the deferred's task, so the
        // test settles every run by hand.
        lookups.emplace_back();
        lookupSignals.push_back(signal);
        return lookups.back().task();
      },
      deps(p.query));
  // An error wins over a value; with neither the text is empty, and a pending run adds the
  // "loading " prefix.
  const std::string shown = result.error ? "error: " + *result.error : result.value.value_or("");
  return h("p", testId("result"), (result.pending ? "loading " : "") + shown);
}

TEST(Async, OnlyTheLatestRunIsShownAndEarlierOnesAreCancelled) {
  // Cleared because the indexes below count runs from zero within this test.
  lookups.clear();
  lookupSignals.clear();
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component<QueryProps>(Lookup, {"a"}));
  EXPECT_EQ(textOf(platform, "result"), "loading ");
  // A new query starts a second run and cancels the first.
  renderer.mount(component<QueryProps>(Lookup, {"ab"}));
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_TRUE(lookupSignals[0].cancelled());
  // The cancelled run resolves anyway; its value must not be shown, so the result stays pending.
  lookups[0].resolve("stale");
  platform.runUntilIdle();
  EXPECT_EQ(textOf(platform, "result"), "loading ");
  lookups[1].resolve("fresh");
  platform.runUntilIdle();
  EXPECT_EQ(textOf(platform, "result"), "fresh");

  renderer.mount(component<QueryProps>(Lookup, {"abc"}));
  // The rejection's message is shown and also logged.
  lookups[2].reject(std::make_exception_ptr(std::runtime_error("offline")));
  platform.runUntilIdle();
  EXPECT_EQ(textOf(platform, "result"), "error: offline");
  EXPECT_TRUE(platform.logged("offline"));

  // A fourth run starts and is still in flight when the tree is unmounted.
  renderer.mount(component<QueryProps>(Lookup, {"abcd"}));
  renderer.unmount();
  EXPECT_TRUE(lookupSignals[3].cancelled()) << "unmounting cancels the work in flight";
}

TEST(TaskScopes, AFailureNobodyAwaitsIsReportedAndEndingTheScopeCancels) {
  std::vector<std::string> failures;
  Deferred<int> work;
  CancellationSignal seen;
  {
    // Each reported failure is rethrown to read its message.
    TaskScope scope([&](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        failures.push_back(ex.what());
      }
    });
    // run hands the function a cancellation signal and keeps its task; ending the scope cancels
    // that signal.
    scope.run([&](const CancellationSignal& signal) {
      seen = signal;
      return work.task();
    });
    Deferred<int> failing;
    // A spawned task has no awaiter, so its rejection goes to the scope's handler, already by the
    // next line.
    scope.spawn(failing.task());
    failing.reject(std::make_exception_ptr(std::runtime_error("lost write")));
    EXPECT_EQ(failures, (std::vector<std::string>{"lost write"}));
    EXPECT_FALSE(seen.cancelled());
  }
  EXPECT_TRUE(seen.cancelled());
  work.reject(std::make_exception_ptr(std::runtime_error("cancelled")));
  EXPECT_EQ(failures.size(), 1u) << "what fails after the scope ended is not reported";
}

TEST(Lifetimes, GuardedCallbacksStopWithTheirOwner) {
  int calls = 0;
  std::function<void()> callback;
  {
    Lifetime lifetime;
    // guard wraps the lambda so it runs only while lifetime lives: the call inside the block
    // counts, the one after it does not.
    callback = lifetime.guard([&] { ++calls; });
    callback();
  }
  callback();
  EXPECT_EQ(calls, 1);
}

// ---- what the browser does for a user ----------------------------------------------------------

Element SignUpForm(const NoProps&) {
  State<std::string> email = useState(std::string());
  State<bool> terms = useState(false);
  State<int> submits = useState(0);
  return h("form", onSubmit([submits] { submits.update([](int n) { return n + 1; }); }),
           h("label", "E-mail ",
             h("input", type("email"), value(email.get()), onInput([email](const std::string& v) { email.set(v); }))),
           h("input", id("terms"), type("checkbox"), checked(terms.get()),
             onCheckedChange([terms](bool on) { terms.set(on); })),
           h("label", htmlFor("terms"), "I accept the terms"),
           h("input", id("locked"), type("checkbox"), checked(false), onCheckedChange([](bool) {})),
           h("label", htmlFor("locked"), "Locked"), h("button", type("button"), "Other"), h("button", "Create account"),
           h("p", testId("submits"), std::to_string(submits.get())),
           h("p", testId("terms-state"), terms.get() ? "accepted" : "not accepted"));
}

TEST(BrowserFidelity, LabelsSubmitButtonsEnterAndCheckboxes) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(SignUpForm));

  // Controls are found by their labels, wrapped or associated with for=.
  platform.type(platform.getByLabel("E-mail"), "ann@example.com");
  EXPECT_EQ(platform.getByLabel("E-mail")->value, "ann@example.com");

  // Clicking the label's text toggles the checkbox it names with htmlFor.
  platform.click(platform.getByText("I accept the terms"));
  EXPECT_TRUE(platform.getByLabel("I accept the terms")->checked);
  EXPECT_EQ(textOf(platform, "terms-state"), "accepted");
  // Space on the focused checkbox toggles it back off.
  platform.focus(platform.getByLabel("I accept the terms"));
  platform.press(" ");
  EXPECT_EQ(textOf(platform, "terms-state"), "not accepted");

  // A controlled box whose state does not follow is set back.
  platform.click(platform.getByLabel("Locked"));
  EXPECT_FALSE(platform.getByLabel("Locked")->checked);

  platform.click(platform.getByRole("button", "Other"));
  EXPECT_EQ(textOf(platform, "submits"), "0") << "a type=button button does not submit";
  platform.click(platform.getByRole("button", "Create account"));
  EXPECT_EQ(textOf(platform, "submits"), "1");
  // Enter in the email field submits through the submit button, taking submits to 2.
  platform.focus(platform.getByLabel("E-mail"));
  platform.press("Enter");
  EXPECT_EQ(textOf(platform, "submits"), "2") << "Enter in a field submits through the submit button";
}

}  // namespace
}  // namespace tw::view
