#pragma once
// The signed-in user's ledger as screens see it. Minimal for now: it reports ready with the
// accounts it is given; loading, caching and synchronisation build on this store later.
#include <string>
#include <vector>

#include "lib/core/signal.h"

namespace tw {

struct AccountSummary {
  std::string id;
  std::string title;
  bool operator==(const AccountSummary&) const = default;
};

struct LedgerState {
  bool ready = false;
  std::vector<AccountSummary> accounts;
  bool operator==(const LedgerState&) const = default;
};

class LedgerStore {
 public:
  const LedgerState& state() const { return state_; }
  void setReady(bool ready) {
    state_.ready = ready;
    changed_.emit();
  }
  void setAccounts(std::vector<AccountSummary> accounts) {
    state_.accounts = std::move(accounts);
    changed_.emit();
  }
  Signal<>& changed() { return changed_; }

 private:
  LedgerState state_;
  Signal<> changed_;
};

}  // namespace tw
