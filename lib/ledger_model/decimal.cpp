#include "lib/ledger_model/decimal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#ifndef __EMSCRIPTEN__
#include <charconv>
#endif

namespace tw::ledger {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Slow but exact: the standard library's conversion. libstdc++'s from_chars ignores the locale;
// the WebAssembly C library has no from_chars for doubles, but its strtod knows only the "C"
// locale.
double exactConversion(std::string_view text) {
#ifndef __EMSCRIPTEN__
  double value = 0;
  const char* begin = text.data();
  if (*begin == '-') ++begin;  // from_chars takes no sign of its own on overflow detection
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small: which one follows from where the first significant digit sits.
    long exponent = 0;
    const auto e = text.find_first_of("eE");
    if (e != std::string_view::npos) exponent = std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10);
    const std::string_view mantissa = text.substr(0, e);
    const auto point = mantissa.find('.');
    const auto firstSignificant = mantissa.find_first_of("123456789");
    long position = 0;  // power of ten of the first significant digit, plus one
    if (point == std::string_view::npos || firstSignificant < point) {
      const auto integerEnd = point == std::string_view::npos ? mantissa.size() : point;
      position = static_cast<long>(integerEnd - firstSignificant);
    } else {
      position = -static_cast<long>(firstSignificant - point - 1);
    }
    value = exponent > -position ? std::numeric_limits<double>::infinity() : 0.0;
  }
  (void)end;
  return text.front() == '-' ? -value : value;
#else
  return std::strtod(std::string(text).c_str(), nullptr);
#endif
}

}  // namespace

bool parseJsonNumber(std::string_view text, double& value) {
  // One pass checks the grammar and gathers the digits. Most amounts and times have at most 15
  // significant digits and a small exponent: then the digits are an exact double and one
  // multiplication or division by an exact power of ten rounds correctly (Clinger's fast path).
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || !isDigit(*p)) return false;
  std::uint64_t digits = 0;
  int significant = 0;
  int scale = 0;
  const auto take = [&](char c) {
    if (significant > 0 || c != '0') ++significant;
    if (significant <= 19) digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  };
  if (*p == '0') {
    ++p;
  } else {
    while (p < end && isDigit(*p)) take(*p++);
  }
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return false;
    while (p < end && isDigit(*p)) {
      take(*p++);
      ++scale;
    }
  }
  long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p < end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
    if (p == end || !isDigit(*p)) return false;
    while (p < end && isDigit(*p)) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (p != end) return false;
  exponent -= scale;
  if (digits == 0) {
    value = negative ? -0.0 : 0.0;
  } else if (significant <= 15 && exponent >= -22 && exponent <= 22) {
    const double d = static_cast<double>(digits);
    value = exponent < 0 ? d / kPowersOfTen[-exponent] : d * kPowersOfTen[exponent];
    if (negative) value = -value;
  } else {
    value = exactConversion(text);
  }
  return true;
}

double decimalToDouble(std::string_view text) {
  double value = 0;
  (void)parseJsonNumber(text, value);
  return value;
}

}  // namespace tw::ledger
