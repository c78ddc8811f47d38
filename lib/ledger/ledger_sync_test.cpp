// The ledger's way to and from the server: saves with the revision check and merge-retry, the
// pending entry while offline, loads with their fallbacks, flush, replace and erase, against an
// in-memory server.
#include "lib/ledger/ledger_sync.h"

#include <gtest/gtest.h>

#include "lib/ledger/fake_ledger_server.h"
#include "lib/ledger_model/merge.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

using ledger::LedgerSnapshot;

// Builds an account that sets only id and title, leaving every other field at its default; the
// title defaults to "Card".
ledger::Account account(std::string id, std::string title = "Card") {
  ledger::Account a;
  a.id = std::move(id);
  a.title = std::move(title);
  return a;
}

// Builds a transaction with a fixed title and timestamp. Two calls with the same id and amount
// therefore give equal transactions, and the tests tell edits apart by amount alone. The default
// account id "a1" is the one account that ledgerWith() puts in every ledger.
ledger::Transaction transaction(std::string id, double amount, std::string accountId = "a1") {
  ledger::Transaction t;
  t.id = std::move(id);
  t.accountId = std::move(accountId);
  t.title = "Coffee";
  t.amount = amount;
  t.at = 1'700'000'000'000;
  return t;
}

// Every ledger built here holds the single account a1, so the transactions from transaction() name
// an account that exists. An empty vector still yields that one account, not an empty ledger.
LedgerSnapshot ledgerWith(std::vector<ledger::Transaction> transactions) {
  LedgerSnapshot s;
  s.accounts = {account("a1")};
  s.transactions = std::move(transactions);
  return s;
}

// Keeps the stored order, so the assertions check which entries a merge kept and also where they
// landed. For example, t1, t9, t2 means the server's t9 comes before the pending entry's t2.
std::vector<std::string> transactionIds(const LedgerSnapshot& s) {
  std::vector<std::string> ids;
  for (const auto& t : s.transactions) ids.push_back(t.id);
  return ids;
}

// Members are constructed in declaration order. The api, secure storage, copies and sync all take
// the platform, and sync also takes api and copies, so each must be declared after what it
// receives.
struct Fixture {
  static constexpr const char* kUid = "u1";
  FakePlatform platform;
  testing::FakeLedgerServer server;
  api::ApiClient api{platform, makeApiBases("https://ledger.example/api", "")};
  SecureJsonStorage secure{platform};
  LedgerCopies copies{platform, secure};
  LedgerSync sync{platform, api, copies};

  // The fake server is attached to the platform's network and a token is set before any test
  // issues a request.
  Fixture() {
    server.serve(platform);
    api.setAccessToken("token");
  }

  // Drains all queued work, then requires the task to have finished. A task still waiting fails
  // the expectation instead of hanging the test. A void task still has result() called, with
  // nothing to return.
  template <class T>
  T run(Task<T> task) {
    platform.runUntilIdle();
    EXPECT_TRUE(task.done());
    if constexpr (std::is_void_v<T>) {
      task.result();
    } else {
      return task.result();
    }
  }
  // Returns the snapshot the save ended with, which can differ from the one passed in. After a
  // merge or a refused wipe it holds the server's content, as the tests below compare.
  Result<LedgerSnapshot, api::RequestError> save(LedgerSnapshot s) {
    auto saved = run(sync.saveLedgerSnapshot(kUid, std::move(s)));
    if (!saved) return saved.error();
    return *saved->snapshot;
  }
  Result<LoadedLedger, api::RequestError> load() { return run(sync.loadLedgerSnapshot(kUid)); }
  // The device loses its network: it says so, and nothing reaches the server.
  void setOnline(bool online) {
    platform.setOnline(online);
    server.unreachable = !online;
  }
  // These three read through the copies store rather than through sync's in-memory state.
  std::optional<LedgerSnapshot> working() { return run(copies.loadCachedLedgerSnapshot(kUid)); }
  std::optional<LedgerSnapshot> serverCopy() { return run(copies.loadCachedLedgerServerSnapshot(kUid)); }
  std::optional<PendingLedger> pending() { return run(copies.loadPendingOfflineLedgerEntry(kUid)); }
  // Looks for "[Tallywise:scope]" anywhere in any captured log line. A test can then tell whether
  // a path logged without depending on the rest of the message text.
  bool logged(const std::string& scope) const {
    const std::string tag = "[Tallywise:" + scope + "]";
    for (const auto& line : platform.logs())
      if (line.text.find(tag) != std::string::npos) return true;
    return false;
  }
};

// The first save to an empty server names revision 0 and moves the server to 1. The working copy
// and the server copy then both equal the saved snapshot, and no pending entry remains.
TEST(LedgerSave, OnlineSaveSendsTheRevisionAndCachesBothCopies) {
  Fixture f;
  auto saved = f.save(ledgerWith({transaction("t1", 5)}));
  ASSERT_TRUE(saved.ok());
  ASSERT_EQ(f.server.count("PUT"), 1u);
  EXPECT_EQ(f.server.seen.back().expectedRevision, 0);
  EXPECT_EQ(f.sync.ledgerRevision(), 1);
  EXPECT_EQ(transactionIds(f.server.snapshot()), std::vector<std::string>{"t1"});
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(*f.working(), *saved));
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(*f.serverCopy(), *saved));
  EXPECT_EQ(f.copies.loadCachedLedgerRevisionOrNull(Fixture::kUid), 1);
  EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
}

// Three slices' worth of transactions makes the write take several turns. A task posted after the
// save starts must run before the save completes.
TEST(LedgerSave, ALargeLedgerIsWrittenInSlicesThatLetOtherWorkIn) {
  Fixture f;
  LedgerSnapshot large = ledgerWith({});
  for (std::size_t i = 0; i < 3 * kLedgerWriteSlice; ++i)
    large.transactions.push_back(transaction("t" + std::to_string(i), 1));
  auto saving = f.sync.saveLedgerSnapshot(Fixture::kUid, large);
  // Work that arrives while the save runs (a key press, say) gets its turn before the save ends.
  bool inputHandled = false;
  f.platform.post([&] { inputHandled = true; });
  // Runs one turn at a time until the posted work has run. runOneTurn() returning false, meaning
  // nothing is left to run, also ends the loop, so a stalled queue cannot spin forever.
  while (!inputHandled && f.platform.runOneTurn()) {
  }
  EXPECT_TRUE(inputHandled);
  EXPECT_FALSE(saving.done());
  f.platform.runUntilIdle();
  ASSERT_TRUE(saving.done() && saving.result().ok());
  EXPECT_EQ(f.server.snapshot().transactions.size(), 3 * kLedgerWriteSlice);
}

TEST(LedgerSave, ALargeLedgerGetsTimeInProportionToItsSize) {
  // A slow link: the server's answer to a PUT comes 12.5 s later, past the usual 12 s time-out.
  for (const std::size_t count : {std::size_t{10}, std::size_t{12'000}}) {
    SCOPED_TRACE(count);
    Fixture f;
    f.platform.setNetwork([&f](const HttpRequest& request) {
      auto answer = f.server.answer(request);
      if (request.method == "PUT") answer.delayMs = 12'500;
      return answer;
    });
    LedgerSnapshot ledger = ledgerWith({});
    for (std::size_t i = 0; i < count; ++i) ledger.transactions.push_back(transaction("t" + std::to_string(i), 1));
    auto saving = f.sync.saveLedgerSnapshot(Fixture::kUid, ledger);
    // Sixty seconds of simulated time covers both the 12 s time-out and the 12.5 s delayed answer,
    // so both sizes finish.
    f.platform.advance(60'000);
    ASSERT_TRUE(saving.done() && saving.result().ok());
    const bool large = count > 10;  // over 1 MiB of text
    // A small ledger's answer is waited for 12 s, then it counts as unsent and waits as the
    // pending entry; a large one is given the time it needs.
    EXPECT_EQ(f.copies.hasPendingOfflineLedger(Fixture::kUid), !large);
    // With the small ledger the late answer is ignored, so the revision stays at 0 and the change
    // waits as the pending entry. With the large ledger the answer is accepted and the revision
    // reaches 1.
    EXPECT_EQ(f.sync.ledgerRevision(), large ? 1 : 0);
  }
}

// forcedConflicts counts the PUTs the server refuses with 409 before it accepts one. With 4
// refusals the fifth attempt succeeds; with 5, every attempt fails. Both cases therefore send
// exactly five PUTs.
TEST(LedgerSave, ConflictsAreMergedAndRetriedUpToFiveAttempts) {
  struct Case {
    int conflicts;
    bool succeeds;
  };
  for (const Case c : {Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.conflicts);
    Fixture f;
    f.server.forcedConflicts = c.conflicts;
    auto saved = f.save(ledgerWith({transaction("t1", 5)}));
    EXPECT_EQ(f.server.count("PUT"), 5u);
    EXPECT_EQ(saved.ok(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(f.sync.ledgerRevision(), f.server.revision);
      EXPECT_EQ(transactionIds(f.server.snapshot()), std::vector<std::string>{"t1"});
    } else {
      // After the fifth refusal the caller gets the 409 itself.
      EXPECT_EQ(saved.error().status, 409);
      EXPECT_TRUE(f.logged("ledger.saveSnapshot"));
      EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));  // a conflict is no outage
    }
  }
}

// The merge base is the copy the previous save left, in which t1 had amount 5. Locally t1 is still
// 5, so only the remote side changed it, and the remote value 7 is kept. t2 arrives from the
// server and t3 from this device.
TEST(LedgerSave, AConcurrentChangeOnTheServerIsMergedIn) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  // Another device adds t2 and edits t1; this one adds t3 from the copy it had.
  f.server.setSnapshot(ledgerWith({transaction("t1", 7), transaction("t2", 1)}));
  auto saved = f.save(ledgerWith({transaction("t1", 5), transaction("t3", 2)}));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(transactionIds(*saved), (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_EQ(saved->transactions[0].amount, 7);  // untouched here: the other device's edit stands
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(f.server.snapshot(), *saved));
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(*f.working(), *saved));
}

// An empty snapshot saved over a server that holds t1 is not written. The call still reports
// success, and the in-memory working copy, the stored working copy and the returned snapshot all
// show the server's t1.
TEST(LedgerSave, ABlockedEmptyWipeShowsTheServerCopy) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  const auto readsBefore = f.server.count("GET");
  auto saved = f.save(LedgerSnapshot{});
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(transactionIds(*saved), std::vector<std::string>{"t1"});
  EXPECT_EQ(transactionIds(f.sync.working()), std::vector<std::string>{"t1"});
  EXPECT_EQ(transactionIds(*f.working()), std::vector<std::string>{"t1"});
  EXPECT_EQ(f.server.count("GET"), readsBefore + 1);  // the copy read again after the refusal
}

TEST(LedgerSave, OfflineEditsLeaveOnePendingEntryWithTheServerCopyAsBase) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  // The revision is taken before going offline, so the test can show that neither offline save
  // moved it.
  const double revision = f.server.revision;
  f.setOnline(false);
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1)})).ok());
  // The first try found the server gone; the second does not try again.
  const auto tried = f.server.seen.size();
  auto second = f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1), transaction("t3", 2)}));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(f.server.seen.size(), tried);
  EXPECT_EQ(f.server.revision, revision);
  auto entry = f.pending();
  ASSERT_TRUE(entry);
  EXPECT_EQ(transactionIds(entry->snapshot), (std::vector<std::string>{"t1", "t2", "t3"}));
  ASSERT_TRUE(entry->base);
  // The base stays the server copy from before the outage (t1 alone), not the first offline
  // snapshot. The later flush can then see t2 and t3 as this device's additions.
  EXPECT_EQ(transactionIds(*entry->base), std::vector<std::string>{"t1"});
  EXPECT_EQ(transactionIds(*f.working()), (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST(LedgerSave, AnOfflineChangeTheStoreRefusesIsHeldAndSentOnReconnection) {
  // The web view's store refuses a large ledger's entry (its quota is about 5 MB): the change
  // must still count as unsent, and still reach the server when the device is back online.
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  f.setOnline(false);
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1)})).ok());  // stored
  // From here every storage write fails. The third snapshot's entry cannot be stored, and the
  // copies keep it in memory instead.
  f.platform.failStorageWrites(true);
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1), transaction("t3", 2)})).ok());
  EXPECT_TRUE(f.logged("offlineLedger.setPending"));
  EXPECT_TRUE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
  auto entry = f.pending();  // the held entry, not the older one in the store
  ASSERT_TRUE(entry && entry->base);
  EXPECT_EQ(transactionIds(entry->snapshot), (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_EQ(transactionIds(*entry->base), std::vector<std::string>{"t1"});

  f.setOnline(true);
  // drainOfflineLedgerIfAny() returns true once the held entry has been delivered.
  EXPECT_TRUE(f.run(f.sync.drainOfflineLedgerIfAny(Fixture::kUid)));
  EXPECT_EQ(transactionIds(f.server.snapshot()), (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));

  // Signing out forgets a held entry as it removes a stored one.
  f.setOnline(false);
  ASSERT_TRUE(f.save(ledgerWith({transaction("t4", 1)})).ok());
  ASSERT_TRUE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
  // forgetUnstoredPending() drops the in-memory entry. After it, no pending ledger is reported for
  // the user.
  f.copies.forgetUnstoredPending();
  EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
}

// Covers two failures. With unreachable set, the PUT never arrives. With loseAnswers set, the
// server may apply the write while the reply is lost. Both must park the change.
TEST(LedgerSave, AnUnreachableServerParksTheChange) {
  for (bool lostAnswer : {false, true}) {
    SCOPED_TRACE(lostAnswer);
    Fixture f;
    ASSERT_TRUE(f.save(ledgerWith({transaction("t0", 1)})).ok());
    (lostAnswer ? f.server.loseAnswers : f.server.unreachable) = true;
    auto saved = f.save(ledgerWith({transaction("t0", 1), transaction("t1", 5)}));
    ASSERT_TRUE(saved.ok());
    ASSERT_TRUE(f.pending());
    f.server.unreachable = f.server.loseAnswers = false;
    // The next flush delivers it (or finds it delivered already) and clears the entry.
    f.run(f.sync.flushPendingOfflineLedger(Fixture::kUid));
    EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
    EXPECT_EQ(transactionIds(f.server.snapshot()), (std::vector<std::string>{"t0", "t1"}));
    // In the lost-answer case the server already holds t1. The flush must still end with one t1
    // and a working copy equal to the server's.
    EXPECT_TRUE(ledger::ledgerSnapshotsEqual(f.sync.working(), f.server.snapshot()));
  }
}

// A three-way merge against the base t1=5 and t2=1. The local side edits t1 and deletes t2. The
// remote side deletes t1 and edits t2. In each conflict the edit survives the deletion.
TEST(LedgerFlush, SendsThePendingEntryMergedWithTheServersChanges) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1)})).ok());
  f.setOnline(false);
  // Offline: t1 edited, t2 deleted, t3 added. Meanwhile another device deletes t1 and edits t2.
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 6), transaction("t3", 3)})).ok());
  f.server.setSnapshot(ledgerWith({transaction("t2", 9)}));
  f.setOnline(true);
  EXPECT_TRUE(f.run(f.sync.drainOfflineLedgerIfAny(Fixture::kUid)));
  // The local edit outlives the remote deletion, the remote edit outlives the local deletion.
  const auto onServer = f.server.snapshot();
  EXPECT_EQ(transactionIds(onServer), (std::vector<std::string>{"t1", "t2", "t3"}));
  // The local edit's value (6) is the one stored, not the base's 5.
  EXPECT_EQ(onServer.transactions[0].amount, 6);
  EXPECT_EQ(onServer.transactions[1].amount, 9);
  EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(*f.working(), onServer));
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(*f.serverCopy(), onServer));
}

TEST(LedgerFlush, ARetryMergesAgainstTheServerCopyTheFlushRead) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  f.setOnline(false);
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1)})).ok());
  // Another device adds t4 before the flush reads, and deletes it again before the flush writes.
  f.server.setSnapshot(ledgerWith({transaction("t1", 5), transaction("t4", 4)}));
  // The hook runs just before the flush's next PUT. Replacing the snapshot moves the server's
  // revision, so that PUT conflicts and the flush retries.
  f.server.beforeNextPut = [&] { f.server.setSnapshot(ledgerWith({transaction("t1", 5)})); };
  f.setOnline(true);
  const auto puts = f.server.count("PUT");
  EXPECT_TRUE(f.run(f.sync.flushPendingOfflineLedger(Fixture::kUid)));
  EXPECT_EQ(f.server.count("PUT"), puts + 2);  // the flush's conflict and retry
  // The retry's merge base is the flush's own read (t1, t4). Against that base, t4's absence on
  // the server counts as a remote deletion. With the older base (t1 alone), t4 from the first
  // merge would look like a local addition.
  EXPECT_EQ(transactionIds(f.server.snapshot()), (std::vector<std::string>{"t1", "t2"})) << "t4 stays deleted";
}

TEST(LedgerSave, AFailedSaveLeavesTheWorkingCopyOnTheBaseItsRevisionNames) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  f.server.setSnapshot(ledgerWith({transaction("t1", 5), transaction("t2", 2)}));
  f.server.forcedConflicts = 5;
  ASSERT_FALSE(f.save(ledgerWith({transaction("t1", 5), transaction("t3", 3)})).ok());
  // Each conflict read the server: the working copy holds what it read, with t3 on top.
  EXPECT_EQ(transactionIds(f.sync.working()), (std::vector<std::string>{"t1", "t2", "t3"}));
  // The overload without a snapshot saves the current working copy. After the conflicts it carries
  // t1, t2 and t3 at the revision it last read.
  auto saved = f.run(f.sync.saveLedgerSnapshot(Fixture::kUid));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(transactionIds(f.server.snapshot()), (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST(LedgerFlush, AnEmptyPendingEntryWithoutBaseNeverWipesAFilledServer) {
  Fixture f;
  f.server.setSnapshot(ledgerWith({transaction("t1", 5)}));
  // Stores a pending entry whose snapshot is the JSON text "{}" with no base, so an empty ledger
  // with nothing to merge against.
  f.run(f.copies.setPendingOfflineLedger(Fixture::kUid, std::make_shared<const std::string>("{}"), nullptr));
  EXPECT_FALSE(f.run(f.sync.flushPendingOfflineLedger(Fixture::kUid)));
  EXPECT_EQ(f.server.count("PUT"), 0u);
  // The refused entry is discarded rather than kept for another flush. The working copy takes the
  // server's t1.
  EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
  EXPECT_EQ(transactionIds(*f.working()), std::vector<std::string>{"t1"});
}

TEST(LedgerFlush, FailuresKeepTheEntryAndLogOnlyTheUnexpected) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> breakIt;
    bool logged;
  };
  // An unreachable server is an expected condition and is not logged. Repeated conflicts are
  // logged under the flush's scope. Both cases keep the entry.
  const Case cases[] = {
      {"network", [](Fixture& f) { f.server.unreachable = true; }, false},
      {"conflicts", [](Fixture& f) { f.server.forcedConflicts = 5; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.setOnline(false);
    // The first save happens offline, so t1 exists only in the pending entry.
    ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
    f.setOnline(true);
    c.breakIt(f);
    EXPECT_FALSE(f.run(f.sync.drainOfflineLedgerIfAny(Fixture::kUid)));
    EXPECT_TRUE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
    EXPECT_EQ(f.logged("offlineLedger.flush"), c.logged);
  }
}

// The server's entries come first in the merged order (t1, t9), followed by the pending entry's
// addition t2. The result is written back, the entry is cleared and the working copy matches.
TEST(LedgerLoad, CombinesTheServerCopyWithThePendingEntryAndSendsIt) {
  // In the same run, and after a restart, when only the stored entry knows of the change.
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart);
    Fixture f;
    ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
    f.setOnline(false);
    ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1)})).ok());
    f.server.setSnapshot(ledgerWith({transaction("t1", 5), transaction("t9", 4)}));
    f.setOnline(true);
    std::optional<LedgerSync> restarted;
    LedgerSync* sync = &f.sync;
    // A fresh LedgerSync over the same copies has no in-memory record of the change. Only the
    // stored pending entry carries t2 into the load.
    if (restart) sync = &restarted.emplace(f.platform, f.api, f.copies);
    auto loaded = f.run(sync->loadLedgerSnapshot(Fixture::kUid));
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded->offline);
    EXPECT_EQ(transactionIds(loaded->snapshot), (std::vector<std::string>{"t1", "t9", "t2"}));
    EXPECT_EQ(sync->ledgerRevision(), f.server.revision);
    EXPECT_EQ(transactionIds(f.server.snapshot()), (std::vector<std::string>{"t1", "t9", "t2"}));
    EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
    EXPECT_EQ(transactionIds(*f.working()), (std::vector<std::string>{"t1", "t9", "t2"}));
  }
}

TEST(LedgerLoad, ALedgerTheServerStillHasIsNotDownloadedAgain) {
  Fixture f;
  f.server.setSnapshot(ledgerWith({transaction("t1", 5)}));
  ASSERT_TRUE(f.load().ok());
  EXPECT_FALSE(f.server.seen.back().ifNoneMatch) << "the first read names no copy";
  // refreshFromServer() reads again for a ledger that is already loaded, with the copy's validator
  // when it has one.
  auto refresh = [&] { return f.run(f.sync.refreshFromServer(Fixture::kUid)); };

  refresh();
  EXPECT_TRUE(f.server.seen.back().ifNoneMatch);
  // A not-modified answer leaves both the working copy and revision 1 untouched.
  EXPECT_TRUE(f.server.seen.back().notModified);
  EXPECT_EQ(transactionIds(f.sync.working()), std::vector<std::string>{"t1"});
  EXPECT_EQ(f.sync.ledgerRevision(), 1);

  // Another device writes: the validator no longer matches and the new ledger comes whole.
  f.server.setSnapshot(ledgerWith({transaction("t1", 5), transaction("t2", 1)}));
  refresh();
  EXPECT_FALSE(f.server.seen.back().notModified);
  EXPECT_EQ(transactionIds(f.sync.working()), (std::vector<std::string>{"t1", "t2"}));
  // setSnapshot() moved the server to revision 2, which the full answer carries.
  EXPECT_EQ(f.sync.ledgerRevision(), 2);

  // After this device's own write its copy came from no read: the next read asks for all of it.
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5), transaction("t2", 1), transaction("t3", 2)})).ok());
  refresh();
  EXPECT_FALSE(f.server.seen.back().ifNoneMatch);
  EXPECT_EQ(transactionIds(f.sync.working()), (std::vector<std::string>{"t1", "t2", "t3"}));
}

// The server ledger is empty, so the accounts and groups under the older storage keys are loaded
// and uploaded in one PUT. The group with a numeric id and no title is dropped, leaving one group
// definition.
TEST(LedgerLoad, LegacyAccountsAreUploadedWhenTheServerLedgerIsEmpty) {
  Fixture f;
  f.platform.storage()[keys::accountsKey(Fixture::kUid)] =
      R"({"accounts":[{"id":"old1","title":"Old card","currency":"EUR"}]})";
  f.platform.storage()[keys::accountGroupsKey(Fixture::kUid)] = R"({"groups":[{"id":"g1","title":"Home"},{"id":7}]})";
  auto loaded = f.load();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->snapshot.accounts.size(), 1u);
  EXPECT_EQ(loaded->snapshot.accounts[0].title, "Old card");
  EXPECT_EQ(loaded->snapshot.groupDefinitions.size(), 1u);
  EXPECT_EQ(f.server.count("PUT"), 1u);
  EXPECT_EQ(f.server.snapshot().accounts.size(), 1u);
}

TEST(LedgerLoad, FallbacksWhenTheServerCannotBeRead) {
  struct Case {
    const char* name;
    bool online;
    bool workingCopy;
    bool ok;
    std::size_t transactions;
  };
  const Case cases[] = {
      {"online, GET fails, nothing local: the error", true, false, false, 0},
      {"online, GET fails, working copy: served offline", true, true, true, 1},
      {"offline, nothing local: empty and offline", false, false, true, 0},
      {"offline, working copy", false, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.workingCopy) {
      ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
    }
    f.server.unreachable = true;
    // Only the device's flag changes here. The server stays unreachable either way, so the online
    // cases have a device that believes it is online while its GET fails.
    f.platform.setOnline(c.online);
    auto loaded = f.load();
    ASSERT_EQ(loaded.ok(), c.ok);
    if (!c.ok) {
      // With no local copy, the transport error itself is returned rather than an empty offline
      // ledger.
      EXPECT_EQ(loaded.error().kind, api::RequestError::Kind::Transport);
      continue;
    }
    EXPECT_TRUE(loaded->offline);
    EXPECT_EQ(loaded->snapshot.transactions.size(), c.transactions);
    if (c.workingCopy) {
      // The revision comes from the cached copy that the earlier save stored.
      EXPECT_EQ(f.sync.ledgerRevision(), 1);
    }
  }
}

// For this uid, save, load and drain all run on local copies only. The load is not flagged
// offline, drain reports nothing sent, and the server's request log stays empty.
TEST(LedgerLoad, TheDemoUserNeverReachesTheServer) {
  Fixture f;
  const std::string demo = "local-demo:device-1";
  auto saved = f.run(f.sync.saveLedgerSnapshot(demo, ledgerWith({transaction("t1", 5)})));
  ASSERT_TRUE(saved.ok());
  auto loaded = f.run(f.sync.loadLedgerSnapshot(demo));
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded->offline);
  EXPECT_EQ(transactionIds(loaded->snapshot), std::vector<std::string>{"t1"});
  EXPECT_FALSE(f.run(f.sync.drainOfflineLedgerIfAny(demo)));
  EXPECT_TRUE(f.server.seen.empty());
}

TEST(LedgerCopies, BrokenEntriesAreDroppedAndAnOlderPendingFormIsRewritten) {
  Fixture f;
  // The stored working copy is a value that load rejects, and the stored revision is not a number.
  f.platform.storage()[keys::cachedSnapshotKey(Fixture::kUid)] = "enc:v1:bm90IGEgY29udGFpbmVy";
  f.platform.storage()[keys::cachedRevisionKey(Fixture::kUid)] = "12abc";
  EXPECT_FALSE(f.working());
  EXPECT_TRUE(f.logged("ledgerCache.load"));
  // A rejected cached snapshot is removed from storage, not left to fail again, and the malformed
  // revision reads as null.
  EXPECT_FALSE(f.platform.storage().contains(keys::cachedSnapshotKey(Fixture::kUid)));
  EXPECT_FALSE(f.copies.loadCachedLedgerRevisionOrNull(Fixture::kUid));

  // A bare snapshot, as older versions stored the entry.
  f.platform.storage()[keys::offlinePendingSnapshotKey(Fixture::kUid)] =
      R"({"accounts":[{"id":"a1","title":"Card"}],"transactions":[]})";
  auto entry = f.pending();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->snapshot.accounts.size(), 1u);
  EXPECT_FALSE(entry->base);
  // Reading the older bare form rewrites it in the encrypted form. The second read checks that the
  // rewritten value still loads.
  const auto rewritten = f.platform.storage()[keys::offlinePendingSnapshotKey(Fixture::kUid)];
  EXPECT_TRUE(rewritten.starts_with(kEncryptedItemPrefix));
  auto again = f.pending();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->snapshot.accounts.size(), 1u);

  // A truncated JSON entry yields no entry, is logged, and leaves no pending ledger reported.
  f.platform.storage()[keys::offlinePendingSnapshotKey(Fixture::kUid)] = "[1,";
  EXPECT_FALSE(f.pending());
  EXPECT_TRUE(f.logged("offlineLedger.loadPending"));
  EXPECT_FALSE(f.copies.hasPendingOfflineLedger(Fixture::kUid));
}

// Replace sends POSTs carrying the cached revision. The first is refused because the server moved
// on; the second succeeds, and the server and working copy then hold only r1.
TEST(LedgerReplace, ImportsWithTheRevisionAndRetriesOnceAfterAConflict) {
  Fixture f;
  ASSERT_TRUE(f.save(ledgerWith({transaction("t1", 5)})).ok());
  f.server.setSnapshot(ledgerWith({transaction("t2", 5)}));  // this client's revision is now stale
  auto replaced = f.run(f.sync.replaceLedgerSnapshot(Fixture::kUid, ledgerWith({transaction("r1", 1)})));
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(f.server.count("POST"), 2u);
  EXPECT_EQ(transactionIds(f.server.snapshot()), std::vector<std::string>{"r1"});
  EXPECT_EQ(f.sync.ledgerRevision(), f.server.revision);
  EXPECT_EQ(transactionIds(*f.working()), std::vector<std::string>{"r1"});
}

// Erasing empties accounts and transactions but keeps tag definitions. The returned ledger, the
// working copy and the revision all follow the server.
TEST(LedgerErase, ReturnsTheLedgerTheServerLeft) {
  Fixture f;
  auto filled = ledgerWith({transaction("t1", 5)});
  filled.tagDefinitions = {ledger::TagDefinition{"tg1", "Work"}};
  ASSERT_TRUE(f.save(filled).ok());
  auto cleared = f.run(f.sync.postLedgerClearAccountsTransactions(Fixture::kUid));
  ASSERT_TRUE(cleared.ok());
  EXPECT_TRUE(cleared->accounts.empty());
  EXPECT_TRUE(cleared->transactions.empty());
  EXPECT_EQ(cleared->tagDefinitions.size(), 1u);
  EXPECT_EQ(f.sync.ledgerRevision(), f.server.revision);
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(f.sync.working(), *cleared));
}

}  // namespace
}  // namespace tw
