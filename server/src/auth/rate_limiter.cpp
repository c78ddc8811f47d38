#include "auth/rate_limiter.h"

namespace tw::auth {

std::int64_t RateLimiter::hit(const std::string& key, const RateRule& rule, std::int64_t now_ms, int amount) {
  if (rule.limit <= 0) return 0;
  std::lock_guard lock(mutex_);
  if (windows_.size() > 100'000) prune(now_ms);
  Window& w = windows_[key];
  if (w.window_ms == 0 || now_ms >= w.start_ms + w.window_ms || now_ms < w.start_ms) {
    w = Window{now_ms, 0, rule.window_ms};
  }
  if (w.count + amount > rule.limit) {
    std::int64_t left = w.start_ms + w.window_ms - now_ms;
    return left <= 0 ? 1 : (left + 999) / 1000;
  }
  w.count += amount;
  return 0;
}

void RateLimiter::prune(std::int64_t now_ms) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (now_ms >= it->second.start_ms + it->second.window_ms) {
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tw::auth
