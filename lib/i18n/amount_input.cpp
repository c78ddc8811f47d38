/*
 * Reads and writes amount fields. stripForAmountParse decides, from the language's separators,
 * what each ".", "," and space means. Display, parsing and sign toggling all start from its
 * output, reduce it to digits and one point, and then either regroup it or read it as a number.
 * The signed variants split off one leading sign first.
 */
#include "lib/i18n/amount_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lib/core/ascii.h"
#include "lib/i18n/languages.h"
#include "lib/i18n/money_format.h"
#include "lib/i18n/number_format.h"

namespace tw::i18n {

namespace {

// These are removed along with plain spaces, so groups separated by either no-break space read
// back.
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";

// Searching again from the same position finds matches that shifted into it after the erase.
void eraseAll(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

bool groupsWithDot(std::string_view language) { return numberSymbols(language).group == "."; }

// Digits and the first ".", in order; everything else dropped.
std::string digitsAndFirstPoint(std::string_view text) {
  std::string out;
  bool point = false;
  // Signs are dropped too: "-5" gives "5", and "1.2.3" gives "1.23".
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      out += c;
    } else if (c == '.' && !point) {
      out += c;
      point = true;
    }
  }
  return out;
}

std::optional<double> parseStripped(const std::string& stripped) {
  const std::string number = digitsAndFirstPoint(stripped);
  if (number.empty() || number == ".") return std::nullopt;
  // Only digits and one point remain, which strtod reads the same in every C locale; the
  // WebAssembly library has no floating-point from_chars.
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  return roundMoney(value);
}

struct Sign {
  std::string_view sign;  // "", "-" or "+"
  std::string_view rest;
};

Sign splitSign(std::string_view text) {
  text = trimAscii(text);
  // Only one sign is taken. The views point into the caller's text, which must outlive the result.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) return {text.substr(0, 1), text.substr(1)};
  return {"", text};
}

}  // namespace

std::string stripForAmountParse(std::string_view text, std::string_view language) {
  std::string out(trimAscii(text));
  eraseAll(out, " ");
  eraseAll(out, kNoBreakSpace);
  eraseAll(out, kNarrowNoBreakSpace);
  if (groupsWithDot(language)) {
    // Every "." is a group separator, unless it was typed last without a "," before it.
    const bool typedMark = out.find(',') == std::string::npos && !out.empty() && out.back() == '.';
    if (typedMark) out.back() = ',';
    eraseAll(out, ".");
  }
  // Comma-decimal languages turn "," into the point. The others drop it as a group separator, so
  // "1,234.5" gives "1234.5".
  if (usesCommaDecimal(language))
    std::replace(out.begin(), out.end(), ',', '.');
  else
    eraseAll(out, ",");
  return out;
}

std::string_view localeAmountTag(std::string_view language) { return toIntlLocale(language); }

std::string_view amountDecimalSeparator(std::string_view language) { return numberSymbols(language).decimal; }

std::string formatAmountInputForDisplay(std::string_view text, int fractionDigits, std::string_view language) {
  const std::string number = digitsAndFirstPoint(stripForAmountParse(text, language));
  const auto point = number.find('.');
  std::string integer = number.substr(0, point);
  if (integer.empty() && point == std::string::npos) return "";
  // ".5" shows as "0", the decimal mark and "5". Leading zeros are cut but one digit stays, so
  // "000" shows "0" and "007" shows "7".
  if (integer.empty()) integer = "0";
  // Leading zeros go, as they would in the number the grouping formats.
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
  std::string out = groupDigits(integer, numberSymbols(language));
  if (point != std::string::npos) {
    out += amountDecimalSeparator(language);
    // fractionDigits is clamped to 0..2. A typed point stays visible even when no fraction digit
    // may follow it, so "12." shows "12" and the mark.
    out += number.substr(point + 1, static_cast<std::size_t>(std::clamp(fractionDigits, 0, 2)));
  }
  return out;
}

std::optional<double> parseAmountInputValue(std::string_view text, std::string_view language) {
  return parseStripped(stripForAmountParse(text, language));
}

std::string formatSignedAmountInputForDisplay(std::string_view text, int fractionDigits, std::string_view language) {
  const Sign s = splitSign(text);
  // A lone "-" or "+" stays, so the user can keep typing.
  if (!s.sign.empty() && s.rest.empty()) return std::string(s.sign);
  return std::string(s.sign) + formatAmountInputForDisplay(s.rest, fractionDigits, language);
}

std::optional<double> parseSignedAmountInputValue(std::string_view text, std::string_view language) {
  const Sign s = splitSign(text);
  if (s.rest.empty()) return std::nullopt;
  auto value = parseAmountInputValue(s.rest, language);
  if (value && s.sign == "-") *value = *value == 0 ? 0 : -*value;
  return value;
}

std::string toggleSignedAmountInputSign(std::string_view text, int fractionDigits, std::string_view language) {
  const Sign s = splitSign(text);
  // Empty text or a lone "+" becomes "-", and a lone "-" becomes empty.
  if (s.rest.empty()) return s.sign == "-" ? "" : "-";
  // A readable amount is negated and rewritten in the locale, so "+5" becomes "-5", formatted.
  if (auto value = parseSignedAmountInputValue(text, language))
    return formatSignedMoneyAmountForInput(-*value, fractionDigits, language);
  // Unreadable text has its sign flipped as written: "-abc" gives "abc", and "+abc" gives "-abc".
  return (s.sign == "-" ? "" : "-") + std::string(s.rest);
}

std::string formatSignedMoneyAmountForInput(double value, int fractionDigits, std::string_view language) {
  const double rounded = roundMoney(value);
  const std::string absolute = formatMoneyAbs(rounded, localeAmountTag(language), fractionDigits);
  // The sign comes from the rounded value, so an amount that rounds to zero shows no "-".
  return rounded < 0 ? "-" + absolute : absolute;
}

}  // namespace tw::i18n
