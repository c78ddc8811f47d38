#pragma once
// Plural categories of the ten languages (the standard rules, for whole and decimal counts), and
// the key suffixes that select a text's plural form.
#include <optional>
#include <span>
#include <string_view>

namespace tw::i18n {

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// A count as the rules see it: the whole part, the visible fraction digits and how many there are.
struct PluralOperand {
  unsigned long long integer = 0;   // i
  unsigned long long fraction = 0;  // f
  int fractionDigits = 0;           // v
};

// "3", "-2", "1.50" -> the operand of its absolute value; none for text that is not a number.
std::optional<PluralOperand> parsePluralOperand(std::string_view text);
PluralCategory pluralCategory(std::string_view language, const PluralOperand& n);
inline PluralCategory pluralCategory(std::string_view language, unsigned long long count) {
  return pluralCategory(language, PluralOperand{count, 0, 0});
}
std::string_view pluralSuffix(PluralCategory category);  // "one", "few", ...
// Every category the language's rules can choose, in the enum's order: the plural forms that a
// text with a count needs in that language (English's for a language that is not one of the ten).
std::span<const PluralCategory> pluralCategories(std::string_view language);

}  // namespace tw::i18n
