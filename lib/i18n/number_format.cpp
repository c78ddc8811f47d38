#include "lib/i18n/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lib/i18n/languages.h"

namespace tw::i18n {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";

constexpr std::array<NumberSymbols, 10> kSymbols{{
    {"en-US", ".", ",", 1},
    {"ru-RU", ",", kNoBreakSpace, 1},
    {"uk-UA", ",", kNoBreakSpace, 1},
    {"de-DE", ",", ".", 1},
    {"es-ES", ",", ".", 2},
    {"fr-FR", ",", kNarrowNoBreakSpace, 1},
    {"pt-PT", ",", kNoBreakSpace, 2},
    {"it-IT", ",", ".", 1},
    {"pl-PL", ",", kNoBreakSpace, 2},
    {"zh-CN", ".", ",", 1},
}};

// The shortest decimal digits of a finite, non-negative value and the position of its point:
// 1234.5 -> ("12345", 4); 0.001 -> ("1", -2).
struct Decimal {
  std::string digits;
  int point = 0;
};

// Any decimal of at most 15 significant digits survives a trip through a double, so the first of
// 15, 16 and 17 digits that reads back as the same value, with its trailing zeros dropped, is the
// shortest form. (The WebAssembly library has no floating-point to_chars.)
Decimal shortestDecimal(double value) {
  char buffer[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    if (precision < 17 && std::strtod(buffer, nullptr) != value) continue;
    const std::string_view text(buffer);
    const auto e = text.find('e');
    Decimal out;
    for (char c : text.substr(0, e))
      if (c != '.') out.digits += c;
    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    out.point = std::atoi(buffer + e + 1) + 1;
    return out;
  }
  return {"0", 1};
}

}  // namespace

const NumberSymbols& numberSymbols(std::string_view localeOrTag) {
  for (const auto& symbols : kSymbols)
    if (symbols.locale == localeOrTag) return symbols;
  const std::string_view locale = toIntlLocale(localeOrTag);
  for (const auto& symbols : kSymbols)
    if (symbols.locale == locale) return symbols;
  return kSymbols[0];
}

std::string groupDigits(std::string_view digits, const NumberSymbols& symbols) {
  const auto count = static_cast<int>(digits.size());
  if (count < 4 || count < 3 + symbols.minimumGroupingDigits) return std::string(digits);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * symbols.group.size());
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out += symbols.group;
    out += digits[static_cast<std::size_t>(i)];
  }
  return out;
}

std::string formatDecimal(double value, std::string_view localeOrTag, int fractionDigits) {
  const NumberSymbols& symbols = numberSymbols(localeOrTag);
  fractionDigits = std::clamp(fractionDigits, 0, 20);
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-∞" : "∞");
  const bool negative = std::signbit(value);
  Decimal d = value == 0 ? Decimal{"0", 1} : shortestDecimal(std::fabs(value));

  // Integer and fraction digits, the fraction padded or cut to one digit beyond the wanted ones.
  std::string integer, fraction;
  if (d.point <= 0) {
    integer = "0";
    fraction = std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  } else if (d.point >= static_cast<int>(d.digits.size())) {
    integer = d.digits + std::string(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
  } else {
    integer = d.digits.substr(0, static_cast<std::size_t>(d.point));
    fraction = d.digits.substr(static_cast<std::size_t>(d.point));
  }
  const bool roundUp = fraction.size() > static_cast<std::size_t>(fractionDigits) &&
                       fraction[static_cast<std::size_t>(fractionDigits)] >= '5';
  fraction.resize(static_cast<std::size_t>(fractionDigits), '0');
  if (roundUp) {
    // Carry through the fraction, then the integer part.
    std::string all = integer + fraction;
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0 && all[static_cast<std::size_t>(i)] == '9'; --i) all[static_cast<std::size_t>(i)] = '0';
    if (i >= 0)
      ++all[static_cast<std::size_t>(i)];
    else
      all.insert(all.begin(), '1');
    integer = all.substr(0, all.size() - fraction.size());
    fraction = all.substr(all.size() - fraction.size());
  }
  const bool zero = std::all_of(integer.begin(), integer.end(), [](char c) { return c == '0'; }) &&
                    std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
  std::string out = negative && !zero ? "-" : "";
  out += groupDigits(integer, symbols);
  if (fractionDigits > 0) {
    out += symbols.decimal;
    out += fraction;
  }
  return out;
}

}  // namespace tw::i18n
