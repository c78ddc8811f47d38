#pragma once
#include <cstdint>

namespace tw::server::auth {

// Failed sign-ins counted in one window per key, as the store keeps them.
struct FailureCount {
  std::int64_t windowStartMs = 0;
  std::int64_t failures = 0;
  std::int64_t lastFailureMs = 0;
};

// How failed sign-ins slow down further attempts. Three keys count: the client address, the
// account and address together, and the account alone. Only the address is ever refused for
// the rest of its window; an account is only slowed, so that whoever floods it from elsewhere
// cannot keep its owner out.
struct LoginThrottle {
  static constexpr std::int64_t kMinute = 60'000;
  int addressFailures = 30;  // 0 switches the whole throttle off
  std::int64_t windowMs = 15 * kMinute;
  // After this many failures of one address on one account, each further attempt waits twice as
  // long as the one before after the last failure, from one second up to pairMaxDelayMs.
  int pairFreeFailures = 3;
  std::int64_t pairMaxDelayMs = 5 * kMinute;
  // Guesses spread over many addresses: beyond this many failures on the account within
  // accountWindowMs, addresses the account never signed in from wait for the window's end.
  int accountFailures = 10;
  std::int64_t accountWindowMs = 5 * kMinute;

  bool enabled() const { return addressFailures > 0; }
  // Milliseconds the attempt must wait; 0 lets it through. `familiar` is whether the account
  // already had a session from this address.
  std::int64_t wait(const FailureCount& address, const FailureCount& pair, const FailureCount& account, bool familiar,
                    std::int64_t nowMs) const;
};

}  // namespace tw::server::auth
