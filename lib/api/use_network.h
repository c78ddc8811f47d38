#pragma once
// The API client and connectivity as components see them: the device's online flag, whether the
// API answered last time, and whether unsynced ledger changes wait to be sent.
#include <optional>
#include <string>

#include "lib/view/context.h"

namespace tw::api {

class ApiClient;
class PendingSyncFlag;

inline const view::Context<ApiClient*> kApiClientContext{"Application"};
inline const view::Context<PendingSyncFlag*> kPendingSyncContext{"Application"};

ApiClient& useApiClient();
// The API base that requests go to now (for the screens that show it).
std::string useApiBaseUrl();

struct NetworkState {
  bool online = true;
  std::optional<bool> apiReachable;  // unknown until the first request or ping
  bool pendingSync = false;
  bool operator==(const NetworkState&) const = default;
};

// Re-renders the component when any of it changes.
NetworkState useNetwork();

}  // namespace tw::api
