#pragma once
// The item the encrypted-item benchmarks store, natively and in the browser: the cached copy of
// a generated ledger of 100,000 transactions (about 30 MB of wire text), written and read the way
// the application writes and reads its ledger copies.
#include <cstddef>
#include <optional>
#include <string>

#include "lib/core/task.h"
#include "lib/ledger/ledger_copies.h"
#include "lib/ledger_model/snapshot.h"

namespace tw::bench {

inline constexpr std::size_t kLedgerItemTransactions = 100'000;
inline constexpr const char* kLedgerItemUid = "u1";
// The time the benchmarks' reads and writes of the wire text take as now.
inline constexpr double kLedgerItemNowMs = 1.7e12;

// The generated ledger as records, read from its text once; the text's size in bytes goes to
// `textBytes`.
ledger::LedgerSnapshot ledgerItemSnapshot(std::size_t& textBytes);

// One write of the item: the wire text a slice per turn, then encrypted into the store.
Task<bool> writeLedgerItem(Platform& platform, LedgerCopies& copies, const ledger::LedgerSnapshot& snapshot);
// One read back into records; the number of transactions read, none when the item is lost.
Task<std::optional<std::size_t>> readLedgerItem(LedgerCopies& copies);

}  // namespace tw::bench
