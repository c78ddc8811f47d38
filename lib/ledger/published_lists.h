#pragma once
// The lists the provider shows: the user's own records with the records of shared ledgers laid
// over them. The own copy of a record wins over a shared copy with the same id.
#include <string_view>
#include <vector>

#include "lib/ledger_model/records.h"

namespace tw {

// What shared ledgers contribute to the published lists.
struct SharedLedgerOverlay {
  std::vector<ledger::Account> accounts;
  std::vector<ledger::Transaction> transactions;
  std::vector<ledger::Category> categories;
};

// The own lists are taken by value: a caller that has its own copy moves it in, and without an
// overlay nothing more is copied.

// Own accounts and the overlay's others, the whole list in title order (sortAccountsByTitle).
std::vector<ledger::Account> publishedAccounts(std::vector<ledger::Account> own, const SharedLedgerOverlay& overlay,
                                               std::string_view locale);
// Own transactions in stored order, then the overlay's others.
std::vector<ledger::Transaction> publishedTransactions(std::vector<ledger::Transaction> own,
                                                       const SharedLedgerOverlay& overlay);
// Own categories, then the overlay's others.
std::vector<ledger::Category> publishedCategories(std::vector<ledger::Category> own,
                                                  const SharedLedgerOverlay& overlay);

}  // namespace tw
