#include "server/src/api/database_probe.h"

namespace tw::server::api {

Result<void, ApiError> DatabaseProbe::check(const Ping& ping) {
  if (Clock::now().time_since_epoch().count() - okSince_.load(std::memory_order_acquire) <= freshFor_.count()) {
    return Ok{};
  }
  std::unique_lock lock(mutex_);
  if (running_) {
    std::uint64_t round = rounds_;
    finished_.wait(lock, [&] { return rounds_ != round; });
    return last_;
  }
  running_ = true;
  lock.unlock();
  Clock::time_point began = Clock::now();
  Result<void, ApiError> result = Ok{};
  try {
    result = ping();
  } catch (...) {
    // The checks waiting for this ping must not wait for ever.
    publish(ApiError(), began);
    throw;
  }
  publish(result, began);
  return result;
}

void DatabaseProbe::publish(const Result<void, ApiError>& result, Clock::time_point began) {
  std::lock_guard lock(mutex_);
  // The database answered after `began`: the answer is at least that fresh.
  if (result) okSince_.store(began.time_since_epoch().count(), std::memory_order_release);
  last_ = result;
  running_ = false;
  ++rounds_;
  finished_.notify_all();
}

}  // namespace tw::server::api
