/*
 * Applies the reading rules that turn raw parsed values into typed record fields: the normalize
 * and sanitize functions keep what passes their checks and give a default, an empty list or none
 * for the rest. Product-specific fields come only for their ProductType, which the caller passes
 * beside the raw member. Money is rounded to cents as Math.round would, places come as objects or
 * "lat, lon" text, and list sanitizers drop failing items instead of failing the list.
 */
#include "lib/ledger_model/rules.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "lib/ledger_model/decimal.h"
#include "lib/ledger_model/read_records.h"
#include "lib/ledger_model/text.h"

namespace tw::ledger {
namespace {

bool finiteNumber(const RawValue& value) { return value.isNumber() && std::isfinite(value.number); }
bool positiveNumber(const RawValue& value) { return finiteNumber(value) && value.number > 0; }

// A trimmed, non-empty string member, or none.
std::optional<std::string> trimmedText(const RawValue& value) {
  // Blank strings count as absent: "  " gives none, like a non-string.
  if (!value.isString()) return std::nullopt;
  const std::string_view trimmed = trimJs(value.string);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "-?\d+(?:\.\d+)?" at `i`; its length or 0.
std::size_t decimalLength(std::string_view text, std::size_t i) {
  const std::size_t start = i;
  // Digits are required before an optional dot and after it: "-3.5," gives 4, while "12.", ".5",
  // "-" and "+1" give 0. Exponents are not accepted.
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == digits) return 0;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == fraction) return 0;
  }
  return i - start;
}

// JSON's number grammar forbids leading zeros ("007"); a place written by hand may have them.
double decimalValue(std::string_view text) {
  std::string normalised;
  std::size_t i = 0;
  // Text comes from decimalLength, so it is non-empty. Zeros are skipped only while a digit
  // follows: "-007.5" becomes "-7.5" and "00.5" becomes "0.5".
  if (text[0] == '-') normalised += text[i++];
  while (i + 1 < text.size() && text[i] == '0' && isDigit(text[i + 1])) ++i;
  normalised.append(text.substr(i));
  return decimalToDouble(normalised);
}

std::size_t skipJsWhitespace(std::string_view text, std::size_t i) {
  // Decodes whole code points, so whitespace encoded in several bytes is skipped as one unit.
  while (i < text.size()) {
    std::size_t next = i;
    if (!isJsWhitespace(decodeUtf8(text, next))) break;
    i = next;
  }
  return i;
}

double localMidnightOfFirstJanuary2000() {
  std::tm date{};
  // std::tm counts years from 1900, so 100 is 2000; tm_isdst -1 lets mktime decide daylight saving
  // for the local zone.
  date.tm_year = 100;
  date.tm_mon = 0;
  date.tm_mday = 1;
  date.tm_isdst = -1;
  return static_cast<double>(std::mktime(&date)) * 1000.0;
}

}  // namespace

double roundMoney(double value) {
  // Math.round: the nearest integer, halves up; floor(x + 0.5) is wrong for 0.49999999999999994
  // (the sum rounds up to 1), so the fraction is compared instead.
  const double scaled = value * 100;
  if (!std::isfinite(scaled)) return value;
  double rounded = std::floor(scaled);
  // Halves go up as in Math.round: scaled -2.5 floors to -3, the fraction 0.5 lifts it to -2,
  // giving -0.02.
  if (scaled - rounded >= 0.5) rounded += 1;
  const double result = rounded / 100;
  return result == 0 ? 0.0 : result;  // Math.round(-0.001 * 100) is -0; the wire form has no -0
}

std::vector<std::string> normalizeGroupIds(const RawValue& value) {
  std::vector<std::string> ids;
  if (value.isArray()) {
    for (const auto& item : value.items)
      if (item.isString()) ids.push_back(item.string);
  }
  return normalizeGroupIds(std::move(ids));
}

std::vector<std::string> normalizeGroupIds(std::vector<std::string> ids) {
  // Empty ids and repeats are dropped, then "all" is appended last when missing.
  std::erase_if(ids, [](const std::string& id) { return id.empty(); });
  dropRepeats(ids);
  if (std::find(ids.begin(), ids.end(), kAccountGroupAll) == ids.end()) ids.emplace_back(kAccountGroupAll);
  return ids;
}

std::optional<double> normalizeCreditLimit(ProductType type, const RawValue& value) {
  // Only credit cards keep a limit, and only a positive finite one, rounded to cents.
  if (type != ProductType::CreditCard || !positiveNumber(value)) return std::nullopt;
  return roundMoney(value.number);
}

std::optional<double> normalizeDepositAnnualRate(ProductType type, const RawValue& value) {
  // Zero, negatives and rates above 1000 percent give none; accepted rates are not rounded.
  if (type != ProductType::Deposit || !positiveNumber(value) || value.number > 1000) return std::nullopt;
  return value.number;
}

std::optional<InterestAccrual> normalizeDepositInterestAccrual(ProductType type, const RawValue& value) {
  // A deposit always gets an accrual: a missing or unknown word falls back to monthly; other
  // products get none.
  if (type != ProductType::Deposit) return std::nullopt;
  if (value.isString())
    if (auto accrual = parseInterestAccrual(value.string)) return accrual;
  return kDefaultDepositInterestAccrual;
}

std::optional<BrokerageHolding> sanitizeBrokerageHolding(const RawValue& value, double entryFallbackMs) {
  if (!value.isObject()) return std::nullopt;
  const RawValue& id = value["id"];
  if (!id.isString() || id.string.empty()) return std::nullopt;
  auto symbol = trimmedText(value["symbol"]);
  auto title = trimmedText(value["title"]);
  if (!symbol || !title) return std::nullopt;
  const RawValue& quantity = value["quantity"];
  const RawValue& avgPrice = value["avgPrice"];
  // Quantity must be positive; the average price may be zero but not negative, and is rounded to
  // cents. A non-positive or missing entryAt takes the fallback.
  if (!positiveNumber(quantity) || !finiteNumber(avgPrice) || avgPrice.number < 0) return std::nullopt;
  const RawValue& entryAt = value["entryAt"];
  return BrokerageHolding{
      id.string,       toLowerJs(*symbol),          std::move(*title),
      quantity.number, roundMoney(avgPrice.number), positiveNumber(entryAt) ? entryAt.number : entryFallbackMs};
}

std::optional<BrokerageHolding> sanitizeBrokerageHolding(const RawValue& value) {
  return sanitizeBrokerageHolding(value, localMidnightOfFirstJanuary2000());
}

std::optional<std::vector<BrokerageHolding>> normalizeBrokerageHoldings(ProductType type, const RawValue& value,
                                                                        double entryFallbackMs) {
  // A brokerage account always gets a list, empty when the member is not an array; failing
  // holdings are dropped.
  if (type != ProductType::Brokerage) return std::nullopt;
  std::vector<BrokerageHolding> holdings;
  if (value.isArray())
    for (const auto& item : value.items)
      if (auto holding = sanitizeBrokerageHolding(item, entryFallbackMs)) holdings.push_back(std::move(*holding));
  return holdings;
}

std::optional<std::vector<BrokerageHolding>> normalizeBrokerageHoldings(ProductType type, const RawValue& value) {
  return normalizeBrokerageHoldings(type, value, localMidnightOfFirstJanuary2000());
}

std::optional<std::string> normalizeBankName(std::string_view text, std::string_view locale) {
  // Blank names give none; others are cut to kBankNameMaxChars with cutUtf16, then upperFirst
  // applies the locale.
  const std::string_view trimmed = trimJs(text);
  if (trimmed.empty()) return std::nullopt;
  return upperFirst(cutUtf16(trimmed, kBankNameMaxChars), locale);
}

std::optional<std::string> normalizeBankName(const RawValue& value, std::string_view locale) {
  if (!value.isString()) return std::nullopt;
  return normalizeBankName(value.string, locale);
}

bool isValidTxPlace(double latitude, double longitude) {
  // Bounds are inclusive, so (90, -180) is valid while (90.1, 0) and any NaN are not.
  return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90 && latitude <= 90 &&
         longitude >= -180 && longitude <= 180;
}

bool isValidTxPlace(const RawValue& value) {
  const RawValue& latitude = value["latitude"];
  const RawValue& longitude = value["longitude"];
  return latitude.isNumber() && longitude.isNumber() && isValidTxPlace(latitude.number, longitude.number);
}

std::optional<TxPlace> sanitizeTxPlace(const RawValue& value) {
  if (value.isObject()) {
    if (!isValidTxPlace(value)) return std::nullopt;
    return TxPlace{value["latitude"].number, value["longitude"].number};
  }
  if (!value.isString()) return std::nullopt;
  // The string form allows JavaScript whitespace around the comma: "55.75 , 037.62" gives first 5,
  // skips to the comma and past the space, reads a second number 6 long that reaches the end, and
  // yields (55.75, 37.62).
  const std::string_view text = trimJs(value.string);
  const std::size_t first = decimalLength(text, 0);
  if (first == 0) return std::nullopt;
  std::size_t i = skipJsWhitespace(text, first);
  if (i >= text.size() || text[i] != ',') return std::nullopt;
  i = skipJsWhitespace(text, i + 1);
  const std::size_t second = decimalLength(text, i);
  if (second == 0 || i + second != text.size()) return std::nullopt;
  const double latitude = decimalValue(text.substr(0, first));
  const double longitude = decimalValue(text.substr(i, second));
  if (!isValidTxPlace(latitude, longitude)) return std::nullopt;
  return TxPlace{latitude, longitude};
}

std::optional<TxAttachment> sanitizeTxAttachment(const RawValue& value) {
  const RawValue& id = value["id"];
  const RawValue& name = value["name"];
  const RawValue& mimeType = value["mimeType"];
  // The three members must be strings but may be empty; only the name is trimmed and becomes
  // "file" when blank. A missing, negative or non-finite size becomes 0.
  if (!id.isString() || !name.isString() || !mimeType.isString()) return std::nullopt;
  const std::string_view trimmed = trimJs(name.string);
  const RawValue& size = value["size"];
  return TxAttachment{id.string, trimmed.empty() ? std::string("file") : std::string(trimmed), mimeType.string,
                      finiteNumber(size) && size.number >= 0 ? size.number : 0};
}

bool isCategoryColor(std::string_view color) {
  // "#78909C" and "#78909c" pass; "#fff" and "78909C" fail.
  if (color.size() != 7 || color[0] != '#') return false;
  for (char c : color.substr(1))
    if (!isDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void normalizeCategoryParents(std::vector<Category>& categories) {
  // Looked up as given: a category that loses its parent here still counts as having one, so
  // the answer does not depend on the list's order.
  std::vector<std::pair<std::string_view, bool>> hasParent;
  // The views point into categories' ids, which nothing below changes. Sorting by id lets
  // equal_range find every entry of a repeated id; the probe's bool is ignored by the comparator.
  hasParent.reserve(categories.size());
  for (const auto& category : categories) hasParent.emplace_back(category.id, category.parentId.has_value());
  std::sort(hasParent.begin(), hasParent.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<bool> keep(categories.size(), true);
  for (std::size_t i = 0; i < categories.size(); ++i) {
    const auto& parentId = categories[i].parentId;
    if (!parentId) continue;
    if (*parentId == categories[i].id) {
      keep[i] = false;
      continue;
    }
    auto [first, last] =
        std::equal_range(hasParent.begin(), hasParent.end(), std::pair<std::string_view, bool>{*parentId, false},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    // Ids may repeat: the parent must exist, and no category of that id may have a parent.
    bool valid = first != last;
    for (auto it = first; it != last; ++it)
      if (it->second) valid = false;
    // With A under B and B under C, A loses its parent because B has one, while B keeps C,
    // whatever the list's order.
    keep[i] = valid;
  }
  for (std::size_t i = 0; i < categories.size(); ++i)
    if (!keep[i]) categories[i].parentId.reset();
}

bool categoryMatchesTxKind(const Category& category, TxKind kind) {
  // A kinded category matches only its own kind; a kindless one matches income and expense but
  // never transfers.
  if (category.kind) return *category.kind == kind;
  return kind != TxKind::Transfer;
}

std::optional<std::int8_t> normalizeAnchorDayOfMonth(const RawValue& value) {
  // Only whole numbers 1 to 31 pass: 15.5, 0 and 32 give none.
  if (!finiteNumber(value) || value.number != std::floor(value.number) || value.number < 1 || value.number > 31)
    return std::nullopt;
  return static_cast<std::int8_t>(value.number);
}

std::vector<int> normalizeNotifyDaysBefore(const RawValue& value) {
  std::vector<int> days;
  if (!value.isArray()) return days;
  // Numbers outside kNotifyDaysBeforeChoices, non-numbers and repeats are dropped: [7, 1, 1, 5,
  // "2"] gives [1, 7] after the sort.
  for (const auto& item : value.items) {
    if (!item.isNumber()) continue;
    for (int choice : kNotifyDaysBeforeChoices)
      if (item.number == choice && std::find(days.begin(), days.end(), choice) == days.end()) days.push_back(choice);
  }
  std::sort(days.begin(), days.end());
  return days;
}

std::optional<FinanceCategorizationRule> sanitizeFinanceCategorizationRule(const RawValue& value, double nowMs) {
  // Whatever the reader notes goes into a local Notes discarded on return.
  Notes quiet;
  return readFinanceRule(value, nowMs, quiet);
}

std::optional<SavingsGoal> sanitizeSavingsGoal(const RawValue& value, double nowMs) {
  Notes quiet;
  return readSavingsGoal(value, nowMs, quiet);
}

std::optional<DebtPlan> sanitizeDebtPlan(const RawValue& value, double nowMs) {
  Notes quiet;
  return readDebtPlan(value, nowMs, quiet);
}

template <class Record, class Sanitize>
std::vector<Record> sanitizeList(const RawValue& value, double nowMs, Sanitize sanitize) {
  std::vector<Record> records;
  if (value.isArray())
    for (const auto& item : value.items)
      if (auto record = sanitize(item, nowMs)) records.push_back(std::move(*record));
  return records;
}

std::vector<FinanceCategorizationRule> sanitizeFinanceCategorizationRules(const RawValue& value, double nowMs) {
  return sanitizeList<FinanceCategorizationRule>(
      value, nowMs, [](const RawValue& v, double now) { return sanitizeFinanceCategorizationRule(v, now); });
}
std::vector<SavingsGoal> sanitizeSavingsGoals(const RawValue& value, double nowMs) {
  return sanitizeList<SavingsGoal>(value, nowMs,
                                   [](const RawValue& v, double now) { return sanitizeSavingsGoal(v, now); });
}
std::vector<DebtPlan> sanitizeDebtPlans(const RawValue& value, double nowMs) {
  return sanitizeList<DebtPlan>(value, nowMs, [](const RawValue& v, double now) { return sanitizeDebtPlan(v, now); });
}

// The fallback entry time the one-argument brokerage functions use.
double localMidnightOfFirstJanuary2000Ms() { return localMidnightOfFirstJanuary2000(); }

}  // namespace tw::ledger
