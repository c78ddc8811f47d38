/*
 * Each command opens the ledger through readInto and streams its snapshot into a SnapshotSink,
 * then prints what that sink gathered. check uses a bare sink that only fills the ReadReport,
 * normalize writes through SnapshotWriter, and report sums ExpenseReport totals into CSV. Every
 * read or write failure goes through fail, which names the path, or "standard input" for "-".
 */
#include "tools/ledger/commands.h"

#include <chrono>
#include <cstdio>

#include "tools/ledger/check_summary.h"
#include "tools/ledger/ledger_input.h"
#include "tools/ledger/snapshot_writer.h"

namespace tw::ledgertool {
namespace {

// Wall-clock milliseconds since the epoch, as the read and write contexts take them.
double nowMs() {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

int fail(const std::string& path, const Error& error) {
  const std::string name = path == "-" ? "standard input" : path;
  std::fprintf(stderr, "tallywise-ledger: %s: %s\n", name.c_str(), error.message.c_str());
  return 1;
}

// Opens the ledger and streams it to `sink`.
Result<void> readInto(const std::string& path, ledger::SnapshotSink& sink, ledger::ReadReport* report) {
  // input lives until readInto returns, so its source stays valid for the whole read.
  TW_TRY(auto input, LedgerInput::open(path));
  ledger::ReadContext context;
  context.nowMs = nowMs();
  context.report = report;
  return ledger::readLedgerSnapshot(input->source(), sink, context);
}

bool writeAll(const std::string& text) {
  // A short write or a failed flush, such as on a full disk or closed pipe, gives exit code 1.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

int runCheck(const std::string& path) {
  ledger::ReadReport report;
  ledger::SnapshotSink ignore;
  if (auto read = readInto(path, ignore, &report); !read) return fail(path, read.error());
  return writeAll(checkSummary(report)) ? 0 : 1;
}

int runNormalize(const std::string& path) {
  SnapshotWriter writer(stdout, ledger::WriteContext{nowMs()});
  if (auto read = readInto(path, writer, nullptr); !read) return fail(path, read.error());
  // The writer's error is reported under the input's path, as read errors are.
  if (auto written = writer.finish(); !written) return fail(path, written.error());
  return 0;
}

int runReport(const std::string& path, MonthRange range) {
  LocalMonths months;
  ExpenseReport report(months, range);
  if (auto read = readInto(path, report, nullptr); !read) return fail(path, read.error());
  return writeAll(report.csv()) ? 0 : 1;
}

}  // namespace tw::ledgertool
