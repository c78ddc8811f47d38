/*
 * Fires once: cancel sets the shared flag before emitting, so repeat calls return early and later
 * listeners run at once.
 */
#include "lib/core/cancellation.h"

namespace tw {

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

}  // namespace tw
