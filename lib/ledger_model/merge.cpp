#include "lib/ledger_model/merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tw::ledger {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

enum ListRole : std::uint8_t { kBase, kLocal, kRemote, kRoleCount };

// The ids of up to three versions of one list in a single open-addressing table, each distinct
// id one entry that knows its first record in every version; further records with the same id
// hang off a chain per version. A ledger of 100,000 transactions merges with one table of about
// that many entries and no allocation per record, where a node-based map per version would
// allocate three times as often.
class IdTable {
 public:
  explicit IdTable(std::size_t records) : slots_(std::bit_ceil(records * 2 + 2), kNone) {
    mask_ = slots_.size() - 1;
    entries_.reserve(records);
  }

  template <class Record>
  void addList(ListRole role, const std::vector<Record>& records) {
    Version& version = versions_[role];
    version.entry.resize(records.size());
    version.occurrence.resize(records.size());
    version.next.assign(records.size(), kNone);
    for (std::uint32_t i = 0; i < records.size(); ++i) {
      const std::uint32_t e = entryFor(records[i].id);
      Entry& entry = entries_[e];
      version.entry[i] = e;
      if (entry.first[role] == kNone) {
        entry.first[role] = i;
        version.occurrence[i] = 0;
      } else {
        version.next[entry.last[role]] = i;
        version.occurrence[i] = version.occurrence[entry.last[role]] + 1;
      }
      entry.last[role] = i;
    }
  }

  // The record of `role` that pairs with record `index` of `from`: the same id, the same
  // occurrence of it; kNone when there is none.
  std::uint32_t counterpart(ListRole from, std::uint32_t index, ListRole role) const {
    const Version& source = versions_[from];
    std::uint32_t at = entries_[source.entry[index]].first[role];
    for (std::uint32_t k = source.occurrence[index]; k > 0 && at != kNone; --k) at = versions_[role].next[at];
    return at;
  }

 private:
  struct Entry {
    std::string_view id;
    std::size_t hash = 0;
    std::array<std::uint32_t, kRoleCount> first{kNone, kNone, kNone};
    std::array<std::uint32_t, kRoleCount> last{kNone, kNone, kNone};
  };
  struct Version {
    std::vector<std::uint32_t> entry;       // per record: its id's entry
    std::vector<std::uint32_t> occurrence;  // per record: 0 for the first record with its id, ...
    std::vector<std::uint32_t> next;        // per record: the next record with its id, or kNone
  };

  std::uint32_t entryFor(std::string_view id) {
    const std::size_t hash = std::hash<std::string_view>{}(id);
    std::size_t slot = hash & mask_;
    while (slots_[slot] != kNone) {
      const Entry& entry = entries_[slots_[slot]];
      if (entry.hash == hash && entry.id == id) return slots_[slot];
      slot = (slot + 1) & mask_;
    }
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{.id = id, .hash = hash});
    return slots_[slot];
  }

  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  std::vector<Entry> entries_;
  std::array<Version, kRoleCount> versions_;
};

// A record of the result, named by where it comes from, so that the whole list is decided before
// any record is moved (moving a record empties the id the table points into).
struct Pick {
  bool fromLocal = false;
  std::uint32_t index = 0;
};

template <class Record>
std::vector<Pick> planList(const std::vector<Record>& remote, const std::vector<Record>& local,
                           const std::vector<Record>* base) {
  IdTable table(remote.size() + local.size() + (base ? base->size() : 0));
  table.addList(kLocal, local);
  table.addList(kRemote, remote);
  if (base) table.addList(kBase, *base);

  std::vector<Pick> picks;
  picks.reserve(std::max(remote.size(), local.size()));
  std::vector<std::uint8_t> localTaken(local.size(), 0);
  std::vector<std::uint8_t> remoteTaken(remote.size(), 0);
  if (base) {
    for (std::uint32_t i = 0; i < base->size(); ++i) {
      const Record& was = (*base)[i];
      const std::uint32_t l = table.counterpart(kBase, i, kLocal);
      const std::uint32_t r = table.counterpart(kBase, i, kRemote);
      if (l != kNone) localTaken[l] = 1;
      if (r != kNone) remoteTaken[r] = 1;
      if (l != kNone && r != kNone)
        picks.push_back(local[l] == was ? Pick{false, r} : Pick{true, l});
      else if (l != kNone && !(local[l] == was))
        picks.push_back({true, l});
      else if (r != kNone && !(remote[r] == was))
        picks.push_back({false, r});
    }
  }
  for (std::uint32_t r = 0; r < remote.size(); ++r) {
    if (remoteTaken[r]) continue;
    const std::uint32_t l = table.counterpart(kRemote, r, kLocal);
    if (l == kNone) {
      picks.push_back({false, r});
    } else {
      localTaken[l] = 1;
      picks.push_back({true, l});
    }
  }
  for (std::uint32_t l = 0; l < local.size(); ++l)
    if (!localTaken[l]) picks.push_back({true, l});
  return picks;
}

// Copies from a const list, moves from a mutable one.
template <class List>
auto takeRecord(List& list, std::uint32_t index) {
  if constexpr (std::is_const_v<List>)
    return list[index];
  else
    return std::move(list[index]);
}

template <class Record, class RemoteList, class LocalList>
std::vector<Record> mergeList(RemoteList& remote, LocalList& local, const std::vector<Record>* base) {
  const std::vector<Pick> picks = planList<Record>(remote, local, base);
  std::vector<Record> merged;
  merged.reserve(picks.size());
  for (const Pick& pick : picks)
    merged.push_back(pick.fromLocal ? takeRecord(local, pick.index) : takeRecord(remote, pick.index));
  return merged;
}

// `Remote` and `Local` are LedgerSnapshot or const LedgerSnapshot, which decides copy or move.
template <class Remote, class Local>
LedgerSnapshot mergeSnapshots(Remote& remote, Local& local, const LedgerSnapshot* base) {
  LedgerSnapshot merged;
  const auto mergeMember = [&](auto member) {
    using Record = typename std::remove_reference_t<decltype(merged.*member)>::value_type;
    merged.*member = mergeList<Record>(remote.*member, local.*member, base ? &(base->*member) : nullptr);
  };
  mergeMember(&LedgerSnapshot::accounts);
  mergeMember(&LedgerSnapshot::groupDefinitions);
  mergeMember(&LedgerSnapshot::transactions);
  mergeMember(&LedgerSnapshot::categories);
  mergeMember(&LedgerSnapshot::recurringRules);
  mergeMember(&LedgerSnapshot::tagDefinitions);
  mergeMember(&LedgerSnapshot::financeCategorizationRules);
  mergeMember(&LedgerSnapshot::savingsGoals);
  mergeMember(&LedgerSnapshot::debtPlans);
  return merged;
}

// An empty pending copy made without a base (a fresh install, a lost cache) says nothing about
// what the user wants deleted; taking it would wipe the server's ledger.
bool remoteStands(const LedgerSnapshot& remote, const LedgerSnapshot* pending, const LedgerSnapshot* base) {
  if (!pending) return true;
  return !base && !snapshotHasAccountsOrTransactions(*pending) && snapshotHasAccountsOrTransactions(remote);
}

}  // namespace

bool ledgerSnapshotsEqual(const LedgerSnapshot& a, const LedgerSnapshot& b) { return a == b; }

LedgerSnapshot mergeLedgerSnapshots(const LedgerSnapshot& remote, const LedgerSnapshot& local,
                                    const LedgerSnapshot* base) {
  return mergeSnapshots(remote, local, base);
}
LedgerSnapshot mergeLedgerSnapshots(LedgerSnapshot&& remote, const LedgerSnapshot& local, const LedgerSnapshot* base) {
  return mergeSnapshots(remote, local, base);
}
LedgerSnapshot mergeLedgerSnapshots(const LedgerSnapshot& remote, LedgerSnapshot&& local, const LedgerSnapshot* base) {
  return mergeSnapshots(remote, local, base);
}
LedgerSnapshot mergeLedgerSnapshots(LedgerSnapshot&& remote, LedgerSnapshot&& local, const LedgerSnapshot* base) {
  return mergeSnapshots(remote, local, base);
}

CombinedLedger combineRemoteAndPending(const LedgerSnapshot& remote, const LedgerSnapshot* pending,
                                       const LedgerSnapshot* base) {
  if (remoteStands(remote, pending, base)) return {remote, true};
  return {mergeLedgerSnapshots(remote, *pending, base), false};
}

CombinedLedger combineRemoteAndPending(LedgerSnapshot&& remote, const LedgerSnapshot* pending,
                                       const LedgerSnapshot* base) {
  if (remoteStands(remote, pending, base)) return {std::move(remote), true};
  return {mergeLedgerSnapshots(std::move(remote), *pending, base), false};
}

bool snapshotHasAccountsOrTransactions(const LedgerSnapshot& snapshot) {
  return !snapshot.accounts.empty() || !snapshot.transactions.empty();
}

const LedgerSnapshot* planLedgerCaches(const LedgerSnapshot& sent, bool blockedEmptyWipe,
                                       const LedgerSnapshot* refetched) {
  return blockedEmptyWipe ? refetched : &sent;
}

}  // namespace tw::ledger
