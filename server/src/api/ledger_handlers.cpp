// The ledger snapshot: one document per user, replaced whole by every write and guarded by its
// revision. Whatever a client sends is read by the ledger model and stored as its writer's text,
// so the store only ever holds (and answers) clean ledgers.

#include <cstring>
#include <optional>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"
#include "server/src/api/handlers.h"
#include "server/src/core/crypto.h"
#include "server/src/http/content_coding.h"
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

// The room a request body needs around the ledger's text: {"snapshot":…,"expectedRevision":n}.
constexpr std::size_t kRequestWrapperBytes = 64;

// The ledger as it will be stored, no larger than the limit it was sent under: text that is not
// UTF-8 is stored as U+FFFD, up to three times its size, and a stored ledger the client could not
// send back would stop its every later write. The text is taken, and let go of once read, before
// the ledger is written again (a ledger is tens of megabytes, the model read from it several
// times that).
Result<CleanLedger, ApiError> cleanLedger(const Services& s, std::string text, std::int64_t nowMs) {
  TW_TRY(auto snapshot, readLedger(text, nowMs));
  text = std::string();
  CleanLedger clean = written(snapshot, nowMs);
  const std::size_t limit = s.config.maxLedgerBody;
  if (clean.text.size() + kRequestWrapperBytes > limit) {
    return Unexpected(error(413, ErrorCode::PayloadTooLarge,
                            "The ledger, once read, is larger than the limit of " + std::to_string(limit) +
                                " bytes: text that is not UTF-8 is kept as replacement characters."));
  }
  return clean;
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

// Locks the stored ledger's row, checks the revision (when one is expected) and stores what `next`
// makes of it at the next revision, all in one write transaction, so that of two writers that
// expect the same revision only one can pass. `next` gets the transaction's connection and the
// stored ledger's version (none before the first write), reads the stored text only if it needs
// it, and answers the ledger to store, or null to keep the stored one (or the store's failure).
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
      auto current = store::findLedgerVersion(c, userId, /*lock=*/true);
      if (!current) return Unexpected(current.error());
      const std::int64_t revision = *current ? (*current)->revision : 0;
      result.revision = revision;
      if (expectedRevision && *expectedRevision != static_cast<double>(revision)) return Outcome::Stale;
      auto decision = next(c, *current);
      if (!decision) return Unexpected(decision.error());
      const CleanLedger* ledger = *decision;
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

// One of the user's few ledger requests at once, else RATE_LIMIT (429).
Result<LedgerAnswers::Turn, ApiError> ledgerTurn(Services& s, const Session& session) {
  auto turn = s.ledgerAnswers.enter(session.userId());
  if (!turn) {
    return Unexpected(error(429, ErrorCode::RateLimit, "Too many ledger requests at once. Try again shortly."));
  }
  return std::move(*turn);
}

// Before the first write: the empty ledger, in the same wire form every stored one has.
http::Response emptyLedgerAnswer(std::int64_t nowMs) {
  return textAnswer(protocol::LedgerAnswer{written(ledger::LedgerSnapshot{}, nowMs).text, 0}.encode());
}

http::Response storedAnswer(std::string body, const std::string& etag, bool gzipped) {
  http::Response r = textAnswer(std::move(body));
  r.headers.set("ETag", etag);
  r.headers.set("Vary", "Accept-Encoding");
  if (gzipped) r.headers.set("Content-Encoding", "gzip");
  return r;
}

}  // namespace

Reply getLedger(Services& s, const Call& call, const Session& session) {
  TW_TRY(auto turn, ledgerTurn(s, session));
  TW_TRY(auto lease, connection(s));
  // Which revision first: a copy the client holds, or an answer kept compressed, needs no text.
  TW_TRY(auto version, checked(s, store::findLedgerVersion(*lease, session.userId())));
  if (!version) return emptyLedgerAnswer(call.nowMs);
  std::string etag = ledgerEtag(version->revision, version->updatedAtMs);
  if (auto known = call.request.headers.get("if-none-match"); known && etagMatches(*known, etag)) {
    http::Response r;
    r.status = 304;
    r.headers.set("ETag", etag);
    return r;
  }
  auto accepted = call.request.headers.get("accept-encoding");
  const bool gzip = accepted && http::acceptsGzip(*accepted);
  if (gzip) {
    if (auto kept = s.ledgerAnswers.find(session.userId(), etag)) return storedAnswer(*kept, etag, true);
  }
  TW_TRY(auto stored, checked(s, store::findLedger(*lease, session.userId())));
  if (!stored) return emptyLedgerAnswer(call.nowMs);
  etag = ledgerEtag(stored->revision, stored->updatedAtMs);  // a write may have come in between
  std::string text =
      protocol::LedgerAnswer{std::move(stored->snapshot), static_cast<double>(stored->revision)}.encode();
  if (!gzip || text.size() < http::kMinGzipAnswerBytes) return storedAnswer(std::move(text), etag, false);
  auto packed = std::make_shared<const std::string>(http::gzip(text));
  text = std::string();
  s.ledgerAnswers.keep(session.userId(), etag, packed);
  return storedAnswer(*packed, etag, true);
}

Reply putLedger(Services& s, const Call& call, const Session& session, protocol::PutLedgerRequest& body) {
  TW_TRY(auto turn, ledgerTurn(s, session));
  // Read and written before the transaction: the row stays locked only for the check and write.
  TW_TRY(CleanLedger ledger, cleanLedger(s, std::move(body.snapshot), call.nowMs));
  bool blocked = false;
  TW_TRY(WriteResult result,
         writeLedger(s, call, session.userId(), body.expectedRevision.value_or(0),
                     [&](db::Connection&,
                         const std::optional<store::LedgerVersion>& stored) -> db::DbResult<const CleanLedger*> {
                       // A client that lost its data (a fresh install, a broken cache) must not
                       // wipe the ledger its other devices filled: it learns so and reads it.
                       blocked = stored && stored->holdsRecords && !ledger.holdsRecords;
                       return blocked ? nullptr : &ledger;
                     }));
  return answer(200, protocol::PutLedgerAnswer{static_cast<double>(result.revision), blocked});
}

Reply importLedger(Services& s, const Call& call, const Session& session, protocol::ImportLedgerRequest& body) {
  TW_TRY(auto turn, ledgerTurn(s, session));
  if (body.mode != protocol::kLedgerImportModeReplace) {
    return Unexpected(error(400, ErrorCode::BadRequest, "\"mode\" must be \"replace\"."));
  }
  TW_TRY(CleanLedger ledger, cleanLedger(s, std::move(body.snapshot), call.nowMs));
  // The user chose to replace the ledger, so an empty one replaces a filled one too.
  TW_TRY(WriteResult result, writeLedger(s, call, session.userId(), body.expectedRevision,
                                         [&](db::Connection&, const std::optional<store::LedgerVersion>&)
                                             -> db::DbResult<const CleanLedger*> { return &ledger; }));
  return answer(200, protocol::ImportLedgerAnswer{static_cast<double>(result.revision)});
}

Reply clearLedgerAccountsTransactions(Services& s, const Call& call, const Session& session,
                                      const protocol::ClearLedgerRequest& body) {
  TW_TRY(auto turn, ledgerTurn(s, session));
  std::optional<CleanLedger> cleared;
  std::optional<ApiError> unreadable;
  auto clear = [&](db::Connection& c,
                   const std::optional<store::LedgerVersion>& version) -> db::DbResult<const CleanLedger*> {
    ledger::LedgerSnapshot snapshot;
    if (version) {
      auto stored = store::findLedger(c, session.userId());
      if (!stored) return Unexpected(stored.error());
      if (*stored) {
        auto read = readLedger((*stored)->snapshot, call.nowMs);
        if (!read) {
          unreadable = read.error();
          return nullptr;
        }
        snapshot = std::move(read).value();
      }
    }
    // Categories, tags, account groups and the rest stay for a fresh start.
    snapshot.accounts.clear();
    snapshot.transactions.clear();
    snapshot.recurringRules.clear();
    cleared = written(snapshot, call.nowMs);
    return &*cleared;
  };
  TW_TRY(WriteResult result, writeLedger(s, call, session.userId(), body.expectedRevision, clear));
  if (unreadable) {
    s.log.line("ledger: the stored ledger of " + session.userId() + " does not read: " + unreadable->message);
    return Unexpected(error(500, ErrorCode::Internal, "Internal error."));
  }
  return textAnswer(
      protocol::ClearLedgerAnswer{std::move(cleared->text), static_cast<double>(result.revision)}.encode());
}

}  // namespace tw::server::api
