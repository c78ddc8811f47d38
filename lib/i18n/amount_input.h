#pragma once
// Amount fields: what the user types is shown grouped in the interface language as they type,
// and parsed back to the amount they meant. Every function takes the interface language last.
//
// In German, Italian and Spanish the group separator is "." while "," is the decimal mark. The
// display writes "." only between groups, so when reading a field in those languages every "."
// is a group separator, except one typed last, which is taken as the decimal mark (and shown as
// ","): typing 1234 shows "1.234", typing 1.5 shows "1,5", and both parse back as typed.
#include <optional>
#include <string>
#include <string_view>

namespace tw::i18n {

// The text reduced to digits and at most one "." decimal point, separators removed.
std::string stripForAmountParse(std::string_view text, std::string_view language);
std::string_view localeAmountTag(std::string_view language);
std::string_view amountDecimalSeparator(std::string_view language);

// The live display of what was typed: grouped, the fraction cut to `fractionDigits`, a typed
// decimal mark kept visible.
std::string formatAmountInputForDisplay(std::string_view text, int fractionDigits, std::string_view language);
// The amount, rounded to cents whatever the display setting; none for empty, negative or
// unreadable text.
std::optional<double> parseAmountInputValue(std::string_view text, std::string_view language);

// Signed fields keep one leading "-" or "+"; a lone sign stays as typed.
std::string formatSignedAmountInputForDisplay(std::string_view text, int fractionDigits, std::string_view language);
std::optional<double> parseSignedAmountInputValue(std::string_view text, std::string_view language);
std::string toggleSignedAmountInputSign(std::string_view text, int fractionDigits, std::string_view language);
// "-" (a plain hyphen, as typed) before the rounded absolute value in the language's locale.
std::string formatSignedMoneyAmountForInput(double value, int fractionDigits, std::string_view language);

}  // namespace tw::i18n
