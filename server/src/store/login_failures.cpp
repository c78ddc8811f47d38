/*
 * Keeps one failure counter per key, counted within a fixed window. lockLoginFailures creates and
 * locks the row and restarts an ended window; the caller then adds, withdraws or forgets failures
 * in the same transaction. pruneLoginFailures clears rows whose window began before a cutoff.
 */
#include "server/src/store/login_failures.h"

#include "server/src/store/rows.h"

namespace tw::server::store {

using rows::done;

DbResult<auth::FailureCount> lockLoginFailures(Connection& c, const std::string& key, std::int64_t windowMs,
                                               std::int64_t nowMs) {
  // The insert only makes sure a row exists to lock; a row already there is left as it is.
  auto inserted = c.exec(
      "INSERT INTO login_failures (key, window_start_ms, failures, last_failure_ms) VALUES ($1, $2, 0, 0) "
      "ON CONFLICT (key) DO NOTHING",
      {key, nowMs});
  if (!inserted) return Unexpected(inserted.error());
  auto r = c.exec("SELECT window_start_ms, failures, last_failure_ms FROM login_failures WHERE key = $1 " +
                      std::string(c.lockRowsClause()),
                  {key});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return auth::FailureCount{nowMs, 0, 0};
  const db::Row& row = r->rows.front();
  auth::FailureCount count{row.integer("window_start_ms"), row.integer("failures"), row.integer("last_failure_ms")};
  // Example: with windowMs 900000 and a start of 1000, the window restarts at nowMs 901000. A
  // clock that moved back before the start also restarts it.
  if (nowMs >= count.windowStartMs + windowMs || nowMs < count.windowStartMs) {
    count = auth::FailureCount{nowMs, 0, 0};
    auto reset =
        c.exec("UPDATE login_failures SET window_start_ms = $2, failures = 0, last_failure_ms = 0 WHERE key = $1",
               {key, nowMs});
    if (!reset) return Unexpected(reset.error());
  }
  return count;
}

DbResult<void> addLoginFailure(Connection& c, const std::string& key, std::int64_t nowMs) {
  return done(
      c.exec("UPDATE login_failures SET failures = failures + 1, last_failure_ms = $2 WHERE key = $1", {key, nowMs}));
}

DbResult<void> withdrawLoginFailure(Connection& c, const std::string& key) {
  // The failures > 0 condition keeps the count from going below zero.
  return done(c.exec("UPDATE login_failures SET failures = failures - 1 WHERE key = $1 AND failures > 0", {key}));
}

DbResult<void> forgetLoginFailures(Connection& c, const std::string& key) {
  return done(c.exec("DELETE FROM login_failures WHERE key = $1", {key}));
}

DbResult<bool> signedInFrom(Connection& c, const std::string& email, const std::string& ip) {
  // Any session counts, revoked or expired, since the query does not filter on either.
  auto r = c.exec(
      "SELECT 1 AS found FROM sessions s JOIN users u ON u.id = s.user_id WHERE u.email = $1 AND s.ip = $2 LIMIT 1",
      {email, ip});
  if (!r) return Unexpected(r.error());
  return !r->rows.empty();
}

DbResult<void> pruneLoginFailures(Connection& c, std::int64_t olderThanMs) {
  return done(c.exec("DELETE FROM login_failures WHERE window_start_ms < $1", {olderThanMs}));
}

}  // namespace tw::server::store
