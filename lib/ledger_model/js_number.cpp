// Numbers and strings as JSON.stringify writes them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "lib/core/utf8.h"
#include "lib/ledger_model/write.h"

namespace tw::ledger {
namespace {

// The shortest digits that read back as `value` (positive, finite), and the power of ten of the
// first: 1234.5 -> ("12345", 3). {fmt} finds them with Dragonbox, the same digits as the
// browser's Number-to-String (shortest, and the closest of the shortest), on both toolchains and
// in any C locale.
void shortestDigits(double value, std::string& digits, int& exponent) {
  char buffer[48];
  const auto written = fmt::format_to_n(buffer, sizeof buffer, "{}", value);
  const std::string_view text(buffer, written.size);  // "1234.5", "0.001", "1e+21", "1.5e-07"
  const auto e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  const int explicitExponent = e == std::string_view::npos ? 0 : std::atoi(std::string(text.substr(e + 1)).c_str());
  const auto point = mantissa.find('.');
  const int beforePoint = static_cast<int>(point == std::string_view::npos ? mantissa.size() : point);
  digits.clear();
  for (char c : mantissa)
    if (c != '.') digits += c;
  const auto firstSignificant = static_cast<int>(digits.find_first_not_of('0'));
  digits.erase(0, static_cast<std::size_t>(firstSignificant));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exponent = beforePoint - firstSignificant - 1 + explicitExponent;
}

}  // namespace

void appendJsNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  if (value < 9007199254740992.0 && value == std::floor(value)) {  // whole numbers: times, most amounts
    char buffer[20];
    char* end = buffer + sizeof buffer;
    char* p = end;
    for (auto whole = static_cast<std::uint64_t>(value); whole > 0; whole /= 10)
      *--p = static_cast<char>('0' + whole % 10);
    out.append(p, end);
    return;
  }
  std::string digits;
  int exponent = 0;
  shortestDigits(value, digits, exponent);
  // Number::toString: k digits, the first at 10^exponent (n = exponent + 1).
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
}

std::string jsNumber(double value) {
  std::string out;
  appendJsNumber(out, value);
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      const std::size_t start = i;
      while (i < text.size()) {
        const auto d = static_cast<unsigned char>(text[i]);
        if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
        ++i;
      }
      out.append(text, start, i - start);
      continue;
    }
    if (c >= 0x80) {
      // Records hold UTF-8; anything else that slipped in is written as U+FFFD, never as bytes
      // that are not text.
      std::size_t bad = 0;
      if (const std::size_t length = utf8Sequence(text, i, bad)) {
        out.append(text, i, length);
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        i += bad;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out += '"';
}

}  // namespace tw::ledger
