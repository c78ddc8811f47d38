#pragma once
// Work for later on the platform's clock (so that tests drive it with virtual time), dropped when
// the component that scheduled it unmounts.
#include <functional>
#include <memory>
#include <vector>

#include "lib/view/hooks.h"

namespace tw {

using ScheduleTimeout = std::function<void(double delayMs, std::function<void()> run)>;

inline ScheduleTimeout useTimeout() {
  Platform& platform = view::usePlatform();
  auto& timers = view::useRef<std::shared_ptr<std::vector<TimerId>>>();
  if (!timers) timers = std::make_shared<std::vector<TimerId>>();
  view::useMountEffect([&platform, timers = timers] {
    return [&platform, timers] {
      for (const TimerId id : *timers) platform.clearTimeout(id);
    };
  });
  return [&platform, timers = timers](double delayMs, std::function<void()> run) {
    timers->push_back(platform.setTimeout(delayMs, std::move(run)));
  };
}

}  // namespace tw
