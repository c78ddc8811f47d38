// The ledger snapshot: one document per user, replaced whole by every write and guarded by its
// revision. Whatever a client sends is read by the ledger model and stored as its writer's text,
// so the store only ever holds (and answers) clean ledgers.

#include <cstring>
#include <optional>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"
#include "server/src/api/handlers.h"
#include "server/src/core/crypto.h"
#include "server/src/store/ledgers.h"

namespace tw::server::api {
namespace {

constexpr const char* kChangedElsewhere = "The ledger changed on another device.";

// A ledger as it is stored.
struct CleanLedger {
  std::string text;
  bool holdsRecords = false;  // accounts or transactions
};

// For the ids of tags that a ledger's legacy tag titles create.
double randomUnit() {
  std::uint64_t bits = 0;
  std::string bytes = randomBytes(sizeof bits);
  std::memcpy(&bits, bytes.data(), sizeof bits);
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

CleanLedger written(const ledger::LedgerSnapshot& snapshot, std::int64_t nowMs) {
  return CleanLedger{ledger::ledgerSnapshotToPlain(snapshot, ledger::WriteContext{static_cast<double>(nowMs)}),
                     !snapshot.accounts.empty() || !snapshot.transactions.empty()};
}

Result<ledger::LedgerSnapshot, ApiError> readLedger(std::string_view text, std::int64_t nowMs) {
  ledger::ReadContext context;
  context.nowMs = static_cast<double>(nowMs);
  context.random = randomUnit;
  auto snapshot = ledger::parseLedgerSnapshot(text, context);
  if (!snapshot) {
    return Unexpected(error(400, ErrorCode::BadRequest, "The ledger could not be read: " + snapshot.error().message));
  }
  return std::move(snapshot).value();
}

Result<CleanLedger, ApiError> cleanLedger(std::string_view text, std::int64_t nowMs) {
  TW_TRY(auto snapshot, readLedger(text, nowMs));
  return written(snapshot, nowMs);
}

ApiError changedElsewhere() { return error(409, ErrorCode::Conflict, kChangedElsewhere); }

enum class Outcome {
  Written,
  Kept,   // the next ledger was none: the stored one stays
  Stale,  // the stored revision is not the expected one
  Raced,  // a first write lost to another one that inserted the row meanwhile
};

struct WriteResult {
  Outcome outcome = Outcome::Written;
  std::int64_t revision = 0;  // stored after the write (or kept)
};

// Reads the stored ledger with its row locked, checks the revision (when one is expected) and
// stores what `next` makes of it at the next revision, all in one write transaction, so that of
// two writers that expect the same revision only one can pass. `next` gets the stored record
// (none before the first write) and answers the ledger to store, or null to keep the stored one.
// The first write of a user has no row to lock: of two such writers the one whose insert finds
// the row taken learns it from the insert, and loses (with an expected revision) or reads the
// winner's row and goes again (without one).
template <class Next>
Result<WriteResult, ApiError> writeLedger(Services& s, const Call& call, const std::string& userId,
                                          std::optional<double> expectedRevision, Next&& next) {
  TW_TRY(auto lease, connection(s));
  for (int attempt = 0; attempt < 3; ++attempt) {
    WriteResult result;
    auto decided = db::writeTransaction(*lease, [&](db::Connection& c) -> db::DbResult<Outcome> {
      auto current = store::findLedger(c, userId, /*lock=*/true);
      if (!current) return Unexpected(current.error());
      const std::int64_t revision = *current ? (*current)->revision : 0;
      result.revision = revision;
      if (expectedRevision && *expectedRevision != static_cast<double>(revision)) return Outcome::Stale;
      const CleanLedger* ledger = next(*current);
      if (!ledger) return Outcome::Kept;
      auto stored = *current ? store::updateLedger(c, userId, ledger->text, ledger->holdsRecords, revision, call.nowMs)
                             : store::insertLedger(c, userId, ledger->text, ledger->holdsRecords, call.nowMs);
      if (!stored) return Unexpected(stored.error());
      if (!*stored) return Outcome::Raced;
      result.revision = revision + 1;
      return Outcome::Written;
    });
    TW_TRY(result.outcome, checked(s, std::move(decided)));
    if (result.outcome == Outcome::Stale || (result.outcome == Outcome::Raced && expectedRevision)) {
      return Unexpected(changedElsewhere());
    }
    if (result.outcome != Outcome::Raced) return result;
  }
  return Unexpected(changedElsewhere());
}

http::Response textAnswer(std::string body) {
  http::Response r;
  r.status = 200;
  r.body = std::move(body);
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  return r;
}

}  // namespace

Reply getLedger(Services& s, const Call& call, const Session& session) {
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto stored, checked(s, store::findLedger(*lease, session.userId())));
  if (!stored) {
    // Before the first write: the empty ledger, in the same wire form every stored one has.
    return textAnswer(protocol::LedgerAnswer{written(ledger::LedgerSnapshot{}, call.nowMs).text, 0}.encode());
  }
  protocol::LedgerAnswer answer{std::move(stored->snapshot), static_cast<double>(stored->revision)};
  return textAnswer(answer.encode());
}

Reply putLedger(Services& s, const Call& call, const Session& session, const protocol::PutLedgerRequest& body) {
  // Read and written before the transaction: the row stays locked only for the check and write.
  TW_TRY(CleanLedger ledger, cleanLedger(body.snapshot, call.nowMs));
  bool blocked = false;
  TW_TRY(WriteResult result, writeLedger(s, call, session.userId(), body.expectedRevision.value_or(0),
                                         [&](const std::optional<store::LedgerRecord>& stored) -> const CleanLedger* {
                                           // A client that lost its data (a fresh install, a broken cache) must not
                                           // wipe the ledger its other devices filled: it learns so and reads it.
                                           blocked = stored && stored->holdsRecords && !ledger.holdsRecords;
                                           return blocked ? nullptr : &ledger;
                                         }));
  return answer(200, protocol::PutLedgerAnswer{static_cast<double>(result.revision), blocked});
}

Reply importLedger(Services& s, const Call& call, const Session& session, const protocol::ImportLedgerRequest& body) {
  if (body.mode != protocol::kLedgerImportModeReplace) {
    return Unexpected(error(400, ErrorCode::BadRequest, "\"mode\" must be \"replace\"."));
  }
  TW_TRY(CleanLedger ledger, cleanLedger(body.snapshot, call.nowMs));
  // The user chose to replace the ledger, so an empty one replaces a filled one too.
  TW_TRY(WriteResult result, writeLedger(s, call, session.userId(), body.expectedRevision,
                                         [&](const std::optional<store::LedgerRecord>&) { return &ledger; }));
  return answer(200, protocol::ImportLedgerAnswer{static_cast<double>(result.revision)});
}

Reply clearLedgerAccountsTransactions(Services& s, const Call& call, const Session& session,
                                      const protocol::ClearLedgerRequest& body) {
  std::optional<CleanLedger> cleared;
  std::optional<ApiError> unreadable;
  TW_TRY(WriteResult result, writeLedger(s, call, session.userId(), body.expectedRevision,
                                         [&](const std::optional<store::LedgerRecord>& stored) -> const CleanLedger* {
                                           ledger::LedgerSnapshot snapshot;
                                           if (stored) {
                                             auto read = readLedger(stored->snapshot, call.nowMs);
                                             if (!read) {
                                               unreadable = read.error();
                                               return nullptr;
                                             }
                                             snapshot = std::move(read).value();
                                           }
                                           // Categories, tags, account groups and the rest stay for a fresh start.
                                           snapshot.accounts.clear();
                                           snapshot.transactions.clear();
                                           snapshot.recurringRules.clear();
                                           cleared = written(snapshot, call.nowMs);
                                           return &*cleared;
                                         }));
  if (unreadable) {
    s.log.line("ledger: the stored ledger of " + session.userId() + " does not read: " + unreadable->message);
    return Unexpected(error(500, ErrorCode::Internal, "Internal error."));
  }
  return textAnswer(
      protocol::ClearLedgerAnswer{std::move(cleared->text), static_cast<double>(result.revision)}.encode());
}

}  // namespace tw::server::api
