// The preferences document, client log uploads and the e-mail log.

#include "core/crypto.h"
#include "store/rows.h"

namespace tw::store {

using rows::done;

DbResult<std::optional<PreferencesRecord>> find_preferences(Connection& c, std::string_view user_id, bool lock) {
  std::string sql = "SELECT document, version, updated_at_ms FROM user_preferences WHERE user_id = $1";
  if (lock) sql += c.lock_rows_clause();
  auto r = c.exec(sql, {user_id});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<PreferencesRecord>();
  const auto& row = r->rows.front();
  return std::optional<PreferencesRecord>(PreferencesRecord{row.text(0), row.integer(1), row.integer(2)});
}

DbResult<bool> insert_preferences(Connection& c, std::string_view user_id, std::string_view document,
                                  std::int64_t now_ms) {
  auto r = c.exec(
      "INSERT INTO user_preferences (user_id, document, version, updated_at_ms) VALUES ($1, $2, 1, $3) "
      "ON CONFLICT (user_id) DO NOTHING",
      {user_id, document, now_ms});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

DbResult<bool> update_preferences(Connection& c, std::string_view user_id, std::string_view document,
                                  std::int64_t expected_version, std::int64_t now_ms) {
  auto r = c.exec(
      "UPDATE user_preferences SET document = $2, version = version + 1, updated_at_ms = $4 "
      "WHERE user_id = $1 AND version = $3",
      {user_id, document, expected_version, now_ms});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

DbResult<void> insert_client_log(Connection& c, const ClientLogRecord& e) {
  return done(c.exec(
      "INSERT INTO client_logs (id, user_id, ip, level, scope, message, stack, client_ts_ms, platform, app_version, "
      "client_kind, received_at_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
      {"cl_" + random_token(12), e.user_id, e.ip, e.level, e.scope, e.message, e.stack, e.client_ts_ms, e.platform,
       e.app_version, e.client_kind, e.received_at_ms}));
}

DbResult<std::int64_t> count_client_logs(Connection& c, std::optional<std::string> user_id) {
  auto r = user_id ? c.exec("SELECT COUNT(*) FROM client_logs WHERE user_id = $1", {*user_id})
                   : c.exec("SELECT COUNT(*) FROM client_logs");
  if (!r) return Unexpected(r.error());
  return r->rows.front().integer(0);
}

DbResult<void> prune_client_logs(Connection& c, std::int64_t older_than_ms) {
  return done(c.exec("DELETE FROM client_logs WHERE received_at_ms < $1", {older_than_ms}));
}

DbResult<void> insert_email_log(Connection& c, const EmailLogRecord& e) {
  return done(c.exec(
      "INSERT INTO email_log (id, user_id, to_address, kind, status, created_at_ms, message_id, error) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {e.id, e.user_id, e.to_address, e.kind, e.status, e.created_at_ms, e.message_id, e.error}));
}

DbResult<std::vector<EmailLogRecord>> list_email_log(Connection& c, std::string_view user_id, std::int64_t limit) {
  auto r = c.exec(
      "SELECT id, user_id, to_address, kind, status, created_at_ms, message_id, error FROM email_log "
      "WHERE user_id = $1 ORDER BY created_at_ms DESC, id DESC LIMIT $2",
      {user_id, limit});
  if (!r) return Unexpected(r.error());
  std::vector<EmailLogRecord> out;
  for (const auto& row : r->rows) {
    out.push_back(EmailLogRecord{row.text(0), row.opt_text(1), row.text(2), row.text(3), row.text(4), row.integer(5),
                                 row.opt_text(6), row.opt_text(7)});
  }
  return out;
}

}  // namespace tw::store
