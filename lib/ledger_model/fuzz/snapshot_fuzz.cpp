// libFuzzer target: any bytes through the snapshot reader, both ways in (whole text and chunked
// source with its passes), then the writer. Invariants: the two ways agree; whatever reads,
// written and read again, writes the same text (write(read(write(read(x)))) == write(read(x))).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/core/utf8.h"
#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"

namespace {

tw::ledger::ReadContext fuzzContext() {
  tw::ledger::ReadContext context;
  context.nowMs = 1700000000000;
  context.holdingEntryFallbackMs = 946684800000;
  return context;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::ledger;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ReadContext context = fuzzContext();
  const WriteContext writing{context.nowMs};

  auto whole = parseLedgerSnapshot(text, context);
  StringSource source(text);
  auto streamed = parseLedgerSnapshot(source, context);
  check(whole.ok() == streamed.ok());
  if (!whole.ok()) return 0;

  const std::string once = ledgerSnapshotToPlain(*whole, writing);
  check(ledgerSnapshotToPlain(*streamed, writing) == once);
  check(tw::isValidUtf8(once));
  auto again = parseLedgerSnapshot(once, context);
  check(again.ok());
  check(ledgerSnapshotToPlain(*again, writing) == once);
  return 0;
}
