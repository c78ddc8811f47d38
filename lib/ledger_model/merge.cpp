#include "lib/ledger_model/merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tw::ledger {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

enum ListRole : std::uint8_t { BaseList, LocalList, RemoteList };
constexpr int kRoleCount = 3;

// Which records of the three versions of a list are the same record: matched by id, and where an
// id repeats within a list, by its occurrence (the k-th record with an id in one version pairs
// with the k-th with that id in another).
struct Pairing {
  std::vector<std::uint32_t> baseToLocal;  // kNone where the local version lacks the record
  std::vector<std::uint32_t> baseToRemote;
  std::vector<std::uint32_t> remoteToLocal;
  std::vector<std::uint8_t> remoteInBase;
};

Pairing emptyPairing(std::size_t remote, std::size_t base) {
  Pairing out;
  out.baseToLocal.assign(base, kNone);
  out.baseToRemote.assign(base, kNone);
  out.remoteToLocal.assign(remote, kNone);
  out.remoteInBase.assign(remote, 0);
  return out;
}

// Pairs the records of one group of equal keys, whose indices per version are in list order:
// k-th with k-th.
void pairGroup(const std::array<std::vector<std::uint32_t>, kRoleCount>& group, Pairing& out) {
  const auto& [b, l, r] = group;
  for (std::size_t k = 0; k < b.size(); ++k) {
    out.baseToLocal[b[k]] = k < l.size() ? l[k] : kNone;
    out.baseToRemote[b[k]] = k < r.size() ? r[k] : kNone;
  }
  for (std::size_t k = 0; k < r.size(); ++k) {
    out.remoteToLocal[r[k]] = k < l.size() ? l[k] : kNone;
    out.remoteInBase[r[k]] = k < b.size() ? 1 : 0;
  }
}

// 64 bits on every target (std::hash has 32 in WebAssembly, too few for 100,000 ids): FNV-1a,
// then MurmurHash3's finaliser, which spreads every input bit over the top bits that choose a
// partition.
std::uint64_t idHash(std::string_view id) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : id) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdu;
  h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53u;
  return h ^ (h >> 33);
}

// The fast way, a partitioned hash join on the ids' 64-bit hashes: the records of all versions,
// as (hash, version, index), are first spread over partitions of about a hundred by the hash's
// top bits, and each partition is then joined through a small table that stays in cache. One hash table over 100,000
// ids would instead cost a cache miss per lookup, which was most of a merge's time. Equal hashes are taken for equal
// ids, and every pair is checked afterwards in list order. False, for the plain way to take over, when an id repeats
// within a version or two ids share a hash (never by chance, but input can be made so).
template <class Record>
bool pairByHash(const std::vector<Record>& remote, const std::vector<Record>& local, const std::vector<Record>* base,
                Pairing& out) {
  struct Item {
    std::uint64_t hash;
    std::uint32_t index;
    ListRole role;
  };
  const std::array<const std::vector<Record>*, kRoleCount> lists{base, &local, &remote};
  std::size_t total = 0;
  for (const auto* list : lists) total += list ? list->size() : 0;
  const int bits = std::bit_width(total / 128);
  const auto partitionOf = [bits](std::uint64_t hash) {
    return bits ? static_cast<std::size_t>(hash >> (64 - bits)) : std::size_t{0};
  };
  std::vector<std::uint32_t> starts((std::size_t{1} << bits) + 1, 0);
  std::array<std::vector<std::uint64_t>, kRoleCount> hashes;
  for (int role = 0; role < kRoleCount; ++role) {
    if (!lists[role]) continue;
    hashes[role].reserve(lists[role]->size());
    for (const Record& r : *lists[role]) {
      hashes[role].push_back(idHash(r.id));
      ++starts[partitionOf(hashes[role].back()) + 1];
    }
  }
  for (std::size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
  std::vector<Item> items(total);
  std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
  for (int role = 0; role < kRoleCount; ++role)
    for (std::uint32_t i = 0; i < hashes[role].size(); ++i)
      items[fill[partitionOf(hashes[role][i])]++] = Item{hashes[role][i], i, static_cast<ListRole>(role)};

  out = emptyPairing(remote.size(), base ? base->size() : 0);
  struct Group {
    std::uint64_t hash;
    std::array<std::uint32_t, kRoleCount> index;
  };
  std::vector<Group> groups;
  std::vector<std::uint32_t> slots;  // a group's number + 1; 0 for a free slot
  for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
    const std::size_t size = starts[p + 1] - starts[p];
    const std::size_t mask = std::bit_ceil(size * 2 + 1) - 1;
    slots.assign(mask + 1, 0);
    groups.clear();
    for (std::size_t k = starts[p]; k < starts[p + 1]; ++k) {
      const Item& item = items[k];
      std::size_t slot = item.hash & mask;
      while (slots[slot] && groups[slots[slot] - 1].hash != item.hash) slot = (slot + 1) & mask;
      if (!slots[slot]) {
        groups.push_back(Group{item.hash, {kNone, kNone, kNone}});
        slots[slot] = static_cast<std::uint32_t>(groups.size());
      }
      std::uint32_t& index = groups[slots[slot] - 1].index[item.role];
      if (index != kNone) return false;
      index = item.index;
    }
    for (const Group& g : groups) {
      const auto [b, l, r] = g.index;
      if (b != kNone) {
        out.baseToLocal[b] = l;
        out.baseToRemote[b] = r;
      }
      if (r != kNone) {
        out.remoteToLocal[r] = l;
        out.remoteInBase[r] = b != kNone ? 1 : 0;
      }
    }
  }

  const auto same = [](const std::vector<Record>& list, std::uint32_t index, const Record& r) {
    return index == kNone || list[index].id == r.id;
  };
  for (std::uint32_t i = 0; base && i < base->size(); ++i)
    if (!same(local, out.baseToLocal[i], (*base)[i]) || !same(remote, out.baseToRemote[i], (*base)[i])) return false;
  for (std::uint32_t j = 0; j < remote.size(); ++j)
    if (!same(local, out.remoteToLocal[j], remote[j])) return false;
  return true;
}

// The plain way, through node maps keyed by (id, occurrence): for lists where an id repeats, or
// two ids share a hash.
template <class Record>
Pairing pairByIdMaps(const std::vector<Record>& remote, const std::vector<Record>& local,
                     const std::vector<Record>* base) {
  using Key = std::pair<std::string_view, std::uint32_t>;
  std::map<Key, std::array<std::vector<std::uint32_t>, kRoleCount>> groups;
  const std::array<const std::vector<Record>*, kRoleCount> lists{base, &local, &remote};
  for (int role = 0; role < kRoleCount; ++role) {
    if (!lists[role]) continue;
    std::map<std::string_view, std::uint32_t> seen;
    for (std::uint32_t i = 0; i < lists[role]->size(); ++i) {
      const std::string_view id = (*lists[role])[i].id;
      groups[Key{id, seen[id]++}][role].push_back(i);
    }
  }
  Pairing out = emptyPairing(remote.size(), base ? base->size() : 0);
  for (const auto& entry : groups) pairGroup(entry.second, out);
  return out;
}

// A record of the result, named by where it comes from, so that the whole list is decided before
// any record is moved (moving a record empties the id the pairing was made from).
struct Pick {
  bool fromLocal = false;
  std::uint32_t index = 0;
};

template <class Record>
std::vector<Pick> planList(const std::vector<Record>& remote, const std::vector<Record>& local,
                           const std::vector<Record>* base) {
  Pairing pairing;
  if (!pairByHash(remote, local, base, pairing)) pairing = pairByIdMaps(remote, local, base);

  std::vector<Pick> picks;
  picks.reserve(std::max(remote.size(), local.size()));
  std::vector<std::uint8_t> localTaken(local.size(), 0);
  for (std::uint32_t i = 0; base && i < base->size(); ++i) {
    const Record& was = (*base)[i];
    const std::uint32_t l = pairing.baseToLocal[i];
    const std::uint32_t r = pairing.baseToRemote[i];
    if (l != kNone) localTaken[l] = 1;
    if (l != kNone && r != kNone)
      picks.push_back(local[l] == was ? Pick{false, r} : Pick{true, l});
    else if (l != kNone && !(local[l] == was))
      picks.push_back({true, l});
    else if (r != kNone && !(remote[r] == was))
      picks.push_back({false, r});
  }
  for (std::uint32_t r = 0; r < remote.size(); ++r) {
    if (pairing.remoteInBase[r]) continue;
    const std::uint32_t l = pairing.remoteToLocal[r];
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

// Hands `use` the list's vector: a mutable one to move records from when the list is its owner's
// alone, else a const one to copy them from (moving out of a shared list would copy it first).
template <class List, class Use>
void withList(List& list, Use&& use) {
  if constexpr (std::is_const_v<List>) {
    use(list.vector());
  } else if (list.unique()) {
    use(list.mut());
  } else {
    use(std::as_const(list).vector());
  }
}

// `Remote` and `Local` are LedgerSnapshot or const LedgerSnapshot, which decides copy or move.
template <class Remote, class Local>
LedgerSnapshot mergeSnapshots(Remote& remote, Local& local, const LedgerSnapshot* base) {
  LedgerSnapshot merged;
  const auto mergeMember = [&](auto member) {
    using Record = typename std::remove_reference_t<decltype(merged.*member)>::value_type;
    const std::vector<Record>* baseList = base ? &(base->*member).vector() : nullptr;
    withList(remote.*member, [&](auto& remoteList) {
      withList(local.*member,
               [&](auto& localList) { merged.*member = mergeList<Record>(remoteList, localList, baseList); });
    });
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
