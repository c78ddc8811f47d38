#include "lib/platform/timeouts.h"

namespace tw {

TimerId cancelAfter(Platform& platform, const CancellationSignal& signal, double ms) {
  return platform.setTimeout(ms, [signal] { signal.cancel(); });
}

CancellationSignal timeoutSignal(Platform& platform, double ms) {
  CancellationSignal signal;
  cancelAfter(platform, signal, ms);
  return signal;
}

}  // namespace tw
