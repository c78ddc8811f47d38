#pragma once
// A long list whose copies share its items chunk by chunk. State that is replaced on every change
// (a table's rows, a ledger's transactions) copies its list each time: with this, a copy costs a
// pointer per chunk of up to kMaxChunk items, and a change copies only the chunk it touches. Two
// lists that share a chunk at the same place are known to agree there without a look at the items,
// which lets a keyed diff pass over an unchanged stretch a chunk at a time.
//
// Reading is through the const members. Every change first makes the chunk it touches this
// list's own, so a change is never seen through another copy. Reading by index costs a division
// while the chunks are full, else a binary search over them; the iterators walk chunk by chunk.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tw {

template <class T>
class ChunkedList {
 public:
  using Chunk = std::vector<T>;
  using value_type = T;
  using size_type = std::size_t;
  static constexpr std::size_t kMaxChunk = 512;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const T& operator*() const { return (*list_->chunks_[chunk_])[offset_]; }
    const T* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++offset_ == list_->chunks_[chunk_]->size()) {
        ++chunk_;
        offset_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return chunk_ == other.chunk_ && offset_ == other.offset_; }

   private:
    friend class ChunkedList;
    const_iterator(const ChunkedList* list, std::size_t chunk, std::size_t offset)
        : list_(list), chunk_(chunk), offset_(offset) {}
    const ChunkedList* list_ = nullptr;
    std::size_t chunk_ = 0, offset_ = 0;
  };

  ChunkedList() = default;
  explicit ChunkedList(std::vector<T> items) {
    if (items.size() <= kMaxChunk) {
      if (!items.empty()) appendChunk(std::make_shared<Chunk>(std::move(items)));
      return;
    }
    for (std::size_t at = 0; at < items.size(); at += kMaxChunk) {
      const std::size_t end = std::min(items.size(), at + kMaxChunk);
      appendChunk(std::make_shared<Chunk>(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(at)),
                                          std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end))));
    }
  }

  // ---- reading ----
  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
  bool empty() const { return ends_.empty(); }
  const T& operator[](std::size_t index) const {
    const std::size_t c = chunkOf(index);
    return (*chunks_[c])[index - chunkStart(c)];
  }
  const T& at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("ChunkedList::at");
    return (*this)[index];
  }
  const T& front() const { return chunks_.front()->front(); }
  const T& back() const { return chunks_.back()->back(); }
  const_iterator begin() const { return const_iterator(this, 0, 0); }
  const_iterator end() const { return const_iterator(this, chunks_.size(), 0); }
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    for (const auto& chunk : chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
  }

  // The chunks, for code that walks two lists side by side.
  std::size_t chunkCount() const { return chunks_.size(); }
  const Chunk& chunk(std::size_t c) const { return *chunks_[c]; }
  std::size_t chunkStart(std::size_t c) const { return c == 0 ? 0 : ends_[c - 1]; }
  // The chunk holding `index` (index < size()). A list built whole or by appending has full
  // chunks, and keeps them through changes in place: there the chunk is found by a division, and
  // only after an insertion or a removal by a search.
  std::size_t chunkOf(std::size_t index) const {
    const std::size_t guess = index / kMaxChunk;
    if (guess < ends_.size() && chunkStart(guess) <= index && index < ends_[guess]) return guess;
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
  }
  // Whether chunk `c` of this list is chunk `otherChunk` of `other`, shared rather than equal.
  bool sharesChunk(std::size_t c, const ChunkedList& other, std::size_t otherChunk) const {
    return chunks_[c] == other.chunks_[otherChunk];
  }

  // How many items, from `index` on and from `otherIndex` of `other` on (towards the start when
  // `backwards`), equal their counterparts; at most `limit`. A chunk both lists share, at the same
  // place within it, is passed over without a look at its items.
  std::size_t sameRun(std::size_t index, const ChunkedList& other, std::size_t otherIndex, std::size_t limit,
                      bool backwards) const {
    std::size_t n = 0;
    while (n < limit) {
      const std::size_t i = backwards ? index - n : index + n;
      const std::size_t j = backwards ? otherIndex - n : otherIndex + n;
      const std::size_t cx = chunkOf(i), cy = other.chunkOf(j);
      const std::size_t ox = i - chunkStart(cx), oy = j - other.chunkStart(cy);
      const Chunk& x = chunk(cx);
      const Chunk& y = other.chunk(cy);
      const std::size_t span =
          backwards ? std::min({ox + 1, oy + 1, limit - n}) : std::min({x.size() - ox, y.size() - oy, limit - n});
      if (ox == oy && sharesChunk(cx, other, cy)) {
        n += span;
        continue;
      }
      for (std::size_t k = 0; k < span; ++k) {
        const bool same = backwards ? x[ox - k] == y[oy - k] : x[ox + k] == y[oy + k];
        if (!same) return n + k;
      }
      n += span;
    }
    return n;
  }

  // An edit of one item of a long list compares the items of the chunk it copied, not the whole
  // list.
  bool operator==(const ChunkedList& other) const {
    return size() == other.size() && sameRun(0, other, 0, size(), false) == size();
  }

  // ---- changing ----
  void set(std::size_t index, T item) {
    const std::size_t c = chunkOf(index);
    own(c)[index - chunkStart(c)] = std::move(item);
  }
  void push_back(T item) { insert(size(), std::move(item)); }
  void insert(std::size_t index, T item) {
    // Appending starts a new chunk when the last one is full: a list built by appending keeps
    // full chunks.
    if (index == size() && (chunks_.empty() || chunks_.back()->size() >= kMaxChunk)) {
      auto chunk = std::make_shared<Chunk>();
      chunk->reserve(kMaxChunk);
      chunk->push_back(std::move(item));
      appendChunk(std::move(chunk));
      return;
    }
    // At a chunk boundary the item goes to the end of the chunk before.
    const std::size_t c = index == size() ? chunks_.size() - 1 : chunkOf(index);
    Chunk& chunk = own(c);
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(index - chunkStart(c)), std::move(item));
    for (std::size_t k = c; k < ends_.size(); ++k) ++ends_[k];
    if (chunk.size() > kMaxChunk) split(c);
  }
  void erase(std::size_t index) {
    const std::size_t c = chunkOf(index);
    Chunk& chunk = own(c);
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(index - chunkStart(c)));
    for (std::size_t k = c; k < ends_.size(); ++k) --ends_[k];
    if (chunk.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
      ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(c));
    }
  }
  // Removes the items `remove` holds for; chunks without one stay shared. Answers how many went.
  template <class Pred>
  std::size_t eraseIf(Pred remove) {
    std::vector<std::shared_ptr<Chunk>> kept;
    kept.reserve(chunks_.size());
    std::size_t removed = 0;
    for (auto& shared : chunks_) {
      const Chunk& chunk = *shared;
      const auto first = std::find_if(chunk.begin(), chunk.end(), [&](const T& item) { return remove(item); });
      if (first == chunk.end()) {
        kept.push_back(std::move(shared));
        continue;
      }
      auto left = std::make_shared<Chunk>(chunk.begin(), first);
      for (auto it = std::next(first); it != chunk.end(); ++it) {
        if (!remove(*it)) left->push_back(*it);
      }
      removed += chunk.size() - left->size();
      if (!left->empty()) kept.push_back(std::move(left));
    }
    chunks_.clear();
    ends_.clear();
    for (auto& chunk : kept) appendChunk(std::move(chunk));
    return removed;
  }
  void clear() {
    chunks_.clear();
    ends_.clear();
  }

 private:
  void appendChunk(std::shared_ptr<Chunk> chunk) {
    ends_.push_back(size() + chunk->size());
    chunks_.push_back(std::move(chunk));
  }
  Chunk& own(std::size_t c) {
    if (chunks_[c].use_count() != 1) chunks_[c] = std::make_shared<Chunk>(*chunks_[c]);
    return *chunks_[c];
  }
  void split(std::size_t c) {
    Chunk& full = *chunks_[c];
    const auto half = static_cast<std::ptrdiff_t>(full.size() / 2);
    auto second =
        std::make_shared<Chunk>(std::make_move_iterator(full.begin() + half), std::make_move_iterator(full.end()));
    full.erase(full.begin() + half, full.end());
    ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(c), chunkStart(c) + full.size());
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(second));
  }

  std::vector<std::shared_ptr<Chunk>> chunks_;  // none empty
  std::vector<std::size_t> ends_;               // ends_[c]: the index after chunk c's last item
};

}  // namespace tw
