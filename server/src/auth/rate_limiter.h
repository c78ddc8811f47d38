#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw::server::auth {

struct RateRule {
  int limit = 0;  // 0 switches the rule off
  std::int64_t windowMs = 60'000;
};

// The part of a client address that limits count by: an IPv4 address whole, an IPv6 address by
// its /64 ("2001:db8:1:2::/64"), since one subscriber is handed a whole /64 and may pick any
// address in it. An IPv4-mapped IPv6 address ("::ffff:192.0.2.1") is its IPv4 address. Text that
// is no address is kept as it is.
std::string clientKey(std::string_view address);

// Fixed-window counters per key ("login:ip:127.0.0.1", "login:acct:a@b.c"). Counts live in this
// process; with several processes on one database each enforces its own share.
class RateLimiter {
 public:
  // Counts one attempt; answers 0 when allowed, else the seconds until the window ends.
  std::int64_t hit(const std::string& key, const RateRule& rule, std::int64_t nowMs, int amount = 1);

  struct Stats {
    std::size_t keys = 0;        // windows held, ended ones not yet dropped included
    std::uint64_t examined = 0;  // windows looked at for dropping, ever
  };
  Stats stats();

 private:
  // Windows that ended are dropped a few per call, oldest end first, so that no call pays for
  // the number of keys held; each call adds at most one window, so the ended ones never pile up.
  static constexpr int kDropsPerHit = 4;
  using Ends = std::multimap<std::int64_t, const std::string*>;  // window end → its key
  struct Window {
    std::int64_t startMs = 0;
    std::int64_t count = 0;
    std::int64_t windowMs = 0;
    Ends::iterator end;
  };
  void dropEnded(std::int64_t nowMs);

  std::mutex mutex_;
  // Node-based, so the key a window's entry in ends_ points at stays put while the map grows.
  std::unordered_map<std::string, Window> windows_;
  Ends ends_;
  std::uint64_t examined_ = 0;
};

}  // namespace tw::server::auth
