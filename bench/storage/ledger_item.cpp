/*
 * Makes the benchmarks' ledger item and runs one write or one read of it through LedgerCopies,
 * always under kLedgerItemUid. The generated text is parsed into records once. Each write turns
 * the records back into wire text and caches it at revision 42. Each read loads the cached copy
 * back into records.
 */
#include "bench/storage/ledger_item.h"

#include <utility>

#include "bench/ledger_generator/ledger_generator.h"

namespace tw::bench {

ledger::LedgerSnapshot ledgerItemSnapshot(std::size_t& textBytes) {
  const std::string text = ledgergen::generateLedgerText({.transactions = kLedgerItemTransactions, .seed = 1});
  textBytes = text.size();
  ledger::ReadContext context;
  context.nowMs = kLedgerItemNowMs;
  auto snapshot = ledger::parseLedgerSnapshot(text, context);
  // A text that does not parse gives an empty snapshot, so later checks compare against zero
  // transactions.
  return snapshot ? std::move(snapshot).value() : ledger::LedgerSnapshot{};
}

Task<bool> writeLedgerItem(Platform& platform, LedgerCopies& copies, const ledger::LedgerSnapshot& snapshot) {
  SharedText text = co_await writeLedgerText(platform, snapshot);
  std::string uid = kLedgerItemUid;
  co_await copies.cacheLedgerSnapshot(std::move(uid), std::move(text), 42);
  // The result of caching is not inspected; success means the store now reports revision 42 for
  // the uid.
  co_return copies.loadCachedLedgerRevisionOrNull(kLedgerItemUid) == 42;
}

Task<std::optional<std::size_t>> readLedgerItem(LedgerCopies& copies) {
  std::string uid = kLedgerItemUid;
  auto snapshot = co_await copies.loadCachedLedgerSnapshot(std::move(uid));
  if (!snapshot) co_return std::nullopt;
  co_return snapshot->transactions.size();
}

}  // namespace tw::bench
