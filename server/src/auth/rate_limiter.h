#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw::server::auth {

struct RateRule {
  int limit = 0;  // 0 switches the rule off
  std::int64_t windowMs = 60'000;
};

// Fixed-window counters per key ("login:ip:127.0.0.1", "login:acct:a@b.c"). Counts live in this
// process; with several processes on one database each enforces its own share.
class RateLimiter {
 public:
  // Counts one attempt; answers 0 when allowed, else the seconds until the window ends.
  std::int64_t hit(const std::string& key, const RateRule& rule, std::int64_t nowMs, int amount = 1);

 private:
  struct Window {
    std::int64_t startMs = 0;
    std::int64_t count = 0;
    std::int64_t windowMs = 0;
  };
  void prune(std::int64_t nowMs);

  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

}  // namespace tw::server::auth
