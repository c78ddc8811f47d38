#pragma once
// The ledger snapshot of each user: the writer's text of it, and the revision every write bumps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/src/store/db.h"

namespace tw::server::store {

using db::Connection;
using db::DbResult;

struct LedgerRecord {
  std::string snapshot;  // the snapshot's wire text
  std::int64_t revision = 0;
  // Whether the snapshot holds accounts or transactions, kept beside the text so that the check
  // against an empty ledger wiping a filled one needs no read of tens of megabytes.
  bool holdsRecords = false;
  std::int64_t updatedAtMs = 0;
};

// A stored ledger without its text.
struct LedgerVersion {
  std::int64_t revision = 0;
  bool holdsRecords = false;
  std::int64_t updatedAtMs = 0;
};

// Which ledger the user has, without reading its text (none before the first write). With
// `lock`, inside a write transaction: the row stays as read until commit.
DbResult<std::optional<LedgerVersion>> findLedgerVersion(Connection& c, std::string_view userId, bool lock = false);
DbResult<std::optional<LedgerRecord>> findLedger(Connection& c, std::string_view userId);
// The first write of a user, at revision 1; false when a row was written meanwhile.
DbResult<bool> insertLedger(Connection& c, std::string_view userId, const std::string& snapshot, bool holdsRecords,
                            std::int64_t nowMs);
// The next revision over `expectedRevision`; false when the stored one is another.
DbResult<bool> updateLedger(Connection& c, std::string_view userId, const std::string& snapshot, bool holdsRecords,
                            std::int64_t expectedRevision, std::int64_t nowMs);

}  // namespace tw::server::store
