/*
 * Implements the browser string operations declared alongside on UTF-8 bytes. decodeUtf8 and
 * appendUtf8 convert between bytes and code points, and trimJs, toLowerJs, upperFirst and cutUtf16
 * build on them. The per-code-point case tables in the anonymous namespace serve the lower- and
 * upper-casing functions. Results that take more than one code point are spelled out by those
 * callers. The trim and lower loops handle ASCII bytes directly, without decoding.
 */
#include "lib/ledger_model/text.h"

namespace tw::ledger {
namespace {

// One code point's simple case partner in the scripts that readers meet in ledgers. Multi-
// character mappings are handled by the callers that need them (ß, İ).
std::uint32_t lowerOf(std::uint32_t c) {
  // In ASCII only A–Z change, and they shift by 32, so 'A' (0x41) becomes 'a' (0x61).
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // Latin-1 capitals sit 32 below their small letters; 0xD7 inside the range has no partner and is
  // left alone.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x178) return 0xFF;
  // In these blocks each capital has an even code point and its small letter follows it, so 0x100
  // maps to 0x101 and an odd input is already lower.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return c % 2 == 0 ? c + 1 : c;
  // Here the pairing is shifted by one: capitals are odd and the small letter is the next even
  // code point.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  // 0x3A2 is skipped because upperOf sends 0x3C2 to 0x3A3, not to 0x3A2.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  // The first sixteen Cyrillic capitals lie 80 below their small letters, and the next thirty-two
  // lie only 32 below.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return c % 2 == 0 ? c + 1 : c;
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE) return c % 2 == 1 ? c + 1 : c;
  return c;
}

// Inverse of lowerOf over the same ranges, plus a few small letters (0xB5, 0x131, 0x17F) whose
// capital lies outside their own block.
std::uint32_t upperOf(std::uint32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  if (c == 0x131) return 'I';
  if (c == 0x17F) return 'S';
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return c % 2 == 1 ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  // Tested before the 0x3B1–0x3CB range, which would otherwise map it to 0x3A2.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return c % 2 == 1 ? c - 1 : c;
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x4C1 && c <= 0x4CE) return c % 2 == 0 ? c - 1 : c;
  return c;
}

// Takes the language part before the first '-' or '_' (the whole string if neither occurs), so
// "tr-TR" and "az_AZ" both match, while mixed case such as "Tr" does not.
bool isTurkic(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("-_"));
  return language == "tr" || language == "az" || language == "TR" || language == "AZ";
}

}  // namespace

bool isJsWhitespace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The lead byte chooses the length. When the text ends before the sequence would, the lead byte is
// returned as is and i moves by one, so i always advances by at least one byte and callers' loops
// end.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[k])); };
  const std::uint32_t c = byte(i);
  if (c < 0x80 || i + 1 >= text.size()) {
    ++i;
    return c;
  }
  if (c < 0xE0) {
    // For the bytes 0xC3 0xA9: (0x03 << 6) | 0x29 = 0xE9.
    const std::uint32_t cp = ((c & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    i += 2;
    return cp;
  }
  if (c < 0xF0 && i + 2 < text.size()) {
    const std::uint32_t cp = ((c & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    i += 3;
    return cp;
  }
  if (i + 3 < text.size()) {
    const std::uint32_t cp =
        ((c & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
    i += 4;
    return cp;
  }
  ++i;
  return c;
}

// Picks the shortest form by range: 0xE9 is below 0x800, so it becomes 0xC3 0xA9, the reverse of
// decodeUtf8's example.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Returns a view into text, so the result must not outlive the buffer it was cut from.
std::string_view trimJs(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto c = static_cast<unsigned char>(text[begin]);
    if (c < 0x80) {
      if (!isJsWhitespace(c)) break;
      ++begin;
      continue;
    }
    // For a non-ASCII lead, one code point is decoded on a copy of the index, so begin only moves
    // past it if it is white space.
    std::size_t next = begin;
    if (!isJsWhitespace(decodeUtf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) {
      if (!isJsWhitespace(c)) break;
      --end;
      continue;
    }
    // Walks back over continuation bytes (10xxxxxx) to the lead byte of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    // The decode must end exactly at end. Otherwise the bytes from start do not form one sequence
    // ending there, and trimming stops.
    if (!isJsWhitespace(decodeUtf8(text, next)) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string toLowerJs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    const std::uint32_t cp = decodeUtf8(text, i);
    if (cp == 0x130) {  // İ lower-cases to i and a combining dot above
      out += "i\xCC\x87";
      continue;
    }
    appendUtf8(out, lowerOf(cp));
  }
  return out;
}

// Only the first code point changes and the rest is copied byte for byte. The one extra reserved
// byte covers the Turkic i, which grows from one byte to two.
std::string upperFirst(std::string_view text, std::string_view locale) {
  if (text.empty()) return {};
  std::size_t next = 0;
  const std::uint32_t first = decodeUtf8(text, next);
  std::string out;
  out.reserve(text.size() + 1);
  // These two map to more than one code point, so they are written out rather than taken from
  // upperOf.
  if (first == 0xDF) {
    out += "SS";
  } else if (first == 0x149) {
    out += "\xCA\xBCN";
  } else if (first == 'i' && isTurkic(locale)) {
    out += "\xC4\xB0";
  } else {
    appendUtf8(out, upperOf(first));
  }
  out.append(text.substr(next));
  return out;
}

// Counts UTF-16 units from each lead byte alone: a four-byte sequence is a surrogate pair (2
// units) and every other sequence is 1. For 'a', 'b' and one four-byte code point with units = 3,
// the pair would reach 4 > 3, so only "ab" is returned.
std::string_view cutUtf16(std::string_view text, std::size_t units) {
  std::size_t counted = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::size_t width = length == 4 ? 2 : 1;
    if (counted + width > units) break;
    counted += width;
    i += length;
  }
  // i can run past the end when a lead byte promises more bytes than remain; the choice keeps the
  // length within the text.
  return text.substr(0, i < text.size() ? i : text.size());
}

}  // namespace tw::ledger
