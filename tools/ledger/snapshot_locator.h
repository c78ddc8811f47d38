#pragma once
// Finds the ledger snapshot inside a JSON file: the file may be a snapshot itself (an object
// holding some of the nine lists) or an export that wraps one under "snapshot" (the server's
// export document), "ledger" or "data", possibly a few levels down. Only the structure is
// scanned, through the source's own small buffer, so a file of any size costs no memory; the
// snapshot's content is left to the ledger reader.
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

// Reads `source` from its start; leaves it at an unspecified position.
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
