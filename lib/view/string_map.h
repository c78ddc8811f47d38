#pragma once
// A map from small keys (borrowed string views, list keys) to small integers, for look-ups that
// must not allocate per key: open addressing with linear probing over a power-of-two table. Keys
// are stored as they are, so views among them must outlive the map's use of them. `reset` empties
// the map in constant time (a slot only counts when it carries the current generation) and keeps
// the table for the next round.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tw::view {

inline std::uint64_t hashBytes(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a: the keys are short, mostly digits
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

struct BytesHash {
  std::uint64_t operator()(std::string_view s) const { return hashBytes(s); }
};

template <class Key, class Hash>
class KeyIndexMap {
 public:
  // Empties the map and makes room for `expected` entries. A table far larger than needed is
  // given back, so that one huge list does not pin its memory for the small ones after it.
  void reset(std::size_t expected) {
    std::size_t wanted = 16;
    while (wanted < expected * 2) wanted *= 2;
    if (slots_.size() < wanted || slots_.size() > wanted * 16) {
      slots_.assign(wanted, Slot{});
      generation_ = 1;
    } else if (++generation_ == 0) {  // the counter wrapped: old stamps would read as current
      slots_.assign(slots_.size(), Slot{});
      generation_ = 1;
    }
    size_ = 0;
  }

  // Adds `key` unless present; the first value for a key is the one kept.
  void insert(const Key& key, std::uint32_t value) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t h = Hash{}(key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.generation != generation_) {
        s = Slot{h, key, value, generation_};
        ++size_;
        return;
      }
      if (s.hash == h && s.key == key) return;
    }
  }

  const std::uint32_t* find(const Key& key) const {
    if (size_ == 0) return nullptr;
    const std::uint64_t h = Hash{}(key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.generation != generation_) return nullptr;
      if (s.hash == h && s.key == key) return &s.value;
    }
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return slots_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    Key key{};
    std::uint32_t value = 0;
    std::uint32_t generation = 0;
  };

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::uint32_t oldGeneration = generation_;
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    generation_ = 1;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.generation == oldGeneration) insert(s.key, s.value);
    }
  }

  std::vector<Slot> slots_;
  std::uint32_t generation_ = 1;
  std::size_t size_ = 0;
};

using StringViewMap = KeyIndexMap<std::string_view, BytesHash>;

}  // namespace tw::view
