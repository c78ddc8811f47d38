// The preferences document, client log uploads and the e-mail log.

#include "server/src/core/crypto.h"
#include "server/src/store/rows.h"

namespace tw::server::store {

using rows::done;

// With lock set, the row stays unchanged until the caller's write transaction commits. A missing
// row gives an empty optional, not an error.
DbResult<std::optional<PreferencesRecord>> findPreferences(Connection& c, std::string_view userId, bool lock) {
  std::string sql = "SELECT document, version, updated_at_ms FROM user_preferences WHERE user_id = $1";
  if (lock) sql += c.lockRowsClause();
  auto r = c.exec(sql, {userId});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<PreferencesRecord>();
  const auto& row = r->rows.front();
  return std::optional<PreferencesRecord>(PreferencesRecord{row.text(0), row.integer(1), row.integer(2)});
}

DbResult<bool> insertPreferences(Connection& c, std::string_view userId, std::string_view document,
                                  std::int64_t nowMs) {
  // A new document starts at version 1. If the user already has a row, DO NOTHING leaves it
  // untouched and affected is 0, so false means another writer got there first.
  auto r = c.exec(
      "INSERT INTO user_preferences (user_id, document, version, updated_at_ms) VALUES ($1, $2, 1, $3) "
      "ON CONFLICT (user_id) DO NOTHING",
      {userId, document, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

DbResult<bool> updatePreferences(Connection& c, std::string_view userId, std::string_view document,
                                  std::int64_t expectedVersion, std::int64_t nowMs) {
  // Optimistic concurrency: the row changes only while its version still equals expectedVersion,
  // and the version then goes up by one. For example, expectedVersion 3 against a stored 3 writes
  // version 4; against a stored 4 nothing changes and the result is false. A missing row also
  // gives false.
  auto r = c.exec(
      "UPDATE user_preferences SET document = $2, version = version + 1, updated_at_ms = $4 "
      "WHERE user_id = $1 AND version = $3",
      {userId, document, expectedVersion, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

// Each report gets a new "cl_" id; optional fields that are unset are stored as NULL.
DbResult<void> insertClientLog(Connection& c, const ClientLogRecord& e) {
  return done(c.exec(
      "INSERT INTO client_logs (id, user_id, ip, level, scope, message, stack, client_ts_ms, platform, app_version, "
      "client_kind, received_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
      {"cl_" + randomToken(12), e.userId, e.ip, e.level, e.scope, e.message, e.stack, e.clientTsMs, e.platform,
       e.appVersion, e.clientKind, e.receivedAtMs}));
}

// Counts one user's reports when userId is set and everyone's otherwise; COUNT always yields
// exactly one row.
DbResult<std::int64_t> countClientLogs(Connection& c, std::optional<std::string> userId) {
  auto r = userId ? c.exec("SELECT COUNT(*) FROM client_logs WHERE user_id = $1", {*userId})
                   : c.exec("SELECT COUNT(*) FROM client_logs");
  if (!r) return Unexpected(r.error());
  return r->rows.front().integer(0);
}

// Removes reports received strictly before olderThanMs.
DbResult<void> pruneClientLogs(Connection& c, std::int64_t olderThanMs) {
  return done(c.exec("DELETE FROM client_logs WHERE received_at_ms < $1", {olderThanMs}));
}

// The caller supplies the id; a missing user, message id or error is stored as NULL.
DbResult<void> insertEmailLog(Connection& c, const EmailLogRecord& e) {
  return done(c.exec(
      "INSERT INTO email_log (id, user_id, to_address, kind, status, created_at_ms, message_id, error) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {e.id, e.userId, e.toAddress, e.kind, e.status, e.createdAtMs, e.messageId, e.error}));
}

// Returns entries newest first, at most limit of them. id breaks ties between entries created in
// the same millisecond, so repeated calls return the same order.
DbResult<std::vector<EmailLogRecord>> listEmailLog(Connection& c, std::string_view userId, std::int64_t limit) {
  auto r = c.exec(
      "SELECT id, user_id, to_address, kind, status, created_at_ms, message_id, error FROM email_log "
      "WHERE user_id = $1 ORDER BY created_at_ms DESC, id DESC LIMIT $2",
      {userId, limit});
  if (!r) return Unexpected(r.error());
  std::vector<EmailLogRecord> out;
  for (const auto& row : r->rows) {
    out.push_back(EmailLogRecord{row.text(0), row.optText(1), row.text(2), row.text(3), row.text(4), row.integer(5),
                                 row.optText(6), row.optText(7)});
  }
  return out;
}

}  // namespace tw::server::store
