#pragma once
// The event loop and the clock. Callbacks always run on the loop, never re-entrantly.
#include <cstdint>
#include <functional>

#include "lib/core/task.h"

namespace tw {

using TimerId = std::uint32_t;

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual double nowMs() const = 0;  // wall clock, ms since the epoch
  virtual TimerId setTimeout(double delayMs, std::function<void()> callback) = 0;
  virtual void clearTimeout(TimerId id) = 0;
  virtual void post(std::function<void()> task) = 0;  // runs on a later turn of the loop
};

// Finishes on a later turn of the loop. Work on tens of megabytes awaits it between its slices,
// so that input and painting are served in between.
inline Task<void> nextTurn(Scheduler& scheduler) {
  Deferred<void> turn;
  scheduler.post([turn] { turn.resolve(); });
  return turn.task();
}

}  // namespace tw
