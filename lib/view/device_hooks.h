#pragma once
// What screens and components may ask of the device, one capability each: the log, the event loop
// and its clock, and connectivity. Stored data they reach through the feature that owns it (its
// store or its hook), never through the platform's storage.
#include "lib/logging/logger.h"
#include "lib/platform/scheduler.h"

namespace tw {
class Environment;
}  // namespace tw

namespace tw::view {

Logger useLogger();

// Timers, posted work and the wall clock, on the loop that tests drive in virtual time.
Scheduler& useScheduler();

// Whether the device is online when asked: after an answer has arrived, say. Asking does not
// re-render anything; a component that shows connectivity uses api::useNetwork().
class Connectivity {
 public:
  explicit Connectivity(const Environment& environment) : environment_(&environment) {}
  bool online() const;
  bool operator==(const Connectivity&) const = default;

 private:
  const Environment* environment_;
};
Connectivity useConnectivity();

}  // namespace tw::view
