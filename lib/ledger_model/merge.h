#pragma once
// Reconciling two copies of a ledger that changed apart: the client's unsent working copy and the
// server's newer copy, against the last server copy the client knew (the base). The server
// stores whole snapshots guarded by a revision, so every conflict is resolved here, on the
// client, and the result is sent again. Also the small rules around it that the front end, the
// server's tests and the command-line tool share: equality, the pending copy's combination with
// the server's, and which copy to cache after a write.
#include "lib/ledger_model/records.h"

namespace tw::ledger {

// Whether the two snapshots hold the same records in the same order.
//
// This gives the same answer as comparing canonical JSON texts (keys sorted, arrays in order,
// an absent field equal to an undefined one) for snapshots whose records passed the reading
// rules, while comparing fields in place: an optional field that is absent is nullopt (or an
// empty list, or a false `pinned`, which the text leaves out alike), every number is finite so
// distinct doubles write distinct shortest texts and only -0 and 0 share one ("0") and compare
// equal as doubles too, and every string is valid UTF-8 so distinct bytes write distinct texts.
// A NaN, which the rules never let through, would compare unequal to itself here although both
// would write null: the merge would then merely treat an untouched record as edited.
bool ledgerSnapshotsEqual(const LedgerSnapshot& a, const LedgerSnapshot& b);

// The three-way merge when `base` is given, the two-way union when it is not. Each of the nine
// lists is merged on its own, records matched by `id`.
//
// Three-way, over the ids of the base (in base order), then the remote's new ids (in remote
// order), then the local's new ids (in local order):
//   in base, local and remote: the remote record when the local one equals the base's, else the
//     local one (a local change wins over a remote change);
//   in base and local only: nothing when the local record equals the base's (the remote deletion
//     stands), else the local one (an edit outlives a deletion);
//   in base and remote only: nothing when the remote record equals the base's (the local deletion
//     stands), else the remote one;
//   in the base only: nothing; not in the base: the local record when there is one, else the
//     remote one.
// Two-way: every remote record, replaced by the local record of the same id where there is one,
// then the local records the remote lacks, in local order.
//
// An id repeated within one list (which the reader lets through, as it validates no references)
// is matched by occurrence: the second record with an id in one list pairs with the second with
// that id in the others, and so on. Each duplicate is thus an ordinary record of the merge: none
// is dropped, and merging a result with itself leaves it as it is. Without duplicates this is
// plain matching by id.
//
// The rvalue forms move the chosen records out of the snapshots given instead of copying them;
// what is left of a moved-from snapshot is unspecified. The base is only read, and may be one of
// the other two.
LedgerSnapshot mergeLedgerSnapshots(const LedgerSnapshot& remote, const LedgerSnapshot& local,
                                    const LedgerSnapshot* base);
LedgerSnapshot mergeLedgerSnapshots(LedgerSnapshot&& remote, const LedgerSnapshot& local, const LedgerSnapshot* base);
LedgerSnapshot mergeLedgerSnapshots(const LedgerSnapshot& remote, LedgerSnapshot&& local, const LedgerSnapshot* base);
LedgerSnapshot mergeLedgerSnapshots(LedgerSnapshot&& remote, LedgerSnapshot&& local, const LedgerSnapshot* base);

// What a reconnecting client should hold: the server's copy combined with its pending (unsent)
// copy. `isRemote` tells that the server's copy was taken as it stands (no pending copy, or an
// empty pending copy without a base that must not wipe a filled server ledger): then there is
// nothing to send, and the pending entry can simply be removed.
struct CombinedLedger {
  LedgerSnapshot snapshot;
  bool isRemote = false;
};

// 1. No pending copy: the remote itself. 2. No base, and a pending copy without accounts or
// transactions while the remote has some: the remote itself. 3. Otherwise the merge of remote
// and pending over the base.
CombinedLedger combineRemoteAndPending(const LedgerSnapshot& remote, const LedgerSnapshot* pending,
                                       const LedgerSnapshot* base);
CombinedLedger combineRemoteAndPending(LedgerSnapshot&& remote, const LedgerSnapshot* pending,
                                       const LedgerSnapshot* base);

bool snapshotHasAccountsOrTransactions(const LedgerSnapshot& snapshot);

// The copy to keep as both the last server copy and the working copy after a write: the server's
// copy read again when the server refused to let an empty ledger replace a filled one (none when
// that read failed), otherwise what was sent. A pointer to one of the two arguments, or null.
const LedgerSnapshot* planLedgerCaches(const LedgerSnapshot& sent, bool blockedEmptyWipe,
                                       const LedgerSnapshot* refetched);

}  // namespace tw::ledger
