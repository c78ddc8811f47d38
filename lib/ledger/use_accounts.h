#pragma once
// The signed-in user's ledger as components see it.
#include "lib/ledger/accounts_provider.h"
#include "lib/view/store_hooks.h"

namespace tw {

inline const view::Context<AccountsProvider*> kAccountsProviderContext{"AccountsProvider"};

// The operations; outside the provider: "useAccounts must be used within AccountsProvider".
AccountsProvider& useAccountsProvider();
// The published state; the component re-renders when it changes.
const AccountsState& useAccounts();

// The load's generation and error, with the means to set the error and to load again.
struct LedgerLoadState {
  int loadGeneration = 0;
  std::optional<std::string> loadError;
  std::function<void(std::optional<std::string>)> setLoadError;
  std::function<void()> retryLoad;
};
LedgerLoadState useLedgerLoadState();

}  // namespace tw
