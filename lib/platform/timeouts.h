#pragma once
// Time-outs on the platform's clock, built on cancellation signals and tasks.
#include "lib/core/cancellation.h"
#include "lib/core/task.h"
#include "lib/platform/scheduler.h"

namespace tw {

// Cancels `signal` after `ms` of the platform's time; the timer can be cleared once the work it
// guards has ended.
TimerId cancelAfter(Scheduler& scheduler, const CancellationSignal& signal, double ms);

// A signal that fires after `ms` of the platform's time.
CancellationSignal timeoutSignal(Scheduler& scheduler, double ms);

// The task's outcome, or `onTimeout` after `ms` if the task has not finished by then.
template <class T>
Task<T> withTimeout(Scheduler& scheduler, Task<T> task, double ms, T onTimeout) {
  Deferred<T> out;
  const TimerId timer = scheduler.setTimeout(ms, [out, onTimeout] { out.resolve(onTimeout); });
  task.onDone([out, task, &scheduler, timer] {
    scheduler.clearTimeout(timer);
    try {
      out.resolve(task.result());
    } catch (...) {
      out.reject(std::current_exception());
    }
  });
  return out.task();
}

}  // namespace tw
