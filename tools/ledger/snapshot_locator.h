#pragma once
// Finds the ledger snapshot inside a JSON file: the file may be a snapshot itself (an object
// holding some of the nine lists) or an export that wraps one under "snapshot" (the server's
// export document), "ledger" or "data", possibly a few levels down.
//
// The file is judged as the app's JSON.parse would see it: an export must be one valid JSON
// object with nothing but white space after it (a cut-off or damaged export is unreadable, even
// when its snapshot is whole), and where a member name repeats, its last value counts. Between
// different wrapper members the order above decides, and an object with any of the lists is the
// snapshot itself. Only the structure is scanned, in one pass with the ledger reader's own JSON
// rules, in place for text in memory and through a small buffer otherwise, so a file of any size
// costs no memory; the snapshot's records are left to the ledger reader.
#include <cstdint>
#include <optional>

#include "lib/core/result.h"
#include "lib/ledger_model/read.h"

namespace tw::ledgertool {

struct SnapshotLocation {
  std::uint64_t begin = 0;
  // Past the snapshot's closing brace; none for a snapshot at the top, which runs to the end of
  // the source (what follows it is the reader's to judge).
  std::optional<std::uint64_t> end;
};

// Error codes besides the ledger reader's: the file holds JSON, but no snapshot anywhere
// expected.
inline constexpr std::string_view kErrorNotLedger = "ledger.not_a_ledger";

// Reads `source` from its start; leaves it at an unspecified position. The location is known
// only at the end of the export (a later member may replace the snapshot), so the caller reads
// the snapshot by going back to it: `source` must be seekable.
Result<SnapshotLocation> locateSnapshot(ledger::ByteSource& source);

// The bytes [begin, end) of another source (to its end when `end` is none), as a source of their own (seekable when it
// is).
class RangeSource final : public ledger::ByteSource {
 public:
  RangeSource(ledger::ByteSource& inner, std::uint64_t begin, std::optional<std::uint64_t> end);
  Result<std::size_t> read(char* buffer, std::size_t size) override;
  bool seek(std::uint64_t offset) override;

 private:
  ledger::ByteSource& inner_;
  std::uint64_t begin_;
  std::uint64_t end_;
  std::uint64_t position_ = 0;
  bool positioned_ = false;
};

}  // namespace tw::ledgertool
