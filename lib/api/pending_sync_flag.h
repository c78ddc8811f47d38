#pragma once
// Whether unsynced ledger changes wait on this device for the server. The ledger's provider
// knows and sets it; the network status reads it for the pending-sync banner.
#include "lib/core/signal.h"

namespace tw::api {

class PendingSyncFlag {
 public:
  bool pending() const { return pending_; }
  void set(bool pending) {
    if (pending == pending_) return;
    pending_ = pending;
    changed_.emit();
  }
  Signal<>& changed() { return changed_; }

 private:
  bool pending_ = false;
  Signal<> changed_;
};

}  // namespace tw::api
