// libFuzzer target: any bytes through the snapshot reader, every way in (whole text, chunked
// source with its passes, one pass in the text's order with transactions cut to their totals'
// fields), then the writer. Invariants: the ways agree; whatever reads, written and read again,
// writes the same text (write(read(write(read(x)))) == write(read(x))).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// What a total needs of each transaction, as a report takes the lists: in the text's order.
class TotalsSink final : public tw::ledger::SnapshotSink {
 public:
  tw::ledger::SinkNeeds needs() const override { return {.textOrder = true, .transactionTotalsOnly = true}; }
  void listStarts(tw::ledger::RecordKind kind) override {
    if (kind == tw::ledger::RecordKind::Transaction) seen.clear();
  }
  void transaction(tw::ledger::Transaction&& record) override { seen.push_back(totalsOf(record)); }

  static std::string totalsOf(const tw::ledger::Transaction& tx) {
    std::string out(1, static_cast<char>(tx.kind));
    out.append(reinterpret_cast<const char*>(&tx.amount), sizeof tx.amount);
    out.append(reinterpret_cast<const char*>(&tx.at), sizeof tx.at);
    out += tx.accountId + '\0' + tx.toAccountId.value_or("-") + '\0' + tx.categoryId.value_or("-");
    return out;
  }

  std::vector<std::string> seen;
};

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
  MemorySource inPlace(text);
  TotalsSink totals;
  check(readLedgerSnapshot(inPlace, totals, context).ok() == whole.ok());
  if (!whole.ok()) return 0;
  check(totals.seen.size() == whole->transactions.size());
  for (std::size_t i = 0; i < totals.seen.size(); ++i)
    check(totals.seen[i] == TotalsSink::totalsOf(whole->transactions[i]));

  const std::string once = ledgerSnapshotToPlain(*whole, writing);
  check(ledgerSnapshotToPlain(*streamed, writing) == once);
  check(tw::isValidUtf8(once));
  auto again = parseLedgerSnapshot(once, context);
  check(again.ok());
  check(ledgerSnapshotToPlain(*again, writing) == once);
  return 0;
}
