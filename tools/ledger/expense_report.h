#pragma once
// Expense totals per local calendar month, category and currency, gathered record by record
// while the ledger is read: transactions are summed as they pass and never kept, so the memory
// is that of the totals (months x categories x accounts), whatever the size of the ledger. The
// lists are taken in the text's order, in one pass, and with only the fields a total needs:
// totals are kept by account and category id, and the ids get their names and currencies at the
// end.
//
// Rules:
// - only expenses count; a transaction's currency is its account's;
// - an expense whose account is missing from the ledger is still counted, with an empty currency
//   (its money stays visible rather than vanishing from the totals);
// - a child category is named "Parent / Child"; no category, or an id naming none, gives an empty
//   category;
// - sums are whole cents (amounts are already rounded to cents when read), never doubles;
// - an expense whose time no calendar shows, or whose amount is beyond 1e26, is left out.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/ledger_model/read.h"
#include "tools/ledger/local_month.h"

namespace tw::ledgertool {

// Sums of cents: 128 bits, so that no ledger's totals can overflow.
__extension__ typedef __int128 Cents;
__extension__ typedef unsigned __int128 UnsignedCents;

struct MonthRange {
  std::optional<int> from;  // inclusive, months as LocalMonths numbers them
  std::optional<int> to;
};

class ExpenseReport final : public ledger::SnapshotSink {
 public:
  ExpenseReport(LocalMonths& months, MonthRange range) : months_(months), range_(range) {}

  ledger::SinkNeeds needs() const override { return {.textOrder = true, .transactionTotalsOnly = true}; }
  void listStarts(ledger::RecordKind kind) override;
  void account(ledger::Account&& record) override;
  void transaction(ledger::Transaction&& record) override;
  void category(ledger::Category&& record) override;

  // The CSV text: a header line, then one row per month, category and currency, sorted by
  // month, then category, then currency (byte order).
  std::string csv() const;

 private:
  struct Key {
    int month;
    std::uint32_t category;  // 0: none
    std::uint32_t account;   // the index of its id
    bool operator==(const Key&) const = default;
  };
  // One slot of the totals table.
  struct Total {
    Key key{};
    bool used = false;
    Cents cents = 0;
  };
  struct CategoryName {
    std::string title;
    std::optional<std::string> parentId;
  };

  std::uint32_t categoryIndex(const std::optional<std::string>& id);
  std::uint32_t accountIndex(const std::string& id);
  Cents& totalOf(const Key& key);

  LocalMonths& months_;
  MonthRange range_;
  std::unordered_map<std::string, std::string> currencies_;  // by account id
  std::unordered_map<std::string, std::uint32_t> accountIds_;
  std::vector<const std::string*> accountIdOf_;
  std::unordered_map<std::string, std::uint32_t> categoryIds_;
  std::vector<const std::string*> categoryIdOf_{nullptr};
  std::unordered_map<std::string, CategoryName> categories_;
  // Open addressing, a power of two in size and at most half full: tens of thousands of keys,
  // each added to again and again, with no allocation per key.
  std::vector<Total> totals_;
  std::size_t totalCount_ = 0;
};

// One CSV field, quoted (with doubled quotes) when it holds a comma, a quote or a line break.
void appendCsvField(std::string& out, std::string_view field);
// Cents as a decimal with two places ("-12.05").
std::string formatCents(Cents cents);

}  // namespace tw::ledgertool
