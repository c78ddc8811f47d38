// The browser half of the snapshot benchmark: the same parse and write as the native one, on the
// same generated ledger, called from the page, which times each call.
#include <emscripten/emscripten.h>

#include <string>

#include "lib/ledger_model/snapshot.h"

namespace {

struct BenchState {
  std::string text;
  tw::ledger::LedgerSnapshot snapshot;
  std::string written;
};

BenchState& state() {
  static BenchState instance;
  return instance;
}

constexpr double kNowMs = 1.7e12;

}  // namespace

extern "C" {

// Room for the ledger's text; the page copies the bytes in.
EMSCRIPTEN_KEEPALIVE char* ledger_bench_text(int size) {
  state().text.resize(static_cast<std::size_t>(size));
  return state().text.data();
}

// Transactions read, or -1.
EMSCRIPTEN_KEEPALIVE int ledger_bench_parse() {
  tw::ledger::ReadContext context;
  context.nowMs = kNowMs;
  auto parsed = tw::ledger::parseLedgerSnapshot(state().text, context);
  if (!parsed) return -1;
  state().snapshot = std::move(*parsed);
  return static_cast<int>(state().snapshot.transactions.size());
}

// Bytes written.
EMSCRIPTEN_KEEPALIVE int ledger_bench_write() {
  state().written = tw::ledger::ledgerSnapshotToPlain(state().snapshot, tw::ledger::WriteContext{.nowMs = kNowMs});
  return static_cast<int>(state().written.size());
}

EMSCRIPTEN_KEEPALIVE int ledger_bench_round_trip_identical() { return state().written == state().text ? 1 : 0; }

}  // extern "C"
