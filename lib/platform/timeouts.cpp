/*
 * Arms scheduler timers that cancel a signal. timeoutSignal creates a fresh signal and drops its
 * timer's id, so that timer cannot be cleared.
 */
#include "lib/platform/timeouts.h"

namespace tw {

TimerId cancelAfter(Scheduler& scheduler, const CancellationSignal& signal, double ms) {
  return scheduler.setTimeout(ms, [signal] { signal.cancel(); });
}

CancellationSignal timeoutSignal(Scheduler& scheduler, double ms) {
  CancellationSignal signal;
  cancelAfter(scheduler, signal, ms);
  return signal;
}

}  // namespace tw
