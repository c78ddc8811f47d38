// Users: accounts, their sign-in methods and their state.

#include "store/rows.h"

namespace tw::store {

using rows::done;
using rows::kUserColumns;
using rows::user_from;

namespace {

DbResult<std::optional<UserRecord>> one_user(DbResult<db::QueryResult> r) {
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<UserRecord>();
  return std::optional<UserRecord>(user_from(r->rows.front()));
}

}  // namespace

DbResult<void> insert_user(Connection& c, const UserRecord& u) {
  return done(c.exec(
      "INSERT INTO users (id, email, password_hash, email_verified, is_admin, created_at_ms) "
      "VALUES ($1, $2, $3, $4, $5, $6)",
      {u.id, u.email, u.password_hash, u.email_verified, u.is_admin, u.created_at_ms}));
}

DbResult<std::optional<UserRecord>> find_user_by_email(Connection& c, std::string_view email) {
  return one_user(c.exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE email = $1", {email}));
}

DbResult<std::optional<UserRecord>> find_user_by_id(Connection& c, std::string_view id) {
  return one_user(c.exec(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1", {id}));
}

DbResult<void> set_password_hash(Connection& c, std::string_view user_id, std::string_view hash) {
  return done(c.exec("UPDATE users SET password_hash = $2 WHERE id = $1", {user_id, hash}));
}

DbResult<void> set_email_verified(Connection& c, std::string_view user_id) {
  return done(c.exec("UPDATE users SET email_verified = 1 WHERE id = $1", {user_id}));
}

DbResult<void> set_admin(Connection& c, std::string_view user_id, bool admin) {
  return done(c.exec("UPDATE users SET is_admin = $2 WHERE id = $1", {user_id, admin}));
}

DbResult<void> clear_apple_link(Connection& c, std::string_view user_id) {
  return done(c.exec("UPDATE users SET apple_sub = NULL WHERE id = $1", {user_id}));
}

DbResult<void> set_disabled(Connection& c, std::string_view user_id, std::optional<std::int64_t> at_ms,
                            std::optional<std::string> reason) {
  auto r = c.exec("UPDATE users SET disabled_at_ms = $2, disabled_reason = $3 WHERE id = $1",
                  {user_id, at_ms, reason});
  if (!r) return Unexpected(r.error());
  if (at_ms) {
    auto revoked = revoke_user_sessions(c, user_id, *at_ms, "user_disabled", std::nullopt);
    if (!revoked) return Unexpected(revoked.error());
  }
  return Ok{};
}

DbResult<void> delete_user(Connection& c, std::string_view user_id) {
  return done(c.exec("DELETE FROM users WHERE id = $1", {user_id}));
}

DbResult<void> note_user_seen(Connection& c, std::string_view user_id, std::int64_t now_ms) {
  return done(c.exec("UPDATE users SET last_seen_at_ms = $2 WHERE id = $1", {user_id, now_ms}));
}

}  // namespace tw::store
