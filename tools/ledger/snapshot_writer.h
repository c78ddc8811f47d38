#pragma once
// Writes the wire form of a snapshot as the reader delivers it, record by record, so that a ledger
// of any size is rewritten through a small buffer. The bytes are those of ledgerSnapshotToPlain
// for the same snapshot.
#include <cstdio>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"

namespace tw::ledgertool {

class SnapshotWriter final : public ledger::SnapshotSink {
 public:
  SnapshotWriter(std::FILE* out, ledger::WriteContext context) : out_(out), context_(context) {}

  void account(ledger::Account&& record) override;
  void accountGroup(ledger::AccountGroup&& record) override;
  void tagDefinition(ledger::TagDefinition&& record) override;
  void transaction(ledger::Transaction&& record) override;
  void category(ledger::Category&& record) override;
  void recurringRule(ledger::RecurringRule&& record) override;
  void financeCategorizationRule(ledger::FinanceCategorizationRule&& record) override;
  void savingsGoal(ledger::SavingsGoal&& record) override;
  void debtPlan(ledger::DebtPlan&& record) override;

  // Closes the lists still open and writes out the rest.
  Result<void> finish();

 private:
  // Closes the lists before `kind` (opening empty ones on the way) and opens its list.
  void openThrough(ledger::RecordKind kind);
  // The buffer, ready for the next record of `kind`.
  std::string& next(ledger::RecordKind kind);
  void flushIfFull();

  std::FILE* out_;
  ledger::WriteContext context_;
  std::string buffer_ = "{";
  std::size_t list_ = 0;  // wire-order index of the list being written
  bool listOpen_ = false;
  bool firstInList_ = true;
  bool failed_ = false;
  // Tag definitions arrive before the transactions (which may add some) but are written after the
  // recurring rules; there are few of them.
  std::vector<ledger::TagDefinition> tags_;
};

}  // namespace tw::ledgertool
