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
