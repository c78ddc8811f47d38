#pragma once
// Synthetic ledgers for benchmarks and tests: a seeded, realistic snapshot in its wire form
// (the nine lists, fields in wire order, optional fields left out), written as JSON text without
// the ledger library, so that it can feed that library's own tests and benchmarks.
//
// The same options give the same bytes on every machine. The transaction count sets the size
// (100,000 transactions make about 30 MB); the other lists grow with it at a slower pace.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tw::ledgergen {

struct GeneratorOptions {
  std::uint64_t transactions = 1000;
  std::uint64_t seed = 1;
};

// Receives the document in pieces of some tens of kilobytes, in order.
using TextSink = std::function<void(std::string_view)>;

void generateLedger(const GeneratorOptions& options, const TextSink& sink);
std::string generateLedgerText(const GeneratorOptions& options);

}  // namespace tw::ledgergen
