#pragma once
// The generator's own random source: xoshiro256** seeded through splitmix64. The standard
// library's distributions differ between implementations, so every draw here is plain integer
// arithmetic and one seed gives the same ledger on every compiler and machine.
#include <cstdint>
#include <span>

namespace tw::ledgergen {

class Random {
 public:
  explicit Random(std::uint64_t seed);

  std::uint64_t next();
  // 0 <= result < bound (0 for a bound of 0). The modulo bias is far below anything a synthetic
  // ledger could show.
  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  // lo <= result <= hi.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  // True in `perMille` draws out of a thousand.
  bool chance(unsigned perMille) { return below(1000) < perMille; }

  template <class T>
  const T& pick(std::span<const T> items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_[4];
};

}  // namespace tw::ledgergen
