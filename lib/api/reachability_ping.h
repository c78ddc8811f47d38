#pragma once
// Pings the API's health every 30 seconds while the device is online and the window is in the
// foreground, and at once whenever either becomes true again.
#include <memory>
#include <optional>

#include "lib/api/api_client.h"
#include "lib/core/lifetime.h"

namespace tw::api {

class ReachabilityPing {
 public:
  ReachabilityPing(Platform& platform, ApiClient& client);
  ~ReachabilityPing();
  ReachabilityPing(const ReachabilityPing&) = delete;
  ReachabilityPing& operator=(const ReachabilityPing&) = delete;

 private:
  void tick();
  void reschedule();
  void arm();

  Platform& platform_;
  ApiClient& client_;
  Lifetime lifetime_;
  bool inFlight_ = false;
  bool online_;
  bool foreground_;
  std::optional<TimerId> timer_;
  Subscription onlineSubscription_;
  Subscription visibilitySubscription_;
};

}  // namespace tw::api
