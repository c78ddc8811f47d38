#pragma once
// Owns the tasks that a component or a store starts and nobody awaits: each gets the scope's
// cancellation signal, and the scope cancels them all when it ends. A spawned coroutine without
// an owner of its own is owned by the scope: it stops at its next await once the scope has ended
// (see task.h). A task that fails is reported to the scope's failure handler, so that no error
// is silently lost.
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "lib/core/cancellation.h"
#include "lib/core/lifetime.h"
#include "lib/core/task.h"

namespace tw {

class TaskScope {
 public:
  using FailureHandler = std::function<void(std::exception_ptr)>;

  explicit TaskScope(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {}
  // Failures that the cancellation itself causes are nobody's news.
  ~TaskScope() {
    lifetime_.end();
    signal_.cancel();
  }
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // The signal that work started in this scope watches.
  const CancellationSignal& signal() const { return signal_; }
  bool cancelled() const { return signal_.cancelled(); }

  // Keeps watch over a running task. Failures are reported while the scope lives; a failure
  // after the scope ended is the cancellation itself, or belongs to nobody that can show it.
  template <class T>
  void spawn(Task<T> task) {
    task.bindOwner(lifetime_.token());
    task.onSettled([token = lifetime_.token(), onFailure = onFailure_](const Task<T>& done) {
      if (!token.alive() || !onFailure) return;
      try {
        (void)done.result();
      } catch (...) {
        onFailure(std::current_exception());
      }
    });
  }

  // Starts `start(signal)` (a function answering a Task) under this scope.
  template <class Start>
  void run(Start start) {
    spawn(start(signal_));
  }

  // Cancels everything started so far, which also stops at its next await; work started
  // afterwards gets a fresh signal.
  void cancelAll() {
    lifetime_.renew();
    signal_.cancel();
    signal_ = CancellationSignal();
  }

 private:
  FailureHandler onFailure_;
  CancellationSignal signal_;
  Lifetime lifetime_;
};

}  // namespace tw
