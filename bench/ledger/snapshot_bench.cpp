// Reading and writing a large ledger natively: parseLedgerSnapshot and ledgerSnapshotToPlain on a
// generated ledger of 100,000 transactions (about 30 MB), plus the streaming read into a sink
// that keeps nothing: in chunks with the lists in the sink's order, and in place in one pass
// with only the transactions' totals fields (what `tallywise-ledger report` pays for reading).
// Prints the median of several runs; with --figures FILE also writes them as JSON for the
// browser half to compare.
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

struct Timing {
  double median;
  double min;  // the least disturbed run, for a machine shared with other work
};

template <class Work>
Timing timeMs(Work work) {
  work();  // warm-up: caches, page faults of the first allocation
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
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

  // The parsed ledgers are kept until every run is timed, and freed apart: what the parse costs
  // is one figure, what giving its memory back costs another.
  std::size_t kept = 0;
  std::vector<tw::ledger::LedgerSnapshot> parsedRuns;
  parsedRuns.reserve(kRuns + 1);
  const Timing parse = timeMs([&] {
    auto snapshot = tw::ledger::parseLedgerSnapshot(text, readContext);
    kept = snapshot ? snapshot->transactions.size() : 0;
    if (snapshot) parsedRuns.push_back(std::move(snapshot).value());
  });
  const auto freeStart = std::chrono::steady_clock::now();
  const std::size_t freedRuns = parsedRuns.size();
  parsedRuns.clear();
  const double freeMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freeStart).count() /
      static_cast<double>(std::max<std::size_t>(1, freedRuns));
  std::size_t written = 0;
  const Timing write = timeMs([&] { written = tw::ledger::ledgerSnapshotToPlain(*parsed, writeContext).size(); });
  struct Counter final : tw::ledger::SnapshotSink {
    std::size_t transactions = 0;
    void transaction(tw::ledger::Transaction&&) override { ++transactions; }
  };
  std::size_t streamed = 0;
  const Timing stream = timeMs([&] {
    Counter counter;
    tw::ledger::StringSource source(text);
    if (tw::ledger::readLedgerSnapshot(source, counter, readContext)) streamed = counter.transactions;
  });
  struct TotalsCounter final : tw::ledger::SnapshotSink {
    std::size_t transactions = 0;
    tw::ledger::SinkNeeds needs() const override { return {.textOrder = true, .transactionTotalsOnly = true}; }
    void listStarts(tw::ledger::RecordKind kind) override {
      if (kind == tw::ledger::RecordKind::Transaction) transactions = 0;
    }
    void transaction(tw::ledger::Transaction&&) override { ++transactions; }
  };
  std::size_t totalled = 0;
  const Timing totals = timeMs([&] {
    TotalsCounter counter;
    tw::ledger::MemorySource source(text);
    if (tw::ledger::readLedgerSnapshot(source, counter, readContext)) totalled = counter.transactions;
  });

  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("ledger: %llu transactions, %.1f MB of JSON; written back %s\n",
              static_cast<unsigned long long>(transactions), mb,
              identical ? "byte for byte the same" : "DIFFERENTLY (the generated ledger is not clean)");
  std::printf("%-44s%10s%10s%10s\n", "operation (of 9 runs)", "median ms", "min ms", "MB/s");
  const auto row = [&](const char* name, Timing t) {
    std::printf("%-44s%10.1f%10.1f%10.0f\n", name, t.median, t.min, mb / t.median * 1000);
  };
  row("parseLedgerSnapshot (text -> records)", parse);
  std::printf("%-44s%10.1f  (mean of %zu)\n", "freeing one parsed ledger", freeMs, freedRuns);
  row("ledgerSnapshotToPlain (records -> text)", write);
  row("readLedgerSnapshot into a counting sink", stream);
  row("the same in place, one pass, totals fields", totals);
  if (kept != transactions || streamed != transactions || totalled != transactions || written != text.size())
    std::printf("warning: %zu parsed, %zu streamed, %zu totalled, %zu bytes written\n", kept, streamed, totalled,
                written);
  if (figuresPath) {
    std::FILE* out = std::fopen(figuresPath, "w");
    if (!out) return 1;
    std::fprintf(out, "{\"parseMs\":%.3f,\"writeMs\":%.3f,\"parseMinMs\":%.3f,\"writeMinMs\":%.3f,\"bytes\":%zu}\n",
                 parse.median, write.median, parse.min, write.min, text.size());
    std::fclose(out);
  }
  return 0;
}
