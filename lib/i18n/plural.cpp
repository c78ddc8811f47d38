/*
 * Turns count text into plural operands (whole part, fraction digits and their number), then picks
 * a language's plural category from them. pluralCategories lists what those rules can choose, and
 * pluralSuffix names a category as a key suffix. The two category functions must agree per
 * language.
 */
#include "lib/i18n/plural.h"

#include "lib/core/ascii.h"

namespace tw::i18n {

std::optional<PluralOperand> parsePluralOperand(std::string_view text) {
  text = trimAscii(text);
  // One leading sign is dropped, so the operand is that of the absolute value.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  PluralOperand n;
  bool digits = false, point = false;
  for (char c : text) {
    // Only the first point splits the parts; a second one fails the digit check, so "1.2.3" gives
    // none.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned long long>(c - '0');
    auto& part = point ? n.fraction : n.integer;
    // Stops before part * 10 + digit overflows unsigned long long, so an over-long integer or
    // fraction gives none.
    if (part > (~0ull - digit) / 10) return std::nullopt;  // beyond any count a text shows
    part = part * 10 + digit;
    // Trailing zeros count as digits: "1.50" has two and "1.0" one, so neither is whole.
    if (point) ++n.fractionDigits;
    digits = true;
  }
  // Empty text, a lone sign or a lone "." has no digits and gives none.
  if (!digits) return std::nullopt;
  return n;
}

PluralCategory pluralCategory(std::string_view language, const PluralOperand& n) {
  const auto i = n.integer;
  const bool whole = n.fractionDigits == 0;
  if (language == "zh") return PluralCategory::Other;
  if (language == "fr") {
    // Only the integer part decides, so 0, 1 and 1.5 are all One.
    if (i == 0 || i == 1) return PluralCategory::One;
    // Whole non-zero multiples of a million, such as 2000000, are Many; 1000001 is Other.
    if (i != 0 && i % 1000000 == 0 && whole) return PluralCategory::Many;
    return PluralCategory::Other;
  }
  if (language == "pt") {  // Portugal: one is exactly 1, like English
    if (i == 1 && whole) return PluralCategory::One;
    if (i != 0 && i % 1000000 == 0 && whole) return PluralCategory::Many;
    return PluralCategory::Other;
  }
  if (language == "es" || language == "it") {
    if (i == 1 && whole) return PluralCategory::One;
    if (i != 0 && i % 1000000 == 0 && whole) return PluralCategory::Many;
    return PluralCategory::Other;
  }
  if (language == "ru" || language == "uk") {
    // Any visible fraction digit gives Other, so "1.5" is neither One nor Few.
    if (!whole) return PluralCategory::Other;
    if (i % 10 == 1 && i % 100 != 11) return PluralCategory::One;
    if (i % 10 >= 2 && i % 10 <= 4 && (i % 100 < 12 || i % 100 > 14)) return PluralCategory::Few;
    return PluralCategory::Many;
  }
  if (language == "pl") {
    if (!whole) return PluralCategory::Other;
    // One is exactly 1: 21 ends in 1 but falls to Many.
    if (i == 1) return PluralCategory::One;
    if (i % 10 >= 2 && i % 10 <= 4 && (i % 100 < 12 || i % 100 > 14)) return PluralCategory::Few;
    return PluralCategory::Many;
  }
  // English, German, and any other language: one is exactly 1.
  return i == 1 && whole ? PluralCategory::One : PluralCategory::Other;
}

std::span<const PluralCategory> pluralCategories(std::string_view language) {
  using enum PluralCategory;
  // Static arrays, so the returned spans stay valid after the call.
  static constexpr PluralCategory kOther[] = {Other};
  static constexpr PluralCategory kOneOther[] = {One, Other};
  static constexpr PluralCategory kOneManyOther[] = {One, Many, Other};
  static constexpr PluralCategory kOneFewManyOther[] = {One, Few, Many, Other};
  if (language == "zh") return kOther;
  if (language == "fr" || language == "pt" || language == "es" || language == "it") return kOneManyOther;
  // Other is for fractions: "1,5 рубля" is neither one, few nor many.
  if (language == "ru" || language == "uk" || language == "pl") return kOneFewManyOther;
  return kOneOther;
}

std::string_view pluralSuffix(PluralCategory category) {
  switch (category) {
    // pluralCategory never returns Zero or Two, but each still maps to its own suffix.
    case PluralCategory::Zero:
      return "zero";
    case PluralCategory::One:
      return "one";
    case PluralCategory::Two:
      return "two";
    case PluralCategory::Few:
      return "few";
    case PluralCategory::Many:
      return "many";
    case PluralCategory::Other:
      break;
  }
  // Other breaks out and gets "other" here, as does any value outside the listed cases.
  return "other";
}

}  // namespace tw::i18n
