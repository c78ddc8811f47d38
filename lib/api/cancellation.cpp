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
  if (state_->cancelled) return;
  state_->cancelled = true;
  state_->fired.emit();
}

CancellationSignal timeoutSignal(Platform& platform, double ms) {
  CancellationSignal signal;
  platform.setTimeout(ms, [signal] { signal.cancel(); });
  return signal;
}

}  // namespace tw::api
