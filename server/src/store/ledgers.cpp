/*
 * Reads and writes each user's ledger row with optimistic revisions. A writer reads the revision
 * through findLedgerVersion, which skips the snapshot text, then either inserts revision 1 or
 * updates from the revision it read. A false answer means another writer got there first.
 * holds_records is stored as an integer column and read back as a bool.
 */
#include "server/src/store/ledgers.h"

namespace tw::server::store {

DbResult<std::optional<LedgerRecord>> findLedger(Connection& c, std::string_view userId) {
  auto r =
      c.exec("SELECT snapshot, revision, holds_records, updated_at_ms FROM user_ledgers WHERE user_id = $1", {userId});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<LedgerRecord>();
  auto& row = r->rows.front();
  return std::optional<LedgerRecord>(LedgerRecord{row.take("snapshot"), row.integer("revision"),
                                                  row.integer("holds_records") != 0, row.integer("updated_at_ms")});
}

// The hint (empty on PostgreSQL) goes between the table name and WHERE, while the lock clause must
// follow WHERE, so it is appended last. Every selected column is in the user_ledgers_version
// index.
DbResult<std::optional<LedgerVersion>> findLedgerVersion(Connection& c, std::string_view userId, bool lock) {
  std::string sql = "SELECT revision, holds_records, updated_at_ms FROM user_ledgers" +
                    c.indexHint("user_ledgers_version") + " WHERE user_id = $1";
  if (lock) sql += c.lockRowsClause();
  auto r = c.exec(sql, {userId});
  if (!r) return Unexpected(r.error());
  if (r->rows.empty()) return std::optional<LedgerVersion>();
  const auto& row = r->rows.front();
  return std::optional<LedgerVersion>(
      LedgerVersion{row.integer("revision"), row.integer("holds_records") != 0, row.integer("updated_at_ms")});
}

DbResult<bool> insertLedger(Connection& c, std::string_view userId, const std::string& snapshot, bool holdsRecords,
                            std::int64_t nowMs) {
  auto r = c.exec(
      "INSERT INTO user_ledgers (user_id, snapshot, revision, holds_records, updated_at_ms) VALUES ($1, $2, 1, $3, $4) "
      "ON CONFLICT (user_id) DO NOTHING",
      {userId, snapshot, holdsRecords, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

// Compare and set: with expectedRevision 4 and 4 stored, the row becomes 5 and true comes back; if
// another write already made it 5, no row matches and the answer is false.
DbResult<bool> updateLedger(Connection& c, std::string_view userId, const std::string& snapshot, bool holdsRecords,
                            std::int64_t expectedRevision, std::int64_t nowMs) {
  auto r = c.exec(
      "UPDATE user_ledgers SET snapshot = $2, revision = revision + 1, holds_records = $3, updated_at_ms = $5 "
      "WHERE user_id = $1 AND revision = $4",
      {userId, snapshot, holdsRecords, expectedRevision, nowMs});
  if (!r) return Unexpected(r.error());
  return r->affected == 1;
}

}  // namespace tw::server::store
