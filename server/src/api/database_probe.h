#pragma once
// Whether the database answers, for the health checks. A check under load should not take a
// pooled connection from the requests doing real work: one ping runs at a time, every check that
// arrives while it runs shares its answer, and a success stands for a fraction of a second.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "lib/core/result.h"
#include "server/src/api/errors.h"

namespace tw::server::api {

class DatabaseProbe {
 public:
  using Ping = std::function<Result<void, ApiError>()>;
  using Clock = std::chrono::steady_clock;

  explicit DatabaseProbe(Clock::duration freshFor = std::chrono::milliseconds(100)) : freshFor_(freshFor) {}

  // Ok when a ping begun at most `freshFor` ago succeeded; otherwise the answer of the next ping
  // to finish (begun by this check, or by another while this one waits for it). A failure is
  // never reused: the next check asks the database again.
  Result<void, ApiError> check(const Ping& ping);

 private:
  void publish(const Result<void, ApiError>& result, Clock::time_point began);

  Clock::duration freshFor_;
  // When the last successful ping began, in Clock ticks (0: never); most checks read only this.
  std::atomic<Clock::rep> okSince_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  bool running_ = false;
  std::uint64_t rounds_ = 0;  // pings finished so far
  Result<void, ApiError> last_ = Ok{};
};

}  // namespace tw::server::api
