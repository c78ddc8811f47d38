// The encrypted item of encrypted_item_bench.cpp in headless Chromium, on the page's own cipher
// (Web Crypto, spark-md5 for the key derivation): 30 MB of JSON. The page's store cannot hold an
// item this large (its quota is a few million characters), so what is timed is the cipher and the
// encoding around it: first each step alone, then the whole item through SecureJsonStorage with a
// store in memory. browser/run.mjs prints what the page logs.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/storage/large_ledger.h"
#include "lib/core/base64.h"
#include "lib/platform/web_platform.h"
#include "lib/protocol/json.h"
#include "lib/storage/secure_json_storage.h"
#include "lib/storage/storage_keys.h"

namespace {

using tw::protocol::Json;

constexpr std::size_t kTargetBytes = 30 * 1000 * 1000;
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

// The whole item, JSON text and parsing included, as the ledger cache writes and reads it.
tw::Task<bool> timeWholeItem(const Json& value, std::size_t bytes) {
  auto& p = page();
  std::vector<double> write, read;
  for (int run = 0; run < 3; ++run) {
    const double start = emscripten_get_now();
    auto written = co_await p.secure.setEncryptedJsonItem("ledger_cached_snapshot_u1", value);
    const double stored = emscripten_get_now();
    auto back = co_await p.secure.getEncryptedJsonItem("ledger_cached_snapshot_u1");
    const double done = emscripten_get_now();
    if (!written || !back || !*back) {
      log("not ok - the item does not come back");
      co_return false;
    }
    write.push_back(stored - start);
    read.push_back(done - stored);
  }
  log("whole item through SecureJsonStorage (JSON text and parsing included): write " +
      mbPerSecond(bytes, median(write)) + " (" + figure("%.0f", median(write)) + " ms), read " +
      mbPerSecond(bytes, median(read)) + " (" + figure("%.0f", median(read)) + " ms)");
  co_return true;
}

tw::Task<void> runBench() {
  auto& p = page();
  (void)p.storage.storageSet(tw::keys::kLocalDataKey, std::string(64, 'a'));
  const Json value = tw::bench::largeLedger(kTargetBytes);
  const std::string text = tw::protocol::dumpJson(value);
  // Web Crypto's first call sets itself up; that is not the item's cost.
  (void)co_await p.platform.aes256CbcEncrypt(randomBytes(32), randomBytes(16), "warm up");
  const bool ok = co_await timeCipherAndEncoding(text) && co_await timeWholeItem(value, text.size());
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
