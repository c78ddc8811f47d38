#pragma once
// Forgetting a user's local ledger copies: the cached snapshot with the server copy and revision
// it was last merged against, and the changes still waiting to reach the server.
#include <functional>
#include <string>
#include <string_view>

#include "lib/platform/storage.h"

namespace tw {

void clearCachedLedgerSnapshot(Storage& storage, std::string_view uid);
// Unsent changes are discarded with it.
void clearPendingOfflineLedger(Storage& storage, std::string_view uid);
// Both, as the session's callback for a user who signs out (AuthProvider's ForgetLocalLedger).
std::function<void(const std::string& uid)> localLedgerForgetter(Storage& storage);

}  // namespace tw
