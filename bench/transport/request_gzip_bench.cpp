// Gzip of the ledger's upload as the shell's bridge does it (shell/request_compression.h), at the
// level it uses and the levels around it, on a generated ledger of 100,000 transactions (about
// 30 MB of JSON): the size sent and the time the upload waits for it. Prints the median and the
// least of several runs' wall time and the median processor time, which other work on a shared
// machine does not inflate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/ledger_generator/ledger_generator.h"
#include "shell/request_compression.h"

namespace {

constexpr int kRuns = 5;

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t transactions = 100000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--transactions") == 0) transactions = std::strtoull(argv[i + 1], nullptr, 10);
  const std::string text = tw::ledgergen::generateLedgerText({.transactions = transactions, .seed = 1});
  const double megabytes = static_cast<double>(text.size()) / 1e6;

  std::printf("ledger: %llu transactions, %.1f MB of JSON; %d runs per level\n",
              static_cast<unsigned long long>(transactions), megabytes, kRuns);
  std::printf("%-22s%12s%10s%12s%10s%10s%10s\n", "level", "gzip MB", "of JSON", "median ms", "min ms", "cpu ms",
              "MB/s");
  for (const int level : {1, 2, 3, 4, 5, 6, 9}) {
    std::vector<double> wall, cpu;
    std::size_t size = 0;
    for (int run = 0; run < kRuns; ++run) {
      const double cpuStart = cpuMs();
      const auto start = std::chrono::steady_clock::now();
      auto stream = tw::shell::gzipBytes(text, level);
      wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      cpu.push_back(cpuMs() - cpuStart);
      if (!stream) {
        std::fprintf(stderr, "level %d: %s\n", level, stream.error().message.c_str());
        return 1;
      }
      size = stream.value().size();
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = wall[wall.size() / 2];
    char name[32];
    std::snprintf(name, sizeof name, "%d%s", level, level == tw::shell::kRequestGzipLevel ? " (the bridge's)" : "");
    std::printf("%-22s%12.2f%9.1f%%%12.1f%10.1f%10.1f%10.0f\n", name, static_cast<double>(size) / 1e6,
                100.0 * static_cast<double>(size) / static_cast<double>(text.size()), median, wall.front(),
                cpu[cpu.size() / 2], megabytes / (cpu[cpu.size() / 2] / 1e3));
  }
  return 0;
}
