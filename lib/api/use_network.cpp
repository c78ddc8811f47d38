/*
 * Hooks that read the API client from context and combine the device's online flag, the client's
 * reachability and the optional pending-sync flag into a NetworkState. The calling component
 * re-renders on online changes, on reachability callbacks and on pending-sync changes.
 */
#include "lib/api/use_network.h"

#include "lib/api/api_client.h"
#include "lib/api/pending_sync_flag.h"
#include "lib/view/store_hooks.h"

namespace tw::api {

using namespace tw::view;

// Throws through useRequiredContext when no Application provides a client; the test expects the
// message to name useApiClient.
ApiClient& useApiClient() { return *useRequiredContext(kApiClientContext, "useApiClient"); }

std::string useApiBaseUrl() { return useApiClient().apiBaseUrl(); }

NetworkState useNetwork() {
  ApiClient& api = useApiClient();
  Platform& platform = usePlatform();
  const bool online = useSignalValue(platform.onlineChanged(), platform.isOnline());
  State<std::optional<bool>> reachable = useState<std::optional<bool>>(api.apiReachable());
  useSubscription(&api, [&api, reachable] {
    return api.subscribeApiReachability([reachable](std::optional<bool> value) { reachable.set(value); });
  });
  // Outside an application (a component shown alone) nothing can be pending.
  PendingSyncFlag* const* provided = useContext(kPendingSyncContext);
  // Without a provided flag, pendingSync stays false and the subscription below is empty.
  PendingSyncFlag* flag = provided ? *provided : nullptr;
  auto forceUpdate = useForceUpdate();
  useSubscription(flag, [flag, forceUpdate] { return flag ? flag->changed().subscribe(forceUpdate) : Subscription(); });
  return {online, reachable.get(), flag && flag->pending()};
}

}  // namespace tw::api
