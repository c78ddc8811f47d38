// A row template's instance must give the document, and the events, that the tree it stands for
// gives: as a list row kept as a block, as an ordinary element, and when a row turns from one
// into the other.
#include "lib/view/row_template.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "lib/platform/fake_platform.h"
#include "lib/view/each.h"
#include "lib/view/hooks.h"
#include "lib/view/renderer.h"

namespace tw::view {
namespace {

struct Line {
  std::string key, label, tone;
  bool asTree = false;  // written with h() instead of the template
  // Trees only: one of the template's shape whose link handler sits on the label, and one of
  // another shape.
  bool handlerOnLabel = false, withNote = false;
  bool operator==(const Line&) const = default;
};
using LinePtr = std::shared_ptr<const Line>;
using Lines = std::vector<LinePtr>;
std::vector<std::string> events;

// Fixed and filled attributes, a style, fixed listeners and handler holes (on a node and below
// it), texts that are fixed, filled and empty slots, and an SVG child with a filled attribute.
Element lineTree(const Line& l) {
  Prop link = onClick([label = l.label] { events.push_back("link " + label); });
  return h("li", testId(l.key), cls("line " + l.tone), style("display", "flex"),
           on("click", [](EventContext&) { events.push_back("row"); }),
           on("focus", [key = l.key](EventContext&) { events.push_back("row focus " + key); }),
           h("a", l.handlerOnLabel ? Prop{} : std::move(link), attr("title", "open"),
             h("span", testId("label-" + l.key), l.handlerOnLabel ? std::move(link) : Prop{}, text(l.label))),
           l.withNote ? h("em", text("note")) : empty(), text("fixed"),
           h("button", on("focus", [key = l.key](EventContext&) { events.push_back("focus " + key); }),
             onClick([key = l.key] { events.push_back("remove " + key); }), text("x")),
           h("svg", attr("viewBox", "0 0 4 4"), h("path", attr("d", "M0 0h" + l.key))));
}

const RowTemplate kLine(h("li", attrHole("data-testid"), attrHole("class"), style("display", "flex"),
                          on("click", [](EventContext&) { events.push_back("row"); }), handlerHole(),
                          h("a", handlerHole(), attr("title", "open"), h("span", attrHole("data-testid"), textHole())),
                          empty(), text("fixed"), h("button", handlerHole(), handlerHole(), text("x")),
                          h("svg", attr("viewBox", "0 0 4 4"), h("path", attrHole("d")))));

Element lineRow(const Line& l) {
  if (l.asTree) return lineTree(l);
  return kLine(l.key, "line " + l.tone,
               on("focus", [key = l.key](EventContext&) { events.push_back("row focus " + key); }),
               onClick([label = l.label] { events.push_back("link " + label); }), "label-" + l.key, l.label,
               on("focus", [key = l.key](EventContext&) { events.push_back("focus " + key); }),
               onClick([key = l.key] { events.push_back("remove " + key); }), "M0 0h" + l.key);
}

std::optional<State<Lines>> linesState;
const std::string& lineKey(const LinePtr& l) { return l->key; }

Element TemplateList(const NoProps&) {
  State<Lines> lines = useState(Lines{});
  linesState.emplace(lines);
  return h("ul", each(lines.get(), lineKey, [](const LinePtr& l) { return lineRow(*l); }));
}

// The rows as keyed children of the list, each from `row`.
Element keyedRows(Element (*row)(const Line&)) {
  State<Lines> lines = useState(Lines{});
  linesState.emplace(lines);
  Children rows;
  for (const auto& l : lines.get()) rows.push_back(keyed(l->key, row(*l)));
  return h("ul", std::move(rows));
}

// The instances as keyed children: each one is expanded into its tree.
Element TemplateChildren(const NoProps&) { return keyedRows(lineRow); }

// What the instances stand for, written with h() alone.
Element TreeChildren(const NoProps&) { return keyedRows(lineTree); }

LinePtr line(const std::string& key, const std::string& label, const std::string& tone = "plain") {
  return std::make_shared<const Line>(Line{key, label, tone, false});
}

LinePtr with(const LinePtr& l, const std::function<void(Line&)>& edit) {
  Line copy = *l;
  edit(copy);
  return std::make_shared<const Line>(std::move(copy));
}

// One renderer with its list.
struct Shown {
  explicit Shown(Element (*list)(const NoProps&)) {
    renderer.mount(component(list));
    state = linesState;
  }
  void show(const Lines& lines) {
    state->set(lines);
    platform.runUntilIdle();
  }
  FakePlatform platform;
  Renderer renderer{platform};
  std::optional<State<Lines>> state;
};

TEST(RowTemplate, GivesTheDocumentOfTheTreeItStandsFor) {
  // Enough rows for the shape's document template, edits of every kind of hole, moves,
  // removals, and rows that turn into trees and back.
  std::vector<Lines> states;
  Lines s;
  for (const char* k : {"a", "b", "c", "d", "e"}) s.push_back(line(k, std::string("label ") + k));
  states.push_back(s);
  s[1] = with(s[1], [](Line& l) {
    l.label = "edited, and longer than the room a block keeps to spare";
    l.tone = "debit";
  });
  s[3] = with(s[3], [](Line& l) { l.label.clear(); });
  states.push_back(s);
  s[2] = with(s[2], [](Line& l) { l.asTree = true; });
  states.push_back(s);
  s[2] = with(s[2], [](Line& l) { l.label = "a tree now"; });
  s[3] = with(s[3], [](Line& l) {
    l.asTree = true;
    l.withNote = true;
  });
  std::swap(s[0], s[4]);
  s.erase(s.begin() + 1);
  s.push_back(line("f", "label f"));
  s.push_back(with(line("g", "label g"), [](Line& l) {  // a new row as a tree of another shape
    l.asTree = true;
    l.withNote = true;
  }));
  states.push_back(s);
  s[1] = with(s[1], [](Line& l) {  // "c"
    l.asTree = false;
    l.label = "back";
  });
  s[2] = with(s[2], [](Line& l) {  // "d", emptied before
    l.asTree = l.withNote = false;
    l.label = "filled again";
  });
  s[5] = with(s[5], [](Line& l) { l.asTree = l.withNote = false; });
  states.push_back(s);

  Shown blocks(TemplateList), expanded(TemplateChildren), trees(TreeChildren);
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE("state " + std::to_string(i));
    blocks.show(states[i]);
    expanded.show(states[i]);
    trees.show(states[i]);
    EXPECT_EQ(blocks.platform.dom().dump(), trees.platform.dom().dump());
    EXPECT_EQ(expanded.platform.dom().dump(), trees.platform.dom().dump());
  }
}

TEST(RowTemplate, AnUpdateWritesOnlyTheHolesThatChanged) {
  Shown shown(TemplateList);
  Lines lines;
  for (const char* k : {"a", "b", "c", "d"}) lines.push_back(line(k, k));
  shown.show(lines);
  const auto label = shown.platform.getByTestId("label-c")->serial;

  struct Case {
    const char* what;
    std::function<void(Line&)> edit;
    std::size_t commands;
  };
  const std::vector<Case> cases = {
      {"the label", [](Line& l) { l.label = "cc"; }, 1},
      {"a new record with the same content", [](Line&) {}, 0},
      {"the label and the class",
       [](Line& l) {
         l.label = "ccc";
         l.tone = "credit";
       },
       2},
  };
  for (const auto& c : cases) {
    const auto commits = shown.renderer.commitCount();
    lines[2] = with(lines[2], c.edit);
    shown.show(lines);
    // Nothing to write is no commit at all.
    const std::size_t written = shown.renderer.commitCount() == commits ? 0 : shown.renderer.lastPatchCommandCount();
    EXPECT_EQ(written, c.commands) << c.what;
  }
  EXPECT_EQ(HeadlessDom::textContent(*shown.platform.getByTestId("label-c")), "ccc");
  EXPECT_EQ(shown.platform.getByTestId("c")->attr("class"), "line credit");
  EXPECT_EQ(shown.platform.getByTestId("label-c")->serial, label);
}

TEST(RowTemplate, EventsReachTheLatestHandlersOfTheRowInOrder) {
  for (auto list : {TemplateList, TemplateChildren}) {
    SCOPED_TRACE(list == TemplateList ? "kept as blocks" : "expanded");
    Shown shown(list);
    Lines lines;
    for (const char* k : {"a", "b", "c"}) lines.push_back(line(k, k));
    shown.show(lines);
    auto& platform = shown.platform;
    auto* removeB = platform.dom().byText("x")[1];

    events.clear();
    platform.click(platform.getByTestId("label-b"));  // the span has no handler: the link's, then the row's
    platform.dispatch(domEvent("focus", removeB->id));
    platform.dispatch(domEvent("focus", platform.getByTestId("b")->id));
    platform.click(removeB);
    EXPECT_EQ(events, (std::vector<std::string>{"link b", "row", "focus b", "row focus b", "remove b", "row"}));

    // A row rendered again answers with that render's handlers, where that render put them: as
    // a tree of the same shape with the link's handler on the label, then as the template, twice.
    std::string labelB = "b";
    for (bool asTree : {true, false, false}) {
      lines[1] = with(lines[1], [&](Line& l) {
        l.asTree = asTree;
        l.handlerOnLabel = asTree;
        l.label += "!";
      });
      labelB += "!";
      shown.show(lines);
      events.clear();
      platform.click(platform.getByTestId("label-b")->parent);  // the link itself
      platform.click(platform.getByTestId("label-c"));
      // As the tree, the link has no handler of its own.
      const std::vector<std::string> expected =
          asTree ? std::vector<std::string>{"row", "link c", "row"}
                 : std::vector<std::string>{"link " + labelB, "row", "link c", "row"};
      EXPECT_EQ(events, expected) << (asTree ? "as a tree" : "as the template again");
    }
  }
}

TEST(RowTemplate, RefusesFillsThatDoNotMatchItsHoles) {
  const std::vector<std::pair<const char*, std::function<Element()>>> cases = {
      {"a text short",
       [] { return kLine("a", "b", on("focus", nullptr), onClick([] {}), "c", "d", onClick([] {}), onClick([] {})); }},
      {"a text over",
       [] {
         return kLine("a", "b", on("focus", nullptr), onClick([] {}), "c", "d", onClick([] {}), onClick([] {}), "e",
                      "f");
       }},
      {"a handler short",
       [] { return kLine("a", "b", on("focus", nullptr), onClick([] {}), "c", "d", onClick([] {}), "e"); }},
      {"a prop that is no handler",
       [] { return kLine("a", "b", on("focus", nullptr), onClick([] {}), "c", "d", cls("x"), onClick([] {}), "e"); }},
  };
  for (const auto& [what, make] : cases) EXPECT_THROW(make(), std::invalid_argument) << what;
  EXPECT_THROW(RowTemplate(text("not an element")), std::invalid_argument);
}

// A skeleton the fast path cannot keep: a component inside it, and a controlled value.
Element Badge(const std::string& label) { return h("b", text(label)); }
const RowTemplate kFormRow(h("li", attrHole("data-testid"), component(Badge, std::string("badge")),
                             h("input", value("fixed"), attrHole("aria-label")), textHole()));

Element FormRows(const NoProps&) {
  State<Lines> lines = useState(Lines{});
  linesState.emplace(lines);
  return h("ul", each(lines.get(), lineKey,
                      [](const LinePtr& l) { return kFormRow(l->key, "field " + l->label, l->label); }));
}

Element FormTrees(const NoProps&) {
  State<Lines> lines = useState(Lines{});
  linesState.emplace(lines);
  Children rows;
  for (const auto& l : lines.get()) {
    rows.push_back(keyed(l->key, h("li", testId(l->key), component(Badge, std::string("badge")),
                                   h("input", value("fixed"), ariaLabel("field " + l->label)), text(l->label))));
  }
  return h("ul", std::move(rows));
}

TEST(RowTemplate, ASkeletonThatCannotBeABlockStillRendersAsItsTree) {
  Shown rows(FormRows), trees(FormTrees);
  for (const Lines& lines :
       {Lines{line("a", "one"), line("b", "two"), line("c", "three")}, Lines{line("c", "three"), line("a", "one!")}}) {
    rows.show(lines);
    trees.show(lines);
    EXPECT_EQ(rows.platform.dom().dump(), trees.platform.dom().dump());
  }
}

// Instances inside an h() row and inside a skeleton are the trees they stand for.
const RowTemplate kCell(h("span", cls("cell"), h("b", textHole()), textHole()));
const RowTemplate kCellRow(h("li", attrHole("data-testid"), kCell("fixed", "cell"), h("i", textHole())));

Element NestedRows(const NoProps&) {
  State<Lines> lines = useState(Lines{});
  linesState.emplace(lines);
  return h("ul", each(lines.get(), lineKey, [](const LinePtr& l) {
             if (l->asTree) return h("li", testId(l->key), kCell(l->label, "cell"), h("i", text(l->tone)));
             return kCellRow(l->key, l->tone);
           }));
}

Element NestedTrees(const NoProps&) {
  State<Lines> lines = useState(Lines{});
  linesState.emplace(lines);
  Children rows;
  for (const auto& l : lines.get()) {
    const std::string bold = l->asTree ? l->label : "fixed";
    rows.push_back(keyed(l->key, h("li", testId(l->key), h("span", cls("cell"), h("b", text(bold)), text("cell")),
                                   h("i", text(l->tone)))));
  }
  return h("ul", std::move(rows));
}

TEST(RowTemplate, InstancesInsideARowOrASkeletonAreTheTreesTheyStandFor) {
  auto tree = [](const char* key, const char* label) {
    return std::make_shared<const Line>(Line{key, label, "tone", true});
  };
  Shown rows(NestedRows), trees(NestedTrees);
  for (const Lines& lines : {Lines{line("a", "one"), tree("b", "two"), tree("c", "three"), line("d", "four")},
                             Lines{tree("a", "one"), tree("b", "two!"), line("c", "three"), line("d", "four")}}) {
    rows.show(lines);
    trees.show(lines);
    EXPECT_EQ(rows.platform.dom().dump(), trees.platform.dom().dump());
  }
}

}  // namespace
}  // namespace tw::view
