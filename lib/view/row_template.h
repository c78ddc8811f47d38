#pragma once
// A row written once, with holes that each instance fills: for the rows of long lists.
//
//   const RowTemplate kRow(h("tr", h("td", cls("id"), textHole()),
//                            h("td", h("a", handlerHole(), textHole())),
//                            h("td", h("a", handlerHole(), attrHole("aria-label"), text("x")))));
//
//   each(rows, keyOf, [](const RowPtr& r) {
//     return kRow(std::to_string(r->id), onClick([id = r->id] { select(id); }), r->label,
//                 onClick([id = r->id] { remove(id); }), "Remove " + r->label);
//   })
//
// An instance takes one fill per hole. Texts fill the text and attribute holes, and event props
// (onClick, on, ...) the handler holes, each in document order: an element's own holes, in the
// order of its props, before those of its children. It renders exactly as the tree it stands
// for would, and can go wherever that tree could. What it saves is work. As a row of an each(),
// it is kept as one block whose update compares the holes and nothing else: no tree is built,
// matched against the row's shape and dropped on every render of the row. That matters for
// lists of thousands of rows that change often; other rows read better written with h() alone.
//
// The skeleton is fixed when the template is made, so it holds only what every row shares.
// The fast path takes a skeleton of host elements, texts and empty slots (no components, keys,
// controlled values, references or focus requests below its root); any other skeleton still
// renders correctly, through the ordinary path.
#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/view/element.h"

namespace tw::view {

// Holes of a skeleton.
Element textHole();
Prop attrHole(std::string name);
Prop handlerHole();

struct TemplateDefinition;

class RowTemplate {
 public:
  // Throws std::invalid_argument when the skeleton is not a host element.
  explicit RowTemplate(Element skeleton);

  // An instance. Throws std::invalid_argument when the fills do not match the holes, in number
  // or in kind.
  template <class... Fills>
  Element operator()(Fills&&... fills) const {
    static_assert(((std::is_convertible_v<Fills, std::string_view> || std::same_as<std::decay_t<Fills>, Prop>)&&...),
                  "a row template is filled with texts and event props");
    Element e = instance(kTextFills<Fills...>, (std::size_t{0} + ... + !kIsText<Fills>));
    (addFill(e, std::forward<Fills>(fills)), ...);
    checkFills(e);
    return e;
  }

 private:
  template <class T>
  static constexpr bool kIsText = std::is_convertible_v<T, std::string_view>;
  template <class... T>
  static constexpr std::size_t kTextFills = (std::size_t{0} + ... + kIsText<T>);

  Element instance(std::size_t texts, std::size_t handlers) const;
  static void addFill(Element& e, std::string&& text) { e.attrs.push_back({{}, std::move(text)}); }
  static void addFill(Element& e, std::string_view text) { e.attrs.push_back({{}, std::string(text)}); }
  static void addFill(Element& e, const char* text) { e.attrs.push_back({{}, text}); }
  static void addFill(Element& e, Prop handler);
  void checkFills(const Element& e) const;

  std::shared_ptr<const TemplateDefinition> definition_;
};

}  // namespace tw::view
