// Reading and writing a large ledger natively: parseLedgerSnapshot and ledgerSnapshotToPlain on a
// generated ledger of 100,000 transactions (about 30 MB), plus the streaming read into a sink
// that keeps nothing (what `tallywise-ledger report` pays for reading). Prints the median of
// several runs; with --figures FILE also writes them as JSON for the browser half to compare.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/ledger_model/snapshot.h"

namespace {

constexpr int kRuns = 9;
constexpr double kNowMs = 1.7e12;

template <class Work>
double medianMs(Work work) {
  work();  // warm-up: caches, page faults of the first allocation
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* figuresPath = nullptr;
  std::uint64_t transactions = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--figures") == 0)
      figuresPath = argv[i + 1];
    else if (std::strcmp(argv[i], "--transactions") == 0)
      transactions = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const std::string text = tw::ledgergen::generateLedgerText({.transactions = transactions, .seed = 1});
  tw::ledger::ReadContext readContext;
  readContext.nowMs = kNowMs;
  const tw::ledger::WriteContext writeContext{.nowMs = kNowMs};

  auto parsed = tw::ledger::parseLedgerSnapshot(text, readContext);
  if (!parsed) {
    std::fprintf(stderr, "the generated ledger does not read: %s\n", parsed.error().message.c_str());
    return 1;
  }
  const bool identical = tw::ledger::ledgerSnapshotToPlain(*parsed, writeContext) == text;

  std::size_t kept = 0;
  const double parseMs = medianMs([&] {
    auto snapshot = tw::ledger::parseLedgerSnapshot(text, readContext);
    kept = snapshot ? snapshot->transactions.size() : 0;
  });
  std::size_t written = 0;
  const double writeMs = medianMs([&] { written = tw::ledger::ledgerSnapshotToPlain(*parsed, writeContext).size(); });
  struct Counter final : tw::ledger::SnapshotSink {
    std::size_t transactions = 0;
    void transaction(tw::ledger::Transaction&&) override { ++transactions; }
  };
  std::size_t streamed = 0;
  const double streamMs = medianMs([&] {
    Counter counter;
    tw::ledger::StringSource source(text);
    if (tw::ledger::readLedgerSnapshot(source, counter, readContext)) streamed = counter.transactions;
  });

  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("ledger: %llu transactions, %.1f MB of JSON; written back %s\n",
              static_cast<unsigned long long>(transactions), mb,
              identical ? "byte for byte the same" : "DIFFERENTLY (the generated ledger is not clean)");
  std::printf("%-44s%10s%12s\n", "operation (median of 9)", "ms", "MB/s");
  std::printf("%-44s%10.1f%12.0f\n", "parseLedgerSnapshot (text -> records)", parseMs, mb / parseMs * 1000);
  std::printf("%-44s%10.1f%12.0f\n", "ledgerSnapshotToPlain (records -> text)", writeMs, mb / writeMs * 1000);
  std::printf("%-44s%10.1f%12.0f\n", "readLedgerSnapshot into a counting sink", streamMs, mb / streamMs * 1000);
  if (kept != transactions || streamed != transactions || written != text.size())
    std::printf("warning: %zu parsed, %zu streamed, %zu bytes written\n", kept, streamed, written);
  if (figuresPath) {
    std::FILE* out = std::fopen(figuresPath, "w");
    if (!out) return 1;
    std::fprintf(out, "{\"parseMs\":%.3f,\"writeMs\":%.3f,\"bytes\":%zu}\n", parseMs, writeMs, text.size());
    std::fclose(out);
  }
  return 0;
}
