/*
 * Edits a ledger snapshot in place, one user action per function: additions return the new id or
 * record, updates and checked adds return a Result whose failure is an Error with a fixed message,
 * and removals return whether the snapshot needs saving. New ids come from the context's time and
 * random source. Removing a record also removes or clears what points at it: an account takes its
 * transactions and recurring rules, a category its direct children and the category references, a
 * group or tag its references on accounts or transactions. Category and tag titles must be unique
 * by uniqueLabelKey under the caller's locale.
 */
#include "lib/ledger/ledger_edits.h"

#include <algorithm>
#include <unordered_set>

#include "lib/ledger/labels.h"
#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/text.h"

namespace tw {

using ledger::LedgerSnapshot;

namespace {

Error failure(std::string_view message) { return Error{std::string(message)}; }
// The code is passed for both fields, so the error's message is the code that
// isDuplicateCategoryError and isDuplicateTagError compare against.
Error duplicate(std::string_view code) { return Error{std::string(code), std::string(code)}; }

// The lists are shared with the published state and the last save (CowVector): they are read
// through const access, and only a list that really changes is made this snapshot's own.

template <class Record>
std::optional<std::size_t> indexById(const CowVector<Record>& records, std::string_view id) {
  // A linear scan that returns the first match, so with repeated ids only the first is found.
  const auto it = std::find_if(records.begin(), records.end(), [id](const Record& r) { return r.id == id; });
  if (it == records.end()) return std::nullopt;
  return static_cast<std::size_t>(it - records.begin());
}

template <class Record>
const Record* findById(const CowVector<Record>& records, std::string_view id) {
  // The pointer is into the list and holds only until the list is next changed.
  const auto index = indexById(records, id);
  return index ? &records[*index] : nullptr;
}

template <class Record>
Result<void> replaceById(CowVector<Record>& records, Record record, std::string_view notFound) {
  // The list is made this snapshot's own only after the id is found, so a missing id fails with
  // `notFound` and leaves the list shared.
  const auto index = indexById(records, record.id);
  if (!index) return failure(notFound);
  records.mut()[*index] = std::move(record);
  return Ok{};
}

template <class Record>
void eraseById(CowVector<Record>& records, std::string_view id) {
  records.eraseIf([id](const Record& r) { return r.id == id; });
}

// Applies `change` to the records that `needs` picks; a list where none is picked stays shared.
template <class Record, class Needs, class Change>
void changeWhere(CowVector<Record>& records, Needs needs, Change change) {
  // Checking first keeps mut() from being called when no record is picked; `needs` always sees a
  // const record.
  if (std::none_of(records.cbegin(), records.cend(), needs)) return;
  for (Record& record : records.mut())
    if (needs(std::as_const(record))) change(record);
}

// Whether another record (not `self`) already has a title with the same key.
template <class Record>
bool titleTaken(const CowVector<Record>& records, const std::string& key, std::string_view locale,
                std::string_view self = {}) {
  return std::any_of(records.begin(), records.end(), [&](const Record& r) {
    // An empty `self` counts every record; updateTag passes the tag's own id so that a rename to
    // its own title, in any case, is not a duplicate.
    return (self.empty() || r.id != self) && uniqueLabelKey(r.title, locale) == key;
  });
}

bool earnsInterest(const ledger::Account& account) {
  // A missing rate counts as 0, so an account without one never earns interest.
  return account.productType == ledger::ProductType::Deposit && account.depositAnnualRate.value_or(0) > 0 &&
         account.depositInterestAccrual.has_value();
}

}  // namespace

std::string addAccount(LedgerSnapshot& ledger, ledger::Account account, const EditContext& context,
                       double localDayStartMs) {
  // Any id the caller put in the record is replaced.
  account.id = ledger::newAccountId(context.nowMs, context.random);
  if (earnsInterest(account)) account.depositInterestFromMs = localDayStartMs;
  ledger.accounts.push_back(std::move(account));
  return ledger.accounts.back().id;
}

Result<void> updateAccount(LedgerSnapshot& ledger, ledger::Account account) {
  return replaceById(ledger.accounts, std::move(account), kErrAccountNotFound);
}

void pruneRecurringRulesForRemovedAccount(CowVector<ledger::RecurringRule>& rules, std::string_view accountId) {
  rules.eraseIf([accountId](const ledger::RecurringRule& rule) {
    return rule.accountId == accountId || rule.toAccountId == accountId;
  });
}

Result<void> removeAccount(LedgerSnapshot& ledger, std::string_view accountId) {
  // Checked first so that a missing account fails instead of passing with nothing removed.
  if (!findById(ledger.accounts, accountId)) return failure(kErrAccountNotFound);
  eraseById(ledger.accounts, accountId);
  // A transfer is removed whichever of its two sides the account is on.
  ledger.transactions.eraseIf(
      [accountId](const ledger::Transaction& tx) { return tx.accountId == accountId || tx.toAccountId == accountId; });
  pruneRecurringRulesForRemovedAccount(ledger.recurringRules, accountId);
  return Ok{};
}

ledger::Transaction addTransaction(LedgerSnapshot& ledger, ledger::Transaction transaction,
                                   const EditContext& context) {
  transaction.id = ledger::newTransactionId(context.nowMs, context.random);
  ledger.transactions.push_back(std::move(transaction));
  // A copy of the stored transaction, with its new id.
  return ledger.transactions.back();
}

Result<void> updateTransaction(LedgerSnapshot& ledger, ledger::Transaction transaction) {
  return replaceById(ledger.transactions, std::move(transaction), kErrTransactionNotFound);
}

Save removeTransaction(LedgerSnapshot& ledger, std::string_view transactionId) {
  // Save::Yes even when no transaction has the id.
  eraseById(ledger.transactions, transactionId);
  return Save::Yes;
}

std::optional<std::string> addGroup(LedgerSnapshot& ledger, std::string_view title, const EditContext& context) {
  const std::string_view trimmed = ledger::trimJs(title);
  // A title that trims to nothing adds no group; group titles are not checked for repeats.
  if (trimmed.empty()) return std::nullopt;
  ledger.groupDefinitions.push_back({ledger::newAccountGroupId(context.nowMs, context.random), std::string(trimmed)});
  return ledger.groupDefinitions.back().id;
}

Save removeGroup(LedgerSnapshot& ledger, std::string_view groupId) {
  // The group for all accounts cannot be removed, and nothing needs saving.
  if (groupId == ledger::kAccountGroupAll) return Save::No;
  eraseById(ledger.groupDefinitions, groupId);
  changeWhere(
      ledger.accounts,
      [groupId](const ledger::Account& account) {
        return std::find(account.groupIds.begin(), account.groupIds.end(), groupId) != account.groupIds.end();
      },
      [groupId](ledger::Account& account) {
        std::erase(account.groupIds, groupId);
        account.groupIds = ledger::normalizeGroupIds(std::move(account.groupIds));
      });
  return Save::Yes;
}

Result<std::string> addCategory(LedgerSnapshot& ledger, const NewCategory& category, const EditContext& context,
                                std::string_view locale) {
  const std::string_view title = ledger::trimJs(category.title);
  if (title.empty()) return failure(kErrEmptyCategoryTitle);
  // The new title's key and every existing one are taken under the same locale.
  if (titleTaken(ledger.categories, uniqueLabelKey(title, locale), locale)) return duplicate(kErrDuplicateCategory);

  ledger::Category added;
  added.kind = category.kind;
  // An empty parent id counts as no parent.
  if (category.parentId && !category.parentId->empty()) {
    // Two levels at most: a child cannot be a parent.
    const ledger::Category* parent = findById(ledger.categories, *category.parentId);
    // A missing parent, or one that is itself a child, fails before anything is added.
    if (!parent || parent->parentId) return failure(kErrInvalidCategoryParent);
    added.parentId = parent->id;
    // Without a kind of its own, a child takes its parent's.
    if (!added.kind) added.kind = parent->kind;
  }
  added.title = std::string(title);
  // The colour follows the count before the addition: with 46 categories the new one takes the
  // first preset again, with 47 the second.
  added.color = std::string(pickCategoryColor(static_cast<long long>(ledger.categories.size())));
  added.id = ledger::newCategoryId(context.nowMs, context.random);
  ledger.categories.push_back(std::move(added));
  return ledger.categories.back().id;
}

Save removeCategory(LedgerSnapshot& ledger, std::string_view categoryId) {
  // The category and its direct children; children have none of their own, so one pass finds all.
  std::unordered_set<std::string> removed{std::string(categoryId)};
  for (const ledger::Category& category : ledger.categories)
    if (category.parentId == categoryId) removed.insert(category.id);
  ledger.categories.eraseIf([&removed](const ledger::Category& c) { return removed.contains(c.id); });

  // The references are cleared and the records kept, so those transactions and rules become
  // uncategorised.
  auto inRemoved = [&removed](const auto& record) { return record.categoryId && removed.contains(*record.categoryId); };
  auto clear = [](auto& record) { record.categoryId.reset(); };
  changeWhere(ledger.transactions, inRemoved, clear);
  changeWhere(ledger.recurringRules, inRemoved, clear);
  return Save::Yes;
}

Result<std::string> addTag(LedgerSnapshot& ledger, std::string_view title, const EditContext& context,
                           std::string_view locale) {
  const std::string_view trimmed = ledger::trimJs(title);
  if (trimmed.empty()) return failure(kErrEmptyTagTitle);
  // Repeats are compared by key, so "Food" and " food " are the same tag.
  if (titleTaken(ledger.tagDefinitions, uniqueLabelKey(trimmed, locale), locale)) return duplicate(kErrDuplicateTag);
  ledger.tagDefinitions.push_back({ledger::newTagId(context.nowMs, context.random), std::string(trimmed)});
  return ledger.tagDefinitions.back().id;
}

Result<void> updateTag(LedgerSnapshot& ledger, std::string_view tagId, std::string_view title,
                       std::string_view locale) {
  const std::string_view trimmed = ledger::trimJs(title);
  if (trimmed.empty()) return failure(kErrEmptyTagTitle);
  // The duplicate check comes before the lookup, so an unknown id whose new title is already taken
  // reports the duplicate, not kErrTagNotFound.
  if (titleTaken(ledger.tagDefinitions, uniqueLabelKey(trimmed, locale), locale, tagId))
    return duplicate(kErrDuplicateTag);
  const auto index = indexById(ledger.tagDefinitions, tagId);
  if (!index) return failure(kErrTagNotFound);
  // Only the title changes; the tag keeps its id and place.
  ledger.tagDefinitions.mut()[*index].title = std::string(trimmed);
  return Ok{};
}

Save removeTag(LedgerSnapshot& ledger, std::string_view tagId) {
  eraseById(ledger.tagDefinitions, tagId);
  changeWhere(
      ledger.transactions,
      [tagId](const ledger::Transaction& tx) {
        // Only transactions that carry the tag are changed.
        return std::find(tx.tagIds.begin(), tx.tagIds.end(), tagId) != tx.tagIds.end();
      },
      [tagId](ledger::Transaction& tx) { std::erase(tx.tagIds, tagId); });
  return Save::Yes;
}

ledger::RecurringRule addRecurringRule(LedgerSnapshot& ledger, ledger::RecurringRule rule, const EditContext& context) {
  rule.id = ledger::newRecurringRuleId(context.nowMs, context.random);
  ledger.recurringRules.push_back(std::move(rule));
  // A copy of the stored rule, with its new id.
  return ledger.recurringRules.back();
}

Result<void> updateRecurringRule(LedgerSnapshot& ledger, ledger::RecurringRule rule) {
  return replaceById(ledger.recurringRules, std::move(rule), kErrRecurringRuleNotFound);
}

Save removeRecurringRule(LedgerSnapshot& ledger, std::string_view ruleId) {
  eraseById(ledger.recurringRules, ruleId);
  return Save::Yes;
}

Save removeRecurringRules(LedgerSnapshot& ledger, std::span<const std::string> ruleIds) {
  // An empty list changes nothing; any other list gives Save::Yes, even when none of its ids
  // matched.
  if (ruleIds.empty()) return Save::No;
  ledger.recurringRules.eraseIf([ruleIds](const ledger::RecurringRule& rule) {
    return std::find(ruleIds.begin(), ruleIds.end(), rule.id) != ruleIds.end();
  });
  return Save::Yes;
}

}  // namespace tw
