// tallywise-ledger-gen: writes a synthetic ledger snapshot (JSON) for benchmarks and tests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/ledger_generator/ledger_generator.h"

namespace {

constexpr std::string_view kUsage =
    "usage: tallywise-ledger-gen --transactions N --seed S [-o FILE]\n"
    "Writes a synthetic ledger snapshot with N transactions as JSON to FILE (standard output without -o).\n"
    "The same N and S always give the same bytes.\n";

// Requires a leading digit, which rejects the signs and spaces that strtoull would accept, and
// requires the whole argument to be consumed; errno catches values beyond uint64.
bool parseCount(const char* text, std::uint64_t& value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

// Usage errors exit with 2; I/O failures in main exit with 1.
int usageError(const std::string& message) {
  std::fprintf(stderr, "tallywise-ledger-gen: %s\n%.*s", message.c_str(), static_cast<int>(kUsage.size()),
               kUsage.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tw::ledgergen::GeneratorOptions options;
  bool haveCount = false;
  const char* outputPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // value is the following argument, or null at the end. Options that use it skip it with ++i,
    // and a repeated option overrides the earlier one.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (arg == "--transactions" || arg == "--seed") {
      auto& target = arg == "--seed" ? options.seed : options.transactions;
      if (!parseCount(value, target)) return usageError(std::string(arg) + " needs a whole number");
      // Only --transactions is required; the seed keeps its default of 1.
      haveCount = haveCount || arg == "--transactions";
      ++i;
    } else if (arg == "-o" || arg == "--output") {
      if (value == nullptr) return usageError("-o needs a file name");
      outputPath = value;
      ++i;
    } else {
      return usageError("unknown option " + std::string(arg));
    }
  }
  if (!haveCount) return usageError("--transactions is required");

  std::FILE* out = outputPath ? std::fopen(outputPath, "wb") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "tallywise-ledger-gen: cannot write %s: %s\n", outputPath, std::strerror(errno));
    return 1;
  }
  bool written = true;
  tw::ledgergen::generateLedger(options, [&](std::string_view piece) {
    // After a failed write, later pieces are skipped, but generation still runs to the end.
    written = written && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  // Flush and close errors count too, so a failure reported only then still fails the run; stdout
  // is flushed but never closed.
  written = std::fflush(out) == 0 && written;
  if (outputPath) written = std::fclose(out) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "tallywise-ledger-gen: writing failed: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
