#pragma once
// Cancellation of asynchronous work: a signal that fires once. Copies share one state, so the
// side that cancels and the work that listens can each hold one.
#include <functional>
#include <memory>
#include <utility>

#include "lib/core/signal.h"

namespace tw {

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

}  // namespace tw
