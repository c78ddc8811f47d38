#include "server/src/auth/rate_limiter.h"

namespace tw::server::auth {

std::int64_t RateLimiter::hit(const std::string& key, const RateRule& rule, std::int64_t nowMs, int amount) {
  if (rule.limit <= 0) return 0;
  std::lock_guard lock(mutex_);
  if (windows_.size() > 100'000) prune(nowMs);
  Window& w = windows_[key];
  if (w.windowMs == 0 || nowMs >= w.startMs + w.windowMs || nowMs < w.startMs) {
    w = Window{nowMs, 0, rule.windowMs};
  }
  if (w.count + amount > rule.limit) {
    std::int64_t left = w.startMs + w.windowMs - nowMs;
    return left <= 0 ? 1 : (left + 999) / 1000;
  }
  w.count += amount;
  return 0;
}

void RateLimiter::prune(std::int64_t nowMs) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (nowMs >= it->second.startMs + it->second.windowMs) {
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tw::server::auth
