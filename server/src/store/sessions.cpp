// Sessions with their access and refresh tokens.

#include "server/src/store/sessions.h"

#include <algorithm>

#include "server/src/store/rows.h"

namespace tw::server::store {

using rows::done;
using rows::userFrom;

// Parameter $11 appears twice in the VALUES list, so the eleven values fill twelve columns, and
// nowMs becomes both created_at_ms and last_seen_at_ms. SQLite gives every occurrence of a named
// parameter one slot, and exec binds it once. A new session therefore starts out as just seen.
DbResult<void> insertSession(Connection& c, const NewSession& s) {
  return done(c.exec(
      "INSERT INTO sessions (id, user_id, refresh_hash, refresh_expires_at_ms, access_hash, access_expires_at_ms, "
      "client_kind, platform, device_label, ip, created_at_ms, last_seen_at_ms) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $11)",
      {s.id, s.userId, s.refreshHash, s.refreshExpiresAtMs, s.accessHash, s.accessExpiresAtMs, s.clientKind, s.platform,
       s.deviceLabel, s.ip, s.nowMs}));
}

// The filters here are the no-revocation test, both expiry times compared with nowMs, and an
// enabled user. A session that fails any of them is not an error: it comes back as an empty
// optional, the same as an unknown hash.
DbResult<std::optional<AuthenticatedSession>> findSessionByAccess(Connection& c, std::string_view accessHash,
                                                                  std::int64_t nowMs) {
  auto r = c.exec(
      "SELECT s.id AS session_id, s.last_seen_at_ms AS session_last_seen_at_ms, "
      "s.access_expires_at_ms, s.refresh_expires_at_ms, u.id, u.email, u.password_hash, "
      "u.email_verified, u.is_admin, u.apple_sub, u.google_sub, u.disabled_at_ms, u.created_at_ms "
      "FROM sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.access_hash = $1 AND s.revoked_at_ms IS NULL AND s.access_expires_at_ms > $2 "
      "AND s.refresh_expires_at_ms > $2 AND u.disabled_at_ms IS NULL",
      {accessHash, nowMs});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<AuthenticatedSession>();
  const auto& row = r->rows.front();
  AuthenticatedSession a;
  a.sessionId = row.text("session_id");
  a.lastSeenAtMs = row.integer("session_last_seen_at_ms");
  // The earlier of the two expiry times wins. For example, access at 5000 and refresh at 4200 give
  // validUntilMs 4200, because the session itself ends before its access token.
  a.validUntilMs = std::min(row.integer("access_expires_at_ms"), row.integer("refresh_expires_at_ms"));
  a.user = userFrom(row);
  return std::optional<AuthenticatedSession>(std::move(a));
}

// The WHERE names only the id, so a revoked or expired session is updated too. An unknown id
// changes no row.
DbResult<void> touchSession(Connection& c, std::string_view sessionId, std::int64_t nowMs) {
  return done(c.exec("UPDATE sessions SET last_seen_at_ms = $2 WHERE id = $1", {sessionId, nowMs}));
}

// Unlike findSessionByAccess, there is no filter on revocation or expiry. The row is reported with
// refreshExpiresAtMs and revoked so the caller can tell a dead session apart from an unknown
// token. The revoked flag is true when revoked_at_ms is non-null.
DbResult<std::optional<RefreshTarget>> findSessionByRefresh(Connection& c, std::string_view refreshHash) {
  auto r = c.exec("SELECT id, user_id, refresh_expires_at_ms, revoked_at_ms FROM sessions WHERE refresh_hash = $1",
                  {refreshHash});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<RefreshTarget>();
  const auto& row = r->rows.front();
  return std::optional<RefreshTarget>(RefreshTarget{
      row.text("id"), row.text("user_id"), row.integer("refresh_expires_at_ms"), !row.isNull("revoked_at_ms")});
}

DbResult<std::optional<SpentRefresh>> spendRefreshToken(Connection& c, std::string_view refreshHash,
                                                        const NextTokens& next, std::int64_t nowMs,
                                                        std::int64_t graceUntilMs) {
  // The WHERE reads the row as it was before the SET, so refresh_hash = $1 matches the spent token
  // while $2 replaces it. The spent hash moves into previous_refresh_hash, with
  // previous_refresh_until_ms = graceUntilMs, and spendPreviousRefreshToken matches on those two
  // columns. The expiry test uses nowMs ($6), the same value written to last_seen_at_ms.
  auto r = c.exec(
      "UPDATE sessions SET refresh_hash = $2, refresh_expires_at_ms = $3, access_hash = $4, "
      "access_expires_at_ms = $5, last_seen_at_ms = $6, previous_refresh_hash = $1, previous_refresh_until_ms = $7 "
      "WHERE refresh_hash = $1 AND revoked_at_ms IS NULL AND refresh_expires_at_ms > $6 "
      "RETURNING id, user_id",
      {refreshHash, next.refreshHash, next.refreshExpiresAtMs, next.accessHash, next.accessExpiresAtMs, nowMs,
       graceUntilMs});
  if (!r) return Unexpected(r.error());
  // The affected-row count decides, not an earlier read: a read may have seen the token just
  // before another request's rotation committed.
  if (r->affected != 1 || r->rows.size() != 1) return std::optional<SpentRefresh>();
  return std::optional<SpentRefresh>(SpentRefresh{r->rows.front().text("id"), r->rows.front().text("user_id")});
}

// This works in two steps: read the session whose previous token is still in grace, then update it
// only if its current refresh token is still the one just read. If another retry rotated it in
// between, the update changes no row.
DbResult<std::optional<GraceRefresh>> spendPreviousRefreshToken(Connection& c, std::string_view previousHash,
                                                                const NextTokens& next, std::int64_t nowMs) {
  auto found = c.exec(
      "SELECT id, user_id, refresh_hash FROM sessions "
      "WHERE previous_refresh_hash = $1 AND previous_refresh_until_ms > $2 AND revoked_at_ms IS NULL "
      "AND refresh_expires_at_ms > $2",
      {previousHash, nowMs});
  if (!found) return Unexpected(found.error());
  if (found->rows.empty()) return std::optional<GraceRefresh>();
  // This is the successor issued by the last rotation. It is returned as replacedHash because this
  // call overwrites it.
  std::string replaced = found->rows.front().text("refresh_hash");
  // Conditional on the successor still being current, so that two retries at once get one
  // answer between them, as two spends of one current token do.
  auto r = c.exec(
      "UPDATE sessions SET refresh_hash = $3, refresh_expires_at_ms = $4, access_hash = $5, "
      "access_expires_at_ms = $6, last_seen_at_ms = $7 "
      "WHERE previous_refresh_hash = $1 AND refresh_hash = $2 AND revoked_at_ms IS NULL",
      {previousHash, replaced, next.refreshHash, next.refreshExpiresAtMs, next.accessHash, next.accessExpiresAtMs,
       nowMs});
  if (!r) return Unexpected(r.error());
  // A count other than one means the row moved on after the SELECT, for example another retry
  // already replaced refresh_hash. The answer is then the same empty optional as an unknown token.
  if (r->affected != 1) return std::optional<GraceRefresh>();
  // The row from the first SELECT still gives the right id and user_id, because the update does
  // not change them.
  const auto& row = found->rows.front();
  return std::optional<GraceRefresh>(GraceRefresh{{row.text("id"), row.text("user_id")}, std::move(replaced)});
}

// ON CONFLICT DO NOTHING makes a second retirement of the same hash succeed while keeping the
// first session_id and retired_at_ms.
DbResult<void> retireRefreshToken(Connection& c, std::string_view refreshHash, std::string_view sessionId,
                                  std::int64_t nowMs) {
  return done(
      c.exec("INSERT INTO retired_refresh_tokens (token_hash, session_id, retired_at_ms) VALUES ($1, $2, $3) "
             "ON CONFLICT (token_hash) DO NOTHING",
             {refreshHash, sessionId, nowMs}));
}

// The result is empty for a hash that was never retired. Otherwise it is the session that held the
// hash.
DbResult<std::optional<std::string>> findRetiredRefreshSession(Connection& c, std::string_view refreshHash) {
  auto r = c.exec("SELECT session_id FROM retired_refresh_tokens WHERE token_hash = $1", {refreshHash});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<std::string>();
  return std::optional<std::string>(r->rows.front().text("session_id"));
}

// The revoked_at_ms IS NULL condition makes only the first revocation count. A repeat returns
// false and keeps the original time and reason. An unknown id also returns false.
DbResult<bool> revokeSession(Connection& c, std::string_view sessionId, std::int64_t nowMs, std::string_view reason) {
  auto r = c.exec("UPDATE sessions SET revoked_at_ms = $2, revoke_reason = $3 WHERE id = $1 AND revoked_at_ms IS NULL",
                  {sessionId, nowMs, reason});
  if (!r) return Unexpected(r.error());
  return r->affected > 0;
}

// The result is the number of sessions newly revoked by this call. Sessions that were already
// revoked are not counted. For example, three live sessions with one excepted give 2.
DbResult<std::int64_t> revokeUserSessions(Connection& c, std::string_view userId, std::int64_t nowMs,
                                          std::string_view reason, std::optional<std::string> exceptSessionId) {
  // An empty id matches no session, so one statement covers both cases.
  auto r = c.exec(
      "UPDATE sessions SET revoked_at_ms = $2, revoke_reason = $3 "
      "WHERE user_id = $1 AND revoked_at_ms IS NULL AND id <> $4",
      {userId, nowMs, reason, exceptSessionId.value_or(std::string())});
  if (!r) return Unexpected(r.error());
  return r->affected;
}

// Only refresh expiry and revocation decide whether a session is listed. A session whose access
// token has lapsed still appears. Ordering by id after created_at_ms keeps the order stable when
// two sessions were created in the same millisecond.
DbResult<std::vector<SessionRecord>> listActiveSessions(Connection& c, std::string_view userId, std::int64_t nowMs) {
  auto r = c.exec(
      "SELECT id, user_id, client_kind, platform, device_label, created_at_ms, last_seen_at_ms FROM sessions "
      "WHERE user_id = $1 AND revoked_at_ms IS NULL AND refresh_expires_at_ms > $2 "
      "ORDER BY created_at_ms, id",
      {userId, nowMs});
  if (!r) return Unexpected(r.error());
  std::vector<SessionRecord> out;
  for (const auto& row : r->rows) {
    out.push_back(SessionRecord{row.text("id"), row.text("user_id"), row.text("client_kind"), row.text("platform"),
                                row.text("device_label"), row.integer("created_at_ms"),
                                row.integer("last_seen_at_ms")});
  }
  return out;
}

// Both comparisons are strict, so a session revoked or expiring exactly at olderThanMs stays. The
// two DELETEs are separate statements. If the second fails, the first has already run unless the
// caller holds a transaction around them.
DbResult<void> pruneSessions(Connection& c, std::int64_t olderThanMs) {
  auto r = c.exec(
      "DELETE FROM sessions WHERE (revoked_at_ms IS NOT NULL AND revoked_at_ms < $1) OR refresh_expires_at_ms < $1",
      {olderThanMs});
  if (!r) return Unexpected(r.error());
  auto t = c.exec("DELETE FROM email_tokens WHERE expires_at_ms < $1", {olderThanMs});
  if (!t) return Unexpected(t.error());
  return Ok{};
}

}  // namespace tw::server::store
