#pragma once
// Moves the signed-in user's ledger between this device and the server. The client always sends
// and receives the whole snapshot and guards every write with the revision it last saw; a write
// that another device got in before is merged three-way against the last server copy and sent
// again. While the device is offline, or the server cannot be reached, saves are parked as the
// pending entry and sent when the network is back. A local demo user never reaches the server:
// every operation then works on the working copy alone.
#include <memory>
#include <optional>
#include <string>

#include "lib/api/api_client.h"
#include "lib/core/task.h"
#include "lib/ledger/ledger_copies.h"
#include "lib/ledger_model/snapshot.h"

namespace tw {

inline constexpr int kLedgerPutAttempts = 5;

template <class T>
using LedgerResult = Task<Result<T, api::RequestError>>;

struct LoadedLedger {
  ledger::LedgerSnapshot snapshot;
  bool offline = false;  // served from the local copies: the server was out of reach
};

struct ServerLedger {
  ledger::LedgerSnapshot snapshot;
  double revision = 0;
  std::string text;  // the snapshot's text as the server sent it
};

struct PutLedgerOutcome {
  SharedSnapshot sent;            // after any merges with the server's copy
  bool blockedEmptyWipe = false;  // the server kept its filled ledger instead
  SharedText sentText;            // the wire text of `sent`
  bool merged = false;            // `sent` is not the snapshot given to the PUT
};

// The ledger after a save: as the server now holds it, or as given when it waits as the pending
// entry; `changed` when that differs from the ledger given (merged with another device's changes,
// or the server's copy kept in place of an empty one).
struct SavedLedger {
  SharedSnapshot snapshot;
  bool changed = false;
};

class LedgerSync {
 public:
  LedgerSync(Platform& platform, api::ApiClient& api, LedgerCopies& copies)
      : platform_(platform), api_(api), copies_(copies) {}
  LedgerSync(const LedgerSync&) = delete;
  LedgerSync& operator=(const LedgerSync&) = delete;

  // The revision of the server copy this client last read or wrote; not per user, so every
  // load sets it afresh.
  double ledgerRevision() const { return revision_; }
  // Anything but a finite number is ignored.
  void setLedgerRevisionFromServer(std::optional<double> revision);

  LedgerResult<LoadedLedger> loadLedgerSnapshot(std::string uid);
  // The snapshot as finally stored: merged with the server's copy, or the server's own copy when
  // it refused to be emptied. Offline or unreachable, the change waits as the pending entry and
  // the save succeeds.
  LedgerResult<SavedLedger> saveLedgerSnapshot(std::string uid, ledger::LedgerSnapshot snapshot);
  // Replaces the server's ledger whole (restore, import, erase).
  LedgerResult<ledger::LedgerSnapshot> replaceLedgerSnapshot(std::string uid, ledger::LedgerSnapshot snapshot);
  // The server removes accounts, transactions and recurring rules and keeps the rest.
  LedgerResult<ledger::LedgerSnapshot> postLedgerClearAccountsTransactions();

  // Sends the pending entry merged with the server's copy: whether anything was sent. Failures
  // leave the entry for the next try.
  Task<bool> flushPendingOfflineLedger(std::string uid);
  // The same for any user, never failing; nothing for the demo user.
  Task<bool> drainOfflineLedgerIfAny(std::string uid);

  // PUT with the current revision; on 409 the server's copy is read and merged with `local`
  // against `base`, up to kLedgerPutAttempts attempts.
  LedgerResult<PutLedgerOutcome> putLedgerSnapshotWithMergeRetry(ledger::LedgerSnapshot local,
                                                                 std::optional<ledger::LedgerSnapshot> base);
  // GET /ledger, which also sets the revision.
  LedgerResult<ServerLedger> fetchServerLedger();

  LedgerCopies& copies() { return copies_; }
  // Drops what is held in memory of a user who signed out.
  void forgetServerCopy() { serverCopy_.reset(); }

 private:
  // The last server copy, the base of every merge, held in memory for the user it belongs to:
  // reading a large ledger back from the local store would take frames at every save.
  struct ServerCopy {
    std::string uid;
    std::shared_ptr<const ledger::LedgerSnapshot> snapshot;
    std::shared_ptr<const std::string> text;
  };
  Task<std::optional<ServerCopy>> lastServerCopy(std::string uid);
  // Keeps it in memory and writes it to the local store with the current revision.
  Task<void> rememberServerCopy(std::string uid, SharedSnapshot snapshot, SharedText text);

  LedgerResult<PutLedgerOutcome> putWithMergeRetry(SharedSnapshot local, SharedText localText, SharedSnapshot base);
  LedgerResult<ledger::LedgerSnapshot> loadOnline(std::string uid);
  Task<std::optional<LoadedLedger>> offlineFallback(std::string uid);
  // Save step 6: the copy the server now holds becomes both local copies (read again when the
  // server refused an empty ledger; a failure of that read is logged under `refetchScope`). The
  // working copy is not written again when it holds `workingText` already.
  Task<SavedLedger> cacheAfterPut(std::string uid, PutLedgerOutcome outcome, std::string refetchScope,
                                  SharedText workingText);
  LedgerResult<double> postImport(const std::string& snapshotText);

  Platform& platform_;
  api::ApiClient& api_;
  LedgerCopies& copies_;
  double revision_ = 0;
  std::optional<ServerCopy> serverCopy_;
};

}  // namespace tw
