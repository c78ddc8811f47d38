// Sessions with their access and refresh tokens.

#include "store/rows.h"

namespace tw::store {

using rows::done;
using rows::user_from;

DbResult<void> insert_session(Connection& c, const NewSession& s) {
  return done(c.exec(
      "INSERT INTO sessions (id, user_id, refresh_hash, refresh_expires_at_ms, access_hash, access_expires_at_ms, "
      "client_kind, platform, device_label, ip, created_at_ms, last_seen_at_ms) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $11)",
      {s.id, s.user_id, s.refresh_hash, s.refresh_expires_at_ms, s.access_hash, s.access_expires_at_ms,
       s.client_kind, s.platform, s.device_label, s.ip, s.now_ms}));
}

DbResult<std::optional<AuthenticatedSession>> find_session_by_access(Connection& c, std::string_view access_hash,
                                                                     std::int64_t now_ms) {
  auto r = c.exec(
      "SELECT s.id, s.last_seen_at_ms, u.id, u.email, u.password_hash, u.email_verified, u.is_admin, u.apple_sub, "
      "u.google_sub, u.disabled_at_ms, u.created_at_ms "
      "FROM sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.access_hash = $1 AND s.revoked_at_ms IS NULL AND s.access_expires_at_ms > $2 "
      "AND s.refresh_expires_at_ms > $2 AND u.disabled_at_ms IS NULL",
      {access_hash, now_ms});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<AuthenticatedSession>();
  const auto& row = r->rows.front();
  AuthenticatedSession a;
  a.session_id = row.text(0);
  a.last_seen_at_ms = row.integer(1);
  a.user = user_from(row, 2);
  return std::optional<AuthenticatedSession>(std::move(a));
}

DbResult<void> touch_session(Connection& c, std::string_view session_id, std::int64_t now_ms) {
  return done(c.exec("UPDATE sessions SET last_seen_at_ms = $2 WHERE id = $1", {session_id, now_ms}));
}

DbResult<std::optional<RefreshTarget>> find_session_by_refresh(Connection& c, std::string_view refresh_hash) {
  auto r = c.exec(
      "SELECT id, user_id, refresh_expires_at_ms, revoked_at_ms FROM sessions WHERE refresh_hash = $1",
      {refresh_hash});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<RefreshTarget>();
  const auto& row = r->rows.front();
  return std::optional<RefreshTarget>(RefreshTarget{row.text(0), row.text(1), row.integer(2), !row.is_null(3)});
}

DbResult<bool> rotate_session_tokens(Connection& c, std::string_view session_id, std::string_view old_refresh_hash,
                                     std::string_view new_refresh_hash, std::int64_t refresh_expires_at_ms,
                                     std::string_view new_access_hash, std::int64_t access_expires_at_ms,
                                     std::int64_t now_ms) {
  auto r = c.exec(
      "UPDATE sessions SET refresh_hash = $3, refresh_expires_at_ms = $4, access_hash = $5, "
      "access_expires_at_ms = $6, last_seen_at_ms = $7 "
      "WHERE id = $1 AND refresh_hash = $2 AND revoked_at_ms IS NULL",
      {session_id, old_refresh_hash, new_refresh_hash, refresh_expires_at_ms, new_access_hash, access_expires_at_ms,
       now_ms});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

DbResult<void> retire_refresh_token(Connection& c, std::string_view refresh_hash, std::string_view session_id,
                                    std::int64_t now_ms) {
  return done(c.exec(
      "INSERT INTO retired_refresh_tokens (token_hash, session_id, retired_at_ms) VALUES ($1, $2, $3) "
      "ON CONFLICT (token_hash) DO NOTHING",
      {refresh_hash, session_id, now_ms}));
}

DbResult<std::optional<std::string>> find_retired_refresh_session(Connection& c, std::string_view refresh_hash) {
  auto r = c.exec("SELECT session_id FROM retired_refresh_tokens WHERE token_hash = $1", {refresh_hash});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<std::string>();
  return std::optional<std::string>(r->rows.front().text(0));
}

DbResult<bool> revoke_session(Connection& c, std::string_view session_id, std::int64_t now_ms, std::string_view reason) {
  auto r = c.exec("UPDATE sessions SET revoked_at_ms = $2, revoke_reason = $3 WHERE id = $1 AND revoked_at_ms IS NULL",
                  {session_id, now_ms, reason});
  if (!r) return Unexpected(r.error());
  return r->affected > 0;
}

DbResult<std::int64_t> revoke_user_sessions(Connection& c, std::string_view user_id, std::int64_t now_ms,
                                            std::string_view reason, std::optional<std::string> except_session_id) {
  // An empty id matches no session, so one statement covers both cases.
  auto r = c.exec(
      "UPDATE sessions SET revoked_at_ms = $2, revoke_reason = $3 "
      "WHERE user_id = $1 AND revoked_at_ms IS NULL AND id <> $4",
      {user_id, now_ms, reason, except_session_id.value_or(std::string())});
  if (!r) return Unexpected(r.error());
  return r->affected;
}

DbResult<std::vector<SessionRecord>> list_active_sessions(Connection& c, std::string_view user_id,
                                                          std::int64_t now_ms) {
  auto r = c.exec(
      "SELECT id, user_id, client_kind, platform, device_label, created_at_ms, last_seen_at_ms FROM sessions "
      "WHERE user_id = $1 AND revoked_at_ms IS NULL AND refresh_expires_at_ms > $2 "
      "ORDER BY created_at_ms, id",
      {user_id, now_ms});
  if (!r) return Unexpected(r.error());
  std::vector<SessionRecord> out;
  for (const auto& row : r->rows) {
    out.push_back(SessionRecord{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.integer(5),
                                row.integer(6)});
  }
  return out;
}

DbResult<void> prune_sessions(Connection& c, std::int64_t older_than_ms) {
  auto r = c.exec(
      "DELETE FROM sessions WHERE (revoked_at_ms IS NOT NULL AND revoked_at_ms < $1) OR refresh_expires_at_ms < $1",
      {older_than_ms});
  if (!r) return Unexpected(r.error());
  auto t = c.exec("DELETE FROM email_tokens WHERE expires_at_ms < $1", {older_than_ms});
  if (!t) return Unexpected(t.error());
  return Ok{};
}

}  // namespace tw::store
