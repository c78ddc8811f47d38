#include "server/src/api/session_cache.h"

#include <algorithm>

namespace tw::server::api {

std::uint64_t SessionCache::generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::optional<store::AuthenticatedSession> SessionCache::find(const std::string& accessHash, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(accessHash);
  if (it == entries_.end()) return std::nullopt;
  if (nowMs >= it->second.trustedUntilMs) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->second.session;
}

void SessionCache::keep(const std::string& accessHash, const store::AuthenticatedSession& session,
                        std::uint64_t generation, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (generation != generation_) return;
  // Only valid tokens get here, so only signed-in callers can fill it; past the bound it starts
  // over rather than tracking which entry is oldest.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  entries_[accessHash] = Entry{session, std::min(nowMs + kTrustMs, session.validUntilMs)};
}

void SessionCache::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  entries_.clear();
}

}  // namespace tw::server::api
