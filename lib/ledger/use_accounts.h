#pragma once
// The signed-in user's ledger as components see it.
#include "lib/ledger/ledger_store.h"
#include "lib/view/store_hooks.h"

namespace tw {

inline const view::Context<LedgerStore*> kLedgerStoreContext{"Application"};

LedgerStore& useLedgerStore();
// The ledger's state; the component re-renders when it changes.
const LedgerState& useAccounts();

}  // namespace tw
