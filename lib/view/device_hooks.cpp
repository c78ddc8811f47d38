/*
 * Each hook hands a component one narrow capability, built from the platform that usePlatform
 * returns.
 */
#include "lib/view/device_hooks.h"

#include "lib/platform/platform.h"
#include "lib/view/hooks.h"

namespace tw::view {

Logger useLogger() { return Logger(usePlatform()); }

Scheduler& useScheduler() { return usePlatform(); }

bool Connectivity::online() const { return environment_->isOnline(); }

Connectivity useConnectivity() { return Connectivity(usePlatform()); }

}  // namespace tw::view
