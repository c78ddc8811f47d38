/*
 * Combines the three failure counts into one wait: the largest that any key demands, and never
 * below zero.
 */
#include "server/src/auth/login_throttle.h"

#include <algorithm>

namespace tw::server::auth {

std::int64_t LoginThrottle::wait(const FailureCount& address, const FailureCount& pair, const FailureCount& account,
                                 bool familiar, std::int64_t nowMs) const {
  if (!enabled()) return 0;
  std::int64_t wait = 0;
  if (address.failures >= addressFailures) wait = address.windowStartMs + windowMs - nowMs;
  if (pair.failures >= pairFreeFailures) {
    // The cap of 30 doublings keeps the shift in range; 5 pair failures with pairFreeFailures 3
    // give 2 doublings, so 4000 ms after the last failure, at most pairMaxDelayMs.
    std::int64_t doublings = std::min<std::int64_t>(pair.failures - pairFreeFailures, 30);
    std::int64_t delay = std::min(std::int64_t{1000} << doublings, pairMaxDelayMs);
    wait = std::max(wait, pair.lastFailureMs + delay - nowMs);
  }
  if (!familiar && accountFailures > 0 && account.failures >= accountFailures) {
    wait = std::max(wait, account.windowStartMs + accountWindowMs - nowMs);
  }
  return std::max<std::int64_t>(wait, 0);
}

}  // namespace tw::server::auth
