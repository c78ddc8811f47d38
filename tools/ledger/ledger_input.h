#pragma once
// The ledger a command reads: a file, or standard input ("-"), with the snapshot located inside
// it (snapshot_locator.h). Standard input is copied to an anonymous temporary file first, because
// the ledger reader takes its lists in several passes, and the snapshot of an export is known
// only once the whole export has been seen, while a pipe cannot go back; memory stays small
// either way. A regular file (and that copy) is mapped into memory and read in place; one
// that cannot be mapped is read in chunks.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "lib/core/c_handle.h"
#include "lib/core/result.h"
#include "lib/ledger_model/read.h"
#include "tools/ledger/mapped_file.h"
#include "tools/ledger/snapshot_locator.h"

namespace tw::ledgertool {

class LedgerInput {
 public:
  static Result<std::unique_ptr<LedgerInput>> open(const std::string& path);

  // The snapshot's bytes, positioned at their start.
  ledger::ByteSource& source() {
    if (inMemory_) return *inMemory_;
    return range_ ? static_cast<ledger::ByteSource&>(*range_) : *file_;
  }

 private:
  using File = CHandle<std::FILE, std::fclose>;
  LedgerInput() = default;

  File handle_;
  std::optional<ledger::FileSource> file_;
  std::optional<RangeSource> range_;
  std::optional<MappedFile> mapped_;
  std::optional<ledger::MemorySource> inMemory_;  // the snapshot's bytes in mapped_
};

}  // namespace tw::ledgertool
