/*
 * Stores, counts and prunes error reports uploaded by clients in the client_logs table, each call
 * running one statement on the connection it is given.
 */
#include "server/src/store/client_logs.h"

#include "server/src/core/crypto.h"
#include "server/src/store/rows.h"

namespace tw::server::store {

using rows::done;

// Each report gets a new id, "cl_" plus a random token; optional fields that are unset are stored
// as NULL.
DbResult<void> insertClientLog(Connection& c, const ClientLogRecord& e) {
  return done(c.exec(
      "INSERT INTO client_logs (id, user_id, ip, level, scope, message, stack, client_ts_ms, platform, app_version, "
      "client_kind, received_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
      {"cl_" + randomToken(12), e.userId, e.ip, e.level, e.scope, e.message, e.stack, e.clientTsMs, e.platform,
       e.appVersion, e.clientKind, e.receivedAtMs}));
}

DbResult<std::int64_t> countClientLogs(Connection& c, std::optional<std::string> userId) {
  auto r = userId ? c.exec("SELECT COUNT(*) AS n FROM client_logs WHERE user_id = $1", {*userId})
                  : c.exec("SELECT COUNT(*) AS n FROM client_logs");
  if (!r) return Unexpected(r.error());
  // COUNT always yields exactly one row, named n by its AS, so front() has a row to read.
  return r->rows.front().integer("n");
}

// Deletes reports received strictly before the cutoff; a report received exactly at olderThanMs
// stays.
DbResult<void> pruneClientLogs(Connection& c, std::int64_t olderThanMs) {
  return done(c.exec("DELETE FROM client_logs WHERE received_at_ms < $1", {olderThanMs}));
}

}  // namespace tw::server::store
