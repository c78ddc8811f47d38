#pragma once
// The value the encrypted-item benchmarks store, natively and in the browser: a ledger
// snapshot's shape (many small transaction objects) of a given size as JSON text.
#include <cstddef>

#include "lib/protocol/json.h"

namespace tw::bench {

// About `bytes` of JSON text: the first transaction that reaches the size is the last one.
protocol::Json largeLedger(std::size_t bytes);

}  // namespace tw::bench
