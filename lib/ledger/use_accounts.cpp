#include "lib/ledger/use_accounts.h"

namespace tw {

LedgerStore& useLedgerStore() { return *view::useRequiredContext(kLedgerStoreContext, "useLedgerStore"); }

const LedgerState& useAccounts() {
  return view::useStore(useLedgerStore(), [](const LedgerStore& s) { return s.state(); });
}

}  // namespace tw
