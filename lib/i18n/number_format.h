#pragma once
// Decimal numbers as each interface language's number locale writes them: its decimal mark, its
// group separator and the least number of integer digits it starts grouping at. The browser's
// Intl gives the same text; doing it here keeps native tests and the web view identical.
#include <string>
#include <string_view>

namespace tw::i18n {

struct NumberSymbols {
  std::string_view locale;        // "de-DE"
  std::string_view decimal;       // "," or "."
  std::string_view group;         // ",", ".", a no-break space (U+00A0) or a narrow one (U+202F)
  int minimumGroupingDigits = 1;  // 2: "1234" stays whole, "12 345" is grouped
};

// The symbols of a number locale ("de-DE") or of a language tag ("de", "de-AT"); en-US for any
// locale outside the ten.
const NumberSymbols& numberSymbols(std::string_view localeOrTag);

// `value` with exactly `fractionDigits` digits after the mark (0 to 20), rounded half away from
// zero on the value's shortest decimal form (as Intl does: 1.005 -> "1.01"), with grouping.
// Negative values start with "-"; a value that rounds to zero has no sign.
std::string formatDecimal(double value, std::string_view localeOrTag, int fractionDigits);
// The digits of a whole number grouped as the locale groups them ("1234567" -> "1.234.567").
std::string groupDigits(std::string_view digits, const NumberSymbols& symbols);

}  // namespace tw::i18n
