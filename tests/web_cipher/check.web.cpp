// The encrypted items on the page's own cipher (Web Crypto, and spark-md5 for the key
// derivation) in headless Chromium: OpenSSL's container read, our container written and read,
// a wrong passphrase refused, and the time a large item takes. run.mjs drives it and checks what
// the page stored with the openssl command.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <memory>
#include <string>

#include "lib/platform/web_platform.h"
#include "lib/protocol/json.h"
#include "lib/storage/secure_json_storage.h"
#include "lib/storage/storage_keys.h"

namespace {

using tw::protocol::Json;

struct CheckPage {
  tw::WebPlatform platform;
  tw::SecureJsonStorage secure{platform};
  int failures = 0;
};

CheckPage& page() {
  static CheckPage instance;
  return instance;
}

void report(bool ok, const std::string& what) {
  if (!ok) ++page().failures;
  page().platform.log(ok ? tw::LogLevel::Info : tw::LogLevel::Error, std::string(ok ? "ok - " : "not ok - ") + what);
}

// Written by `openssl enc -aes-256-cbc -md md5 -a -salt -pass pass:<kPassphrase>` (the native
// tests hold the same fixture).
constexpr const char* kPassphrase = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kOpensslItem =
    "enc:v1:U2FsdGVkX19d3GlKB3wBcPkr4mizut2wh86Tjt/kc1SVNxeyCUr/Isuwc7zmeFX2"
    "wYhvO1Gg/xEfrFgxfpvhLfWkm0K0GH/c4oZuf4OgqaNMMpaBdY2A9W5YuY4H1T5c";

Json ledgerOfSize(std::size_t bytes) {
  Json transactions = Json::array();
  for (std::size_t i = 0, size = 0; size < bytes; ++i) {
    Json t{{"id", "txn_" + std::to_string(i)}, {"amountMinor", -1250}, {"note", "Weekly groceries, Überweisung"}};
    size += tw::protocol::dumpJson(t).size() + 1;
    transactions.push_back(std::move(t));
  }
  return Json{{"transactions", std::move(transactions)}};
}

std::string ms(double value) { return std::to_string(static_cast<long long>(value)) + " ms"; }

tw::Task<void> timeItem(std::size_t bytes) {
  auto& p = page();
  const std::string size = std::to_string(bytes / 1000000) + " MB";
  const Json value = ledgerOfSize(bytes);
  const double start = p.platform.nowMs();
  auto written = co_await p.secure.setEncryptedJsonItem("large", value);
  const double stored = p.platform.nowMs();
  // The page's store has a quota of a few million characters: the largest items never fit.
  if (!written) {
    p.platform.log(tw::LogLevel::Info, "time - " + size + ": encrypted, then refused by the store (" +
                                           written.error().message + ") after " + ms(stored - start));
    co_return;
  }
  auto read = co_await p.secure.getEncryptedJsonItem("large");
  const double done = p.platform.nowMs();
  report(read && *read == value, "a " + size + " item comes back");
  p.platform.log(tw::LogLevel::Info, "time - " + size + ": encrypt and store " + ms(stored - start) +
                                         ", read and decrypt " + ms(done - stored));
  p.platform.storageRemove("large");
}

tw::Task<void> runChecks() {
  auto& p = page();
  const Json ledger{{"revision", 7}, {"accounts", Json::array({Json{{"id", "a1"}, {"name", "Кошелёк €"}}})}};
  (void)p.platform.storageSet(tw::keys::kLocalDataKey, kPassphrase);
  (void)p.platform.storageSet("openssl", kOpensslItem);
  auto fromOpenssl = co_await p.secure.getEncryptedJsonItem("openssl");
  report(fromOpenssl && *fromOpenssl == ledger, "reads what the openssl command wrote");

  auto written = co_await p.secure.setEncryptedJsonItem("ours", ledger);
  report(written.ok(), "writes an item");
  // For run.mjs, which decrypts "ours" with the openssl command.
  (void)p.platform.storageSet("ours_plaintext", tw::protocol::dumpJson(ledger));
  auto ours = co_await p.secure.getEncryptedJsonItem("ours");
  report(ours && *ours == ledger, "reads back what it wrote");

  // The page hands Web Crypto the data where it lies in the module's heap, once the key is
  // imported: memory that grows in between must not leave it reading a stale view.
  {
    const std::string key(32, 'k'), iv(16, 'i'), plaintext = tw::protocol::dumpJson(ledgerOfSize(200000));
    const std::size_t heapBefore = emscripten_get_heap_size();
    auto pending = p.platform.aes256CbcEncrypt(key, iv, plaintext);
    auto growth = std::make_unique<char[]>(64 << 20);
    growth[(64 << 20) - 1] = 1;
    report(emscripten_get_heap_size() > heapBefore, "the heap grew while the cipher was busy");
    growth.reset();
    auto ciphertext = co_await pending;
    bool same = false;
    if (ciphertext) {
      auto back = co_await p.platform.aes256CbcDecrypt(key, iv, *ciphertext);
      same = back && *back == plaintext;
    }
    report(same, "what was handed over before the heap grew is what was encrypted");
  }

  (void)p.platform.storageSet(tw::keys::kLocalDataKey, std::string(64, 'e'));
  auto wrong = co_await p.secure.getEncryptedJsonItem("openssl");
  report(!wrong && wrong.error().message == "local encrypted data cannot be decrypted",
         "a wrong passphrase cannot decrypt");
  (void)p.platform.storageSet(tw::keys::kLocalDataKey, kPassphrase);

  co_await timeItem(2000000);
  co_await timeItem(10000000);
  p.platform.log(tw::LogLevel::Info, p.failures ? "web cipher check: failed" : "web cipher check: done");
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tw_check_start() { (void)runChecks(); }
EMSCRIPTEN_KEEPALIVE void tw_timer_fired(std::uint32_t id) { page().platform.timerFired(id); }
EMSCRIPTEN_KEEPALIVE void tw_run_posted() { page().platform.runPosted(); }
EMSCRIPTEN_KEEPALIVE void tw_cipher_done(std::uint32_t callId, int ok, char* output, std::uint32_t len) {
  page().platform.cipherDone(callId, ok != 0, tw::takeHostBlock(output, len));
}

}  // extern "C"
