// Numbers and strings as JSON.stringify writes them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "lib/core/utf8.h"
#include "lib/ledger_model/json_out.h"
#include "lib/ledger_model/write.h"

namespace tw::ledger {
namespace {

// The shortest digits that read back as `value` (positive, finite), and the power of ten of the
// first: 1234.5 -> ("12345", 3). {fmt} finds them with Dragonbox, the same digits as the
// browser's Number-to-String (shortest, and the closest of the shortest), on both toolchains and
// in any C locale.
struct Digits {
  char text[24];
  int count = 0;
  int exponent = 0;  // the power of ten of the first digit
};

Digits shortestDigits(double value) {
  char buffer[48];
  const auto written = fmt::format_to_n(buffer, sizeof buffer, FMT_COMPILE("{}"), value);
  const std::string_view text(buffer, written.size);  // "1234.5", "0.001", "1e+21", "1.5e-07"
  const auto e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  int explicitExponent = 0;
  if (e != std::string_view::npos) {
    const bool negative = text[e + 1] == '-';
    for (char c : text.substr(e + 2)) explicitExponent = explicitExponent * 10 + (c - '0');
    if (negative) explicitExponent = -explicitExponent;
  }
  const auto point = mantissa.find('.');
  const int beforePoint = static_cast<int>(point == std::string_view::npos ? mantissa.size() : point);
  Digits d;
  int leadingZeros = 0;
  for (char c : mantissa) {
    if (c == '.') continue;
    if (d.count == 0 && c == '0') {
      ++leadingZeros;
      continue;
    }
    d.text[d.count++] = c;
  }
  while (d.count > 1 && d.text[d.count - 1] == '0') --d.count;
  d.exponent = beforePoint - leadingZeros - 1 + explicitExponent;
  return d;
}

}  // namespace

void writeJsNumber(JsonOut& out, double value) {
  if (!std::isfinite(value)) {
    out.put("null");
    return;
  }
  if (value == 0) {
    out.put('0');
    return;
  }
  if (value < 0) {
    out.put('-');
    value = -value;
  }
  if (value < 9007199254740992.0 && value == std::floor(value)) {  // whole numbers: times, most amounts
    char buffer[20];
    char* end = buffer + sizeof buffer;
    char* p = end;
    for (auto whole = static_cast<std::uint64_t>(value); whole > 0; whole /= 10)
      *--p = static_cast<char>('0' + whole % 10);
    out.put(std::string_view(p, static_cast<std::size_t>(end - p)));
    return;
  }
  const Digits digits = shortestDigits(value);
  const int exponent = digits.exponent;
  // Number::toString: k digits, the first at 10^exponent (n = exponent + 1).
  const int k = digits.count;
  const int n = exponent + 1;
  const std::string_view d(digits.text, static_cast<std::size_t>(k));
  if (k <= n && n <= 21) {
    out.put(d);
    for (int i = k; i < n; ++i) out.put('0');
  } else if (0 < n && n <= 21) {
    out.put(d.substr(0, static_cast<std::size_t>(n)));
    out.put('.');
    out.put(d.substr(static_cast<std::size_t>(n)));
  } else if (-6 < n && n <= 0) {
    out.put("0.");
    for (int i = n; i < 0; ++i) out.put('0');
    out.put(d);
  } else {
    out.put(d[0]);
    if (k > 1) {
      out.put('.');
      out.put(d.substr(1));
    }
    out.put('e');
    out.put(n - 1 >= 0 ? '+' : '-');
    out.put(std::to_string(std::abs(n - 1)));
  }
}

void appendJsNumber(std::string& out, double value) {
  JsonOut o(out);
  writeJsNumber(o, value);
}

std::string jsNumber(double value) {
  std::string out;
  appendJsNumber(out, value);
  return out;
}

namespace {

// The end of the run from `i` that JSON.stringify copies as it is: printable ASCII other than
// the quote and the backslash, and whole UTF-8 sequences. One append per run matters in the
// WebAssembly build, where every append is a call into the C++ library.
std::size_t verbatimRunEnd(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      i += 2;
    } else {
      std::size_t bad = 0;
      const std::size_t length = utf8Sequence(text, i, bad);
      if (!length) break;
      i += length;
    }
  }
  return i;
}

}  // namespace

void writeJsonString(JsonOut& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = verbatimRunEnd(text, i);
    out.put(text.substr(i, end - i));
    i = end;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Records hold UTF-8; anything else that slipped in is written as U+FFFD, never as bytes
      // that are not text.
      std::size_t bad = 0;
      (void)utf8Sequence(text, i, bad);
      out.put("\xEF\xBF\xBD");
      i += bad;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out.put("\\\"");
        break;
      case '\\':
        out.put("\\\\");
        break;
      case '\b':
        out.put("\\b");
        break;
      case '\f':
        out.put("\\f");
        break;
      case '\n':
        out.put("\\n");
        break;
      case '\r':
        out.put("\\r");
        break;
      case '\t':
        out.put("\\t");
        break;
      default:
        out.put("\\u00");
        out.put(kHex[c >> 4]);
        out.put(kHex[c & 15]);
    }
  }
  out.put('"');
}

void appendJsonString(std::string& out, std::string_view text) {
  JsonOut o(out);
  writeJsonString(o, text);
}

}  // namespace tw::ledger
