#include "lib/core/base64.h"

#include <array>
#include <cstdint>

namespace tw {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of each character, and bit 8 set for a character outside the alphabet, so that one
// test of four values OR-ed together checks a whole group.
constexpr std::array<std::uint32_t, 256> kValues = [] {
  std::array<std::uint32_t, 256> v{};
  v.fill(0x100);
  for (std::uint32_t i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
  return v;
}();

// Encrypted items run to tens of megabytes: both directions write into a buffer of the final
// size through a pointer, without a capacity check per character. Writes the Base64 of `bytes` at
// `o`, which has room for it.
void encodeInto(char* o, std::string_view bytes, const char* table, bool pad) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  const std::size_t rest = bytes.size() - whole;
  for (std::size_t i = 0; i < whole; i += 3, o += 4) {
    const std::uint32_t n = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
    o[0] = table[n >> 18];
    o[1] = table[(n >> 12) & 63];
    o[2] = table[(n >> 6) & 63];
    o[3] = table[n & 63];
  }
  if (rest != 0) {
    const std::uint32_t n = (std::uint32_t(in[whole]) << 16) | (rest == 2 ? std::uint32_t(in[whole + 1]) << 8 : 0);
    o[0] = table[n >> 18];
    o[1] = table[(n >> 12) & 63];
    if (rest == 2) o[2] = table[(n >> 6) & 63];
    if (pad) {
      if (rest == 1) o[2] = '=';
      o[3] = '=';
    }
  }
}

std::size_t encodedSize(std::size_t bytes, bool pad) {
  const std::size_t rest = bytes % 3;
  return bytes / 3 * 4 + (rest == 0 ? 0 : (pad ? 4 : rest + 1));
}

}  // namespace

std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet, bool pad) {
  std::string out(encodedSize(bytes.size(), pad), '\0');
  encodeInto(out.data(), bytes, alphabet == Base64Alphabet::UrlSafe ? kUrlAlphabet : kAlphabet, pad);
  return out;
}

void appendBase64(std::string& out, std::string_view bytes) {
  const std::size_t at = out.size();
  out.resize(at + encodedSize(bytes.size(), true));
  encodeInto(out.data() + at, bytes, kAlphabet, true);
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  if (!appendBase64Decoded(out, text)) return std::nullopt;
  return out;
}

bool appendBase64Decoded(std::string& out, std::string_view text) {
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = text.size() - 4;  // the only group that may hold padding
  const int pad = in[last + 3] != '=' ? 0 : (in[last + 2] == '=' ? 2 : 1);
  const std::size_t start = out.size();
  out.resize(start + text.size() / 4 * 3 - static_cast<std::size_t>(pad));
  char* o = out.data() + start;
  const auto refuse = [&] {
    out.resize(start);
    return false;
  };
  for (std::size_t i = 0; i < last; i += 4, o += 3) {
    const std::uint32_t a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]], d = kValues[in[i + 3]];
    if ((a | b | c | d) & 0x100) return refuse();
    const std::uint32_t n = (a << 18) | (b << 12) | (c << 6) | d;
    o[0] = static_cast<char>(n >> 16);
    o[1] = static_cast<char>((n >> 8) & 0xFF);
    o[2] = static_cast<char>(n & 0xFF);
  }
  const std::uint32_t a = kValues[in[last]], b = kValues[in[last + 1]];
  const std::uint32_t c = pad == 2 ? 0 : kValues[in[last + 2]];
  const std::uint32_t d = pad >= 1 ? 0 : kValues[in[last + 3]];
  if ((a | b | c | d) & 0x100) return refuse();
  // Bits that padding drops must be zero: every byte string has one encoding only.
  if ((pad == 2 && (b & 15)) || (pad == 1 && (c & 3))) return refuse();
  const std::uint32_t n = (a << 18) | (b << 12) | (c << 6) | d;
  o[0] = static_cast<char>(n >> 16);
  if (pad < 2) o[1] = static_cast<char>((n >> 8) & 0xFF);
  if (pad < 1) o[2] = static_cast<char>(n & 0xFF);
  return true;
}

}  // namespace tw
