#include "lib/ledger/ledger_cache.h"

#include "lib/storage/storage_keys.h"

namespace tw {

// The items are removed directly rather than through the encrypted storage's queue: nothing
// writes a ledger copy for a user who is signing out.
void clearCachedLedgerSnapshot(Storage& storage, std::string_view uid) {
  storage.storageRemove(keys::cachedSnapshotKey(uid));
  storage.storageRemove(keys::cachedServerSnapshotKey(uid));
  storage.storageRemove(keys::cachedRevisionKey(uid));
}

void clearPendingOfflineLedger(Storage& storage, std::string_view uid) {
  storage.storageRemove(keys::offlinePendingSnapshotKey(uid));
}

std::function<void(const std::string& uid)> localLedgerForgetter(Storage& storage) {
  return [&storage](const std::string& uid) {
    clearCachedLedgerSnapshot(storage, uid);
    clearPendingOfflineLedger(storage, uid);
  };
}

}  // namespace tw
