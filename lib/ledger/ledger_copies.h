#pragma once
// A user's local copies of the ledger, which let the application open with the user's data and
// keep changes safe while the server is out of reach:
//   - the working copy: the ledger as the user last saw it;
//   - the server copy: the last one known to be on the server, the base of every merge;
//   - the revision of that server copy;
//   - the pending entry: the unsent working copy with the server copy it was based on;
//   - the older local format (accounts and group names only), read as a last fallback.
// Snapshots are stored as the encrypted wire text. None of this fails its caller: a copy that
// cannot be written is logged, one that cannot be read is logged, removed and counts as missing.
#include <optional>
#include <string>

#include "lib/core/task.h"
#include "lib/ledger_model/snapshot.h"
#include "lib/platform/platform.h"
#include "lib/storage/secure_json_storage.h"

namespace tw {

struct PendingLedger {
  ledger::LedgerSnapshot snapshot;
  std::optional<ledger::LedgerSnapshot> base;  // none: merged two-way when sent
};

// What the reader needs of the moment: the time, and ids for tags made from legacy titles.
ledger::ReadContext ledgerReadContext(Platform& platform);
ledger::WriteContext ledgerWriteContext(Platform& platform);

// A ledger of 100,000 transactions is about 30 MB of text and as much in records: the save path
// passes them around shared, never copied.
using SharedSnapshot = std::shared_ptr<const ledger::LedgerSnapshot>;
using SharedText = std::shared_ptr<const std::string>;

// Records written per turn of the event loop: a few milliseconds of work in the browser.
inline constexpr std::size_t kLedgerWriteSlice = 4000;

// The snapshot's wire text, written a slice per turn so that input is handled in between. The
// snapshot must stay alive and unchanged until the task completes. The text comes shared: a
// task's value is copied to whoever awaits it.
Task<SharedText> writeLedgerText(Platform& platform, const ledger::LedgerSnapshot& snapshot);

// Transactions freed per turn when a snapshot is let go.
inline constexpr std::size_t kLedgerReleaseSlice = 10000;

// Lets go of a snapshot. Freeing 100,000 transactions at once holds the page for tens of
// milliseconds, so when this was the last holder of the transactions they are freed a slice per
// turn; lists that others still share are only let go.
Task<void> releaseLedgerInSlices(Scheduler& scheduler, SharedSnapshot snapshot);

class LedgerCopies {
 public:
  LedgerCopies(Platform& platform, SecureJsonStorage& secure) : platform_(platform), secure_(secure) {}

  // The snapshot's wire text (writeLedgerText) is what is stored.
  Task<void> cacheLedgerSnapshot(std::string uid, SharedText text, std::optional<double> revision);
  Task<void> cacheLedgerServerSnapshot(std::string uid, SharedText text, std::optional<double> revision);
  Task<std::optional<ledger::LedgerSnapshot>> loadCachedLedgerSnapshot(std::string uid);
  Task<std::optional<ledger::LedgerSnapshot>> loadCachedLedgerServerSnapshot(std::string uid);
  // A missing or broken entry is none (and 0).
  std::optional<double> loadCachedLedgerRevisionOrNull(const std::string& uid);
  double loadCachedLedgerRevision(const std::string& uid);

  // Texts as cacheLedgerSnapshot takes them; a null `baseText`: the entry has no base.
  Task<void> setPendingOfflineLedger(std::string uid, SharedText snapshotText, SharedText baseText);
  // An entry in the older bare form (a snapshot without a base) is rewritten in the current form.
  Task<std::optional<PendingLedger>> loadPendingOfflineLedgerEntry(std::string uid);
  Task<std::optional<ledger::LedgerSnapshot>> loadPendingOfflineLedger(std::string uid);
  bool hasPendingOfflineLedger(const std::string& uid);
  void clearPendingOfflineLedger(const std::string& uid);
  // Forgets an entry that the store refused and only memory holds (see unstoredPending_), as
  // signing out removes the stored one.
  void forgetUnstoredPending() { unstoredPending_.reset(); }

  // The older local format as a snapshot with accounts and groups only; none when both are empty.
  std::optional<ledger::LedgerSnapshot> loadLegacyLedgerSnapshot(const std::string& uid);

 private:
  Task<void> storeSnapshot(std::string key, SharedText text, std::string uid, std::optional<double> revision,
                           std::string scope);
  Task<std::optional<ledger::LedgerSnapshot>> loadSnapshot(std::string key, std::string scope);

  Platform& platform_;
  SecureJsonStorage& secure_;
  // A pending entry that the store refused (a large ledger is over the web view's quota, which is
  // about 5 MB). It is kept here instead, so that the change still shows as unsent and is still
  // sent on reconnection; only closing the application before then loses it.
  struct UnstoredPending {
    std::string uid;
    SharedText entry;
  };
  std::optional<UnstoredPending> unstoredPending_;
  // The held entry when it is `uid`'s, else null.
  const UnstoredPending* unstoredFor(const std::string& uid) const {
    return unstoredPending_ && unstoredPending_->uid == uid ? &*unstoredPending_ : nullptr;
  }
  void dropUnstored(const std::string& uid) {
    if (unstoredFor(uid)) unstoredPending_.reset();
  }
};

}  // namespace tw
