#pragma once
// A list row kept as one record (renderer_block.cpp): its shape, its nodes' ids, its listeners
// and its values, in one allocation. Internal to the view layer.
//
// A long list holds thousands of these, and an update of every tenth row reads a few of them
// each, mostly from memory the cache lost long ago. Held in separate vectors and strings, one
// row was a dozen scattered cache lines; held together, it is a few adjacent ones, and making
// or dropping a row is one allocation. The values (attribute values and texts, in document
// order) are packed one after the other in a byte area with a little room to spare, so that a
// value that grows a little is rewritten in place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "lib/view/element.h"

namespace tw::view {

struct Shape;

class Block {
 public:
  struct NodeListener {
    std::uint16_t node;  // index in document order
    Listener listener;
  };
  struct Deleter {
    void operator()(Block* block) const;
  };
  using Ptr = std::unique_ptr<Block, Deleter>;

  // A block with room for exactly `listeners` listeners, `values` values of `valueBytes` bytes
  // in all, and `nodes` ids (to be filled in through ids()). Values and listeners are then
  // appended in document order.
  static Ptr make(const Shape& shape, std::size_t nodes, std::size_t values, std::size_t valueBytes,
                  std::size_t listeners);

  const Shape* shape() const { return shape_; }

  std::span<std::uint32_t> ids() { return {idsStart(), nodes_}; }
  std::span<const std::uint32_t> ids() const { return {idsStart(), nodes_}; }

  std::size_t valueCount() const { return valuesAdded_; }
  std::string_view value(std::size_t index) const {
    const std::uint32_t* ends = endsStart();
    const std::uint32_t start = index ? ends[index - 1] : 0;
    return {bytesStart() + start, ends[index] - start};
  }
  void appendValue(std::string_view text);
  // Rewrites one value; the block moves when the bytes no longer fit. `text` must not point
  // into the block.
  static void setValue(Ptr& block, std::size_t index, std::string_view text);

  std::span<NodeListener> listeners() { return {listenersStart(), listenersAdded_}; }
  std::span<const NodeListener> listeners() const { return {listenersStart(), listenersAdded_}; }
  void appendListener(std::uint16_t node, Listener&& listener);
  // Drops every listener and makes room for exactly `count` new ones (the block may move).
  static void resetListeners(Ptr& block, std::size_t count);

  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

 private:
  Block() = default;
  ~Block() = default;

  struct Layout {
    std::uint32_t listeners, ids, ends, bytes, total;  // offsets from the block's start, and its size
  };
  static Layout layoutFor(std::size_t nodes, std::size_t values, std::size_t valueBytes, std::size_t listeners);
  // The same nodes and values in a new allocation, with room for `valueBytes` bytes of values
  // and `listeners` listeners; the listeners stay behind.
  static Ptr copied(const Block& from, std::size_t valueBytes, std::size_t listeners);

  char* base() { return reinterpret_cast<char*>(this); }
  const char* base() const { return reinterpret_cast<const char*>(this); }
  NodeListener* listenersStart() { return reinterpret_cast<NodeListener*>(base() + layout_.listeners); }
  const NodeListener* listenersStart() const {
    return reinterpret_cast<const NodeListener*>(base() + layout_.listeners);
  }
  std::uint32_t* idsStart() { return reinterpret_cast<std::uint32_t*>(base() + layout_.ids); }
  const std::uint32_t* idsStart() const { return reinterpret_cast<const std::uint32_t*>(base() + layout_.ids); }
  std::uint32_t* endsStart() { return reinterpret_cast<std::uint32_t*>(base() + layout_.ends); }
  const std::uint32_t* endsStart() const { return reinterpret_cast<const std::uint32_t*>(base() + layout_.ends); }
  char* bytesStart() { return base() + layout_.bytes; }
  const char* bytesStart() const { return base() + layout_.bytes; }
  std::size_t bytesUsed() const { return valuesAdded_ ? endsStart()[valuesAdded_ - 1] : 0; }
  std::size_t bytesCapacity() const { return layout_.total - layout_.bytes; }

  const Shape* shape_ = nullptr;
  Layout layout_{};
  std::uint32_t nodes_ = 0, values_ = 0, listenerRoom_ = 0;
  std::uint32_t valuesAdded_ = 0, listenersAdded_ = 0;
};

}  // namespace tw::view
