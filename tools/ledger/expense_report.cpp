#include "tools/ledger/expense_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::ledgertool {
namespace {

// Far beyond any real amount, and small enough that a hundred million of them still add up
// exactly in 128 bits.
constexpr double kMaxCents = 1e28;

// Each text's place in byte order, equal texts sharing one.
std::vector<std::uint32_t> ranks(const std::vector<std::string>& texts) {
  std::vector<std::uint32_t> order(texts.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
  std::vector<std::uint32_t> rank(texts.size());
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && texts[order[i]] != texts[order[i - 1]]) ++next;
    rank[order[i]] = next;
  }
  return rank;
}

}  // namespace

Cents& ExpenseReport::totalOf(const Key& key) {
  if ((totalCount_ + 1) * 2 > totals_.size()) {
    std::vector<Total> old(std::max<std::size_t>(totals_.size() * 2, 1024));
    old.swap(totals_);
    totalCount_ = 0;
    for (const Total& total : old)
      if (total.used) totalOf(total.key) = total.cents;
  }
  std::uint64_t h = static_cast<std::uint32_t>(key.month);
  h = (h * 0x9e3779b97f4a7c15ULL) ^ key.category;
  h = (h * 0x9e3779b97f4a7c15ULL) ^ key.account;
  h *= 0x9e3779b97f4a7c15ULL;
  // The high bits of the last product depend on every bit of the key.
  const std::size_t mask = totals_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(h >> 32) & mask;; i = (i + 1) & mask) {
    Total& total = totals_[i];
    if (!total.used) {
      total = {key, true, 0};
      ++totalCount_;
      return total.cents;
    }
    if (total.key == key) return total.cents;
  }
}

void ExpenseReport::listStarts(ledger::RecordKind kind) {
  // A list repeated in the text replaces the one before it, as the last of repeated keys wins.
  switch (kind) {
    case ledger::RecordKind::Account:
      currencies_.clear();
      break;
    case ledger::RecordKind::Transaction:
      totals_.clear();
      totalCount_ = 0;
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
  totalOf(key) += static_cast<Cents>(cents);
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
  // Rows sort and merge by what they show, so each name becomes its rank among the names once,
  // and rows compare as numbers; equal names share a rank.
  const std::vector<std::uint32_t> categoryRank = ranks(names);
  const std::vector<std::uint32_t> currencyRank = ranks(currencies);
  struct Row {
    int month;
    std::uint32_t category;  // ranks
    std::uint32_t currency;
    const std::string* categoryName;
    const std::string* currencyName;
    Cents cents;
  };
  std::vector<Row> rows;
  rows.reserve(totalCount_);
  for (const Total& total : totals_) {
    if (!total.used) continue;
    const Key& key = total.key;
    rows.push_back({key.month, categoryRank[key.category], currencyRank[key.account], &names[key.category],
                    &currencies[key.account], total.cents});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.month != b.month) return a.month < b.month;
    if (a.category != b.category) return a.category < b.category;
    return a.currency < b.currency;
  });

  std::string out = "month,category,currency,total\n";
  for (std::size_t i = 0; i < rows.size();) {
    // Different ids may share a name (and every missing account shares the empty currency): rows
    // are merged by what they show.
    const Row& row = rows[i];
    Cents total = 0;
    for (; i < rows.size() && rows[i].month == row.month && rows[i].category == row.category &&
           rows[i].currency == row.currency;
         ++i)
      total += rows[i].cents;
    out += formatMonth(row.month);
    out += ',';
    appendCsvField(out, *row.categoryName);
    out += ',';
    appendCsvField(out, *row.currencyName);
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
