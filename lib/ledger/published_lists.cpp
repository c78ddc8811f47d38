/*
 * Merges the caller's own account, transaction and category lists with the matching lists of a
 * shared-ledger overlay. One generic step appends each shared record whose id no own record has.
 * Accounts then go through the title sort, while the other two lists keep own records first, in
 * the order they were given.
 */
#include "lib/ledger/published_lists.h"

#include <unordered_set>

#include "lib/ledger/title_order.h"

namespace tw {

namespace {

template <class Record>
std::vector<Record> withOverlay(std::vector<Record> own, const std::vector<Record>& shared) {
  // Without shared records, the moved-in list goes back untouched and no id set is built.
  if (shared.empty()) return own;
  std::unordered_set<std::string_view> ownIds;
  ownIds.reserve(own.size());
  for (const Record& record : own) ownIds.insert(record.id);
  // The ids are views into `own`: collect first, append after, as appending may move them.
  std::vector<const Record*> extra;
  for (const Record& record : shared)
    if (!ownIds.contains(record.id)) extra.push_back(&record);
  own.reserve(own.size() + extra.size());
  for (const Record* record : extra) own.push_back(*record);
  return own;
}

}  // namespace

std::vector<ledger::Account> publishedAccounts(std::vector<ledger::Account> own, const SharedLedgerOverlay& overlay,
                                               std::string_view locale) {
  // The merge runs before the sort, so own-before-shared order only settles ties between equal
  // title keys.
  return sortAccountsByTitle(withOverlay(std::move(own), overlay.accounts), locale);
}

std::vector<ledger::Transaction> publishedTransactions(std::vector<ledger::Transaction> own,
                                                       const SharedLedgerOverlay& overlay) {
  return withOverlay(std::move(own), overlay.transactions);
}

std::vector<ledger::Category> publishedCategories(std::vector<ledger::Category> own,
                                                  const SharedLedgerOverlay& overlay) {
  return withOverlay(std::move(own), overlay.categories);
}

}  // namespace tw
