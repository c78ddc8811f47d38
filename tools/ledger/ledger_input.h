#pragma once
// The ledger a command reads: a file, or standard input ("-"), with the snapshot located inside
// it (snapshot_locator.h). Standard input is copied to an anonymous temporary file first, because
// the ledger reader takes its lists in several passes and a pipe cannot go back; memory stays
// small either way.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "lib/core/c_handle.h"
#include "lib/core/result.h"
#include "lib/ledger_model/read.h"
#include "tools/ledger/snapshot_locator.h"

namespace tw::ledgertool {

class LedgerInput {
 public:
  static Result<std::unique_ptr<LedgerInput>> open(const std::string& path);

  // The snapshot's bytes, positioned at their start.
  ledger::ByteSource& source() { return range_ ? static_cast<ledger::ByteSource&>(*range_) : *file_; }

 private:
  using File = CHandle<std::FILE, std::fclose>;
  LedgerInput() = default;

  File handle_;
  std::optional<ledger::FileSource> file_;
  std::optional<RangeSource> range_;
};

}  // namespace tw::ledgertool
