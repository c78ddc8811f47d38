// The merge inside the synchronisation protocol, driven by random edits on several devices that
// go offline and come back. The test keeps its own small model of the protocol: a server holding
// one snapshot and a revision; per device a working copy, the last server copy (the merge base),
// the revision it last saw and at most one pending entry. An online save writes with the revision
// it saw and, on a conflict, reads the server again and merges before retrying; an offline save
// parks the working copy with its base; reconnecting flushes that entry (read, combine, write
// with retries) and reloads.
//
// The oracle does not merge snapshots. Each device notes what it meant to do to each record since
// its base (added or edited to a version, or deleted), and each accepted write applies those
// intents to the expected server ledger: an edit always lands (the later writer's change wins,
// and an edit brings back a record deleted meanwhile), a deletion lands only when nobody changed
// the record since the deleting device's base (a deletion loses to a concurrent edit), and an
// untouched record keeps whatever the server holds. The one way an edit may vanish is the rule
// that an empty pending copy without a base never replaces a filled server ledger.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/ledger_model/merge.h"

namespace tw::ledger {
namespace {

constexpr int kListCount = static_cast<int>(kRecordKindCount);
constexpr int kMaxAttempts = 5;

// Calls `f` with the list of the given kind, const or not as the snapshot is.
template <class Snapshot, class F>
void withList(Snapshot& s, int list, F&& f) {
  switch (static_cast<RecordKind>(list)) {
    case RecordKind::Account:
      return f(s.accounts);
    case RecordKind::AccountGroup:
      return f(s.groupDefinitions);
    case RecordKind::Transaction:
      return f(s.transactions);
    case RecordKind::Category:
      return f(s.categories);
    case RecordKind::RecurringRule:
      return f(s.recurringRules);
    case RecordKind::TagDefinition:
      return f(s.tagDefinitions);
    case RecordKind::FinanceCategorizationRule:
      return f(s.financeCategorizationRules);
    case RecordKind::SavingsGoal:
      return f(s.savingsGoals);
    case RecordKind::DebtPlan:
      return f(s.debtPlans);
  }
}

// Edits write a version token into one text field of the record.
template <class Record>
auto& versionField(Record& r) {
  if constexpr (requires { r.title; })
    return r.title;
  else
    return r.pattern;
}

struct Key {
  int list = 0;
  std::string id;
  auto operator<=>(const Key&) const = default;
};
using Versions = std::map<Key, std::string>;

// Where the server's ledger departs from the expected one: "transactions/k2-d0.7 is d1.9, expected
// gone; ...".
std::string differences(const Versions& actual, const Versions& expected) {
  std::string out;
  const auto name = [](const Key& key) {
    return std::string(listKey(static_cast<RecordKind>(key.list))) + "/" + key.id;
  };
  for (const auto& [key, version] : actual) {
    const auto want = expected.find(key);
    if (want == expected.end())
      out += name(key) + " is " + version + ", expected gone; ";
    else if (want->second != version)
      out += name(key) + " is " + version + ", expected " + want->second + "; ";
  }
  for (const auto& [key, version] : expected)
    if (!actual.contains(key)) out += name(key) + " is gone, expected " + version + "; ";
  return out;
}

Versions versionsOf(const LedgerSnapshot& snapshot) {
  Versions out;
  for (int list = 0; list < kListCount; ++list)
    withList(snapshot, list, [&](const auto& records) {
      for (const auto& r : records)
        if (!out.emplace(Key{list, r.id}, versionField(r)).second) ADD_FAILURE() << "id " << r.id << " twice";
    });
  return out;
}

std::optional<std::string> versionIn(const LedgerSnapshot* snapshot, const Key& key) {
  if (!snapshot) return std::nullopt;
  std::optional<std::string> found;
  withList(*snapshot, key.list, [&](const auto& records) {
    for (const auto& r : records)
      if (r.id == key.id) found = versionField(r);
  });
  return found;
}

struct PendingEntry {
  LedgerSnapshot snapshot;
  std::optional<LedgerSnapshot> base;
};

struct Device {
  int number = 0;
  bool online = true;
  LedgerSnapshot working;
  std::optional<LedgerSnapshot> lastServer;
  std::int64_t revision = 0;
  std::optional<PendingEntry> pending;
  // What this device did since its base: the version it gave a record, or none for a deletion.
  std::map<Key, std::optional<std::string>> intents;
  int made = 0;  // versions and ids made so far
};

class World {
 public:
  World(std::uint64_t seed, bool withNewDevice) : random_(seed) {
    for (int i = 0; i < 2; ++i) {
      devices_.emplace_back().number = i;
      load(devices_.back());
    }
    if (withNewDevice) {
      // A device installed while offline: no server copy, so its first flush merges two-way.
      Device& fresh = devices_.emplace_back();
      fresh.number = 2;
      fresh.online = false;
    }
  }

  void run(int steps) {
    for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
      Device& device = devices_[pick(devices_.size())];
      const std::uint64_t roll = pick(100);
      if (roll < 12)
        device.online ? goOffline(device) : reconnect(device);
      else if (roll < 17 && device.online)
        load(device);
      else
        editAndSave(device, true);
    }
    for (Device& device : devices_)
      if (!device.online) reconnect(device);
    for (Device& device : devices_) load(device);
    for (const Device& device : devices_) {
      EXPECT_TRUE(ledgerSnapshotsEqual(device.working, server_)) << "device " << device.number;
      EXPECT_TRUE(device.lastServer && ledgerSnapshotsEqual(*device.lastServer, server_)) << "device " << device.number;
      EXPECT_FALSE(device.pending) << "device " << device.number;
    }
    EXPECT_EQ(differences(versionsOf(server_), expected_), "");
  }

 private:
  std::uint64_t pick(std::size_t n) { return random_() % n; }

  // GET /ledger.
  LedgerSnapshot get(Device& device) {
    device.revision = revision_;
    return server_;
  }

  void load(Device& device) {
    device.working = get(device);
    device.lastServer = device.working;
    device.intents.clear();
  }

  void goOffline(Device& device) { device.online = false; }

  // One to three changes to the working copy, then the ordinary save.
  void editAndSave(Device& device, bool rivalsMayWrite) {
    for (std::uint64_t n = 1 + pick(3); n > 0; --n) edit(device);
    save(device, rivalsMayWrite);
  }

  void edit(Device& device) {
    const int list = static_cast<int>(pick(kListCount));
    withList(device.working, list, [&](auto& records) {
      using Record = typename std::remove_reference_t<decltype(records)>::value_type;
      const std::string version = "d" + std::to_string(device.number) + "." + std::to_string(++device.made);
      const std::uint64_t what = pick(4);
      if (records.empty() || what < 2) {
        Record r;
        r.id = "k" + std::to_string(list) + "-" + version;
        versionField(r) = version;
        device.intents[{list, r.id}] = version;
        records.push_back(std::move(r));
        return;
      }
      const std::size_t at = pick(records.size());
      const Key key{list, records[at].id};
      if (what == 2) {
        versionField(records[at]) = version;
        device.intents[key] = version;
        return;
      }
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
      if (versionIn(device.lastServer ? &*device.lastServer : nullptr, key))
        device.intents[key] = std::nullopt;
      else
        device.intents.erase(key);  // a record of its own that never reached the server
    });
  }

  void save(Device& device, bool rivalsMayWrite) {
    if (!device.online) {
      device.pending = PendingEntry{device.working, device.lastServer};
      return;
    }
    const std::optional<LedgerSnapshot> base = device.lastServer;
    LedgerSnapshot sent = putWithMergeRetry(device, device.working, base ? &*base : nullptr, rivalsMayWrite);
    device.pending.reset();
    device.lastServer = sent;
    device.working = std::move(sent);
    device.intents.clear();
  }

  void reconnect(Device& device) {
    device.online = true;
    if (device.pending) {
      PendingEntry entry = std::move(*device.pending);
      const LedgerSnapshot remote = get(device);
      device.lastServer = remote;
      const LedgerSnapshot* base = entry.base ? &*entry.base : nullptr;
      CombinedLedger combined = combineRemoteAndPending(remote, &entry.snapshot, base);
      if (combined.isRemote) {
        // Nothing is sent: the pending copy held neither accounts nor transactions, had no
        // base, and the server's ledger has some. What the device did is given up.
        EXPECT_TRUE(!base && !snapshotHasAccountsOrTransactions(entry.snapshot) &&
                    snapshotHasAccountsOrTransactions(remote));
        EXPECT_TRUE(ledgerSnapshotsEqual(combined.snapshot, remote));
        device.working = remote;
      } else {
        // A retry merges over the server copy just read, which the combination already holds:
        // over the entry's older base, the combination's copies of other devices' records would
        // look like local edits and override a change a rival makes before the write. What the
        // device meant is still judged against the base its edits were made on.
        LedgerSnapshot sent = putWithMergeRetry(device, combined.snapshot, &remote, true, base);
        device.lastServer = sent;
        device.working = std::move(sent);
      }
      device.pending.reset();
      device.intents.clear();
    }
    load(device);
  }

  // PUT /ledger with the revision the device saw; on a conflict GET, merge and try again. Before
  // each attempt another online device may write first (at most three times per save, so that
  // five attempts always suffice).
  // `intentBase`: what the device's own edits were made on, when that is not `base`.
  LedgerSnapshot putWithMergeRetry(Device& device, const LedgerSnapshot& local, const LedgerSnapshot* base,
                                   bool rivalsMayWrite, std::optional<const LedgerSnapshot*> intentBase = {}) {
    LedgerSnapshot toSend = local;
    int rivalWrites = 0;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
      if (rivalsMayWrite && rivalWrites < 3 && pick(2) == 0) {
        ++rivalWrites;
        rivalWrite(device);
      }
      if (device.revision == revision_) {
        accept(device, toSend, intentBase.value_or(base));
        return toSend;
      }
      LedgerSnapshot remote = get(device);
      LedgerSnapshot merged = mergeLedgerSnapshots(remote, local, base);
      checkStable(remote, base, merged);
      toSend = std::move(merged);
    }
    ADD_FAILURE() << "device " << device.number << " gave up after " << kMaxAttempts << " conflicts";
    return device.working;
  }

  void rivalWrite(const Device& writer) {
    std::vector<Device*> rivals;
    for (Device& d : devices_)
      if (d.number != writer.number && d.online && !d.pending) rivals.push_back(&d);
    if (!rivals.empty()) editAndSave(*rivals[pick(rivals.size())], false);
  }

  void accept(Device& device, const LedgerSnapshot& sent, const LedgerSnapshot* base) {
    server_ = sent;
    device.revision = ++revision_;
    for (const auto& [key, intent] : device.intents) {
      if (intent) {
        expected_[key] = *intent;
        continue;
      }
      const auto now = expected_.find(key);
      if (now != expected_.end() && versionIn(base, key) == now->second) expected_.erase(now);
    }
    ASSERT_EQ(differences(versionsOf(server_), expected_), "") << "after a write by device " << device.number;
  }

  // Merging a result again, with itself or over the same inputs, changes nothing.
  static void checkStable(const LedgerSnapshot& remote, const LedgerSnapshot* base, const LedgerSnapshot& merged) {
    EXPECT_TRUE(ledgerSnapshotsEqual(mergeLedgerSnapshots(merged, merged, &merged), merged));
    EXPECT_TRUE(ledgerSnapshotsEqual(mergeLedgerSnapshots(merged, merged, base), merged));
    EXPECT_TRUE(ledgerSnapshotsEqual(mergeLedgerSnapshots(remote, merged, base), merged));
  }

  std::mt19937_64 random_;
  LedgerSnapshot server_;
  std::int64_t revision_ = 0;
  std::vector<Device> devices_;
  Versions expected_;
};

TEST(MergeRandomised, EditsOnSeveralDevicesSurviveAndAllEndEqual) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    World world(seed, seed % 2 == 0);
    world.run(100);
    if (::testing::Test::HasFailure()) break;  // one seed's story is enough to read
  }
}

}  // namespace
}  // namespace tw::ledger
