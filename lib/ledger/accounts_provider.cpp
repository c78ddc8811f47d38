#include "lib/ledger/accounts_provider.h"

#include "lib/app/services.h"
#include "lib/auth/auth_provider.h"

namespace tw {

using namespace tw::view;

Element AccountsProvider(const ChildProps& props) {
  LedgerStore& ledger = useServices().ledger;
  const AuthState& auth = useAuth();
  useSignal(ledger.changed());
  // Until the ledger pipeline exists, a signed-in user's ledger is ready at once.
  const bool signedIn = auth.user.has_value();
  useEffect([&ledger, signedIn] {
    if (signedIn && !ledger.state().ready) ledger.setReady(true);
  }, deps(signedIn));
  return kAccountsContext.provide(ledger.state(), props.child);
}

const LedgerState& useAccounts() { return useRequiredContext(kAccountsContext, "useAccounts"); }

}  // namespace tw
