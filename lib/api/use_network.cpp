#include "lib/api/use_network.h"

#include "lib/api/api_client.h"
#include "lib/view/store_hooks.h"

namespace tw::api {

using namespace tw::view;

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
  // Unsynced ledger changes are known once the offline queue exists; until then there are none.
  return {online, reachable.get(), false};
}

}  // namespace tw::api
