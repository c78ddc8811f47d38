#pragma once
// Shared by the query files: the user columns and the outcome of a statement.
#include "server/src/store/db.h"
#include "server/src/store/users.h"

namespace tw::server::store::rows {

inline constexpr const char* kUserColumns =
    "id, email, password_hash, email_verified, is_admin, apple_sub, google_sub, disabled_at_ms, created_at_ms";

// A user from the columns of kUserColumns.
inline UserRecord userFrom(const db::Row& r) {
  UserRecord u;
  u.id = r.text("id");
  u.email = r.text("email");
  u.passwordHash = r.optText("password_hash");
  u.emailVerified = r.integer("email_verified") != 0;
  u.isAdmin = r.integer("is_admin") != 0;
  u.appleSub = r.optText("apple_sub");
  u.googleSub = r.optText("google_sub");
  u.disabledAtMs = r.optInteger("disabled_at_ms");
  u.createdAtMs = r.integer("created_at_ms");
  return u;
}

// The outcome of a statement whose rows do not matter.
inline DbResult<void> done(const DbResult<db::QueryResult>& r) {
  if (!r) return Unexpected(r.error());
  return Ok{};
}

}  // namespace tw::server::store::rows
