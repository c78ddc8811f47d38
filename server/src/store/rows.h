#pragma once
// Shared by the query files: turning rows into records.

#include "server/src/store/store.h"

namespace tw::server::store::rows {

inline constexpr const char* kUserColumns =
    "id, email, password_hash, email_verified, is_admin, apple_sub, google_sub, disabled_at_ms, created_at_ms";

// A user from the nine columns of kUserColumns, starting at `offset`.
inline UserRecord userFrom(const db::Row& r, std::size_t offset = 0) {
  UserRecord u;
  u.id = r.text(offset + 0);
  u.email = r.text(offset + 1);
  u.passwordHash = r.optText(offset + 2);
  u.emailVerified = r.integer(offset + 3) != 0;
  u.isAdmin = r.integer(offset + 4) != 0;
  u.appleSub = r.optText(offset + 5);
  u.googleSub = r.optText(offset + 6);
  u.disabledAtMs = r.optInteger(offset + 7);
  u.createdAtMs = r.integer(offset + 8);
  return u;
}

// The outcome of a statement whose rows do not matter.
inline DbResult<void> done(const DbResult<db::QueryResult>& r) {
  if (!r) return Unexpected(r.error());
  return Ok{};
}

}  // namespace tw::server::store::rows
