#pragma once
// Shared by the query files: turning rows into records.

#include "store/store.h"

namespace tw::store::rows {

inline constexpr const char* kUserColumns =
    "id, email, password_hash, email_verified, is_admin, apple_sub, google_sub, disabled_at_ms, created_at_ms";

// A user from the nine columns of kUserColumns, starting at `offset`.
inline UserRecord user_from(const db::Row& r, std::size_t offset = 0) {
  UserRecord u;
  u.id = r.text(offset + 0);
  u.email = r.text(offset + 1);
  u.password_hash = r.opt_text(offset + 2);
  u.email_verified = r.integer(offset + 3) != 0;
  u.is_admin = r.integer(offset + 4) != 0;
  u.apple_sub = r.opt_text(offset + 5);
  u.google_sub = r.opt_text(offset + 6);
  u.disabled_at_ms = r.opt_integer(offset + 7);
  u.created_at_ms = r.integer(offset + 8);
  return u;
}

// The outcome of a statement whose rows do not matter.
inline DbResult<void> done(const DbResult<db::QueryResult>& r) {
  if (!r) return Unexpected(r.error());
  return Ok{};
}

}  // namespace tw::store::rows
