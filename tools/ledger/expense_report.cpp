#include "tools/ledger/expense_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::ledgertool {
namespace {

// Far beyond any real amount, and small enough that a hundred million of them still add up
// exactly in 128 bits.
constexpr double kMaxCents = 1e28;

}  // namespace

std::size_t ExpenseReport::KeyHash::operator()(const Key& key) const {
  std::uint64_t h = static_cast<std::uint32_t>(key.month);
  h = h * 0x9e3779b97f4a7c15ULL ^ key.category;
  h = h * 0x9e3779b97f4a7c15ULL ^ key.account;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void ExpenseReport::listStarts(ledger::RecordKind kind) {
  // A list repeated in the text replaces the one before it, as the last of repeated keys wins.
  switch (kind) {
    case ledger::RecordKind::Account:
      currencies_.clear();
      break;
    case ledger::RecordKind::Transaction:
      totals_.clear();
      break;
    case ledger::RecordKind::Category:
      categories_.clear();
      break;
    default:
      break;
  }
}

void ExpenseReport::account(ledger::Account&& record) {
  // The first account of an id wins, as a lookup by id finds the first.
  currencies_.try_emplace(std::move(record.id), std::move(record.currency));
}

std::uint32_t ExpenseReport::accountIndex(const std::string& id) {
  // Nearly every transaction names an account seen before: a lookup, with no copy of the id.
  if (const auto found = accountIds_.find(id); found != accountIds_.end()) return found->second;
  const auto index = static_cast<std::uint32_t>(accountIdOf_.size());
  accountIdOf_.push_back(&accountIds_.emplace(id, index).first->first);
  return index;
}

std::uint32_t ExpenseReport::categoryIndex(const std::optional<std::string>& id) {
  if (!id) return 0;
  if (const auto found = categoryIds_.find(*id); found != categoryIds_.end()) return found->second;
  const auto index = static_cast<std::uint32_t>(categoryIdOf_.size());
  categoryIdOf_.push_back(&categoryIds_.emplace(*id, index).first->first);
  return index;
}

void ExpenseReport::transaction(ledger::Transaction&& record) {
  if (record.kind != ledger::TxKind::Expense) return;
  const auto month = months_.monthOf(record.at);
  if (!month || (range_.from && *month < *range_.from) || (range_.to && *month > *range_.to)) return;
  const Key key{*month, categoryIndex(record.categoryId), accountIndex(record.accountId)};
  // Amounts were rounded to cents when read, so this product is a whole number up to the
  // double's rounding, which std::round removes.
  const double cents = std::round(record.amount * 100.0);
  if (!(cents < kMaxCents)) return;
  totals_[key] += static_cast<Cents>(cents);
}

void ExpenseReport::category(ledger::Category&& record) {
  categories_.try_emplace(std::move(record.id), CategoryName{std::move(record.title), std::move(record.parentId)});
}

std::string ExpenseReport::csv() const {
  // Each category's name once, by index: many totals share one.
  std::vector<std::string> names(categoryIdOf_.size());
  // An account the ledger lacks keeps the empty currency.
  std::vector<std::string> currencies(accountIdOf_.size());
  for (std::size_t index = 0; index < currencies.size(); ++index)
    if (const auto found = currencies_.find(*accountIdOf_[index]); found != currencies_.end())
      currencies[index] = found->second;
  for (std::size_t index = 1; index < names.size(); ++index) {
    const auto found = categories_.find(*categoryIdOf_[index]);
    if (found == categories_.end()) continue;
    const auto& category = found->second;
    const auto parent = category.parentId ? categories_.find(*category.parentId) : categories_.end();
    names[index] = parent != categories_.end() ? parent->second.title + " / " + category.title : category.title;
  }
  struct Row {
    int month;
    const std::string* category;
    const std::string* currency;
    Cents cents;
  };
  std::vector<Row> rows;
  rows.reserve(totals_.size());
  for (const auto& [key, cents] : totals_)
    rows.push_back({key.month, &names[key.category], &currencies[key.account], cents});
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.month != b.month) return a.month < b.month;
    if (const int c = a.category->compare(*b.category); c != 0) return c < 0;
    return *a.currency < *b.currency;
  });

  std::string out = "month,category,currency,total\n";
  for (std::size_t i = 0; i < rows.size();) {
    // Different ids may share a name (and every missing account shares the empty currency): rows
    // are merged by what they show.
    const Row& row = rows[i];
    Cents total = 0;
    for (; i < rows.size() && rows[i].month == row.month && *rows[i].category == *row.category &&
           *rows[i].currency == *row.currency;
         ++i)
      total += rows[i].cents;
    out += formatMonth(row.month);
    out += ',';
    appendCsvField(out, *row.category);
    out += ',';
    appendCsvField(out, *row.currency);
    out += ',';
    out += formatCents(total);
    out += '\n';
  }
  return out;
}

void appendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string formatCents(Cents cents) {
  // Written backwards from the last digit: two decimals, the point, then at least one digit.
  char text[48];
  char* p = text + sizeof text;
  UnsignedCents magnitude = cents < 0 ? -static_cast<UnsignedCents>(cents) : static_cast<UnsignedCents>(cents);
  for (int digit = 0; digit < 3 || magnitude != 0; ++digit) {
    if (digit == 2) *--p = '.';
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  if (cents < 0) *--p = '-';
  return std::string(p, text + sizeof text);
}

}  // namespace tw::ledgertool
