/*
 * open builds a chain of sources: a FILE handle (standard input copied to a temporary file first),
 * a FileSource over it, then either a memory view of the mapped snapshot or a RangeSource limiting
 * the FileSource to it. source() chooses among these, so they are built in that order and live
 * together in one LedgerInput.
 */
#include "tools/ledger/ledger_input.h"

#include <cerrno>
#include <cstring>

namespace tw::ledgertool {
namespace {

Error ioError(const std::string& what) {
  return Error(std::string(ledger::kErrorIo), what + ": " + std::strerror(errno));
}

}  // namespace

Result<std::unique_ptr<LedgerInput>> LedgerInput::open(const std::string& path) {
  std::unique_ptr<LedgerInput> input(new LedgerInput());
  if (path == "-") {
    input->handle_.reset(std::tmpfile());
    if (!input->handle_) return ioError("cannot make a temporary file for standard input");
    char buffer[64 * 1024];
    for (;;) {
      // A short read means end of input or an error; ferror afterwards tells them apart.
      const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
      if (got > 0 && std::fwrite(buffer, 1, got, input->handle_.get()) != got)
        return ioError("cannot copy standard input to a temporary file");
      if (got < sizeof buffer) break;
    }
    if (std::ferror(stdin)) return ioError("cannot read standard input");
    // Flushed before rewinding, so that mapping and reading see every copied byte.
    if (std::fflush(input->handle_.get()) != 0) return ioError("cannot copy standard input to a temporary file");
    std::rewind(input->handle_.get());
  } else {
    input->handle_.reset(std::fopen(path.c_str(), "rb"));
    if (!input->handle_) return ioError("cannot open " + path);
  }
  input->file_.emplace(input->handle_.get());
  // A failed map leaves mapped_ empty and the chunked path below is taken.
  input->mapped_ = MappedFile::map(fileno(input->handle_.get()));
  if (input->mapped_) {
    const std::string_view text = input->mapped_->text();
    ledger::MemorySource whole(text);
    TW_TRY(const SnapshotLocation location, locateSnapshot(whole));
    // A snapshot with no end runs to the end of the text: begin 10 in 100 bytes gives bytes 10 to
    // 99.
    const std::uint64_t end = location.end.value_or(text.size());
    input->inMemory_.emplace(text.substr(location.begin, end - location.begin));
  } else {
    TW_TRY(const SnapshotLocation location, locateSnapshot(*input->file_));
    // A range is added only when the snapshot is not the whole file; otherwise file_ is read
    // directly.
    if (location.begin != 0 || location.end) input->range_.emplace(*input->file_, location.begin, location.end);
  }
  // Locating may have read ahead, so the chosen source is put back at the snapshot's start.
  if (!input->source().seek(0)) return Error(std::string(ledger::kErrorIo), "cannot go back to the start of " + path);
  return input;
}

}  // namespace tw::ledgertool
