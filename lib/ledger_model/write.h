#pragma once
// Writing the snapshot's wire form: the text sent with every upload and kept in every local
// copy. Keys in the order of the data model, optional fields omitted (never null), numbers as
// the browser's JSON.stringify writes them and strings escaped as it escapes them, so that this
// text and the web client's are the same bytes.
#include <string>
#include <string_view>

#include "lib/ledger_model/records.h"

namespace tw::ledger {

struct WriteContext {
  double nowMs = 0;  // stands in for a transaction time that is not finite
};

std::string ledgerSnapshotToPlain(const LedgerSnapshot& snapshot, const WriteContext& context);

// The same text a slice at a time, for a caller on the page's only thread that must let input
// in between slices (a ledger of 100,000 transactions takes several frames to write). The
// snapshot must stay as it is until the text is taken.
class LedgerTextWriter {
 public:
  LedgerTextWriter(const LedgerSnapshot& snapshot, const WriteContext& context);
  // Writes at most `records` more records; true once the whole text is written.
  bool write(std::size_t records);
  std::string take() { return std::move(text_); }

 private:
  const LedgerSnapshot& snapshot_;
  WriteContext context_;
  std::string text_;
  std::size_t list_ = 0;   // by RecordKind
  std::size_t index_ = 0;  // the next record of that list
  bool opened_ = false;    // of the list
  bool done_ = false;
};

// Single records, for editors, the preferences document and writers that stream a large ledger
// list by list: each appends one JSON object.
void appendAccount(std::string& out, const Account& record);
void appendAccountGroup(std::string& out, const AccountGroup& record);
void appendTransaction(std::string& out, const Transaction& record, const WriteContext& context);
void appendCategory(std::string& out, const Category& record);
void appendRecurringRule(std::string& out, const RecurringRule& record);
void appendTagDefinition(std::string& out, const TagDefinition& record);
void appendFinanceRule(std::string& out, const FinanceCategorizationRule& record);
void appendSavingsGoal(std::string& out, const SavingsGoal& record);
void appendDebtPlan(std::string& out, const DebtPlan& record);

std::string financeRuleToPlain(const FinanceCategorizationRule& record);
std::string savingsGoalToPlain(const SavingsGoal& record);
std::string debtPlanToPlain(const DebtPlan& record);

// JSON.stringify's text for one number: the shortest digits that read back as the same double,
// plain notation from 1e-6 up to below 1e21 and exponent form ("1e+21", "1.5e-7") outside;
// -0 as "0"; NaN and infinities as "null".
void appendJsNumber(std::string& out, double value);
std::string jsNumber(double value);
// JSON.stringify's text for one string (UTF-8 in and out): quotes, backslashes and control
// characters escaped, \b \f \n \r \t by letter and the rest as \u00XX in lower-case hex.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace tw::ledger
