/*
 * Screen-side access to the accounts provider found through its context. Its hooks read either the
 * provider's whole state or only the load generation and error.
 */
#include "lib/ledger/use_accounts.h"

namespace tw {

AccountsProvider& useAccountsProvider() {
  // Named after the hook screens call, whichever of the two they called.
  return *view::useRequiredContext(kAccountsProviderContext, "useAccounts");
}

const AccountsState& useAccounts() {
  return view::useStore(useAccountsProvider(), [](const AccountsProvider& p) { return p.state(); });
}

LedgerLoadState useLedgerLoadState() {
  AccountsProvider& provider = useAccountsProvider();
  const auto& [generation, error] = view::useStore(
      provider, [](const AccountsProvider& p) { return std::pair(p.state().loadGeneration, p.state().loadError); });
  // Both callbacks hold a reference to the provider, so they are only usable while it still
  // exists.
  return {generation, error, [&provider](std::optional<std::string> e) { provider.setLoadError(std::move(e)); },
          [&provider] { provider.retryLoad(); }};
}

}  // namespace tw
