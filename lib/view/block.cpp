/*
 * Lays a row's header, listeners, node ids, value end offsets and value bytes out in one raw
 * allocation, in that order. layoutFor computes the offsets, make places the header, and the
 * owning Ptr's Deleter destroys the placed listeners before freeing the memory. Values are
 * appended in order and later rewritten in place by setValue. When a value no longer fits, or
 * listener room must change, copied builds a new block and the caller's Ptr is swapped to it.
 */
#include "lib/view/block.h"

#include <cstring>
#include <new>

namespace tw::view {

namespace {

constexpr std::size_t kRoomToGrow = 16;

constexpr std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

Block::Layout Block::layoutFor(std::size_t nodes, std::size_t values, std::size_t valueBytes, std::size_t listeners) {
  Layout l{};
  l.listeners = static_cast<std::uint32_t>(roundUp(sizeof(Block), alignof(NodeListener)));
  // Each node id and each value end is one uint32, so 3 nodes and 4 values take 12 and 16 bytes
  // after the listeners.
  l.ids = static_cast<std::uint32_t>(roundUp(l.listeners + listeners * sizeof(NodeListener), alignof(std::uint32_t)));
  l.ends = static_cast<std::uint32_t>(l.ids + nodes * sizeof(std::uint32_t));
  l.bytes = static_cast<std::uint32_t>(l.ends + values * sizeof(std::uint32_t));
  // Room for a value to grow a little (a counter that gains a digit, a label a word) without
  // moving the block; the allocator's granule rounds it up anyway.
  l.total = static_cast<std::uint32_t>(roundUp(l.bytes + valueBytes + kRoomToGrow, alignof(std::max_align_t)));
  return l;
}

Block::Ptr Block::make(const Shape& shape, std::size_t nodes, std::size_t values, std::size_t valueBytes,
                       std::size_t listeners) {
  const Layout layout = layoutFor(nodes, values, valueBytes, listeners);
  // The header is constructed in memory sized for the whole layout; the areas after it are raw
  // until filled through ids(), appendValue and appendListener.
  Ptr block(new (::operator new(layout.total)) Block());
  block->shape_ = &shape;
  block->layout_ = layout;
  block->nodes_ = static_cast<std::uint32_t>(nodes);
  block->values_ = static_cast<std::uint32_t>(values);
  block->listenerRoom_ = static_cast<std::uint32_t>(listeners);
  return block;
}

void Block::Deleter::operator()(Block* block) const {
  // The listeners were built with placement new, so nothing destroys them unless this loop does,
  // before the raw memory goes.
  for (auto& l : block->listeners()) l.~NodeListener();
  block->~Block();
  ::operator delete(block);
}

void Block::appendValue(std::string_view text) {
  const std::size_t start = bytesUsed();
  // An empty view may have no bytes at all to copy from.
  if (!text.empty()) std::memcpy(bytesStart() + start, text.data(), text.size());
  // Each end is the running total of bytes, so value i spans ends[i-1] to ends[i]; "ab" then "cde"
  // gives ends {2, 5}.
  endsStart()[valuesAdded_++] = static_cast<std::uint32_t>(start + text.size());
}

void Block::appendListener(std::uint16_t node, Listener&& listener) {
  // Placed in raw memory; the caller keeps the count within the room given to make.
  new (listenersStart() + listenersAdded_++) NodeListener{node, std::move(listener)};
}

Block::Ptr Block::copied(const Block& from, std::size_t valueBytes, std::size_t listeners) {
  Ptr to = make(*from.shape_, from.nodes_, from.values_, valueBytes, listeners);
  std::memcpy(to->idsStart(), from.idsStart(), from.nodes_ * sizeof(std::uint32_t));
  std::memcpy(to->endsStart(), from.endsStart(), from.valuesAdded_ * sizeof(std::uint32_t));
  std::memcpy(to->bytesStart(), from.bytesStart(), from.bytesUsed());
  to->valuesAdded_ = from.valuesAdded_;
  return to;
}

void Block::setValue(Ptr& block, std::size_t index, std::string_view text) {
  const std::size_t oldSize = block->value(index).size();
  const std::size_t used = block->bytesUsed();
  const std::size_t needed = used - oldSize + text.size();
  if (needed > block->bytesCapacity()) {
    // Half as much again, so that a value that keeps growing moves the block seldom.
    Ptr bigger = copied(*block, needed + needed / 2, block->listenerRoom_);
    // The new block was made with the same listener room, so every listener fits; the moved-from
    // ones are destroyed with the old block on assignment.
    for (auto& l : block->listeners()) bigger->appendListener(l.node, std::move(l.listener));
    block = std::move(bigger);
  }
  char* bytes = block->bytesStart();
  std::uint32_t* ends = block->endsStart();
  const std::size_t start = index ? ends[index - 1] : 0;
  const std::size_t end = start + oldSize;
  // Shifts the following values to their new place before the new text overwrites the gap; with
  // "ab","cde" and index 0 set to "wxyz", "cde" moves from offset 2 to 4.
  std::memmove(bytes + start + text.size(), bytes + end, used - end);
  if (!text.empty()) std::memcpy(bytes + start, text.data(), text.size());
  const auto delta = static_cast<std::uint32_t>(text.size() - oldSize);  // wraps around when it shrinks
  // Unsigned addition is modular, so a wrapped delta lowers the later ends by exactly the shrink;
  // the example above gives ends {4, 7}.
  for (std::size_t v = index; v < block->valuesAdded_; ++v) ends[v] += delta;
}

// The old block, and its listeners, are freed when the Ptr is reassigned.
void Block::resetListeners(Ptr& block, std::size_t count) { block = copied(*block, block->bytesCapacity(), count); }

}  // namespace tw::view
