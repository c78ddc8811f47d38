#pragma once
// Failed sign-ins per key, in the store so that every server process on the database counts
// the same attempts and a restart forgets none.
#include <cstdint>
#include <string>

#include "server/src/auth/login_throttle.h"
#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

// Inside a write transaction: the count under `key`, its row held until commit; a window that
// has ended starts again empty.
DbResult<auth::FailureCount> lockLoginFailures(Connection& c, const std::string& key, std::int64_t windowMs,
                                               std::int64_t nowMs);
DbResult<void> addLoginFailure(Connection& c, const std::string& key, std::int64_t nowMs);
// Takes back one failure that was counted in advance.
DbResult<void> withdrawLoginFailure(Connection& c, const std::string& key);
DbResult<void> forgetLoginFailures(Connection& c, const std::string& key);
// Whether the user with this address ever had a session opened from `ip`.
DbResult<bool> signedInFrom(Connection& c, const std::string& email, const std::string& ip);
DbResult<void> pruneLoginFailures(Connection& c, std::int64_t olderThanMs);

}  // namespace tw::server::store
