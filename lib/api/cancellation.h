#pragma once
// Cancellation of asynchronous work: a signal that fires once, and time-outs built on it.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lib/core/signal.h"
#include "lib/core/task.h"
#include "lib/platform/platform.h"

namespace tw::api {

class CancellationSignal {
 public:
  CancellationSignal() : state_(std::make_shared<State>()) {}

  bool cancelled() const { return state_->cancelled; }
  // Runs `listener` once when the signal fires (at once if it already has).
  [[nodiscard]] Subscription onCancel(std::function<void()> listener) const;
  void cancel() const;

 private:
  struct State {
    bool cancelled = false;
    Signal<> fired;
  };
  std::shared_ptr<State> state_;
};

// Cancels `signal` after `ms` of the platform's time; the timer can be cleared once the work it
// guards has ended.
TimerId cancelAfter(Platform& platform, const CancellationSignal& signal, double ms);

// A signal that fires after `ms` of the platform's time.
CancellationSignal timeoutSignal(Platform& platform, double ms);

// The task's outcome, or `onTimeout` after `ms` if the task has not finished by then.
template <class T>
Task<T> withTimeout(Platform& platform, Task<T> task, double ms, T onTimeout) {
  Deferred<T> out;
  const TimerId timer = platform.setTimeout(ms, [out, onTimeout] { out.resolve(onTimeout); });
  task.onDone([out, task, &platform, timer] {
    platform.clearTimeout(timer);
    try {
      out.resolve(task.result());
    } catch (...) {
      out.reject(std::current_exception());
    }
  });
  return out.task();
}

}  // namespace tw::api
