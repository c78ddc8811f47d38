#pragma once
// The currencies an account may be kept in, as ISO 4217 codes, in the order pickers list them.
#include <array>
#include <string_view>

namespace tw {

inline constexpr std::array<std::string_view, 56> kSupportedCurrencies{
    "RUB", "USD", "EUR", "AED", "AMD", "ARS", "AUD", "AZN", "BDT", "BGN", "BHD", "BRL", "BYN", "CAD",
    "CHF", "CLP", "CNY", "COP", "CZK", "DKK", "EGP", "GBP", "GEL", "HKD", "HUF", "IDR", "ILS", "INR",
    "ISK", "JPY", "KGS", "KRW", "KWD", "KZT", "MDL", "MXN", "MYR", "NOK", "NZD", "PEN", "PHP", "PLN",
    "QAR", "RON", "SAR", "SEK", "SGD", "THB", "TJS", "TMT", "TRY", "TWD", "UAH", "UZS", "VND", "ZAR"};

constexpr bool isSupportedCurrency(std::string_view code) {
  for (auto known : kSupportedCurrencies)
    if (known == code) return true;
  return false;
}

inline constexpr std::string_view kDefaultAccountCurrency = "RUB";

// A listed code as it is; any other (the ledger itself keeps unlisted codes) the default, where a
// picker or a setting needs one of the list.
constexpr std::string_view coerceAccountCurrency(std::string_view code) {
  return isSupportedCurrency(code) ? code : kDefaultAccountCurrency;
}

}  // namespace tw
