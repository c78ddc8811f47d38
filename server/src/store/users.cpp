// Users: accounts, their sign-in methods and their state.

#include "server/src/store/users.h"

#include "server/src/store/rows.h"
#include "server/src/store/sessions.h"

namespace tw::server::store {

using rows::done;
using rows::kUserColumns;
using rows::userFrom;

namespace {

// Only the first row is used. No row gives an empty optional, and a query error passes through
// unchanged.
DbResult<std::optional<UserRecord>> oneUser(DbResult<db::QueryResult> r) {
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<UserRecord>();
  return std::optional<UserRecord>(userFrom(r->rows.front()));
}

}  // namespace

// Only six columns are written. apple_sub, google_sub, disabled_at_ms and registration_proof_hash
// keep whatever the table gives a new row.
DbResult<void> insertUser(Connection& c, const UserRecord& u) {
  return done(
      c.exec("INSERT INTO users (id, email, password_hash, email_verified, is_admin, created_at_ms) "
             "VALUES ($1, $2, $3, $4, $5, $6)",
             {u.id, u.email, u.passwordHash, u.emailVerified, u.isAdmin, u.createdAtMs}));
}

DbResult<std::optional<UserRecord>> findUserByEmail(Connection& c, std::string_view email) {
  // The email is compared exactly as passed. This query does no case folding or trimming.
  return oneUser(c.exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE email = $1", {email}));
}

DbResult<std::optional<UserRecord>> findUserById(Connection& c, std::string_view id) {
  return oneUser(c.exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {id}));
}

DbResult<void> setPasswordHash(Connection& c, std::string_view userId, std::string_view hash) {
  return done(c.exec("UPDATE users SET password_hash = $2 WHERE id = $1", {userId, hash}));
}

DbResult<void> clearPasswordHash(Connection& c, std::string_view userId) {
  return done(c.exec("UPDATE users SET password_hash = NULL WHERE id = $1", {userId}));
}

DbResult<void> setRegistrationProof(Connection& c, std::string_view userId, const std::optional<std::string>& hash) {
  return done(c.exec("UPDATE users SET registration_proof_hash = $2 WHERE id = $1", {userId, hash}));
}

// An unknown user gives an empty optional. For a known user, the stored value is returned as
// optText reads it.
DbResult<std::optional<std::string>> findRegistrationProof(Connection& c, std::string_view userId) {
  auto rows = c.exec("SELECT registration_proof_hash FROM users WHERE id = $1", {userId});
  if (!rows) return Unexpected(rows.error());
  if (rows->rows.empty()) return std::optional<std::string>();
  return rows->rows[0].optText("registration_proof_hash");
}

DbResult<void> setEmailVerified(Connection& c, std::string_view userId) {
  return done(c.exec("UPDATE users SET email_verified = 1 WHERE id = $1", {userId}));
}

DbResult<void> setAdmin(Connection& c, std::string_view userId, bool admin) {
  return done(c.exec("UPDATE users SET is_admin = $2 WHERE id = $1", {userId, admin}));
}

DbResult<void> clearAppleLink(Connection& c, std::string_view userId) {
  return done(c.exec("UPDATE users SET apple_sub = NULL WHERE id = $1", {userId}));
}

// One call both disables and enables. The given atMs and reason are written as they are, and only
// a present atMs triggers revocation. The sessions get atMs as their revocation time and the fixed
// reason "user_disabled", not the caller's reason. The user update and the revocation are separate
// statements, so they are atomic only inside a caller's transaction.
DbResult<void> setDisabled(Connection& c, std::string_view userId, std::optional<std::int64_t> atMs,
                           std::optional<std::string> reason) {
  auto r = c.exec("UPDATE users SET disabled_at_ms = $2, disabled_reason = $3 WHERE id = $1", {userId, atMs, reason});
  if (!r) return Unexpected(r.error());
  if (atMs) {
    auto revoked = revokeUserSessions(c, userId, *atMs, "user_disabled", std::nullopt);
    if (!revoked) return Unexpected(revoked.error());
  }
  return Ok{};
}

DbResult<void> deleteUser(Connection& c, std::string_view userId) {
  return done(c.exec("DELETE FROM users WHERE id = $1", {userId}));
}

DbResult<void> noteUserSeen(Connection& c, std::string_view userId, std::int64_t nowMs) {
  return done(c.exec("UPDATE users SET last_seen_at_ms = $2 WHERE id = $1", {userId, nowMs}));
}

}  // namespace tw::server::store
