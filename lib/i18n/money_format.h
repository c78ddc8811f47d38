#pragma once
// How amounts are shown everywhere: the currency code first, a true minus sign (U+2212), a fixed
// number of fraction digits chosen by the user, and a mask when balances are hidden.
#include <optional>
#include <string>
#include <string_view>

namespace tw::i18n {

inline constexpr int kDefaultAmountFractionDigits = 2;
inline constexpr std::string_view kPrivacyMask = "\u2022\u2022\u2022\u2022\u2022";
inline constexpr std::string_view kMinusSign = "\u2212";

// v rounded to cents, halves towards positive infinity.
double roundMoney(double value);
// v rounded to `digits` (0 to 2) fraction digits, halves towards positive infinity.
double roundMoneyToDigits(double value, int digits);
// 0, 1 or 2; anything else (absent, "3", "x") is 2.
int coerceAmountFractionDigits(std::optional<std::string_view> stored);
int coerceAmountFractionDigits(double value);

// |value| with grouping in `locale` (a number locale or a language tag) and exactly `digits`
// fraction digits.
std::string formatMoneyAbs(double value, std::string_view locale, int digits);

struct ListAmountOptions {
  bool showPlusWhenPositive = true;
};
// "USD +1,234.50", "EUR −3.00", "USD 0.00", "RUB −1 234,50": the code, a space, the sign, then
// |amount| in `defaultLocale` (ru-RU for roubles, whatever the default).
std::string formatListAmount(std::string_view currency, double amount, std::string_view defaultLocale, int digits,
                             ListAmountOptions options = {});
// The privacy mask instead of the whole amount, code included, when balances are hidden.
std::string formatListAmountUnlessHidden(bool hidden, std::string_view currency, double amount,
                                         std::string_view defaultLocale, int digits, ListAmountOptions options = {});
// Roubles as a bare amount: "+1 234,50", "−3,00", with an optional plus.
std::string formatRub(double amount, int digits, bool showPlus = false);

// "RUB" for Russian and Ukrainian, "USD" for every other language.
std::string defaultDisplayCurrencyFromLanguage(std::string_view language);

}  // namespace tw::i18n
