#pragma once
// Whether two byte strings are equal, compared inline eight bytes at a time. For the renderer's
// hot comparisons (tags, attribute names and values, texts), which are mostly short and equal:
// the WebAssembly C library's memcmp is a call that compares word by word only when both sides are
// 4-byte aligned, and the characters of a short std::string never are, so `==` on them walked
// byte by byte.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw {

inline bool sameBytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  for (; n >= 8; n -= 8, p += 8, q += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x != y) return false;
  }
  if (n >= 4) {
    std::uint32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, q, 4);
    if (x != y) return false;
    n -= 4;
    p += 4;
    q += 4;
  }
  for (; n > 0; --n, ++p, ++q) {
    if (*p != *q) return false;
  }
  return true;
}

}  // namespace tw
