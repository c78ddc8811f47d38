#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace tw::server {

// Milliseconds since the epoch. Handlers take their time from an injected clock so that tests
// can move it forward past token and rate-limit windows without sleeping.
using Clock = std::function<std::int64_t()>;

inline std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace tw::server
