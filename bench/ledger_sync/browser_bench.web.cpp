// The browser half of save_bench.cpp: one full save of a generated ledger of 100,000
// transactions through the front end's own sync code, on the page's own platform (Web Crypto,
// localStorage, the fetch bridge of web/native.js) against the real server that serves this page.
// The page's driver (browser/driver.js) chooses when each save starts and times it, with what
// the browser itself sees of the page's thread meanwhile; the module only composes the stack,
// makes the ledger and runs one save when asked.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/api/api_client.h"
#include "lib/core/api_bases.h"
#include "lib/ledger/ledger_copies.h"
#include "lib/ledger/ledger_sync.h"
#include "lib/platform/web_platform.h"
#include "lib/storage/secure_json_storage.h"

namespace {

// The same stack as the native benchmark, on the page's platform. The API client and the sync
// need the page's origin and the user, which the driver hands over once the page runs.
struct SavePage {
  tw::WebPlatform platform;
  tw::SecureJsonStorage secure{platform};
  tw::LedgerCopies copies{platform, secure};
  std::unique_ptr<tw::api::ApiClient> api;
  std::unique_ptr<tw::LedgerSync> sync;
  tw::ledger::LedgerSnapshot ledger;
  std::string uid;
};

SavePage& page() {
  static SavePage instance;
  return instance;
}

void log(const std::string& line) { page().platform.log(tw::LogLevel::Info, line); }

// The driver's hook: whether the save succeeded and the revision the server holds after it.
EM_JS(void, tw_bench_save_done, (int ok, double revision), { window.benchSaveDone(ok, revision); });

tw::Task<void> saveOnce(int run) {
  auto& p = page();
  p.ledger.transactions[static_cast<std::size_t>(run) % p.ledger.transactions.size()].title =
      "Edited " + std::to_string(run);
  // The snapshot goes by value, as the provider hands over its own: copied like in the native run.
  tw::ledger::LedgerSnapshot snapshot = p.ledger;
  auto saved = co_await p.sync->saveLedgerSnapshot(p.uid, std::move(snapshot));
  if (!saved) log("ledger save bench: the save failed: " + saved.error().message);
  tw_bench_save_done(saved ? 1 : 0, p.sync->ledgerRevision());
}

}  // namespace

extern "C" {

// Makes the ledger in the page (the same generator and seed as the native run) and reads it as
// the application does. Answers the size of its wire text in bytes, or -1.
EMSCRIPTEN_KEEPALIVE int tw_bench_prepare(std::uint32_t transactions) {
  auto& p = page();
  std::string text = tw::ledgergen::generateLedgerText({transactions, 1});
  auto parsed = tw::ledger::parseLedgerSnapshot(text, tw::ledger::ReadContext{});
  if (!parsed || parsed->transactions.empty()) return -1;
  p.ledger = std::move(parsed).value();
  return static_cast<int>(text.size());
}

// The API below the page's own origin (same-origin, as the server serves the page), signed in.
EMSCRIPTEN_KEEPALIVE void tw_bench_sign_in(char* origin, std::uint32_t originLength, char* accessToken,
                                           std::uint32_t tokenLength, char* uid, std::uint32_t uidLength) {
  auto& p = page();
  const std::string base = tw::takeHostBlock(origin, originLength) + "/api";
  p.api = std::make_unique<tw::api::ApiClient>(p.platform, tw::makeApiBases(base, ""));
  p.api->setAccessToken(tw::takeHostBlock(accessToken, tokenLength));
  p.sync = std::make_unique<tw::LedgerSync>(p.platform, *p.api, p.copies);
  p.uid = tw::takeHostBlock(uid, uidLength);
}

// Starts one save after changing the title of one transaction; the driver hears of its end
// through benchSaveDone.
EMSCRIPTEN_KEEPALIVE void tw_bench_save(int run) { (void)saveOnce(run); }

EMSCRIPTEN_KEEPALIVE void tw_timer_fired(std::uint32_t id) { page().platform.timerFired(id); }
EMSCRIPTEN_KEEPALIVE void tw_run_posted() { page().platform.runPosted(); }
EMSCRIPTEN_KEEPALIVE void tw_invoke_done(std::uint32_t callId, int ok, char* payload, std::uint32_t len) {
  page().platform.invokeDone(callId, ok != 0, tw::takeHostBlock(payload, len));
}
EMSCRIPTEN_KEEPALIVE void tw_cipher_done(std::uint32_t callId, int ok, char* output, std::uint32_t len) {
  page().platform.cipherDone(callId, ok != 0, tw::takeHostBlock(output, len));
}

}  // extern "C"
