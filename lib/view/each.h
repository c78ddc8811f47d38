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
// std::shared_ptr<const std::vector<Item>> or a ChunkedList<Item>: state that keeps its lists that
// way re-renders a long list without copying it. A ChunkedList also lets the diff pass over the
// chunks that the previous render's list shares, so that a change to a few items of a long list
// costs about as much as the items changed.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/core/chunked_list.h"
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

// The two kinds of item lists each() takes, read alike.
template <class T>
struct VectorSource {
  using Item = T;
  std::shared_ptr<const std::vector<T>> items;

  std::size_t size() const { return items->size(); }
  const T& operator[](std::size_t index) const { return (*items)[index]; }
  static std::size_t sameRun(const VectorSource& a, std::size_t index, const VectorSource& b, std::size_t previousIndex,
                             std::size_t limit, bool backwards) {
    const std::vector<T>& x = *a.items;
    const std::vector<T>& y = *b.items;
    std::size_t n = 0;
    if (backwards) {
      while (n < limit && x[index - n] == y[previousIndex - n]) ++n;
    } else {
      while (n < limit && x[index + n] == y[previousIndex + n]) ++n;
    }
    return n;
  }
};

template <class T>
struct ChunkedSource {
  using Item = T;
  ChunkedList<T> items;

  std::size_t size() const { return items.size(); }
  const T& operator[](std::size_t index) const { return items[index]; }
  // A chunk both lists share, at the same place within it, is passed over without a look.
  static std::size_t sameRun(const ChunkedSource& a, std::size_t index, const ChunkedSource& b,
                             std::size_t previousIndex, std::size_t limit, bool backwards) {
    return a.items.sameRun(index, b.items, previousIndex, limit, backwards);
  }
};

template <class Source, class KeyOf, class Render, class Deps>
struct ListItemsOf final : ListItems {
  using Item = typename Source::Item;

  ListItemsOf(Source items, KeyOf keyOf, Render render, Deps deps)
      : source(std::move(items)), keyOf(std::move(keyOf)), renderItem(std::move(render)), deps(std::move(deps)) {
    type = &kListTypeTag<ListItemsOf>;
    size = source.size();
  }

  ListKey key(std::size_t index) const override {
    decltype(auto) k = std::invoke(keyOf, source[index]);
    if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(k)>>) {
      return ListKey{static_cast<std::uint64_t>(k), {}};
    } else {
      const std::string_view text = k;
      return ListKey{hashBytes(text), text};
    }
  }
  bool sameItem(std::size_t index, const ListItems& previous, std::size_t previousIndex) const override {
    if constexpr (std::equality_comparable<Item>) {
      return source[index] == static_cast<const ListItemsOf&>(previous).source[previousIndex];
    } else {
      return false;
    }
  }
  std::size_t sameRun(std::size_t index, const ListItems& previous, std::size_t previousIndex, std::size_t limit,
                      bool backwards) const override {
    if constexpr (std::equality_comparable<Item>) {
      return Source::sameRun(source, index, static_cast<const ListItemsOf&>(previous).source, previousIndex, limit,
                             backwards);
    } else {
      return 0;
    }
  }
  bool sameDeps(const ListItems& previous) const override {
    return deps == static_cast<const ListItemsOf&>(previous).deps;
  }
  Element render(std::size_t index) const override { return std::invoke(renderItem, source[index]); }

  Source source;
  KeyOf keyOf;
  Render renderItem;
  Deps deps;
};

template <class Source, class KeyOf, class Render, class... Deps>
Element makeEach(Source source, KeyOf keyOf, Render render, std::tuple<Deps...> deps) {
  using Item = typename Source::Item;
  using Key = std::invoke_result_t<const KeyOf&, const Item&>;
  static_assert(std::is_integral_v<std::remove_cvref_t<Key>> || kTextKey<Key>,
                "each(): a key is an integer, or text the item holds (a reference or string_view into it)");
  static_assert(std::is_same_v<std::invoke_result_t<const Render&, const Item&>, Element>,
                "each(): the render function takes an item and answers an Element");
  Element e;
  e.kind = Element::Kind::Each;
  e.payload = std::make_shared<ListItemsOf<Source, KeyOf, Render, std::tuple<Deps...>>>(
      std::move(source), std::move(keyOf), std::move(render), std::move(deps));
  return e;
}

}  // namespace detail

template <class Item, class KeyOf, class Render, class... Deps>
Element each(std::shared_ptr<const std::vector<Item>> items, KeyOf keyOf, Render render,
             std::tuple<Deps...> deps = {}) {
  return detail::makeEach(detail::VectorSource<Item>{std::move(items)}, std::move(keyOf), std::move(render),
                          std::move(deps));
}

template <class Item, class KeyOf, class Render, class... Deps>
Element each(ChunkedList<Item> items, KeyOf keyOf, Render render, std::tuple<Deps...> deps = {}) {
  return detail::makeEach(detail::ChunkedSource<Item>{std::move(items)}, std::move(keyOf), std::move(render),
                          std::move(deps));
}

template <class Item, class KeyOf, class Render, class... Deps>
Element each(std::vector<Item> items, KeyOf keyOf, Render render, std::tuple<Deps...> deps = {}) {
  return each(std::make_shared<const std::vector<Item>>(std::move(items)), std::move(keyOf), std::move(render),
              std::move(deps));
}

}  // namespace tw::view
