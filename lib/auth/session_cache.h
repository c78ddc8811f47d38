#pragma once
// The last signed-in user, kept in the key-value store so that a start without the server can
// still open the app as that user.
#include <optional>

#include "lib/auth/session_user.h"
#include "lib/platform/platform.h"

namespace tw::auth {

// A failed write is logged ("sessionCache.cache"); the session goes on without a cached copy.
void cacheSessionUser(Platform& platform, const SessionUser& user);
// None when nothing usable is stored; a record that does not count is logged ("sessionCache.load").
std::optional<SessionUser> loadCachedSessionUser(Platform& platform);
void clearCachedSessionUser(Storage& storage);

}  // namespace tw::auth
