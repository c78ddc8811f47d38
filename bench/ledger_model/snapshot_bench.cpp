// Reading and writing a 100,000-transaction ledger (about 25 MB of wire text): the budget is
// 150 ms each natively. The ledger is made here, deterministically, with the mix of fields a
// real one has (Cyrillic and Latin titles, notes, tags, attachments, a few places).
#include <benchmark/benchmark.h>

#include <string>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"

namespace {

using namespace tw::ledger;

// One fixed time in milliseconds, handed to both the writer's and the reader's context so that
// every run sees the same now.
constexpr double kNow = 1700000000000;

// Builds 12 accounts, 30 tags and 60 categories first, because each transaction refers to them by
// id. Transaction i uses acc(i%12) and cat_(i%60), and every fifth one also uses tags i%30 and
// (i+7)%30, so every reference resolves.
LedgerSnapshot makeLedger(int transactions) {
  LedgerSnapshot s;
  for (int i = 0; i < 12; ++i) {
    Account a;
    a.id = "acc" + std::to_string(i);
    a.title = "Account " + std::to_string(i);
    s.accounts.push_back(a);
  }
  for (int i = 0; i < 30; ++i) s.tagDefinitions.push_back({"tg_" + std::to_string(i), "Tag " + std::to_string(i)});
  for (int i = 0; i < 60; ++i) {
    Category c;
    c.id = "cat_" + std::to_string(i);
    c.title = "Категория " + std::to_string(i);
    s.categories.push_back(c);
  }
  const char* titles[] = {"Кофе и булочка", "Groceries at the market", "Salary", "Taxi ride home"};
  std::uint64_t seed = 7;
  // A fixed-seed linear congruential step; returning the top 31 bits gives the same ledger on
  // every run.
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  for (int i = 0; i < transactions; ++i) {
    Transaction t;
    // Ids grow with i and carry a suffix; for i = 5 this gives tx_lq1000005_abcd5.
    t.id = "tx_lq" + std::to_string(1000000 + i) + "_abcd" + std::to_string(i % 97);
    t.kind = static_cast<TxKind>(next() % 3);
    // Draws run from 0 to 4999999, so amounts run from 0.01 to 50000.00: a draw of 1234567 gives
    // 12345.68.
    t.amount = static_cast<double>(next() % 5000000) / 100 + 0.01;
    t.accountId = "acc" + std::to_string(i % 12);
    // The destination is the next account round the twelve, never the source itself.
    if (t.kind == TxKind::Transfer) t.toAccountId = "acc" + std::to_string((i + 1) % 12);
    t.title = titles[next() % 4];
    t.categoryId = "cat_" + std::to_string(i % 60);
    if (i % 2 == 0) t.note = "A longer note about this purchase with some detail, №" + std::to_string(i);
    // Transactions are one minute apart, so 100,000 of them span nearly 6,000,000,000 ms after the
    // start.
    t.at = 1700000000000.0 + i * 60000.0;
    if (i % 5 == 0) t.tagIds = {"tg_" + std::to_string(i % 30), "tg_" + std::to_string((i + 7) % 30)};
    if (i % 4 == 0)
      t.attachments.push_back({"att_" + std::to_string(i), "receipt-photo.jpg", "image/jpeg", 123456.0 + i});
    if (i % 50 == 0) t.place = TxPlace{55.75 + i * 1e-6, 37.61};
    if (i % 20 == 0) {
      t.recurringRuleId = "rr_abc";
      t.recurringOccurrenceKey = "2024-05-01";
    }
    s.transactions.push_back(std::move(t));
  }
  return s;
}

const std::string& ledgerText() {
  // Built once on the first call and then reused, so generating and writing the ledger stays
  // outside every timed loop.
  static const std::string kText = ledgerSnapshotToPlain(makeLedger(100000), WriteContext{kNow});
  return kText;
}

ReadContext context() {
  ReadContext c;
  c.nowMs = kNow;
  return c;
}

void BM_ParseLedger100k(benchmark::State& state) {
  const std::string& text = ledgerText();
  for (auto _ : state) {
    auto snapshot = parseLedgerSnapshot(text, context());
    benchmark::DoNotOptimize(snapshot);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseLedger100k)->Unit(benchmark::kMillisecond);

// The command-line tool's way: passes over a chunked source, one record at a time.
void BM_StreamLedger100kToASink(benchmark::State& state) {
  const std::string& text = ledgerText();
  struct Counting final : SnapshotSink {
    std::size_t count = 0;
    // The sink only counts, so the timing covers reading rather than storing transactions.
    void transaction(Transaction&&) override { ++count; }
  };
  for (auto _ : state) {
    Counting sink;
    StringSource source(text);
    auto read = readLedgerSnapshot(source, sink, context());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamLedger100kToASink)->Unit(benchmark::kMillisecond);

void BM_WriteLedger100k(benchmark::State& state) {
  // Parses once before timing so the loop measures writing only; the bytes reported are the
  // original text's size.
  const auto snapshot = parseLedgerSnapshot(ledgerText(), context());
  for (auto _ : state) {
    std::string text = ledgerSnapshotToPlain(*snapshot, WriteContext{kNow});
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ledgerText().size()));
}
BENCHMARK(BM_WriteLedger100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
