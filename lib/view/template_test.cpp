// Repeated shapes are cloned from templates; the document must end up exactly as if every node
// had been created one by one.
#include <gtest/gtest.h>

#include "lib/platform/fake_platform.h"
#include "lib/view/hooks.h"
#include "lib/view/renderer.h"

namespace tw::view {
namespace {

struct Entry {
  std::string id, label, tone;
  bool operator==(const Entry&) const = default;
};
struct Entries {
  std::vector<Entry> items;
  bool operator==(const Entries&) const = default;
};
std::optional<State<Entries>> entriesState;
void setEntries(Entries next) { entriesState->set(std::move(next)); }
std::vector<std::string> removed;

// A row of several nodes: attributes that differ per row and ones that do not, a style, texts
// that differ and one that does not, an empty slot, and an SVG child with its own namespace.
Element EntryRow(const Entry& e) {
  return h("li", cls("tpl-row " + e.tone), attr("data-tpl-id", e.id), style("display", "flex"),
           h("span", cls("tpl-label"), text(e.label)), empty(),
           h("button", attr("aria-label", "Remove " + e.label), testId("remove-" + e.id),
             onClick([id = e.id] { removed.push_back(id); }), text("x")),
           h("svg", attr("viewBox", "0 0 4 4"), h("path", attr("d", "M0 0h" + e.id))));
}

Element EntryList(const NoProps&) {
  State<Entries> state = useState(Entries{});
  entriesState.emplace(state);
  Children rows;
  for (const auto& e : state.get().items) rows.push_back(keyed(e.id, EntryRow(e)));
  return h("ul", testId("tpl-list"), std::move(rows));
}

// The same rows written node by node, as plain creation would write them.
void writeNodeByNode(PatchWriter& w, std::uint32_t& nextId, std::uint32_t parent, const Element& e, Namespace ns) {
  const std::uint32_t id = nextId++;
  if (e.kind != Element::Kind::Host) {
    w.createText(id, e.kind == Element::Kind::Text ? e.tag : "");
  } else {
    const Namespace own = e.tag == "svg" ? Namespace::Svg : ns;
    w.createElement(id, own, e.tag);
    for (const auto& a : e.attrs) w.setAttribute(id, a.name, a.value);
    for (const auto& s : e.styles()) w.setStyle(id, s.name, s.value);
    for (const auto& c : e.children) writeNodeByNode(w, nextId, id, c, own);
  }
  w.insertBefore(parent, id, 0);
}

std::vector<Entry> entries(std::size_t count, const std::string& labelPrefix) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = std::to_string(i);
    out.push_back({"e" + n, labelPrefix + n, i % 3 == 0 ? "tone-debit" : "tone-credit"});
  }
  return out;
}

std::string expectedTree(const std::vector<Entry>& items) {
  HeadlessDom dom;
  PatchWriter w;
  std::uint32_t nextId = 2;
  const std::uint32_t list = nextId++;
  w.createElement(list, Namespace::Html, "ul");
  w.setAttribute(list, "data-testid", "tpl-list");
  for (const auto& e : items) writeNodeByNode(w, nextId, list, EntryRow(e), Namespace::Html);
  w.insertBefore(kRootNodeId, list, 0);
  const auto words = w.take();
  EXPECT_TRUE(dom.apply({reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4}));
  return dom.dump();
}

TEST(Templates, ClonedRowsGiveTheSameDocumentAsRowsCreatedNodeByNode) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(EntryList));

  // Created in one update, in a second one, and after edits of cloned rows.
  auto items = entries(6, "Lunch ");
  setEntries(Entries{items});
  platform.runUntilIdle();
  EXPECT_EQ(platform.dom().dump(), expectedTree(items));

  auto more = entries(9, "Rent ");
  setEntries(Entries{more});
  platform.runUntilIdle();
  EXPECT_EQ(platform.dom().dump(), expectedTree(more));

  more[4].label = "Groceries";
  more[7].tone = "tone-debit";
  setEntries(Entries{more});
  platform.runUntilIdle();
  EXPECT_EQ(platform.dom().dump(), expectedTree(more));

  // The namespace is not in the dump: the cloned SVG nodes keep theirs.
  const auto paths = platform.dom().all([](const auto& n, const std::string&) { return n.tag == "path"; }, {});
  ASSERT_EQ(paths.size(), more.size());
  for (const auto* p : paths) EXPECT_EQ(p->ns, Namespace::Svg);

  // The clone's nodes are bound to the right fibers: events reach the row's own handler.
  removed.clear();
  platform.click(platform.getByTestId("remove-e8"));
  EXPECT_EQ(removed, std::vector<std::string>{"e8"});
}

TEST(Templates, AnotherRowOfAKnownShapeIsOneCloneAndWhatDiffers) {
  FakePlatform platform;
  Renderer renderer(platform);
  renderer.mount(component(EntryList));
  auto items = entries(3, "Fuel ");
  setEntries(Entries{items});
  platform.runUntilIdle();

  // Whichever earlier row became the template, this one differs from it in the label and in
  // the five attribute values that name the row or its tone: one clone, six values, one insertion.
  items.push_back({"z9", "Zed", "tone-debit"});
  setEntries(Entries{items});
  platform.runUntilIdle();
  EXPECT_EQ(renderer.lastPatchCommandCount(), 8u);
  EXPECT_EQ(platform.dom().dump(), expectedTree(items));
}

}  // namespace
}  // namespace tw::view
