#pragma once
// Moves the signed-in user's ledger between this device and the server, and is the one owner of
// what that takes: the working copy in memory (the ledger as this device has it), the server copy
// it was derived from (the base of every merge) and that copy's revision. The three change
// together, inside one turn at a time, so that a write always sends lists derived from the base
// whose revision it claims:
//   - a read of the server (a load, a reconnection, a write answered 409) moves the working copy
//     onto the server's copy with this device's unsent changes on top, and makes that copy the
//     base with its revision;
//   - a write sends the working copy as it is when the write's turn comes; once accepted, what
//     was sent is the base;
//   - an unknown revision (nothing read yet for this user) is never sent: the server is read first.
// While the server cannot be reached, the working copy waits as the pending entry and goes out
// with the next read. A local demo user never reaches the server: everything then works on the
// working copy alone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lib/api/api_client.h"
#include "lib/core/signal.h"
#include "lib/core/task.h"
#include "lib/core/turn_queue.h"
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
  SharedSnapshot snapshot;
  double revision = 0;
  SharedText text;                  // the snapshot's text as the server sent it
  std::optional<std::string> etag;  // its validator, for the next read to ask whether it changed
};

// The working copy after a save: as the server now holds it (with any change made meanwhile on
// top, and another device's changes merged in), or as it was when it waits as the pending entry.
struct SavedLedger {
  SharedSnapshot snapshot;
};

// A change worked out on a copy of the working copy, while the working copy may move on (the user
// edits, another device's changes arrive): `before` as taken at `version`, `after` as changed.
struct WorkingDraft {
  std::uint64_t version = 0;
  ledger::LedgerSnapshot before;
  ledger::LedgerSnapshot after;
};

class LedgerSync {
 public:
  LedgerSync(Platform& platform, api::ApiClient& api, LedgerCopies& copies)
      : platform_(platform), api_(api), copies_(copies) {}
  LedgerSync(const LedgerSync&) = delete;
  LedgerSync& operator=(const LedgerSync&) = delete;

  // ---- the held ledger ------------------------------------------------------------------------
  // Starts holding `uid`'s ledger (another user's is let go first): an empty working copy, no
  // base, an unknown revision, until a load fills them. Nothing happens when `uid`'s is held.
  void hold(const std::string& uid);
  // Lets go of the held ledger (sign-out). A write still running for it stores nothing more: what
  // it had under way when the sign-out cleared the user's copies is removed again.
  void release();
  bool holds(const std::string& uid) const { return held_ && held_->uid == uid; }
  // The held working copy; empty when nothing is held.
  const ledger::LedgerSnapshot& working() const;
  // The working copy to change in place, for a change this device makes; requires a held ledger.
  ledger::LedgerSnapshot& editWorking();
  // Raised by every change of the working copy, by this device or by a read of the server.
  std::uint64_t workingVersion() const { return held_ ? held_->version : 0; }
  // A copy of the working copy to change apart from it.
  WorkingDraft draft() const { return WorkingDraft{workingVersion(), working(), working()}; }
  // The draft's change: `after` itself when the working copy has not moved on, otherwise the
  // change is laid over the working copy (merged three-way against `before`, so that neither
  // side's changes are lost).
  void applyChange(WorkingDraft draft);
  // Emitted when the sync itself replaced the working copy (a load, another device's changes).
  Signal<>& workingReplaced() { return workingReplaced_; }

  // The revision of the base, 0 when unknown.
  double ledgerRevision() const;

  // ---- moving it --------------------------------------------------------------------------------
  // Holds `uid`'s ledger and reads it: the server's copy with this device's unsent changes on top
  // (which are then sent), or, when the server cannot be reached, the local copies.
  LedgerResult<LoadedLedger> loadLedgerSnapshot(std::string uid);
  // Sends the working copy, merged with the server's copy when another device wrote first.
  // Offline or unreachable, it waits as the pending entry and the save succeeds. Saves asked for
  // while one runs are served by the next turn, which sends the latest working copy once.
  LedgerResult<SavedLedger> saveLedgerSnapshot(std::string uid);
  // This device changed its ledger to `snapshot` (an edit of the working copy), then saves.
  LedgerResult<SavedLedger> saveLedgerSnapshot(std::string uid, ledger::LedgerSnapshot snapshot);
  // Replaces the server's ledger whole (restore, import, erase); the working copy becomes it.
  LedgerResult<ledger::LedgerSnapshot> replaceLedgerSnapshot(std::string uid, ledger::LedgerSnapshot snapshot);
  // The server removes accounts, transactions and recurring rules and keeps the rest, which
  // becomes the base and the working copy.
  LedgerResult<ledger::LedgerSnapshot> postLedgerClearAccountsTransactions(std::string uid);

  // When changes wait (the pending entry, or a working copy the server lacks): reads the server,
  // lays them over its copy and sends the result. Whether anything was sent; failures leave the
  // changes waiting for the next try.
  Task<bool> flushPendingOfflineLedger(std::string uid);
  // The same for any user, never failing; nothing for the demo user.
  Task<bool> drainOfflineLedgerIfAny(std::string uid);
  // After a reconnection: reads the server whether or not changes wait, so that what other
  // devices wrote meanwhile reaches the working copy, and sends what waits; a read made since
  // the call (the flush of the pending ledger, say) serves as well. Whether anything was sent.
  Task<bool> refreshFromServer(std::string uid);

  // GET /ledger, for whoever needs the server's copy as it stands (a backup): it leaves the held
  // base and revision as they are, since the working copy was not derived from what it read.
  LedgerResult<ServerLedger> fetchServerLedger();

  LedgerCopies& copies() { return copies_; }

 private:
  struct ServerCopy {
    SharedSnapshot snapshot;
    SharedText text;
    std::optional<std::string> etag;  // when it came from a read that named one
  };
  struct Held {
    std::string uid;
    ledger::LedgerSnapshot working;
    std::uint64_t version = 1;
    // The version of the working copy that the base equals: the server has the working copy
    // when it is `version`.
    std::uint64_t serverVersion = 1;
    // The version of the working copy that waits as the pending entry.
    std::uint64_t parkedVersion = 0;
    std::optional<ServerCopy> base;  // none: not known (never read, or lost with the store)
    std::optional<double> revision;  // none: unknown, so the server is read before any write
    bool loaded = false;             // the working copy holds the user's ledger, not just new edits
    std::uint64_t reads = 0;         // the server's copies taken in
    bool signedOut = false;          // let go of by a sign-out, which removes the user's copies
    bool unsent() const { return version != serverVersion; }
  };
  using HeldPtr = std::shared_ptr<Held>;

  // Whether `held` is still the ledger held: a turn that outlived a sign-out stops there.
  bool current(const HeldPtr& held) const { return held_ == held; }
  void replaceWorking(Held& held, ledger::LedgerSnapshot working);
  // Whether a write is worth trying: the device says it is online, or the server answered lately.
  bool serverWorthTrying() const;

  // Nothing held: `uid`'s ledger is held from now on. The held ledger when it is `uid`'s, else null.
  HeldPtr holdFor(const std::string& uid);

  // Each of these runs inside a turn of `turns_`.
  // Reads the server's copy and moves the working copy onto it: whether changes now wait to be sent.
  LedgerResult<bool> pull(HeldPtr held);
  // Whether the server took the working copy (else it waits as the pending entry).
  LedgerResult<bool> push(HeldPtr held);
  // Failures are logged under `scope`, but for lost connections and expired sessions. Without
  // `read`, the server was read already and only what waits is sent.
  Task<bool> pullThenPush(HeldPtr held, const char* scope, bool read = true);
  Task<void> adoptRead(HeldPtr held, ServerLedger server);
  Task<void> park(HeldPtr held, SharedText workingText);
  // The load's fallback: the pending entry, the stored working copy or the older local format.
  Task<bool> useLocalCopies(HeldPtr held);
  LedgerResult<double> postImport(HeldPtr held, const std::string& snapshotText);
  // Keeps `copy` as the base in memory and in the store, with the held revision.
  Task<void> rememberBase(HeldPtr held, ServerCopy copy);
  // What the server answered with after replacing its ledger becomes the working copy as well.
  Task<void> becomeServerCopy(HeldPtr held, ServerCopy copy);
  Task<void> storeWorking(HeldPtr held, SharedText text);
  // After a store write that a sign-out overtook: the sign-out's clearing holds.
  void undoIfReleased(const HeldPtr& held);

  Platform& platform_;
  api::ApiClient& api_;
  LedgerCopies& copies_;
  HeldPtr held_;
  TurnQueue turns_;
  Signal<> workingReplaced_;
};

}  // namespace tw
