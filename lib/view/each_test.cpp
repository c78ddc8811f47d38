#include "lib/view/each.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/fake_platform.h"
#include "lib/view/hooks.h"
#include "lib/view/patch.h"
#include "lib/view/renderer.h"

namespace tw::view {
namespace {

// Records shared between states, as a screen keeps them: an edit replaces one record.
struct Item {
  std::string key, label;
  bool operator==(const Item&) const = default;
};
using ItemPtr = std::shared_ptr<const Item>;
using Items = std::vector<ItemPtr>;

std::map<std::string, int> renders;  // by key
std::vector<std::string> clicked;

Element ItemRow(const ItemPtr& item) {
  ++renders[item->key];
  return h("li", testId(item->key), h("span", cls("label"), text(item->label)),
           h("button", onClick([key = item->key] { clicked.push_back(key); }), text("x")));
}

const std::string& keyOf(const ItemPtr& item) { return item->key; }

std::optional<State<Items>> itemsState;
std::optional<State<std::string>> selectedState;

// A list that is all its element holds, and one between fixed siblings.
Element ItemList(const NoProps&) {
  State<Items> items = useState(Items{});
  itemsState.emplace(items);
  return h("ul", each(items.get(), keyOf, ItemRow));
}

Element FramedList(const NoProps&) {
  State<Items> items = useState(Items{});
  itemsState.emplace(items);
  return h("ul", h("li", testId("head"), "head"), each(items.get(), keyOf, ItemRow), h("li", testId("tail"), "tail"));
}

Items records(const std::string& keys, const std::string& suffix = "") {
  Items out;
  for (char k : keys) {
    if (k != ' ') out.push_back(std::make_shared<const Item>(Item{std::string(1, k), std::string(1, k) + suffix}));
  }
  return out;
}

// The records of `from`, reordered as `keys` say; keys that `from` lacks become new records.
Items reorder(const Items& from, const std::string& keys) {
  Items out;
  for (char k : keys) {
    if (k == ' ') continue;
    auto it = std::find_if(from.begin(), from.end(), [&](const ItemPtr& p) { return p->key == std::string(1, k); });
    out.push_back(it != from.end() ? *it : records(std::string(1, k))[0]);
  }
  return out;
}

class EachList : public ::testing::Test {
 protected:
  void mount(Element (*list)(const NoProps&), const std::string& keys) {
    renderer.mount(component(list));
    show(records(keys));
  }
  void show(Items next) {
    renders.clear();
    itemsState->set(std::move(next));
    platform.runUntilIdle();
  }
  std::vector<std::string> shownKeys() {
    std::vector<std::string> keys;
    for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {}))
      keys.push_back(li->attr("data-testid").value_or(""));
    return keys;
  }
  // Each key's node, to tell a moved row from a recreated one.
  std::map<std::string, std::uint64_t> serials() {
    std::map<std::string, std::uint64_t> out;
    for (const auto& key : shownKeys()) out[key] = platform.getByTestId(key)->serial;
    return out;
  }

  FakePlatform platform;
  Renderer renderer{platform};
};

std::vector<std::string> split(const std::string& keys) {
  std::vector<std::string> out;
  for (char k : keys) {
    if (k != ' ') out.emplace_back(1, k);
  }
  return out;
}

TEST(Each, MatchesItemsByKeyAndRendersOnlyNewOnes) {
  struct Case {
    const char* name;
    const char* next;
  };
  const Case cases[] = {
      {"insert in the middle", "a b x c d"},
      {"insert at both ends", "x a b c d y"},
      {"append", "a b c d x y"},
      {"move last to first", "d a b c"},
      {"swap two", "a c b d"},
      {"swap the ends", "d b c a"},
      {"reverse", "d c b a"},
      {"remove middle", "a d"},
      {"remove all", ""},
      {"replace all", "p q"},
      {"mixed", "c x a d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto list : {ItemList, FramedList}) {
      FakePlatform platform;
      Renderer renderer(platform);
      renderer.mount(component(list));
      renders.clear();
      const Items before = records("abcd");
      itemsState->set(before);
      platform.runUntilIdle();
      std::map<std::string, std::uint64_t> serialsBefore;
      for (const auto& k : split("abcd")) serialsBefore[k] = platform.getByTestId(k)->serial;

      renders.clear();
      itemsState->set(reorder(before, c.next));
      platform.runUntilIdle();

      std::vector<std::string> shown;
      for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {})) {
        const std::string key = li->attr("data-testid").value_or("");
        if (key != "head" && key != "tail") shown.push_back(key);
      }
      EXPECT_EQ(shown, split(c.next));
      for (const auto& k : split(c.next)) {
        const bool existed = serialsBefore.count(k) > 0;
        // Surviving items keep their nodes and are not rendered again; new ones render once.
        if (existed) {
          EXPECT_EQ(platform.getByTestId(k)->serial, serialsBefore[k]) << k;
        }
        EXPECT_EQ(renders[k], existed ? 0 : 1) << k;
      }
      if (list == FramedList) {
        EXPECT_EQ(platform.dom().root()->children.front()->children.front()->attr("data-testid"), "head");
        EXPECT_EQ(platform.dom().root()->children.front()->children.back()->attr("data-testid"), "tail");
      }
    }
  }
}

TEST(Each, MovingOneItemIsOneCommand) {
  const char* cases[] = {"d a b c", "b c d a", "a c d b", "c a b d", "a c b d"};
  for (const char* next : cases) {
    SCOPED_TRACE(next);
    FakePlatform platform;
    Renderer renderer(platform);
    renderer.mount(component(ItemList));
    const Items before = records("abcd");
    itemsState->set(before);
    platform.runUntilIdle();
    itemsState->set(reorder(before, next));
    platform.runUntilIdle();
    EXPECT_EQ(renderer.lastPatchCommandCount(), 1u);
    std::vector<std::string> shown;
    for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {}))
      shown.push_back(li->attr("data-testid").value_or(""));
    EXPECT_EQ(shown, split(next));
  }
}

TEST_F(EachList, AChangedItemRendersAgainAndPatchesOnlyWhatChanged) {
  mount(ItemList, "abcd");
  const auto before = serials();
  Items next = itemsState->get();
  next[2] = std::make_shared<const Item>(Item{"c", "c edited"});
  show(next);
  EXPECT_EQ(renders, (std::map<std::string, int>{{"c", 1}}));
  EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("c")), "c editedx");
  EXPECT_EQ(renderer.lastPatchCommandCount(), 1u);  // the label's text
  EXPECT_EQ(serials(), before);

  // An equal list (new vector, same records) renders nothing and writes nothing.
  const auto commits = renderer.commitCount();
  show(Items(itemsState->get()));
  EXPECT_TRUE(renders.empty());
  EXPECT_EQ(renderer.commitCount(), commits);
}

TEST_F(EachList, HandlersOfRowsThatWereNotRenderedAgainStillWork) {
  mount(ItemList, "abc");
  show(reorder(itemsState->get(), "c a b x"));
  clicked.clear();
  for (const char* key : {"c", "a", "x"}) platform.click(platform.getByTestId(key)->children.back());
  EXPECT_EQ(clicked, (std::vector<std::string>{"c", "a", "x"}));
}

// Rows that read more than their item: `deps` renders every row again when they change.
Element SelectableList(const NoProps&) {
  State<Items> items = useState(records("abc"));
  State<std::string> selected = useState(std::string("a"));
  itemsState.emplace(items);
  selectedState.emplace(selected);
  const std::string current = selected.get();
  return h("ul", each(
                     items.get(), keyOf,
                     [current](const ItemPtr& item) {
                       ++renders[item->key];
                       return h("li", testId(item->key), cls(item->key == current ? "selected" : ""),
                                h("span", text(item->label)), h("span", text("!")));
                     },
                     deps(current)));
}

TEST_F(EachList, ChangedDependenciesRenderEveryItem) {
  renderer.mount(component(SelectableList));
  renders.clear();
  selectedState->set("b");
  platform.runUntilIdle();
  EXPECT_EQ(renders, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
  EXPECT_EQ(platform.getByTestId("a")->attr("class"), "");
  EXPECT_EQ(platform.getByTestId("b")->attr("class"), "selected");
  EXPECT_EQ(renderer.lastPatchCommandCount(), 2u);

  // The same dependencies: only the changed record renders.
  renders.clear();
  Items next = itemsState->get();
  next[0] = std::make_shared<const Item>(Item{"a", "a2"});
  itemsState->set(next);
  platform.runUntilIdle();
  EXPECT_EQ(renders, (std::map<std::string, int>{{"a", 1}}));
}

TEST_F(EachList, ClearingAListThatIsAllItsElementHoldsEmptiesItAtOnce) {
  mount(ItemList, "abcd");
  show({});
  EXPECT_EQ(renderer.lastPatchCommandCount(), 2u);  // empty the element, put the end marker back
  EXPECT_TRUE(shownKeys().empty());
  // The list goes on working after it.
  show(records("xy"));
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"x", "y"}));
  show(records("pq"));  // nothing kept: emptied at once again
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"p", "q"}));

  // Between siblings, the items go one by one and the siblings stay.
  FakePlatform framedPlatform;
  Renderer framedRenderer(framedPlatform);
  framedRenderer.mount(component(FramedList));
  itemsState->set(records("abcd"));
  framedPlatform.runUntilIdle();
  itemsState->set({});
  framedPlatform.runUntilIdle();
  EXPECT_EQ(framedRenderer.lastPatchCommandCount(), 4u);
  EXPECT_EQ(framedPlatform.dom().root()->children.front()->children.size(), 3u);  // head, end marker, tail
}

// Rows with state of their own are components; their state follows the row when it moves.
struct CounterProps {
  ItemPtr item;
  bool operator==(const CounterProps&) const = default;
};

Element CounterRow(const CounterProps& props) {
  State<int> count = useState(0);
  return h("li", testId(props.item->key), text(props.item->key + std::to_string(count.get())),
           h("button", testId("inc-" + props.item->key), onClick([count] { count.set(count.get() + 1); }), "+"));
}

Element CounterList(const NoProps&) {
  State<Items> items = useState(records("abc"));
  itemsState.emplace(items);
  return h("ul",
           each(items.get(), keyOf, [](const ItemPtr& item) { return component<CounterProps>(CounterRow, {item}); }));
}

TEST_F(EachList, RowComponentsKeepTheirStateWhenRowsMove) {
  renderer.mount(component(CounterList));
  platform.click(platform.getByTestId("inc-b"));
  platform.click(platform.getByTestId("inc-b"));
  show(reorder(itemsState->get(), "b c a"));
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("b")), "b2+");
  EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("a")), "a0+");
}

// One list of component rows in the two forms that are matched by key: an each(), and keyed
// children (the renderer's diff of a host's children).
template <Element (*Row)(const CounterProps&)>
Element RowsAsEach(const NoProps&) {
  State<Items> items = useState(Items{});
  itemsState.emplace(items);
  return h("ul", each(items.get(), keyOf, [](const ItemPtr& item) { return component<CounterProps>(Row, {item}); }));
}

template <Element (*Row)(const CounterProps&)>
Element RowsAsChildren(const NoProps&) {
  State<Items> items = useState(Items{});
  itemsState.emplace(items);
  Children rows;
  for (const auto& item : items.get()) rows.push_back(component<CounterProps>(Row, {item}, item->key));
  return h("ul", std::move(rows));
}

// Keeps what the last batch wrote, to tell moves from other commands.
class RecordingPlatform : public FakePlatform {
 public:
  void applyDomPatches(std::span<const std::uint8_t> commands) override {
    lastBatch.clear();
    readPatches(commands, [&](const PatchCommand& c) { lastBatch.push_back(c.op); });
    FakePlatform::applyDomPatches(commands);
  }
  std::vector<PatchOp> lastBatch;
};

TEST(EachMoves, OnlyRowsOutsideTheLongestKeptRunMove) {
  // Moves a row at a time are the fewest when the rows that stay are the longest run already in
  // the old order; every other row is one insert, and no row is created, written or removed.
  struct Case {
    const char* name;
    const char* next;
    std::size_t moves;
  };
  const Case cases[] = {
      {"no row stays first or last", "c a e b d", 2},
      {"reverse", "e d c b a", 4},
      {"rotate left by one", "b c d e a", 1},
      {"rotate right by one", "e a b c d", 1},
      {"swap two apart", "a d c b e", 2},
      {"swap neighbours", "a c b d e", 1},
      {"interleave", "a c e b d", 2},
      {"unchanged", "a b c d e", 0},
  };
  const std::pair<const char*, Element (*)(const NoProps&)> lists[] = {
      {"each", RowsAsEach<CounterRow>},
      {"keyed children", RowsAsChildren<CounterRow>},
  };
  for (const auto& [listName, list] : lists) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(listName) + ": " + c.name);
      RecordingPlatform platform;
      Renderer renderer(platform);
      renderer.mount(component(list));
      const Items before = records("abcde");
      itemsState->set(before);
      platform.runUntilIdle();
      // Every row gets state of its own: row i counts to i.
      std::map<std::string, std::uint64_t> serials;
      std::map<std::string, std::string> texts;
      for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string& k = before[i]->key;
        for (std::size_t n = 0; n < i; ++n) platform.click(platform.getByTestId("inc-" + k));
        serials[k] = platform.getByTestId(k)->serial;
        texts[k] = k + std::to_string(i) + "+";
      }

      const auto commits = renderer.commitCount();
      itemsState->set(reorder(before, c.next));
      platform.runUntilIdle();

      std::vector<std::string> shown;
      for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {})) {
        const std::string k = li->attr("data-testid").value_or("");
        shown.push_back(k);
        EXPECT_EQ(li->serial, serials[k]) << k << " has a new node";
        EXPECT_EQ(HeadlessDom::textContent(*li), texts[k]) << k << " lost its state";
      }
      EXPECT_EQ(shown, split(c.next));
      const std::vector<PatchOp> written =
          renderer.commitCount() == commits ? std::vector<PatchOp>{} : platform.lastBatch;
      const auto moves = static_cast<std::size_t>(std::count(written.begin(), written.end(), PatchOp::InsertBefore));
      EXPECT_EQ(moves, c.moves);
      EXPECT_EQ(written.size(), c.moves) << "something besides the moves was written";
    }
  }
}

// Integer keys, and values as items: an item differs when its value does.
struct Entry {
  int id;
  std::string label;
  bool operator==(const Entry&) const = default;
};
std::optional<State<std::vector<Entry>>> entriesState;

Element EntryList(const NoProps&) {
  State<std::vector<Entry>> entries = useState(std::vector<Entry>{{1, "one"}, {2, "two"}, {3, "three"}});
  entriesState.emplace(entries);
  return h("ol", each(
                     entries.get(), [](const Entry& e) { return e.id; },
                     [](const Entry& e) {
                       ++renders[e.label];
                       return h("li", testId("entry-" + std::to_string(e.id)), text(e.label));
                     }));
}

// Rows with effects of their own; a row whose label reads "fail" throws as it renders.
int rowCleanups = 0;

Element CleanedUpRow(const ItemPtr& item) {
  useMountEffect([] { return [] { ++rowCleanups; }; });
  if (item->label == "fail") throw std::runtime_error("row " + item->key + " failed");
  return h("li", testId(item->key), text(item->label));
}

Element CleanedUpList(const NoProps&) {
  State<Items> items = useState(Items{});
  itemsState.emplace(items);
  return h("ul", each(items.get(), keyOf, [](const ItemPtr& item) { return component(CleanedUpRow, item); }));
}

TEST_F(EachList, ARowThatFailsAsItRendersAgainUnmountsTheWholeList) {
  // Edits that keep every row in its place and those that move one: each fails on its second row,
  // after the first has rendered again.
  for (const std::string keys : {"abcd", "bacd"}) {
    SCOPED_TRACE(keys);
    rowCleanups = 0;
    FakePlatform platform;
    Renderer renderer(platform);
    renderer.mount(errorBoundary(component(CleanedUpList), [](const std::string& message, std::function<void()>) {
      return h("p", testId("fallback"), text(message));
    }));
    itemsState->set(records("abcd"));
    platform.runUntilIdle();
    Items next = reorder(itemsState->get(), keys);
    next[0] = std::make_shared<const Item>(Item{next[0]->key, "edited"});
    next[1] = std::make_shared<const Item>(Item{next[1]->key, "fail"});
    itemsState->set(std::move(next));
    platform.runUntilIdle();
    EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("fallback")), "row " + keys.substr(1, 1) + " failed");
    EXPECT_EQ(rowCleanups, 4) << "every row's effect was cleaned up";
  }
}

// Rows whose mounting and unmounting are counted by name: an effect and its cleanup, and a hook
// of their own told of the unmount. Each row holds a nested child counted as "<key>/child". A row
// labelled "fail" throws as it renders; one labelled "fail child" has a child that does.
std::map<std::string, int> effectsRun, effectCleanups, hookUnmounts;

struct UnmountCountSlot : HookSlot {
  std::string name;
  void unmount() override { ++hookUnmounts[name]; }
};

void useCountedLifetime(const std::string& name) {
  detail::hookSlot<UnmountCountSlot>().name = name;
  useMountEffect([name] {
    ++effectsRun[name];
    return [name] { ++effectCleanups[name]; };
  });
}

struct ChildName {
  std::string name;
  bool fails = false;
  bool operator==(const ChildName&) const = default;
};

Element CountedChild(const ChildName& props) {
  useCountedLifetime(props.name);
  if (props.fails) throw std::runtime_error(props.name + " failed");
  return h("span", text(props.name));
}

Element CountedRow(const CounterProps& props) {
  const std::string& key = props.item->key;
  useCountedLifetime(key);
  if (props.item->label == "fail") throw std::runtime_error("row " + key + " failed");
  return h("li", testId(key), component<ChildName>(CountedChild, {key + "/child", props.item->label == "fail child"}));
}

TEST(EachBoundary, ARowFailingWhileTheListChangesShapeCleansUpEveryRowOnce) {
  // Each edit removes rows and adds or moves others, so that the list is matched by key; the
  // failure comes at different points of that match. Rows removed by the edit are unmounted by
  // the failure, not by the edit, and must not be unmounted twice.
  struct Case {
    const char* name;
    const char* next;
    char failing;
    const char* label;
    const char* message;
  };
  const Case cases[] = {
      {"a new row fails after the others moved", "c x a", 'x', "fail", "row x failed"},
      {"a row moved from first to last fails", "e b a", 'a', "fail", "row a failed"},
      {"a kept row fails after a new one rendered", "d x c", 'c', "fail", "row c failed"},
      {"the child of a new row fails", "e y b", 'y', "fail child", "y/child failed"},
  };
  const std::pair<const char*, Element (*)(const NoProps&)> lists[] = {
      {"each", RowsAsEach<CountedRow>},
      {"keyed children", RowsAsChildren<CountedRow>},
  };
  for (const auto& [listName, list] : lists) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(listName) + ": " + c.name);
      effectsRun.clear();
      effectCleanups.clear();
      hookUnmounts.clear();
      FakePlatform platform;
      Renderer renderer(platform);
      renderer.mount(errorBoundary(component(list), [](const std::string& message, std::function<void()>) {
        return h("p", testId("fallback"), text(message));
      }));
      itemsState->set(records("abcde"));
      platform.runUntilIdle();
      const std::map<std::string, int> mounted = effectsRun;
      ASSERT_EQ(mounted.size(), 10u);

      Items next = reorder(itemsState->get(), c.next);
      for (auto& item : next) {
        if (item->key[0] == c.failing) item = std::make_shared<const Item>(Item{item->key, c.label});
      }
      itemsState->set(std::move(next));
      platform.runUntilIdle();
      EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("fallback")), c.message);
      EXPECT_TRUE(platform.dom().all([](const auto& n, const std::string&) { return n.tag == "li"; }, {}).empty());

      // Every row and child that was mounted, removed by the edit or kept, is cleaned up once;
      // rows the failed render created never ran an effect and are unmounted at most once.
      renderer.unmount();
      EXPECT_EQ(effectsRun, mounted) << "no effect of the failed render ran";
      EXPECT_EQ(effectCleanups, mounted);
      for (const auto& [name, count] : hookUnmounts) {
        EXPECT_EQ(count, 1) << name;
      }
      for (const auto& [name, count] : mounted) {
        EXPECT_EQ(hookUnmounts[name], 1) << name;
      }
    }
  }
}

TEST_F(EachList, AfterARowFailedToRenderTheNextRenderShowsEveryItem) {
  // Without a boundary the error reaches the caller; rows changed in the failed render but not
  // rendered by it must still show their records afterwards. Both kinds of edit, as above.
  for (const std::string keys : {"abcd", "bacd"}) {
    SCOPED_TRACE(keys);
    FakePlatform platform;
    Renderer renderer(platform);
    renderer.mount(component(CleanedUpList));
    itemsState->set(records("abcd"));
    platform.runUntilIdle();
    Items next = reorder(itemsState->get(), keys);
    for (auto& item : next) item = std::make_shared<const Item>(Item{item->key, item->key + " edited"});
    next[1] = std::make_shared<const Item>(Item{next[1]->key, "fail"});
    EXPECT_THROW(renderer.batch([&] { itemsState->set(next); }), std::runtime_error);
    next[1] = std::make_shared<const Item>(Item{next[1]->key, next[1]->key + " mended"});
    renderer.batch([&] { itemsState->set(next); });
    std::vector<std::string> shown;
    for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {}))
      shown.push_back(HeadlessDom::textContent(*li));
    std::vector<std::string> expected;
    for (const auto& item : next) expected.push_back(item->label);
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(EachList, IntegerKeysAndValueItems) {
  renderer.mount(component(EntryList));
  const auto three = platform.getByTestId("entry-3")->serial;
  renders.clear();
  entriesState->set({{3, "three"}, {1, "one"}, {2, "deux"}});
  platform.runUntilIdle();
  EXPECT_EQ(renders, (std::map<std::string, int>{{"deux", 1}}));
  EXPECT_EQ(platform.getByTestId("entry-3")->serial, three);
  EXPECT_EQ(HeadlessDom::textContent(*platform.dom().root()), "threeonedeux");
}

// A long list kept as a ChunkedList, as a screen keeps thousands of rows: edits anywhere in it,
// across chunk bounds, show as they would from a plain vector, keep the nodes of the rows that
// stay and render only the rows they add or change.
std::optional<State<ChunkedList<ItemPtr>>> chunkedState;

Element ChunkedItemList(const NoProps&) {
  State<ChunkedList<ItemPtr>> items = useState(ChunkedList<ItemPtr>{});
  chunkedState.emplace(items);
  return h("ul", each(items.get(), keyOf, ItemRow));
}

TEST_F(EachList, EditsOfALongChunkedListRenderOnlyWhatChanged) {
  using Chunked = ChunkedList<ItemPtr>;
  auto record = [](const std::string& key, const std::string& label) {
    return std::make_shared<const Item>(Item{key, label});
  };
  Items model;
  for (int i = 0; i < 1500; ++i) model.push_back(record("k" + std::to_string(i), "row"));
  renderer.mount(component(ChunkedItemList));
  chunkedState->set(Chunked(model));
  platform.runUntilIdle();
  auto serialsByKey = [&] {
    std::map<std::string, std::uint64_t> out;
    for (auto* li : platform.dom().all([](const auto&n, const std::string&) { return n.tag == "li"; }, {}))
      out[li->attr("data-testid").value_or("")] = li->serial;
    return out;
  };
  const std::size_t last = 1499;

  struct Step {
    const char* name;
    std::function<void(Chunked&, Items&)> edit;
    std::map<std::string, int> rendered;
  };
  const Step steps[] = {
      {"change one row", [&](Chunked& l, Items& m) { l.set(700, m[700] = record("k700", "edited")); }, {{"k700", 1}}},
      {"swap rows in different chunks",
       [&](Chunked& l, Items& m) {
         std::swap(m[1], m[last - 1]);
         l.set(1, m[1]);
         l.set(last - 1, m[last - 1]);
       },
       {}},
      {"insert at the front",
       [&](Chunked& l, Items& m) {
         m.insert(m.begin(), record("new1", "row"));
         l.insert(0, m.front());
       },
       {{"new1", 1}}},
      {"remove one in the middle",
       [&](Chunked& l, Items& m) {
         m.erase(m.begin() + 600);
         l.erase(600);
       },
       {}},
      {"append",
       [&](Chunked& l, Items& m) {
         m.push_back(record("new2", "row"));
         l.push_back(m.back());
       },
       {{"new2", 1}}},
      {"remove every seventh",
       [&](Chunked& l, Items& m) {
         auto seventh = [](const ItemPtr& p) { return p->key.size() > 1 && std::stoi(p->key.substr(1)) % 7 == 0; };
         l.eraseIf([&](const ItemPtr& p) { return p->key[0] == 'k' && seventh(p); });
         std::erase_if(m, [&](const ItemPtr& p) { return p->key[0] == 'k' && seventh(p); });
       },
       {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = serialsByKey();
    Chunked next = chunkedState->get();
    step.edit(next, model);
    renders.clear();
    chunkedState->set(std::move(next));
    platform.runUntilIdle();
    std::vector<std::string> expected;
    for (const auto& p : model) expected.push_back(p->key);
    EXPECT_EQ(shownKeys(), expected);
    EXPECT_EQ(renders, step.rendered);
    for (const auto& [key, serial] : serialsByKey()) {
      if (before.count(key)) {
        EXPECT_EQ(serial, before.at(key)) << key;
      }
    }
  }
}

// Lists inside the rows of a list, both reordered in one render.
struct Group {
  std::string key;
  Items items;
  bool operator==(const Group&) const = default;
};
std::optional<State<std::vector<Group>>> groupsState;

Element GroupList(const NoProps&) {
  State<std::vector<Group>> groups = useState(std::vector<Group>{{"g", records("abc")}, {"h", records("de")}});
  groupsState.emplace(groups);
  return h("div", each(
                      groups.get(), [](const Group& g) -> const std::string& { return g.key; },
                      [](const Group& g) { return h("ul", testId(g.key), each(g.items, keyOf, ItemRow)); }));
}

TEST_F(EachList, NestedListsReorderTogether) {
  renderer.mount(component(GroupList));
  const auto groups = groupsState->get();
  groupsState->set({{"h", reorder(groups[1].items, "e d")}, {"g", reorder(groups[0].items, "c x a")}});
  platform.runUntilIdle();
  EXPECT_EQ(HeadlessDom::textContent(*platform.dom().root()), "exdxcxxxax");
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{"e", "d", "c", "x", "a"}));
}

// ---- rows kept as blocks --------------------------------------------------------------------
// A list row of plain elements is kept as one block; the document and the events must be what
// the row's elements as ordinary fibers would give.

struct Line {
  std::string key, label, tone;
  bool withNote = false;  // a note cell: a different shape
  bool clickable = true;  // the label's handler: a different set of listeners
  std::string hint;       // a text where other rows have an empty slot
  bool titled = true;     // the label's tooltip as `title`, else as `aria-description`: a different name
  bool operator==(const Line&) const = default;
};
using LinePtr = std::shared_ptr<const Line>;
std::vector<std::string> events;

Element LineRow(const Line& line) {
  return h("li", testId(line.key), cls("line " + line.tone), style("display", "flex"),
           on("click", [key = line.key](EventContext&) { events.push_back("row " + key); }),
           on("focus", [key = line.key](EventContext&) { events.push_back("row focus " + key); }),
           h("a", testId("link-" + line.key),
             line.clickable ? onClick([key = line.key] { events.push_back("link " + key); }) : Prop{},
             on("focus", [key = line.key](EventContext&) { events.push_back("link focus " + key); }),
             h("span", testId("label-" + line.key), attr(line.titled ? "title" : "aria-description", "more"),
               text(line.label))),
           line.hint.empty() ? empty() : text(line.hint),
           line.withNote ? h("em", testId("note-" + line.key), text("note")) : empty(),
           h("svg", attr("viewBox", "0 0 4 4"), h("path", attr("d", "M0 0h" + line.key))));
}

std::optional<State<std::vector<LinePtr>>> linesState;
const std::string& lineKey(const LinePtr& l) { return l->key; }

Element LineList(const NoProps&) {
  State<std::vector<LinePtr>> lines = useState(std::vector<LinePtr>{});
  linesState.emplace(lines);
  return h("ul", each(lines.get(), lineKey, [](const LinePtr& l) { return LineRow(*l); }));
}

// The same rows as keyed children of the list, every row a tree of fibers.
Element LineChildren(const NoProps&) {
  State<std::vector<LinePtr>> lines = useState(std::vector<LinePtr>{});
  linesState.emplace(lines);
  Children rows;
  for (const auto& l : lines.get()) rows.push_back(keyed(l->key, LineRow(*l)));
  return h("ul", std::move(rows));
}

LinePtr line(const std::string& key, const std::string& label, const std::string& tone = "plain") {
  return std::make_shared<const Line>(Line{key, label, tone, false, true, {}, true});
}

LinePtr with(const LinePtr& l, void (*edit)(Line&)) {
  Line copy = *l;
  edit(copy);
  return std::make_shared<const Line>(std::move(copy));
}

TEST(EachBlocks, GiveTheDocumentThatFibersGive) {
  // Successive states of one list: enough rows for the shape's template, value changes, a shape
  // change, a change of listeners, moves, removals, a shape change back and an attribute that
  // changes its name.
  std::vector<std::vector<LinePtr>> states;
  std::vector<LinePtr> s;
  for (const char* k : {"a", "b", "c", "d", "e"}) s.push_back(line(k, std::string("label ") + k));
  s[4] = with(s[4], [](Line& l) { l.hint = "hint"; });
  states.push_back(s);
  s[1] = with(s[1], [](Line& l) {
    l.label = "edited";
    l.tone = "debit";
  });
  states.push_back(s);
  s[2] = with(s[2], [](Line& l) { l.withNote = true; });
  states.push_back(s);
  s[3] = with(s[3], [](Line& l) { l.clickable = false; });
  states.push_back(s);
  std::swap(s[0], s[4]);
  s.erase(s.begin() + 1);
  s.push_back(line("f", "label f"));
  states.push_back(s);
  s[1] = with(s[1], [](Line& l) {
    l.withNote = false;
    l.label = "back";
  });
  states.push_back(s);
  s[0] = with(s[0], [](Line& l) { l.hint = "now a text"; });
  s[2] = with(s[2], [](Line& l) { l.hint = ""; });
  states.push_back(s);
  s[3] = with(s[3], [](Line& l) { l.titled = false; });
  states.push_back(s);

  FakePlatform asBlocks, asFibers;
  Renderer blocksRenderer(asBlocks), fibersRenderer(asFibers);
  std::optional<State<std::vector<LinePtr>>> blocksState, fibersState;
  blocksRenderer.mount(component(LineList));
  blocksState = linesState;
  fibersRenderer.mount(component(LineChildren));
  fibersState = linesState;
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE("state " + std::to_string(i));
    blocksState->set(states[i]);
    asBlocks.runUntilIdle();
    fibersState->set(states[i]);
    asFibers.runUntilIdle();
    EXPECT_EQ(asBlocks.dom().dump(), asFibers.dom().dump());
  }
}

TEST(EachBlocks, EventsFromInsideARowReachItsHandlersInOrder) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(LineList));
  std::vector<LinePtr> lines;
  for (const char* k : {"a", "b", "c", "d"}) lines.push_back(line(k, k));
  linesState->set(lines);
  platform.runUntilIdle();

  events.clear();
  platform.click(platform.getByTestId("label-c"));  // the span: no handler of its own
  platform.click(platform.getByTestId("c"));
  EXPECT_EQ(events, (std::vector<std::string>{"link c", "row c", "row c"}));

  // Focus does not bubble: only the focused element's own handler hears it.
  events.clear();
  platform.dispatch(domEvent("focus", platform.getByTestId("link-b")->id));
  EXPECT_EQ(events, (std::vector<std::string>{"link focus b"}));

  // Handlers of a row rendered again are the new render's; a row without its link handler
  // no longer hears the link.
  lines[3] = with(lines[3], [](Line& l) { l.clickable = false; });
  linesState->set(lines);
  platform.runUntilIdle();
  events.clear();
  platform.click(platform.getByTestId("label-d"));
  EXPECT_EQ(events, (std::vector<std::string>{"row d"}));
}

// The same rows, with the same tags, in an SVG drawing and in an HTML list: an `a` is a
// different element in each, and rows of one must not take the other's shape.
Element LinkRow(const std::string& where, const LinePtr& l) {
  return h("a", testId(where + l->key), h("title", text(l->label)), h("b", text(l->label)));
}

Element SvgAndHtmlLists(const NoProps&) {
  State<std::vector<LinePtr>> lines = useState(std::vector<LinePtr>{});
  linesState.emplace(lines);
  return h("div", h("svg", each(lines.get(), lineKey, [](const LinePtr& l) { return LinkRow("svg-", l); })),
           h("div", each(lines.get(), lineKey, [](const LinePtr& l) { return LinkRow("html-", l); })));
}

TEST(EachBlocks, RowsKeepTheNamespaceOfWhereTheyAre) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(SvgAndHtmlLists));
  linesState->set({line("a", "one"), line("b", "two")});
  platform.runUntilIdle();
  for (const char* k : {"a", "b"}) {
    EXPECT_EQ(platform.getByTestId(std::string("svg-") + k)->ns, Namespace::Svg) << k;
    EXPECT_EQ(platform.getByTestId(std::string("html-") + k)->ns, Namespace::Html) << k;
  }
}

TEST(EachBlocks, ARowThatChangesShapeKeepsTheNodesThatStay) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(LineList));
  std::vector<LinePtr> lines;
  for (const char* k : {"a", "b", "c", "d"}) lines.push_back(line(k, k));
  linesState->set(lines);
  platform.runUntilIdle();
  const auto link = platform.getByTestId("link-c")->serial;
  const auto label = platform.getByTestId("label-c")->serial;

  // A value change is one command; a shape change touches only what differs.
  lines[2] = with(lines[2], [](Line& l) { l.label = "cc"; });
  linesState->set(lines);
  platform.runUntilIdle();
  EXPECT_EQ(renderer.lastPatchCommandCount(), 1u);
  lines[2] = with(lines[2], [](Line& l) { l.withNote = true; });
  linesState->set(lines);
  platform.runUntilIdle();
  EXPECT_TRUE(platform.hasText("note"));
  EXPECT_EQ(platform.getByTestId("link-c")->serial, link);
  EXPECT_EQ(platform.getByTestId("label-c")->serial, label);

  // The row goes on working as fibers: edits, events, removal.
  lines[2] = with(lines[2], [](Line& l) { l.label = "ccc"; });
  linesState->set(lines);
  platform.runUntilIdle();
  EXPECT_EQ(HeadlessDom::textContent(*platform.getByTestId("label-c")), "ccc");
  events.clear();
  platform.click(platform.getByTestId("label-c"));
  EXPECT_EQ(events, (std::vector<std::string>{"link c", "row c"}));
  lines.erase(lines.begin() + 2);
  linesState->set(lines);
  platform.runUntilIdle();
  EXPECT_TRUE(platform.dom().byTestId("c").empty());
}

}  // namespace
}  // namespace tw::view
