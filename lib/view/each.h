#pragma once
// A keyed collection: one child per item of a vector, rendered by one function.
//
//   h("tbody", each(state.get().rows, [](const RowPtr& r) { return r->id; }, [](const RowPtr& r) {
//     return h("tr", h("td", text(r->label)));
//   }))
//
// The list keeps the items it rendered last. On the next render it matches items by key and
// calls the render function only for new items and for items that differ (`==`) from the one it
// rendered under the same key: with immutable records shared between states (shared_ptr), that
// is a pointer comparison, and an edit of one record renders one row out of ten thousand. Rows
// that moved keep their nodes and are moved, one document command each.
//
// Because unchanged items are not rendered again, the render function must depend only on its
// item (and on values that never change while the list is shown). Anything else it reads goes
// into the item, or into `deps`: when they differ from the previous render's, every item is
// rendered again. The render function runs outside any component, so it cannot use hooks; a row
// with state of its own is a component: `[](const RowPtr& r) { return component(Row, RowProps{r}); }`.
//
// A key is an integer, or text the item holds (a reference or a string_view into the item, never
// a new string): keys neither allocate nor outlive their items. The key depends on the item
// alone (an item equal to the previous one has its key). Keys should be unique; an item whose key
// repeats an earlier one's gets new nodes.
//
// The items are copied into the element, or shared with it when given as a
// std::shared_ptr<const std::vector<Item>>: state that keeps its lists that way re-renders a long
// list without copying it.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/view/element.h"
#include "lib/view/string_map.h"

namespace tw::view {

// The key of one item: the integer itself, or the text with its hash.
struct ListKey {
  std::uint64_t number = 0;
  std::string_view text;
  bool operator==(const ListKey& other) const { return number == other.number && text == other.text; }
};

struct ListKeyHash {
  std::uint64_t operator()(const ListKey& k) const {
    // Integer keys are often consecutive: spread them over the table's low bits.
    const std::uint64_t h = k.number * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
  }
};

// What the renderer needs of an each() element's items, whatever their type.
struct ListItems {
  virtual ~ListItems() = default;
  const void* type = nullptr;  // one per item type, key and render function: lists of one kind
  std::size_t size = 0;
  virtual ListKey key(std::size_t index) const = 0;
  // Whether item `index` equals item `previousIndex` of `previous` (a list of the same type).
  virtual bool sameItem(std::size_t index, const ListItems& previous, std::size_t previousIndex) const = 0;
  // How many items, from `index` and `previousIndex` on (towards the start when `backwards`),
  // equal their counterparts in `previous`; at most `limit`.
  virtual std::size_t sameRun(std::size_t index, const ListItems& previous, std::size_t previousIndex,
                              std::size_t limit, bool backwards) const = 0;
  virtual bool sameDeps(const ListItems& previous) const = 0;
  virtual Element render(std::size_t index) const = 0;
};

namespace detail {

template <class T>
inline constexpr char kListTypeTag = 0;

template <class K>
constexpr bool kTextKey = std::is_convertible_v<K, std::string_view> &&
                          (std::is_lvalue_reference_v<K> || std::same_as<std::remove_cvref_t<K>, std::string_view>);

template <class Item, class KeyOf, class Render, class Deps>
struct ListItemsOf final : ListItems {
  ListItemsOf(std::shared_ptr<const std::vector<Item>> items, KeyOf keyOf, Render render, Deps deps)
      : owner(std::move(items)), keyOf(std::move(keyOf)), renderItem(std::move(render)), deps(std::move(deps)) {
    type = &kListTypeTag<ListItemsOf>;
    size = owner->size();
  }

  ListKey key(std::size_t index) const override {
    decltype(auto) k = std::invoke(keyOf, (*owner)[index]);
    if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(k)>>) {
      return ListKey{static_cast<std::uint64_t>(k), {}};
    } else {
      const std::string_view text = k;
      return ListKey{hashBytes(text), text};
    }
  }
  bool sameItem(std::size_t index, const ListItems& previous, std::size_t previousIndex) const override {
    if constexpr (std::equality_comparable<Item>) {
      return (*owner)[index] == (*static_cast<const ListItemsOf&>(previous).owner)[previousIndex];
    } else {
      return false;
    }
  }
  std::size_t sameRun(std::size_t index, const ListItems& previous, std::size_t previousIndex, std::size_t limit,
                      bool backwards) const override {
    if constexpr (std::equality_comparable<Item>) {
      const std::vector<Item>& a = *owner;
      const std::vector<Item>& b = *static_cast<const ListItemsOf&>(previous).owner;
      std::size_t n = 0;
      if (backwards) {
        while (n < limit && a[index - n] == b[previousIndex - n]) ++n;
      } else {
        while (n < limit && a[index + n] == b[previousIndex + n]) ++n;
      }
      return n;
    } else {
      return 0;
    }
  }
  bool sameDeps(const ListItems& previous) const override {
    return deps == static_cast<const ListItemsOf&>(previous).deps;
  }
  Element render(std::size_t index) const override { return std::invoke(renderItem, (*owner)[index]); }

  std::shared_ptr<const std::vector<Item>> owner;
  KeyOf keyOf;
  Render renderItem;
  Deps deps;
};

}  // namespace detail

template <class Item, class KeyOf, class Render, class... Deps>
Element each(std::shared_ptr<const std::vector<Item>> items, KeyOf keyOf, Render render,
             std::tuple<Deps...> deps = {}) {
  using Key = std::invoke_result_t<const KeyOf&, const Item&>;
  static_assert(std::is_integral_v<std::remove_cvref_t<Key>> || detail::kTextKey<Key>,
                "each(): a key is an integer, or text the item holds (a reference or string_view into it)");
  static_assert(std::is_same_v<std::invoke_result_t<const Render&, const Item&>, Element>,
                "each(): the render function takes an item and answers an Element");
  Element e;
  e.kind = Element::Kind::Each;
  e.items = std::make_shared<detail::ListItemsOf<Item, KeyOf, Render, std::tuple<Deps...>>>(
      std::move(items), std::move(keyOf), std::move(render), std::move(deps));
  return e;
}

template <class Item, class KeyOf, class Render, class... Deps>
Element each(std::vector<Item> items, KeyOf keyOf, Render render, std::tuple<Deps...> deps = {}) {
  return each(std::make_shared<const std::vector<Item>>(std::move(items)), std::move(keyOf), std::move(render),
              std::move(deps));
}

}  // namespace tw::view
