// An encrypted item of the size of a large ledger cache (10 MB of JSON), written and read back
// on the test host: JSON text, key derivation, AES-256-CBC (OpenSSL) and Base64 together.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/platform/fake_host.h"
#include "lib/protocol/json.h"
#include "lib/storage/secure_json_storage.h"

namespace {

constexpr std::size_t kTargetBytes = 10 * 1000 * 1000;

// A ledger snapshot's shape: many small transaction objects.
tw::protocol::Json largeLedger() {
  tw::protocol::Json transactions = tw::protocol::Json::array();
  std::size_t bytes = 0;
  for (int i = 0; bytes < kTargetBytes; ++i) {
    tw::protocol::Json t{{"id", "txn_" + std::to_string(i)},
                         {"accountId", "acc_" + std::to_string(i % 17)},
                         {"amountMinor", -1250 - i % 9000},
                         {"currency", "EUR"},
                         {"categoryId", "cat_groceries"},
                         {"note", "Weekly groceries at the market, Überweisung " + std::to_string(i)},
                         {"createdAt", 1772442000000LL + i * 60000LL}};
    bytes += tw::protocol::dumpJson(t).size() + 1;
    transactions.push_back(std::move(t));
  }
  return tw::protocol::Json{{"revision", 42}, {"transactions", std::move(transactions)}};
}

const tw::protocol::Json& ledger() {
  static const tw::protocol::Json kLedger = largeLedger();
  return kLedger;
}

void reportSize(benchmark::State& state) {
  const auto bytes = tw::protocol::dumpJson(ledger()).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["json_mb"] = static_cast<double>(bytes) / 1e6;
}

void BM_EncryptAndStore(benchmark::State& state) {
  tw::FakeHost host;
  tw::SecureJsonStorage secure(host);
  for (auto _ : state) {
    auto written = secure.setEncryptedJsonItem("ledger_cached_snapshot_u1", ledger());
    host.runUntilIdle();
    if (!written.done() || !written.result()) state.SkipWithError("the write failed");
  }
  reportSize(state);
  state.counters["stored_mb"] = static_cast<double>(host.storage()["ledger_cached_snapshot_u1"].size()) / 1e6;
}
BENCHMARK(BM_EncryptAndStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadAndDecrypt(benchmark::State& state) {
  tw::FakeHost host;
  tw::SecureJsonStorage secure(host);
  auto written = secure.setEncryptedJsonItem("ledger_cached_snapshot_u1", ledger());
  host.runUntilIdle();
  if (!written.done() || !written.result()) state.SkipWithError("the write failed");
  for (auto _ : state) {
    auto read = secure.getEncryptedJsonItem("ledger_cached_snapshot_u1");
    host.runUntilIdle();
    if (!read.done() || !read.result()) state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(read);
  }
  reportSize(state);
}
BENCHMARK(BM_ReadAndDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same value without encryption, to tell the cipher's share from the JSON's.
void BM_PlainJsonWriteAndRead(benchmark::State& state) {
  for (auto _ : state) {
    const auto text = tw::protocol::dumpJson(ledger());
    auto json = tw::protocol::Json::parse(text);
    benchmark::DoNotOptimize(json);
  }
  reportSize(state);
}
BENCHMARK(BM_PlainJsonWriteAndRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
