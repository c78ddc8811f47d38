/*
 * Maps the ledger's closed-set enums to and from their wire words, names each record list's wire
 * key, and assembles a snapshot from its nine lists. Every lookup indexes or scans a constant
 * array from records.h by the enum's underlying value, so each array must list its words in the
 * enum's order.
 */
#include "lib/ledger_model/records.h"

#include <utility>

namespace tw::ledger {
namespace {

// Scans the words in order and casts the first matching index to the enum, so
// parseTxKind("transfer") finds index 2 and gives TxKind::Transfer. Matching is exact and
// case-sensitive; "Transfer" or an empty word gives nullopt.
template <class Enum, std::size_t N>
std::optional<Enum> parseWord(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == word) return static_cast<Enum>(i);
  return std::nullopt;
}

}  // namespace

// Each toString indexes the word array with the enum's underlying value, the inverse of parseWord.
std::string_view toString(TxKind kind) { return kTxKinds[static_cast<std::size_t>(kind)]; }
std::string_view toString(ProductType type) { return kAccountProductTypes[static_cast<std::size_t>(type)]; }
std::string_view toString(AccountIconId icon) { return kAccountIconIds[static_cast<std::size_t>(icon)]; }
std::string_view toString(InterestAccrual accrual) {
  return kDepositInterestAccruals[static_cast<std::size_t>(accrual)];
}
std::string_view toString(Frequency frequency) { return kRecurringFrequencies[static_cast<std::size_t>(frequency)]; }

std::optional<TxKind> parseTxKind(std::string_view word) { return parseWord<TxKind>(kTxKinds, word); }
std::optional<ProductType> parseProductType(std::string_view word) {
  return parseWord<ProductType>(kAccountProductTypes, word);
}
std::optional<AccountIconId> parseAccountIconId(std::string_view word) {
  return parseWord<AccountIconId>(kAccountIconIds, word);
}
std::optional<InterestAccrual> parseInterestAccrual(std::string_view word) {
  return parseWord<InterestAccrual>(kDepositInterestAccruals, word);
}
std::optional<Frequency> parseFrequency(std::string_view word) {
  return parseWord<Frequency>(kRecurringFrequencies, word);
}

std::string_view listKey(RecordKind kind) {
  // Listed in RecordKind's order so a kind indexes its key directly, e.g.
  // RecordKind::TagDefinition (5) gives "tagDefinitions".
  static constexpr std::array<std::string_view, kRecordKindCount> kKeys{
      "accounts",       "groupDefinitions",           "transactions", "categories", "recurringRules",
      "tagDefinitions", "financeCategorizationRules", "savingsGoals", "debtPlans"};
  return kKeys[static_cast<std::size_t>(kind)];
}

LedgerSnapshot snapshotPayload(std::vector<Account> accounts, std::vector<AccountGroup> groupDefinitions,
                               std::vector<Transaction> transactions, std::vector<Category> categories,
                               std::vector<RecurringRule> recurringRules, std::vector<TagDefinition> tagDefinitions,
                               std::vector<FinanceCategorizationRule> financeCategorizationRules,
                               std::vector<SavingsGoal> savingsGoals, std::vector<DebtPlan> debtPlans) {
  // Braced initialisation fills the fields in declaration order, so the arguments here must follow
  // LedgerSnapshot's field order.
  return LedgerSnapshot{std::move(accounts),
                        std::move(groupDefinitions),
                        std::move(transactions),
                        std::move(categories),
                        std::move(recurringRules),
                        std::move(tagDefinitions),
                        std::move(financeCategorizationRules),
                        std::move(savingsGoals),
                        std::move(debtPlans)};
}

}  // namespace tw::ledger
