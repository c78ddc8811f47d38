#pragma once
// Sessions read lately, by the hash of their access token, so that a signed-in request does not
// pay a store round trip for its token (on PostgreSQL that round trip was half of what reading
// the preferences cost). What this process changes about sessions and users empties the cache at
// once; a change made by another server process on the same store is seen within the time an
// entry is trusted.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/src/store/sessions.h"

namespace tw::server::api {

class SessionCache {
 public:
  static constexpr std::int64_t kTrustMs = 2000;
  static constexpr std::size_t kMaxEntries = 100'000;

  // Taken before the store is read: an entry read before the cache was emptied is never kept.
  std::uint64_t generation();
  std::optional<store::AuthenticatedSession> find(const std::string& accessHash, std::int64_t nowMs);
  void keep(const std::string& accessHash, const store::AuthenticatedSession& session, std::uint64_t generation,
            std::int64_t nowMs);
  // After a change to sessions or users: every entry goes.
  void clear();

 private:
  struct Entry {
    store::AuthenticatedSession session;
    std::int64_t trustedUntilMs = 0;
  };

  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tw::server::api
