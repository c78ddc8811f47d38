/*
 * Provides connectivity as a NetworkState context built from the device's online flag and the API
 * client's last reachability. The reachability state starts from the client's current value and
 * then follows its subscription. A second component keeps a ReachabilityPing alive for as long as
 * it is mounted.
 */
#include "lib/api/network_provider.h"

#include "lib/api/reachability_ping.h"
#include "lib/app/services.h"

namespace tw::api {

using namespace tw::view;

Element NetworkProvider(const ChildProps& props) {
  AppServices& services = useServices();
  Platform& platform = services.platform;
  const bool online = useSignalValue(platform.onlineChanged(), platform.isOnline());
  auto reachable = useState<std::optional<bool>>(services.api.apiReachable());
  StateSetter<std::optional<bool>> setReachable = reachable.second;
  // Captures the setter rather than the state pair, so each callback writes through it instead of
  // into one render's copy.
  useSubscription(&services.api, [&services, setReachable] {
    return services.api.subscribeApiReachability([setReachable](std::optional<bool> value) { setReachable(value); });
  });
  // Unsynced ledger changes are known once the offline queue exists; until then there are none.
  NetworkState state{online, reachable.first, false, [] {}};
  return kNetworkContext.provide(std::move(state), props.child);
}

const NetworkState& useNetwork() { return useRequiredContext(kNetworkContext, "useNetwork"); }

Element ApiReachabilityPing(const NoProps&) {
  AppServices& services = useServices();
  useMountEffect([&services] {
    // Owned by the cleanup lambda; resetting it on unmount runs the destructor, which ends the
    // lifetime and clears the timer so no guarded callback runs afterwards.
    auto ping = std::make_shared<ReachabilityPing>(services.platform, services.api);
    return [ping]() mutable { ping.reset(); };
  });
  return empty();
}

}  // namespace tw::api
