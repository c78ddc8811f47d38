/*
 * Builds the check report by visiting each RecordKind in index order. Each kind gets a line of
 * kept, repaired and dropped counts, followed by its reasons. A closing verdict line uses totals
 * summed over all lists.
 */
#include "tools/ledger/check_summary.h"

namespace tw::ledgertool {
namespace {

// Each reason is one indented line, such as "  dropped 3: <text>"; an empty vector adds nothing.
void appendReasons(std::string& out, std::string_view verb, const std::vector<ledger::ReadReport::Reason>& reasons) {
  for (const auto& reason : reasons) {
    out += "  ";
    out += verb;
    out += ' ';
    out += std::to_string(reason.count);
    out += ": ";
    out += reason.text;
    out += '\n';
  }
}

}  // namespace

std::string checkSummary(const ledger::ReadReport& report) {
  std::string out;
  std::size_t dropped = 0;
  std::size_t repaired = 0;
  for (std::size_t i = 0; i < ledger::kRecordKindCount; ++i) {
    const auto kind = static_cast<ledger::RecordKind>(i);
    const auto& counts = report[kind];
    out += ledger::listKey(kind);
    out += ": " + std::to_string(counts.kept) + " kept (" + std::to_string(counts.repaired) + " repaired), " +
           std::to_string(counts.dropped) + " dropped\n";
    appendReasons(out, "dropped", counts.dropReasons);
    appendReasons(out, "repaired", counts.repairReasons);
    dropped += counts.dropped;
    repaired += counts.repaired;
  }
  if (report.tagsCreatedFromTitles > 0)
    out += "tag definitions made from legacy tag titles: " + std::to_string(report.tagsCreatedFromTitles) + "\n";
  // Tags made from titles alone also fail the clean test, giving "0 repaired, 0 dropped: the
  // ledger would change on its next save".
  out += dropped == 0 && repaired == 0 && report.tagsCreatedFromTitles == 0
             ? "clean: every record reads as stored\n"
             : std::to_string(repaired) + " repaired, " + std::to_string(dropped) +
                   " dropped: the ledger would change on its next save\n";
  return out;
}

}  // namespace tw::ledgertool
