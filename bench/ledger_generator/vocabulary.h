#pragma once
// The words a synthetic ledger is made of: account templates, the category tree with the payees
// and amounts typical of each branch, tags, notes and places. Several languages on purpose, so
// that readers meet multi-byte UTF-8 (and a comma or a quote) in every kind of text.
#include <cstdint>
#include <span>
#include <string_view>

namespace tw::ledgergen {

struct CurrencyInfo {
  std::string_view code;
  // Price of one euro's worth of goods in this currency, in hundredths (RUB about 90 per euro).
  std::int64_t hundredthsPerEuro;
  // Amounts in whole units only (the yen has no minor unit).
  bool wholeUnits;
};

struct AccountTemplate {
  std::string_view title;
  std::string_view bankName;  // empty: none
  std::string_view productType;
  std::string_view iconId;
  std::string_view color;
  std::string_view currency;
  bool everyday;  // pays most expenses
};

struct CategoryTemplate {
  std::string_view key;  // the preset key: the id is "cat_preset_" + key
  std::string_view title;
  std::string_view kind;    // empty: none (serves income and expense)
  std::string_view parent;  // key of the parent, empty for a top-level category
  std::string_view color;
  // Typical amount of one transaction, in euro cents.
  std::int64_t minCents;
  std::int64_t maxCents;
  // How often it comes up against the other categories of its kind.
  int weight;
  std::span<const std::string_view> payees;
};

struct Place {
  std::int64_t latitudeE4;
  std::int64_t longitudeE4;
};

struct Holding {
  std::string_view symbol;  // lower case, as the ledger keeps it
  std::string_view title;
  std::int64_t priceCents;
};

std::span<const CurrencyInfo> currencies();
const CurrencyInfo& currencyInfo(std::string_view code);
std::span<const AccountTemplate> accountTemplates();
std::span<const CategoryTemplate> categoryTemplates();
std::span<const std::string_view> groupTitles();
std::span<const std::string_view> tagTitles();
std::span<const std::string_view> notes();
std::span<const std::string_view> transferTitles();
std::span<const Place> places();
std::span<const Holding> holdings();
std::span<const std::string_view> attachmentNames();
std::span<const std::string_view> goalTitles();
std::span<const std::string_view> userCategoryTitles();
// Where a payment was made, as card statements add it to the payee.
std::span<const std::string_view> titleSuffixes();
std::span<const std::string_view> colors();

}  // namespace tw::ledgergen
