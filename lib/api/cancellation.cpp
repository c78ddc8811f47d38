/*
 * Cancellation signals whose copies share one state, so a timer's copy cancels the caller's
 * signal; cancel() fires its listeners once, and a listener added later runs at once.
 */
#include "lib/api/cancellation.h"

namespace tw::api {

Subscription CancellationSignal::onCancel(std::function<void()> listener) const {
  if (state_->cancelled) {
    listener();
    return {};
  }
  return state_->fired.subscribe(std::move(listener));
}

void CancellationSignal::cancel() const {
  // Repeat calls stop here, so fired is emitted at most once.
  if (state_->cancelled) return;
  state_->cancelled = true;
  state_->fired.emit();
}

TimerId cancelAfter(Platform& platform, const CancellationSignal& signal, double ms) {
  return platform.setTimeout(ms, [signal] { signal.cancel(); });
}

CancellationSignal timeoutSignal(Platform& platform, double ms) {
  CancellationSignal signal;
  cancelAfter(platform, signal, ms);
  return signal;
}

}  // namespace tw::api
