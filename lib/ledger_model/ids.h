#pragma once
// New identifiers: a prefix, the time in base 36 and random base-36 text. The clock and the
// random source come in from the caller, so tests and the front end's virtual time decide them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tw::ledger {

// Uniform in [0, 1), like the browser's Math.random.
using RandomUnit = std::function<double()>;

// Whole milliseconds in lower-case base 36 (negative and non-finite times count as 0).
std::string toBase36(double ms);
// `length` base-36 characters: the fractional digits of one draw from `random` (more draws when
// one runs out of digits).
std::string randomBase36(const RandomUnit& random, std::size_t length);

std::string newAccountId(double nowMs, const RandomUnit& random);        // T "-" R(8)
std::string newAccountGroupId(double nowMs, const RandomUnit& random);   // "g_" T "_" R(7)
std::string newTransactionId(double nowMs, const RandomUnit& random);    // "tx_" T "_" R(8)
std::string newCategoryId(double nowMs, const RandomUnit& random);       // "cat_" T "_" R(7)
std::string newTagId(double nowMs, const RandomUnit& random);            // "tg_" T "_" R(7)
std::string newRecurringRuleId(double nowMs, const RandomUnit& random);  // "rr_" T "_" R(8)
std::string newFinanceRuleId(double nowMs, const RandomUnit& random);    // "fr_" T "_" R(6)
std::string newSavingsGoalId(double nowMs, const RandomUnit& random);    // "goal_" T "_" R(6)
std::string newDebtPlanId(double nowMs, const RandomUnit& random);       // "debt_" T "_" R(6)

// "cat_preset_" and the preset key with every "." made "_".
std::string presetCategoryId(std::string_view presetKey);

}  // namespace tw::ledger
