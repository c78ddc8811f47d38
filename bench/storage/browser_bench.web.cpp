// The encrypted ledger copy of encrypted_item_bench.cpp in headless Chromium, on the page's own
// cipher (Web Crypto, spark-md5 for the key derivation): a generated ledger of 100,000
// transactions, about 30 MB of wire text. The page's store cannot hold an item this large (its
// quota is a few million characters), so the item goes to a store in memory. Timed: each step
// alone (the cipher with its encoding, the wire text's writer and reader), then the whole item
// as the application writes and reads its ledger copies. browser/run.mjs prints what the page
// logs.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/storage/ledger_item.h"
#include "lib/core/base64.h"
#include "lib/platform/web_platform.h"
#include "lib/storage/secure_json_storage.h"
#include "lib/storage/storage_keys.h"

namespace {

constexpr int kRuns = 5;

class MemoryStorage final : public tw::Storage {
 public:
  std::optional<std::string> storageGet(const std::string& key) override {
    const auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  tw::Result<void> storageSet(const std::string& key, const std::string& value) override {
    items_[key] = value;
    return tw::Ok{};
  }
  void storageRemove(const std::string& key) override { items_.erase(key); }
  std::vector<std::string> storageKeys() override {
    std::vector<std::string> keys;
    for (const auto& item : items_) keys.push_back(item.first);
    return keys;
  }

 private:
  std::map<std::string, std::string> items_;
};

struct BenchPage {
  tw::WebPlatform platform;
  MemoryStorage storage;
  tw::SecureJsonStorage secure{storage, platform, platform, platform};
  tw::LedgerCopies copies{platform, secure};
};

BenchPage& page() {
  static BenchPage instance;
  return instance;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string figure(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string mbPerSecond(std::size_t bytes, double ms) {
  return figure("%.0f", static_cast<double>(bytes) / 1e6 / (ms / 1000.0)) + " MB/s";
}

void log(const std::string& line) { page().platform.log(tw::LogLevel::Info, line); }

std::string randomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  page().platform.randomBytes(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

// Encrypting is the cipher, then the container's Base64 as the item's text; decrypting the way
// back. The same steps as SecureJsonStorage, without the JSON and the store.
tw::Task<bool> timeCipherAndEncoding(const std::string& text) {
  auto& platform = page().platform;
  const std::string key = randomBytes(32), iv = randomBytes(16), salt = randomBytes(8);
  std::vector<double> encrypt, encode, decode, decrypt;
  for (int run = 0; run < kRuns; ++run) {
    std::string plaintext = text;
    const double start = emscripten_get_now();
    auto ciphertext = co_await platform.aes256CbcEncrypt(key, iv, std::move(plaintext));
    const double encrypted = emscripten_get_now();
    if (!ciphertext) {
      log("not ok - encrypting failed: " + ciphertext.error().message);
      co_return false;
    }
    std::string container = "Salted__" + salt;
    container += *ciphertext;
    const std::string item = std::string(tw::kEncryptedItemPrefix) + tw::base64Encode(container);
    const double encoded = emscripten_get_now();

    auto decoded = tw::base64Decode(std::string_view(item).substr(tw::kEncryptedItemPrefix.size()));
    const double decodedAt = emscripten_get_now();
    auto plain = co_await platform.aes256CbcDecrypt(key, iv, decoded->substr(16));
    const double decrypted = emscripten_get_now();
    if (!plain || *plain != text) {
      log("not ok - the item does not decrypt to what was encrypted");
      co_return false;
    }
    encrypt.push_back(encrypted - start);
    encode.push_back(encoded - encrypted);
    decode.push_back(decodedAt - encoded);
    decrypt.push_back(decrypted - decodedAt);
  }
  const double encryptMs = median(encrypt), encodeMs = median(encode);
  const double decodeMs = median(decode), decryptMs = median(decrypt);
  const std::string size = figure("%.1f", static_cast<double>(text.size()) / 1e6) + " MB";
  log("encrypt " + size + ": " + mbPerSecond(text.size(), encryptMs + encodeMs) + " (Web Crypto with the copies " +
      figure("%.1f", encryptMs) + " ms, Base64 " + figure("%.1f", encodeMs) + " ms; median of " +
      std::to_string(kRuns) + ")");
  log("decrypt " + size + ": " + mbPerSecond(text.size(), decodeMs + decryptMs) + " (Base64 " +
      figure("%.1f", decodeMs) + " ms, Web Crypto with the copies " + figure("%.1f", decryptMs) + " ms)");
  co_return true;
}

// The wire text alone: the writer the ledger copies use, and the reader back into records.
bool timeWireText(const tw::ledger::LedgerSnapshot& snapshot, std::size_t bytes) {
  std::vector<double> write, read;
  tw::ledger::ReadContext context;
  context.nowMs = tw::bench::kLedgerItemNowMs;
  for (int run = 0; run < kRuns; ++run) {
    const double start = emscripten_get_now();
    const std::string text =
        tw::ledger::ledgerSnapshotToPlain(snapshot, tw::ledger::WriteContext{.nowMs = tw::bench::kLedgerItemNowMs});
    const double written = emscripten_get_now();
    auto back = tw::ledger::parseLedgerSnapshot(text, context);
    const double done = emscripten_get_now();
    if (!back || back->transactions.size() != snapshot.transactions.size()) {
      log("not ok - the wire text does not read back");
      return false;
    }
    write.push_back(written - start);
    read.push_back(done - written);
  }
  log("wire text alone: write " + mbPerSecond(bytes, median(write)) + " (" + figure("%.0f", median(write)) +
      " ms), read " + mbPerSecond(bytes, median(read)) + " (" + figure("%.0f", median(read)) + " ms)");
  return true;
}

// The whole item as the ledger copies write and read it: the wire text a slice per turn, the
// cipher and Base64 a slice per turn, and back into records.
tw::Task<bool> timeWholeItem(const tw::ledger::LedgerSnapshot& snapshot, std::size_t bytes) {
  auto& p = page();
  std::vector<double> write, read;
  for (int run = 0; run < kRuns; ++run) {
    const double start = emscripten_get_now();
    const bool written = co_await tw::bench::writeLedgerItem(p.platform, p.copies, snapshot);
    const double stored = emscripten_get_now();
    const auto back = co_await tw::bench::readLedgerItem(p.copies);
    const double done = emscripten_get_now();
    if (!written || back != snapshot.transactions.size()) {
      log("not ok - the item does not come back");
      co_return false;
    }
    write.push_back(stored - start);
    read.push_back(done - stored);
  }
  log("whole item (wire text, cipher and Base64, slice by slice as the application does): write " +
      mbPerSecond(bytes, median(write)) + " (" + figure("%.0f", median(write)) + " ms), read " +
      mbPerSecond(bytes, median(read)) + " (" + figure("%.0f", median(read)) + " ms)");
  co_return true;
}

tw::Task<void> runBench() {
  auto& p = page();
  (void)p.storage.storageSet(tw::keys::kLocalDataKey, std::string(64, 'a'));
  std::size_t bytes = 0;
  const tw::ledger::LedgerSnapshot snapshot = tw::bench::ledgerItemSnapshot(bytes);
  const std::string text =
      tw::ledger::ledgerSnapshotToPlain(snapshot, tw::ledger::WriteContext{.nowMs = tw::bench::kLedgerItemNowMs});
  // Web Crypto's first call sets itself up; that is not the item's cost.
  (void)co_await p.platform.aes256CbcEncrypt(randomBytes(32), randomBytes(16), "warm up");
  const bool ok =
      co_await timeCipherAndEncoding(text) && timeWireText(snapshot, bytes) && co_await timeWholeItem(snapshot, bytes);
  log(ok ? "encrypted item bench: done" : "encrypted item bench: failed");
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tw_bench_start() { (void)runBench(); }
EMSCRIPTEN_KEEPALIVE void tw_timer_fired(std::uint32_t id) { page().platform.timerFired(id); }
EMSCRIPTEN_KEEPALIVE void tw_run_posted() { page().platform.runPosted(); }
EMSCRIPTEN_KEEPALIVE void tw_cipher_done(std::uint32_t callId, int ok, char* output, std::uint32_t len) {
  page().platform.cipherDone(callId, ok != 0, tw::takeHostBlock(output, len));
}

}  // extern "C"
