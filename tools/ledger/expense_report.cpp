#include "tools/ledger/expense_report.h"

#include <cmath>
#include <map>
#include <tuple>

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

void ExpenseReport::account(ledger::Account&& record) {
  // The first account of an id wins, as a lookup by id finds the first.
  if (accounts_.try_emplace(std::move(record.id), static_cast<std::uint32_t>(currencies_.size())).second)
    currencies_.push_back(std::move(record.currency));
}

std::uint32_t ExpenseReport::categoryIndex(const std::optional<std::string>& id) {
  if (!id) return 0;
  auto [it, added] = categoryIds_.try_emplace(*id, static_cast<std::uint32_t>(categoryIdOf_.size()));
  if (added) categoryIdOf_.push_back(&it->first);
  return it->second;
}

void ExpenseReport::transaction(ledger::Transaction&& record) {
  if (record.kind != ledger::TxKind::Expense) return;
  const auto month = months_.monthOf(record.at);
  if (!month || (range_.from && *month < *range_.from) || (range_.to && *month > *range_.to)) return;
  const auto account = accounts_.find(record.accountId);
  const Key key{*month, categoryIndex(record.categoryId), account == accounts_.end() ? 0 : account->second};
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
  auto nameOf = [&](std::uint32_t index) -> std::string {
    if (index == 0) return {};
    const auto found = categories_.find(*categoryIdOf_[index]);
    if (found == categories_.end()) return {};
    const auto& category = found->second;
    if (category.parentId) {
      const auto parent = categories_.find(*category.parentId);
      if (parent != categories_.end()) return parent->second.title + " / " + category.title;
    }
    return category.title;
  };
  // Different ids may share a name (and every missing account shares the empty currency): rows
  // are merged by what they show.
  std::map<std::tuple<int, std::string, std::string>, Cents> rows;
  for (const auto& [key, cents] : totals_) rows[{key.month, nameOf(key.category), currencies_[key.account]}] += cents;

  std::string out = "month,category,currency,total\n";
  for (const auto& [row, cents] : rows) {
    out += formatMonth(std::get<0>(row));
    out += ',';
    appendCsvField(out, std::get<1>(row));
    out += ',';
    appendCsvField(out, std::get<2>(row));
    out += ',';
    out += formatCents(cents);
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
