// The encrypted ledger copy of a generated ledger of 100,000 transactions (about 30 MB of wire
// text), written and read back on the test host as the application does it: the wire text a
// slice per turn, AES-256-CBC (OpenSSL) and Base64 into the store, and back into records.
// "MB" counts megabytes (10^6 bytes) of the wire text per second of wall time. The two steps
// apart tell the cipher's share from the text's. The same item in the browser, on the page's own
// cipher: bench/storage/browser.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/storage/ledger_item.h"
#include "lib/ledger_model/snapshot.h"
#include "lib/platform/fake_host.h"

namespace {

struct Item {
  std::size_t textBytes = 0;
  tw::ledger::LedgerSnapshot snapshot = tw::bench::ledgerItemSnapshot(textBytes);
};

const Item& item() {
  static const Item kItem;
  return kItem;
}

void countMegabytes(benchmark::State& state) {
  const auto megabytes = static_cast<double>(item().textBytes) / 1e6;
  state.counters["text_mb"] = megabytes;
  state.counters["MB"] =
      benchmark::Counter(megabytes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The stack the application keeps for its ledger copies, on the test host.
struct Stack {
  tw::FakeHost host;
  tw::SecureJsonStorage secure{host};
  tw::LedgerCopies copies{host, secure};

  bool write() {
    auto written = tw::bench::writeLedgerItem(host, copies, item().snapshot);
    host.runUntilIdle();
    return written.done() && written.result();
  }
};

void BM_WriteItem(benchmark::State& state) {
  Stack stack;
  for (auto _ : state) {
    if (!stack.write()) state.SkipWithError("the write failed");
  }
  countMegabytes(state);
  state.counters["stored_mb"] = static_cast<double>(stack.host.storage()["ledger_cached_snapshot_u1"].size()) / 1e6;
}
BENCHMARK(BM_WriteItem)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ReadItem(benchmark::State& state) {
  Stack stack;
  if (!stack.write()) state.SkipWithError("the write failed");
  for (auto _ : state) {
    auto read = tw::bench::readLedgerItem(stack.copies);
    stack.host.runUntilIdle();
    if (!read.done() || read.result() != tw::bench::kLedgerItemTransactions) state.SkipWithError("the read failed");
  }
  countMegabytes(state);
}
BENCHMARK(BM_ReadItem)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The wire text alone, written and read without the cipher and the store.
void BM_WireTextOnly(benchmark::State& state) {
  tw::ledger::ReadContext context;
  context.nowMs = tw::bench::kLedgerItemNowMs;
  for (auto _ : state) {
    const auto text = tw::ledger::ledgerSnapshotToPlain(item().snapshot,
                                                        tw::ledger::WriteContext{.nowMs = tw::bench::kLedgerItemNowMs});
    auto snapshot = tw::ledger::parseLedgerSnapshot(text, context);
    benchmark::DoNotOptimize(snapshot);
  }
  countMegabytes(state);
}
BENCHMARK(BM_WireTextOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
