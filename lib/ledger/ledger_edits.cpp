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
Error duplicate(std::string_view code) { return Error{std::string(code), std::string(code)}; }

template <class Record>
Record* findById(std::vector<Record>& records, std::string_view id) {
  const auto it = std::find_if(records.begin(), records.end(), [id](const Record& r) { return r.id == id; });
  return it == records.end() ? nullptr : &*it;
}

template <class Record>
Result<void> replaceById(std::vector<Record>& records, Record record, std::string_view notFound) {
  Record* held = findById(records, record.id);
  if (!held) return failure(notFound);
  *held = std::move(record);
  return Ok{};
}

template <class Record>
void eraseById(std::vector<Record>& records, std::string_view id) {
  std::erase_if(records, [id](const Record& r) { return r.id == id; });
}

// Whether another record (not `self`) already has a title with the same key.
template <class Record>
bool titleTaken(const std::vector<Record>& records, const std::string& key, std::string_view locale,
                std::string_view self = {}) {
  return std::any_of(records.begin(), records.end(), [&](const Record& r) {
    return (self.empty() || r.id != self) && uniqueLabelKey(r.title, locale) == key;
  });
}

bool earnsInterest(const ledger::Account& account) {
  return account.productType == ledger::ProductType::Deposit && account.depositAnnualRate.value_or(0) > 0 &&
         account.depositInterestAccrual.has_value();
}

}  // namespace

std::string addAccount(LedgerSnapshot& ledger, ledger::Account account, const EditContext& context,
                       double localDayStartMs) {
  account.id = ledger::newAccountId(context.nowMs, context.random);
  if (earnsInterest(account)) account.depositInterestFromMs = localDayStartMs;
  ledger.accounts.push_back(std::move(account));
  return ledger.accounts.back().id;
}

Result<void> updateAccount(LedgerSnapshot& ledger, ledger::Account account) {
  return replaceById(ledger.accounts, std::move(account), kErrAccountNotFound);
}

void pruneRecurringRulesForRemovedAccount(std::vector<ledger::RecurringRule>& rules, std::string_view accountId) {
  std::erase_if(rules, [accountId](const ledger::RecurringRule& rule) {
    return rule.accountId == accountId || rule.toAccountId == accountId;
  });
}

Result<void> removeAccount(LedgerSnapshot& ledger, std::string_view accountId) {
  if (!findById(ledger.accounts, accountId)) return failure(kErrAccountNotFound);
  eraseById(ledger.accounts, accountId);
  std::erase_if(ledger.transactions, [accountId](const ledger::Transaction& tx) {
    return tx.accountId == accountId || tx.toAccountId == accountId;
  });
  pruneRecurringRulesForRemovedAccount(ledger.recurringRules, accountId);
  return Ok{};
}

ledger::Transaction addTransaction(LedgerSnapshot& ledger, ledger::Transaction transaction,
                                   const EditContext& context) {
  transaction.id = ledger::newTransactionId(context.nowMs, context.random);
  ledger.transactions.push_back(std::move(transaction));
  return ledger.transactions.back();
}

Result<void> updateTransaction(LedgerSnapshot& ledger, ledger::Transaction transaction) {
  return replaceById(ledger.transactions, std::move(transaction), kErrTransactionNotFound);
}

Save removeTransaction(LedgerSnapshot& ledger, std::string_view transactionId) {
  eraseById(ledger.transactions, transactionId);
  return Save::Yes;
}

std::optional<std::string> addGroup(LedgerSnapshot& ledger, std::string_view title, const EditContext& context) {
  const std::string_view trimmed = ledger::trimJs(title);
  if (trimmed.empty()) return std::nullopt;
  ledger.groupDefinitions.push_back({ledger::newAccountGroupId(context.nowMs, context.random), std::string(trimmed)});
  return ledger.groupDefinitions.back().id;
}

Save removeGroup(LedgerSnapshot& ledger, std::string_view groupId) {
  if (groupId == ledger::kAccountGroupAll) return Save::No;
  eraseById(ledger.groupDefinitions, groupId);
  for (ledger::Account& account : ledger.accounts) {
    std::erase(account.groupIds, groupId);
    account.groupIds = ledger::normalizeGroupIds(std::move(account.groupIds));
  }
  return Save::Yes;
}

Result<std::string> addCategory(LedgerSnapshot& ledger, const NewCategory& category, const EditContext& context,
                                std::string_view locale) {
  const std::string_view title = ledger::trimJs(category.title);
  if (title.empty()) return failure(kErrEmptyCategoryTitle);
  if (titleTaken(ledger.categories, uniqueLabelKey(title, locale), locale)) return duplicate(kErrDuplicateCategory);

  ledger::Category added;
  added.kind = category.kind;
  if (category.parentId && !category.parentId->empty()) {
    // Two levels at most: a child cannot be a parent.
    const ledger::Category* parent = findById(ledger.categories, *category.parentId);
    if (!parent || parent->parentId) return failure(kErrInvalidCategoryParent);
    added.parentId = parent->id;
    if (!added.kind) added.kind = parent->kind;
  }
  added.title = std::string(title);
  added.color = std::string(pickCategoryColor(static_cast<long long>(ledger.categories.size())));
  added.id = ledger::newCategoryId(context.nowMs, context.random);
  ledger.categories.push_back(std::move(added));
  return ledger.categories.back().id;
}

Save removeCategory(LedgerSnapshot& ledger, std::string_view categoryId) {
  std::unordered_set<std::string> removed{std::string(categoryId)};
  for (const ledger::Category& category : ledger.categories)
    if (category.parentId == categoryId) removed.insert(category.id);
  std::erase_if(ledger.categories, [&removed](const ledger::Category& c) { return removed.contains(c.id); });

  auto clear = [&removed](std::optional<std::string>& id) {
    if (id && removed.contains(*id)) id.reset();
  };
  for (ledger::Transaction& tx : ledger.transactions) clear(tx.categoryId);
  for (ledger::RecurringRule& rule : ledger.recurringRules) clear(rule.categoryId);
  return Save::Yes;
}

Result<std::string> addTag(LedgerSnapshot& ledger, std::string_view title, const EditContext& context,
                           std::string_view locale) {
  const std::string_view trimmed = ledger::trimJs(title);
  if (trimmed.empty()) return failure(kErrEmptyTagTitle);
  if (titleTaken(ledger.tagDefinitions, uniqueLabelKey(trimmed, locale), locale)) return duplicate(kErrDuplicateTag);
  ledger.tagDefinitions.push_back({ledger::newTagId(context.nowMs, context.random), std::string(trimmed)});
  return ledger.tagDefinitions.back().id;
}

Result<void> updateTag(LedgerSnapshot& ledger, std::string_view tagId, std::string_view title,
                       std::string_view locale) {
  const std::string_view trimmed = ledger::trimJs(title);
  if (trimmed.empty()) return failure(kErrEmptyTagTitle);
  if (titleTaken(ledger.tagDefinitions, uniqueLabelKey(trimmed, locale), locale, tagId))
    return duplicate(kErrDuplicateTag);
  ledger::TagDefinition* tag = findById(ledger.tagDefinitions, tagId);
  if (!tag) return failure(kErrTagNotFound);
  tag->title = std::string(trimmed);
  return Ok{};
}

Save removeTag(LedgerSnapshot& ledger, std::string_view tagId) {
  eraseById(ledger.tagDefinitions, tagId);
  for (ledger::Transaction& tx : ledger.transactions) std::erase(tx.tagIds, tagId);
  return Save::Yes;
}

ledger::RecurringRule addRecurringRule(LedgerSnapshot& ledger, ledger::RecurringRule rule, const EditContext& context) {
  rule.id = ledger::newRecurringRuleId(context.nowMs, context.random);
  ledger.recurringRules.push_back(std::move(rule));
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
  if (ruleIds.empty()) return Save::No;
  std::erase_if(ledger.recurringRules, [ruleIds](const ledger::RecurringRule& rule) {
    return std::find(ruleIds.begin(), ruleIds.end(), rule.id) != ruleIds.end();
  });
  return Save::Yes;
}

}  // namespace tw
