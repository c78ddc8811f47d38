// The ledger provider's edits on a generated ledger of 100,000 transactions: what one change to
// the in-memory lists costs before the snapshot is saved, beside the cost of copying the whole
// ledger once, which no edit may pay. Prints the median and the least disturbed of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/ledger/ledger_edits.h"
#include "lib/ledger/published_lists.h"
#include "lib/ledger_model/snapshot.h"

namespace {

// This is the number of timed runs per edit. timeEditMs makes one more that is left out of the
// figures, so 15 timings are sorted and the median is the 8th.
constexpr int kRuns = 15;
constexpr double kNowMs = 1.7e12;

struct Timing {
  double median;
  double min;
};

using Edit = std::function<void(tw::ledger::LedgerSnapshot&)>;

// Each run edits a fresh copy, made and prepared outside the timed part.
Timing timeEditMs(const tw::ledger::LedgerSnapshot& base, const Edit& prepare, const Edit& edit) {
  std::vector<double> times;
  for (int i = 0; i <= kRuns; ++i) {
    // Copying and prepare stay outside the clock, so an edit's figure never includes the
    // full-ledger copy it starts from.
    tw::ledger::LedgerSnapshot ledger = base;
    if (prepare) prepare(ledger);
    const auto start = std::chrono::steady_clock::now();
    edit(ledger);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i > 0) times.push_back(ms);  // the first run warms the caches
  }
  std::sort(times.begin(), times.end());
  // With 15 sorted timings, index 7 is the median and front() is the fastest run.
  return {times[times.size() / 2], times.front()};
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t transactions = 100000;
  // Flags are read in pairs; an unknown flag skips its value, and a lone final argument is
  // ignored.
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--transactions") == 0) transactions = std::strtoull(argv[i + 1], nullptr, 10);

  tw::ledger::ReadContext readContext;
  readContext.nowMs = kNowMs;
  auto parsed = tw::ledger::parseLedgerSnapshot(
      tw::ledgergen::generateLedgerText({.transactions = transactions, .seed = 1}), readContext);
  // The rows below take front() of these lists, so each must hold at least one record.
  if (!parsed || parsed->accounts.empty() || parsed->categories.empty() || parsed->tagDefinitions.empty()) {
    std::fprintf(stderr, "the generated ledger does not read or lacks accounts, categories or tags\n");
    return 1;
  }
  const tw::ledger::LedgerSnapshot& base = *parsed;
  int draws = 0;
  // Draws are deterministic and shared across every run: 1/1000, 2/1000, ..., then 0 at the
  // thousandth. An edit's random input therefore varies between runs but not between invocations
  // of the bench.
  const tw::EditContext context{kNowMs, [&draws] { return static_cast<double>(++draws % 1000) / 1000.0; }};
  // Ids come from base, and every run edits a fresh copy of it, so each removal finds its record.
  const std::string middleTx = base.transactions[base.transactions.size() / 2].id;
  const std::string firstAccount = base.accounts.front().id;
  const std::string firstTag = base.tagDefinitions.front().id;
  std::string rootCategory = base.categories.front().id;
  // The first category without a parentId wins; if there is none, the first category stays.
  for (const auto& c : base.categories)
    if (!c.parentId) {
      rootCategory = c.id;
      break;
    }

  struct Row {
    const char* name;
    Edit edit;
    Edit prepare = nullptr;  // before the clock starts
  };
  // Rows without prepare leave it null, and timeEditMs then skips it. Only the room-in-the-list
  // row reserves double the capacity before the clock starts.
  const Row rows[] = {
      {"copy of the whole ledger (for scale)",
       [](tw::ledger::LedgerSnapshot& l) {
         // The copy is made and destroyed inside the timed part, so both its allocation and its
         // freeing count.
         auto copy = l;
         (void)copy;
       }},
      // The list's first growth moves every transaction; later additions find room.
      {"addTransaction (the list full)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::addTransaction(l, l.transactions.front(), context); }},
      {"addTransaction (room in the list)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::addTransaction(l, l.transactions.front(), context); },
       [](tw::ledger::LedgerSnapshot& l) { l.transactions.reserve(l.transactions.size() * 2); }},
      {"updateTransaction (the last)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::updateTransaction(l, l.transactions.back()); }},
      {"removeTransaction (the middle)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::removeTransaction(l, middleTx); }},
      {"removeAccount (with its transactions and rules)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::removeAccount(l, firstAccount); }},
      {"removeCategory (a root and its children)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::removeCategory(l, rootCategory); }},
      {"removeTag", [&](tw::ledger::LedgerSnapshot& l) { (void)tw::removeTag(l, firstTag); }},
      {"addCategory",
       [&](tw::ledger::LedgerSnapshot& l) {
         (void)tw::addCategory(l, {"Benchmark category", std::nullopt, std::nullopt}, context, "en");
       }},
      {"publishedAccounts (sorted, no overlay)",
       [&](tw::ledger::LedgerSnapshot& l) { (void)tw::publishedAccounts(l.accounts, {}, "en"); }},
  };
  // The list sizes are printed first, so figures from a different --transactions count can be told
  // apart.
  std::printf("ledger: %zu transactions, %zu accounts, %zu categories, %zu tags, %zu recurring rules\n",
              base.transactions.size(), base.accounts.size(), base.categories.size(), base.tagDefinitions.size(),
              base.recurringRules.size());
  for (const Row& row : rows) {
    const Timing t = timeEditMs(base, row.prepare, row.edit);
    // Names are padded to 50 columns, and times are shown in milliseconds to three decimals.
    std::printf("%-50s median %9.3f ms   min %9.3f ms\n", row.name, t.median, t.min);
  }
  return 0;
}
