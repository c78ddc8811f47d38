#pragma once
// Connectivity as screens see it: the device's online flag, whether the API answered last time,
// and whether unsynced ledger changes wait to be sent.
#include <functional>
#include <optional>

#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw::api {

struct NetworkState {
  bool online = true;
  std::optional<bool> apiReachable;  // unknown until the first request or ping
  bool pendingSync = false;
  std::function<void()> refreshPendingSync;
  bool operator==(const NetworkState& o) const {
    return online == o.online && apiReachable == o.apiReachable && pendingSync == o.pendingSync;
  }
};

inline const view::Context<NetworkState> kNetworkContext{"NetworkProvider"};

view::Element NetworkProvider(const view::ChildProps& props);
const NetworkState& useNetwork();

// Runs the API health ping for as long as it is mounted; renders nothing.
view::Element ApiReachabilityPing(const view::NoProps&);

}  // namespace tw::api
