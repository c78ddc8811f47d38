/*
 * Stores each user's preferences document with a version that starts at 1 and rises by one on each
 * accepted update, so concurrent writers detect each other.
 */
#include "server/src/store/preferences.h"

#include "server/src/store/rows.h"

namespace tw::server::store {

DbResult<std::optional<PreferencesRecord>> findPreferences(Connection& c, std::string_view userId, bool lock) {
  std::string sql = "SELECT document, version, updated_at_ms FROM user_preferences WHERE user_id = $1";
  // On PostgreSQL the clause is " FOR UPDATE", which holds the row until the transaction ends.
  if (lock) sql += c.lockRowsClause();
  auto r = c.exec(sql, {userId});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<PreferencesRecord>();
  const auto& row = r->rows.front();
  return std::optional<PreferencesRecord>(
      PreferencesRecord{row.text("document"), row.integer("version"), row.integer("updated_at_ms")});
}

DbResult<bool> insertPreferences(Connection& c, std::string_view userId, std::string_view document,
                                 std::int64_t nowMs) {
  // ON CONFLICT DO NOTHING leaves an existing row alone and reports 0 affected rows, hence false.
  auto r = c.exec(
      "INSERT INTO user_preferences (user_id, document, version, updated_at_ms) VALUES ($1, $2, 1, $3) "
      "ON CONFLICT (user_id) DO NOTHING",
      {userId, document, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

DbResult<bool> updatePreferences(Connection& c, std::string_view userId, std::string_view document,
                                 std::int64_t expectedVersion, std::int64_t nowMs) {
  // An expected version of 2 with 2 stored writes version 3; with 3 stored, nothing matches and
  // false comes back.
  auto r = c.exec(
      "UPDATE user_preferences SET document = $2, version = version + 1, updated_at_ms = $4 "
      "WHERE user_id = $1 AND version = $3",
      {userId, document, expectedVersion, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

}  // namespace tw::server::store
