/*
 * Builds a ledger-shaped JSON value, a revision and an array of small transaction objects, by
 * appending transactions until the counted text reaches the requested size.
 */
#include "bench/storage/large_ledger.h"

#include <string>

namespace tw::bench {

protocol::Json largeLedger(std::size_t bytes) {
  protocol::Json transactions = protocol::Json::array();
  std::size_t size = 0;
  // The size is checked before each transaction is built, so a request of 0 bytes gives an empty
  // array.
  for (int i = 0; size < bytes; ++i) {
    // The fields cycle with i: i = 0 gives amountMinor -1250 and i = 9001 gives -1251, accountId
    // repeats every 17 transactions, and createdAt moves one minute per transaction.
    protocol::Json t{{"id", "txn_" + std::to_string(i)},
                     {"accountId", "acc_" + std::to_string(i % 17)},
                     {"amountMinor", -1250 - i % 9000},
                     {"currency", "EUR"},
                     {"categoryId", "cat_groceries"},
                     {"note", "Weekly groceries at the market, Überweisung " + std::to_string(i)},
                     {"createdAt", 1772442000000LL + i * 60000LL}};
    // Only the transactions' own dumped text counts, plus one byte each; the envelope with the
    // revision is not counted.
    size += protocol::dumpJson(t).size() + 1;
    transactions.push_back(std::move(t));
  }
  return protocol::Json{{"revision", 42}, {"transactions", std::move(transactions)}};
}

}  // namespace tw::bench
