// An encrypted item of the size of a very large ledger cache (30 MB of JSON), written and read
// back on the test host through SecureJsonStorage: JSON text, key derivation, AES-256-CBC
// (OpenSSL) and Base64 together. "MB=.../s" counts megabytes (10^6 bytes) of the JSON value per
// second of wall time. The same item in the browser, on the page's own cipher:
// bench/storage/browser.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/storage/large_ledger.h"
#include "lib/platform/fake_host.h"
#include "lib/protocol/json.h"
#include "lib/storage/secure_json_storage.h"

namespace {

constexpr std::size_t kTargetBytes = 30 * 1000 * 1000;

const tw::protocol::Json& ledger() {
  static const tw::protocol::Json kLedger = tw::bench::largeLedger(kTargetBytes);
  return kLedger;
}

void reportSize(benchmark::State& state) {
  const auto megabytes = static_cast<double>(tw::protocol::dumpJson(ledger()).size()) / 1e6;
  state.counters["json_mb"] = megabytes;
  state.counters["MB"] =
      benchmark::Counter(megabytes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
BENCHMARK(BM_EncryptAndStore)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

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
BENCHMARK(BM_ReadAndDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same value without encryption, to tell the cipher's share from the JSON's.
void BM_PlainJsonWriteAndRead(benchmark::State& state) {
  for (auto _ : state) {
    const auto text = tw::protocol::dumpJson(ledger());
    auto json = tw::protocol::Json::parse(text);
    benchmark::DoNotOptimize(json);
  }
  reportSize(state);
}
BENCHMARK(BM_PlainJsonWriteAndRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
