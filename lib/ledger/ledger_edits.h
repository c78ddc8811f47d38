#pragma once
// The changes the ledger provider makes to the user's own lists, one function per operation, so
// that the provider only adds what needs a session (the signed-in user, shared ledgers, saving).
//
// Each edit changes the snapshot in place: a ledger of 100,000 transactions is never copied to
// add, change or remove one record. Failures are values carrying the texts screens match on;
// a failed edit leaves the snapshot as it was.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/ledger_model/ids.h"
#include "lib/ledger_model/records.h"

namespace tw {

// Where new ids and times come from: the caller's clock and random source.
struct EditContext {
  double nowMs = 0;
  ledger::RandomUnit random;
};

// Whether the provider writes the snapshot after an edit that cannot fail. An edit that fails
// never saves; one that succeeds always does.
enum class Save : bool { No, Yes };

inline constexpr std::string_view kErrAccountNotFound = "AccountsProvider: account not found";
inline constexpr std::string_view kErrTransactionNotFound = "AccountsProvider: transaction not found";
inline constexpr std::string_view kErrEmptyCategoryTitle = "AccountsProvider: empty category title";
inline constexpr std::string_view kErrInvalidCategoryParent = "AccountsProvider: invalid category parent";
inline constexpr std::string_view kErrEmptyTagTitle = "AccountsProvider: empty tag title";
inline constexpr std::string_view kErrTagNotFound = "AccountsProvider: tag not found";
inline constexpr std::string_view kErrRecurringRuleNotFound = "AccountsProvider: recurring rule not found";

// ---- accounts -----------------------------------------------------------------------------------
// Appends the account under a new id and returns the id. A deposit that earns interest (a rate
// above 0 and an accrual) earns it from `localDayStartMs`, the start of the current day in the
// user's time zone, which only the caller knows.
std::string addAccount(ledger::LedgerSnapshot& ledger, ledger::Account account, const EditContext& context,
                       double localDayStartMs);
// Replaces the account with its id in place.
Result<void> updateAccount(ledger::LedgerSnapshot& ledger, ledger::Account account);
// Removes the account with every transaction and recurring rule that moves money from or to it.
Result<void> removeAccount(ledger::LedgerSnapshot& ledger, std::string_view accountId);
void pruneRecurringRulesForRemovedAccount(CowVector<ledger::RecurringRule>& rules, std::string_view accountId);

// ---- transactions -------------------------------------------------------------------------------
// Appends the transaction under a new id and returns it as stored. (It was the ledger's first
// when the list now holds one.)
ledger::Transaction addTransaction(ledger::LedgerSnapshot& ledger, ledger::Transaction transaction,
                                   const EditContext& context);
Result<void> updateTransaction(ledger::LedgerSnapshot& ledger, ledger::Transaction transaction);
// Saves even when the id is not held: the provider writes the snapshot after every removal.
Save removeTransaction(ledger::LedgerSnapshot& ledger, std::string_view transactionId);

// ---- groups -------------------------------------------------------------------------------------
// Appends a group with the trimmed title and returns its id; a blank title adds nothing.
// Titles may repeat.
std::optional<std::string> addGroup(ledger::LedgerSnapshot& ledger, std::string_view title, const EditContext& context);
// Removes the group and takes every account out of it. The group of all accounts stays.
Save removeGroup(ledger::LedgerSnapshot& ledger, std::string_view groupId);

// ---- categories ---------------------------------------------------------------------------------
struct NewCategory {
  std::string title;
  std::optional<ledger::TxKind> kind;   // none: the parent's kind, else none
  std::optional<std::string> parentId;  // a root category
};
// Appends the category and returns its id. Its title must be unique among all categories
// (uniqueLabelKey in `locale`) whatever their kind and place in the tree.
Result<std::string> addCategory(ledger::LedgerSnapshot& ledger, const NewCategory& category, const EditContext& context,
                                std::string_view locale);
// Removes the category and its children; transactions and recurring rules filed under any of
// them are left without a category.
Save removeCategory(ledger::LedgerSnapshot& ledger, std::string_view categoryId);

// ---- tags ---------------------------------------------------------------------------------------
Result<std::string> addTag(ledger::LedgerSnapshot& ledger, std::string_view title, const EditContext& context,
                           std::string_view locale);
Result<void> updateTag(ledger::LedgerSnapshot& ledger, std::string_view tagId, std::string_view title,
                       std::string_view locale);
// Removes the tag and takes it off every transaction.
Save removeTag(ledger::LedgerSnapshot& ledger, std::string_view tagId);

// ---- recurring rules ----------------------------------------------------------------------------
ledger::RecurringRule addRecurringRule(ledger::LedgerSnapshot& ledger, ledger::RecurringRule rule,
                                       const EditContext& context);
Result<void> updateRecurringRule(ledger::LedgerSnapshot& ledger, ledger::RecurringRule rule);
// Transactions already made from a removed rule stay.
Save removeRecurringRule(ledger::LedgerSnapshot& ledger, std::string_view ruleId);
// One save for all; an empty list saves nothing.
Save removeRecurringRules(ledger::LedgerSnapshot& ledger, std::span<const std::string> ruleIds);

}  // namespace tw
