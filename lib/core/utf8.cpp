/*
 * Checks, repairs and measures strict UTF-8, with utf8Sequence as the one rule all the other
 * functions apply. findUtf8Fault reports the first sequence it rejects, utf8Lossy and sanitizeUtf8
 * replace each rejected run by U+FFFD, and truncateUtf8 and utf8Length count code points with it.
 * Only findUtf8Fault jumps over ASCII runs with skipAscii; the others step one sequence at a time.
 */
#include "lib/core/utf8.h"

#include <cstdint>
#include <cstring>

namespace tw {

namespace {

// The end of the run of ASCII bytes from `i`, eight at a time: decrypted ledger copies are tens
// of megabytes of mostly ASCII text, checked before they are read.
std::size_t skipAscii(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  // Each 8-byte word is copied out with memcpy so any offset can be read. The word loop stops at
  // the first word holding a byte with its top bit set. The byte loop below then finds that byte,
  // or finishes a tail shorter than eight.
  for (std::uint64_t word = 0; i + sizeof word <= s.size(); i += sizeof word) {
    std::memcpy(&word, s.data() + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t utf8Sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t need;
  // lo and hi bound only the first continuation byte. The leads E0, ED, F0 and F4 narrow them to
  // exclude overlong forms, surrogates and values above U+10FFFF, and they are reset to 80..BF
  // after that byte.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    need = 1;
  else if (c == 0xE0)
    need = 2, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC)
    need = 2;
  else if (c == 0xED)
    need = 2, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF)
    need = 2;
  else if (c == 0xF0)
    need = 3, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3)
    need = 3;
  else if (c == 0xF4)
    need = 3, hi = 0x8F;
  else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // Running out of data counts like a wrong byte, and bad is the number of bytes accepted so
    // far: E2 82 at the end gives bad 2, and F4 90 gives bad 1.
    if (i + k >= s.size() || byte(i + k) < lo || byte(i + k) > hi) {
      bad = k;
      return 0;
    }
    lo = 0x80, hi = 0xBF;
  }
  return need + 1;
}

bool isValidUtf8(std::string_view s) { return !findUtf8Fault(s); }

std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes) {
  for (std::size_t i = skipAscii(bytes, 0); i < bytes.size(); i = skipAscii(bytes, i)) {
    std::size_t bad = 0;
    if (std::size_t n = utf8Sequence(bytes, i, bad)) {
      i += n;
      continue;
    }
    // A valid lead byte whose sequence is cut off by the end of the data.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // A non-lead byte such as 80 at the very end is invalid, not incomplete. E2 82 followed by
    // more text is also invalid, because i + bad stops short of the end.
    const bool truncated = i + bad == bytes.size() && lead >= 0xC2 && lead <= 0xF4;
    return Utf8Fault{i, std::string(bytes.substr(i, bad)), truncated};
  }
  return std::nullopt;
}

std::string describeUtf8Fault(const Utf8Fault& fault) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (char c : fault.sequence) {
    const auto b = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  if (fault.truncated) {
    return "incomplete UTF-8 sequence " + hex + " at byte " + std::to_string(fault.offset) + " (end of data)";
  }
  return "invalid UTF-8 sequence " + hex + " at byte " + std::to_string(fault.offset);
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    if (std::size_t n = utf8Sequence(bytes, i, bad)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      // bad is at least 1, so the loop always advances. C0 AF gives two replacements: C0 is no
      // lead byte, and AF is then a lone continuation.
      i += bad;
    }
  }
  return out;
}

std::string sanitizeUtf8(std::string_view in, bool keepNewlines) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    std::size_t bad = 0;
    std::size_t n = utf8Sequence(in, i, bad);
    if (n == 0) {
      out += kReplacement;
      i += bad;
      continue;
    }
    auto c = static_cast<unsigned char>(in[i]);
    // Only one-byte sequences can be controls, so U+FFFD itself survives a second pass and
    // sanitising twice changes nothing.
    bool control = n == 1 && (c < 0x20 || c == 0x7F);
    bool allowed = c == '\t' || (keepNewlines && (c == '\n' || c == '\r'));
    if (control && !allowed) {
      out += kReplacement;
    } else {
      out.append(in.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string truncateUtf8(std::string_view in, std::size_t maxChars) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < in.size() && chars < maxChars; ++chars) {
    std::size_t bad = 0;
    std::size_t n = utf8Sequence(in, i, bad);
    // An invalid byte is stepped over alone, not by bad, so E2 82 counts as two code points here.
    // The cut always falls on a sequence boundary.
    i += n == 0 ? 1 : n;
  }
  return std::string(in.substr(0, i));
}

std::size_t utf8Length(std::string_view in) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < in.size(); ++chars) {
    std::size_t bad = 0;
    std::size_t n = utf8Sequence(in, i, bad);
    i += n == 0 ? 1 : n;
  }
  return chars;
}

}  // namespace tw
