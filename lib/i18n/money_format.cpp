#include "lib/i18n/money_format.h"

#include <algorithm>
#include <cmath>

#include "lib/i18n/languages.h"
#include "lib/i18n/number_format.h"

namespace tw::i18n {

namespace {

// Math.round: the nearest whole number, halves towards positive infinity, computed without the
// error that floor(x + 0.5) makes just below one half.
double roundHalfUp(double x) {
  const double whole = std::floor(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

}  // namespace

double roundMoney(double value) { return roundMoneyToDigits(value, 2); }

double roundMoneyToDigits(double value, int digits) {
  if (!std::isfinite(value)) return value;
  // Scaled in binary, as every other client of the ledger rounds: 1.005 gives 1.00, not 1.01.
  const double scale = std::pow(10.0, std::clamp(digits, 0, 2));
  const double result = roundHalfUp(value * scale) / scale;
  return result == 0 ? 0.0 : result;  // no negative zero
}

int coerceAmountFractionDigits(std::optional<std::string_view> stored) {
  if (stored == "0") return 0;
  if (stored == "1") return 1;
  return kDefaultAmountFractionDigits;
}

int coerceAmountFractionDigits(double value) { return value == 0 ? 0 : value == 1 ? 1 : kDefaultAmountFractionDigits; }

std::string formatMoneyAbs(double value, std::string_view locale, int digits) {
  return formatDecimal(std::fabs(value), locale, digits);
}

std::string formatListAmount(std::string_view currency, double amount, std::string_view defaultLocale, int digits,
                             ListAmountOptions options) {
  const bool rub = currency == "RUB";
  const std::string absolute = formatMoneyAbs(amount, rub ? "ru-RU" : defaultLocale, digits);
  // The sign follows what is shown: an amount that shows as zero carries none.
  const bool shownZero = formatMoneyAbs(0, rub ? "ru-RU" : defaultLocale, digits) == absolute;
  std::string out(currency);
  out += ' ';
  if (!shownZero && amount < 0)
    out += kMinusSign;
  else if (!shownZero && amount > 0 && options.showPlusWhenPositive)
    out += '+';
  out += absolute;
  return out;
}

std::string formatListAmountUnlessHidden(bool hidden, std::string_view currency, double amount,
                                         std::string_view defaultLocale, int digits, ListAmountOptions options) {
  if (hidden) return std::string(kPrivacyMask);
  return formatListAmount(currency, amount, defaultLocale, digits, options);
}

std::string formatRub(double amount, int digits, bool showPlus) {
  const std::string absolute = formatMoneyAbs(amount, "ru-RU", digits);
  if (absolute == formatMoneyAbs(0, "ru-RU", digits)) return absolute;
  if (amount < 0) return std::string(kMinusSign) + absolute;
  return showPlus ? "+" + absolute : absolute;
}

std::string defaultDisplayCurrencyFromLanguage(std::string_view language) {
  const std::string code = languageCode(language);
  return code == "ru" || code == "uk" ? "RUB" : "USD";
}

}  // namespace tw::i18n
