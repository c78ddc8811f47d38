#pragma once
#include "lib/ledger/ledger_store.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

inline const view::Context<LedgerState> kAccountsContext{"AccountsProvider"};

// Publishes the ledger store's state to the screens.
view::Element AccountsProvider(const view::ChildProps& props);
const LedgerState& useAccounts();

}  // namespace tw
