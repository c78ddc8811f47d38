/*
 * Decodes and encodes %XX escapes. Both public decoders run one shared loop, which differs only in
 * whether a malformed escape aborts the decode or is copied through. The encoder writes each byte
 * outside the unreserved set as '%' and two uppercase hex digits.
 */
#include "lib/core/percent_encoding.h"

namespace tw {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes into `out`; answers false at the first malformed escape when `strict`.
bool decode(std::string_view text, bool plusIsSpace, bool strict, std::string& out) {
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // An escape needs two characters after '%', which is the test i + 2 < size. For "%4" (size
      // 2) that is 2 < 2, which fails, so hi and lo are both -1 and the escape counts as
      // malformed.
      const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        // For "%2F", hi is 2 and lo is 15, giving 47, which is '/'. The i += 2 then skips both
        // digits.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
      if (strict) return false;
    }
    // In the lenient case the '%' is copied as is, and the characters after it are handled as
    // plain text on later turns. '+' becomes a space only when plusIsSpace is set.
    out += (c == '+' && plusIsSpace) ? ' ' : c;
  }
  return true;
}

}  // namespace

std::optional<std::string> percentDecodeStrict(std::string_view text, bool plusIsSpace) {
  std::string out;
  if (!decode(text, plusIsSpace, true, out)) return std::nullopt;
  return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  decode(text, plusIsSpace, false, out);
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Taken unsigned so that bytes from 0x80 up index kHex correctly: 0xC3 gives "%C3".
    const auto u = static_cast<unsigned char>(c);
    const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                            u == '_' || u == '.' || u == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace tw
