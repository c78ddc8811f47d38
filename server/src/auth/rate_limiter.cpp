/*
 * Turns client addresses into limit keys and keeps one fixed window per key. hit first drops a few
 * ended windows through the ends_ index. It then restarts a key's window when that window has
 * passed or the clock went back, and refuses when the count would pass the limit. All of this runs
 * under one mutex.
 */
#include "server/src/auth/rate_limiter.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace tw::server::auth {

std::string clientKey(std::string_view address) {
  std::string text(address);
  in6_addr v6{};
  if (text.size() >= INET6_ADDRSTRLEN || inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
  char out[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    in_addr v4{};
    std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? std::string(out) : text;
  }
  // Zeroing the low 8 bytes keeps only the /64 prefix, so 2001:db8:1:2:a:b:c:d becomes
  // 2001:db8:1:2::/64.
  std::memset(&v6.s6_addr[8], 0, 8);
  return inet_ntop(AF_INET6, &v6, out, sizeof out) ? std::string(out) + "/64" : text;
}

std::int64_t RateLimiter::hit(const std::string& key, const RateRule& rule, std::int64_t nowMs, int amount) {
  if (rule.limit <= 0) return 0;
  std::lock_guard lock(mutex_);
  dropEnded(nowMs);
  auto [it, created] = windows_.try_emplace(key);
  Window& w = it->second;
  if (created || nowMs >= w.startMs + w.windowMs || nowMs < w.startMs) {
    // The old end entry goes before a new one is added, so ends_ holds one entry per window.
    if (!created) ends_.erase(w.end);
    w.startMs = nowMs;
    w.count = 0;
    w.windowMs = rule.windowMs;
    w.end = ends_.emplace(nowMs + rule.windowMs, &it->first);
  }
  if (w.count + amount > rule.limit) {
    std::int64_t left = w.startMs + w.windowMs - nowMs;
    // Rounds up to whole seconds, so 1500 ms left answers 2; a zero-length window still answers 1,
    // so a refusal is never 0.
    return left <= 0 ? 1 : (left + 999) / 1000;
  }
  w.count += amount;
  return 0;
}

RateLimiter::Stats RateLimiter::stats() {
  std::lock_guard lock(mutex_);
  return {windows_.size(), examined_};
}

void RateLimiter::dropEnded(std::int64_t nowMs) {
  for (int i = 0; i < kDropsPerHit && !ends_.empty(); ++i) {
    auto first = ends_.begin();
    ++examined_;
    // Ends are sorted, so the first one not yet reached means none after it has ended either.
    if (first->first > nowMs) return;
    auto window = windows_.find(*first->second);
    ends_.erase(first);
    windows_.erase(window);
  }
}

}  // namespace tw::server::auth
