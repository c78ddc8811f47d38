#pragma once
// Work for later on the platform's clock (so that tests drive it with virtual time), dropped when
// the component that scheduled it unmounts.
#include <functional>
#include <memory>
#include <vector>

#include "lib/view/device_hooks.h"
#include "lib/view/hooks.h"

namespace tw {

using ScheduleTimeout = std::function<void(double delayMs, std::function<void()> run)>;

inline ScheduleTimeout useTimeout() {
  Scheduler& scheduler = view::useScheduler();
  auto& timers = view::useRef<std::shared_ptr<std::vector<TimerId>>>();
  if (!timers) timers = std::make_shared<std::vector<TimerId>>();
  view::useMountEffect([&scheduler, timers = timers] {
    return [&scheduler, timers] {
      for (const TimerId id : *timers) scheduler.clearTimeout(id);
    };
  });
  return [&scheduler, timers = timers](double delayMs, std::function<void()> run) {
    timers->push_back(scheduler.setTimeout(delayMs, std::move(run)));
  };
}

}  // namespace tw
