#pragma once
// The reading rules of the snapshot's records, one function each, shared by the snapshot reader,
// its writer (which applies several of them again) and the editors.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/ledger_model/raw_value.h"
#include "lib/ledger_model/records.h"

namespace tw::ledger {

// Rounds to cents as the browser's Math.round(x * 100) / 100 does: halves towards +infinity, on
// the product as the double it is (1.005 * 100 is 100.49999999999999, so 1.005 gives 1).
double roundMoney(double value);

// ---- accounts ---------------------------------------------------------------------------------
// Strings only, no empty ones, no repeats (the first kept), "all" appended when missing; a
// non-list gives ["all"].
std::vector<std::string> normalizeGroupIds(const RawValue& value);
// The same for a list already of strings, as an editor holds it.
std::vector<std::string> normalizeGroupIds(std::vector<std::string> ids);
// Credit cards only: finite and above 0, rounded to cents.
std::optional<double> normalizeCreditLimit(ProductType type, const RawValue& value);
// Deposits only: finite, above 0 and at most 1000 percent, unrounded.
std::optional<double> normalizeDepositAnnualRate(ProductType type, const RawValue& value);
// Deposits only: "daily" or "monthly", anything else the default. (Present only with a rate.)
std::optional<InterestAccrual> normalizeDepositInterestAccrual(ProductType type, const RawValue& value);
// Brokerage accounts only (there always a list): holdings that pass their rules, in order.
// A holding without a valid entry time gets `entryFallbackMs`: by default local midnight of
// 1 January 2000 in the process's time zone.
std::optional<std::vector<BrokerageHolding>> normalizeBrokerageHoldings(ProductType type, const RawValue& value);
std::optional<std::vector<BrokerageHolding>> normalizeBrokerageHoldings(ProductType type, const RawValue& value,
                                                                        double entryFallbackMs);
std::optional<BrokerageHolding> sanitizeBrokerageHolding(const RawValue& value);
std::optional<BrokerageHolding> sanitizeBrokerageHolding(const RawValue& value, double entryFallbackMs);
double localMidnightOfFirstJanuary2000Ms();
// Trimmed, cut to 120 characters (UTF-16 units, as the browser counts; never half a pair) and
// its first character upper-cased; none when that leaves nothing. The locale matters for the
// upper-casing only ("tr" and "az" make i an İ).
std::optional<std::string> normalizeBankName(const RawValue& value, std::string_view locale = {});
std::optional<std::string> normalizeBankName(std::string_view text, std::string_view locale = {});

// ---- transactions -----------------------------------------------------------------------------
bool isValidTxPlace(double latitude, double longitude);
bool isValidTxPlace(const RawValue& value);
// An object with valid latitude and longitude, or the text "lat, lon".
std::optional<TxPlace> sanitizeTxPlace(const RawValue& value);
std::optional<TxAttachment> sanitizeTxAttachment(const RawValue& value);

// ---- categories -------------------------------------------------------------------------------
// A parent that is missing from the list, has a parent itself (as given) or is the category
// itself is removed, so the tree has two levels at most.
void normalizeCategoryParents(std::vector<Category>& categories);
// A category with a kind serves that kind only; one without serves income and expense.
bool categoryMatchesTxKind(const Category& category, TxKind kind);
bool isCategoryColor(std::string_view color);  // "#" and six hexadecimal digits

// ---- recurring rules --------------------------------------------------------------------------
// An integer from 1 to 31.
std::optional<std::int8_t> normalizeAnchorDayOfMonth(const RawValue& value);
// Integers from kNotifyDaysBeforeChoices, without repeats, ascending.
std::vector<int> normalizeNotifyDaysBefore(const RawValue& value);

// ---- rules, goals and plans (carried through unchanged by this client) -------------------------
// `nowMs` stands in for a missing creation time.
std::optional<FinanceCategorizationRule> sanitizeFinanceCategorizationRule(const RawValue& value, double nowMs);
std::vector<FinanceCategorizationRule> sanitizeFinanceCategorizationRules(const RawValue& value, double nowMs);
std::optional<SavingsGoal> sanitizeSavingsGoal(const RawValue& value, double nowMs);
std::vector<SavingsGoal> sanitizeSavingsGoals(const RawValue& value, double nowMs);
std::optional<DebtPlan> sanitizeDebtPlan(const RawValue& value, double nowMs);
std::vector<DebtPlan> sanitizeDebtPlans(const RawValue& value, double nowMs);

}  // namespace tw::ledger
