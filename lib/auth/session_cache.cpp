#include "lib/auth/session_cache.h"

#include "lib/logging/log.h"
#include "lib/storage/storage_keys.h"

namespace tw::auth {

void cacheSessionUser(Platform& platform, const SessionUser& user) {
  if (auto stored = platform.storageSet(keys::kCachedSessionUser, serializeSessionUser(user)); !stored)
    logError(platform, "sessionCache.cache", stored.error());
}

std::optional<SessionUser> loadCachedSessionUser(Platform& platform) {
  const auto stored = platform.storageGet(keys::kCachedSessionUser);
  if (!stored) return std::nullopt;
  auto user = parseCachedSessionUser(*stored);
  if (!user) logWarn(platform, "sessionCache.load", "the cached session user is not a usable record");
  return user;
}

void clearCachedSessionUser(Storage& storage) { storage.storageRemove(keys::kCachedSessionUser); }

}  // namespace tw::auth
