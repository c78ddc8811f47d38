// Merging and comparing a large ledger natively: the three-way merge that resolves a conflicting
// save, on a generated ledger of 100,000 transactions whose two copies each changed 1% of the
// records of every list (edits, additions and deletions, apart on each side), and the equality
// check on two equal copies. Prints the median and the least of several runs' wall time, and the
// median of their processor time, which other work on a shared machine does not inflate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/ledger_model/merge.h"
#include "lib/ledger_model/read.h"

namespace {

constexpr int kRuns = 9;
constexpr double kNowMs = 1.7e12;

struct Timing {
  double median;
  double min;        // the least disturbed run, for a machine shared with other work
  double cpuMedian;  // the processor time the process spent, which other work does not inflate
};

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times `work` alone; `prepare` runs before each run, untimed (fresh copies to move from).
template <class Prepare, class Work>
Timing timeMs(Prepare prepare, Work work) {
  prepare();
  work();  // warm-up
  std::vector<double> times, cpuTimes;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    const double cpuStart = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    cpuTimes.push_back(cpuMs() - cpuStart);
  }
  std::sort(times.begin(), times.end());
  std::sort(cpuTimes.begin(), cpuTimes.end());
  return {times[times.size() / 2], times.front(), cpuTimes[cpuTimes.size() / 2]};
}

// One side's changes to every list: a third of 1% of its records edited, a third deleted, and
// as many added, none of them touched by the other side (its own `side` picks other records).
template <class Record>
void change(std::vector<Record>& records, std::mt19937_64& random, const char* side, int parity) {
  const std::size_t count = std::max<std::size_t>(3, records.size() / 100);
  const std::size_t third = count / 3;
  const auto mine = [&] {
    for (;;) {
      const std::size_t at = random() % records.size();
      if (static_cast<int>(at % 2) == parity) return at;
    }
  };
  if (records.size() < 2) return;
  for (std::size_t i = 0; i < third; ++i) {
    Record& r = records[mine()];
    if constexpr (requires { r.title; })
      r.title += " (edited)";
    else
      r.pattern += " edited";
  }
  for (std::size_t i = 0; i < third; ++i) {
    Record added = records[mine()];
    added.id = std::string(side) + "-new-" + std::to_string(i);
    records.push_back(std::move(added));
  }
  std::vector<bool> gone(records.size());
  for (std::size_t i = 0; i < third; ++i) gone[mine()] = true;
  std::size_t at = 0;
  std::erase_if(records, [&](const Record&) { return gone[at++]; });
}

// A copy that shares no list with `s`: a plain copy shares them until one is changed, and the
// merge would then find nothing it may move from, and the comparison two lists known equal.
tw::ledger::LedgerSnapshot deepCopy(const tw::ledger::LedgerSnapshot& s) {
  tw::ledger::LedgerSnapshot copy = s;
  copy.accounts.mut();
  copy.groupDefinitions.mut();
  copy.transactions.mut();
  copy.categories.mut();
  copy.recurringRules.mut();
  copy.tagDefinitions.mut();
  copy.financeCategorizationRules.mut();
  copy.savingsGoals.mut();
  copy.debtPlans.mut();
  return copy;
}

void changeAll(tw::ledger::LedgerSnapshot& s, std::uint64_t seed, const char* side, int parity) {
  std::mt19937_64 random(seed);
  change(s.accounts.mut(), random, side, parity);
  change(s.groupDefinitions.mut(), random, side, parity);
  change(s.transactions.mut(), random, side, parity);
  change(s.categories.mut(), random, side, parity);
  change(s.recurringRules.mut(), random, side, parity);
  change(s.tagDefinitions.mut(), random, side, parity);
  change(s.financeCategorizationRules.mut(), random, side, parity);
  change(s.savingsGoals.mut(), random, side, parity);
  change(s.debtPlans.mut(), random, side, parity);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t transactions = 100000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--transactions") == 0) transactions = std::strtoull(argv[i + 1], nullptr, 10);
  const std::string text = tw::ledgergen::generateLedgerText({.transactions = transactions, .seed = 1});
  tw::ledger::ReadContext readContext;
  readContext.nowMs = kNowMs;
  auto parsed = tw::ledger::parseLedgerSnapshot(text, readContext);
  if (!parsed) {
    std::fprintf(stderr, "the generated ledger does not read: %s\n", parsed.error().message.c_str());
    return 1;
  }
  const tw::ledger::LedgerSnapshot base = std::move(parsed).value();
  tw::ledger::LedgerSnapshot local = base;
  tw::ledger::LedgerSnapshot remote = base;
  // Even positions for one side, odd for the other: the two never touch the same record.
  changeAll(local, 2, "local", 0);
  changeAll(remote, 3, "remote", 1);

  // The result is freed before each run, untimed: what giving its memory back costs is the
  // caller's, whenever it lets go of the old ledger.
  tw::ledger::LedgerSnapshot result, remoteCopy, localCopy;
  const Timing copying = timeMs([&] { result = {}; }, [&] { result = mergeLedgerSnapshots(remote, local, &base); });
  const std::size_t merged = result.transactions.size();
  const Timing keepingLocal = timeMs(
      [&] {
        result = {};
        remoteCopy = deepCopy(remote);
      },
      [&] { result = mergeLedgerSnapshots(std::move(remoteCopy), local, &base); });
  const Timing moving = timeMs(
      [&] {
        result = {};
        localCopy = deepCopy(local);
        remoteCopy = deepCopy(remote);
      },
      [&] { result = mergeLedgerSnapshots(std::move(remoteCopy), std::move(localCopy), &base); });
  const bool formsAgree = tw::ledger::ledgerSnapshotsEqual(result, mergeLedgerSnapshots(remote, local, &base));
  const tw::ledger::LedgerSnapshot twin = deepCopy(base);  // equal, but nothing shared with the base
  bool equal = false;
  const Timing equality = timeMs([] {}, [&] { equal = tw::ledger::ledgerSnapshotsEqual(base, twin); });

  std::printf("ledger: %zu transactions; each side changed 1%% of every list (%zu transactions merged)\n",
              base.transactions.size(), merged);
  std::printf("%-52s%10s%10s%10s\n", "operation (of 9 runs)", "median ms", "min ms", "cpu ms");
  const auto row = [](const char* name, Timing t) {
    std::printf("%-52s%10.1f%10.1f%10.1f\n", name, t.median, t.min, t.cpuMedian);
  };
  row("three-way merge, copying both copies", copying);
  row("three-way merge, moving the server's copy", keepingLocal);
  row("three-way merge, moving both", moving);
  row("ledgerSnapshotsEqual on two equal copies", equality);
  if (!equal) std::printf("warning: the two equal copies compared unequal\n");
  if (!formsAgree) std::printf("warning: moving and copying merged differently\n");
  return 0;
}
