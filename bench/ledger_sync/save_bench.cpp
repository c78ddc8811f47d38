// Times one full save of a generated ledger of 100,000 transactions, as the ledger provider makes
// it after an edit: the wire text written a slice per turn, the working copy encrypted and
// stored, the PUT (gzip-compressed on the way, as the bridges send it) against the server on
// loopback, and the server copy encrypted and stored. Prints the median and the spread of the
// whole round trip and of its parts, and the longest single turn of the event loop without the
// time in the network and the cipher (which the page does not wait for): what a user typing
// meanwhile would wait for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/ledger/ledger_sync.h"
#include "lib/platform/fake_platform.h"
#include "server/src/http/content_coding.h"
#include "server/tests/support/test_server.h"
#include "tests/support/loopback_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace srv = tw::server::testing;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print(const char* what, const std::vector<double>& values) {
  std::printf("  %-38s median %8.1f ms   min %8.1f   max %8.1f\n", what, median(values),
              *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

// The page's cipher works off the page's thread (Web Crypto), and its network too: the time spent
// in them here is taken out of the turns, which then hold the front end's own work only. Like
// Web Crypto's, the cipher's answer arrives in a later turn.
class TimedCipher final : public tw::Cipher {
 public:
  TimedCipher(tw::Cipher& cipher, tw::Scheduler& scheduler, double& spentMs)
      : cipher_(cipher), scheduler_(scheduler), spentMs_(spentMs) {}
  tw::Task<tw::Result<std::string>> aes256CbcEncrypt(std::string key, std::string iv, std::string plaintext) override {
    const auto start = Clock::now();
    auto answer = co_await cipher_.aes256CbcEncrypt(std::move(key), std::move(iv), std::move(plaintext));
    spentMs_ += msSince(start);
    co_await tw::nextTurn(scheduler_);  // as Web Crypto's promise settles in a later task
    co_return answer;
  }
  tw::Task<tw::Result<std::string>> aes256CbcDecrypt(std::string key, std::string iv, std::string ciphertext) override {
    const auto start = Clock::now();
    auto answer = co_await cipher_.aes256CbcDecrypt(std::move(key), std::move(iv), std::move(ciphertext));
    spentMs_ += msSince(start);
    co_await tw::nextTurn(scheduler_);
    co_return answer;
  }
  std::string md5(std::string_view bytes) override { return cipher_.md5(bytes); }

 private:
  tw::Cipher& cipher_;
  tw::Scheduler& scheduler_;
  double& spentMs_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t transactions = argc > 1 ? std::stoull(argv[1]) : 100'000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  srv::TestServer server{srv::TestServerOptions{}};
  const srv::SignedIn user = srv::registerVerified(server, "bench@example.com");

  tw::FakePlatform platform;
  tw::api::ApiClient api(platform, tw::makeApiBases("http://127.0.0.1:" + std::to_string(server.port()) + "/api", ""));
  api.setAccessToken(user.access);
  tw::testing::LoopbackBridge bridge(platform, server.port());
  double putMs = 0;
  double elsewhereMs = 0;  // in the network and the cipher, which are not the page's thread
  // The bridges gzip the ledger's uploads; here the loopback bridge does it in their place.
  bridge.send = [&](srv::HttpClient& client, const std::string& method, const std::string& target,
                    const std::string& body, srv::Headers headers) {
    const auto start = Clock::now();
    srv::HttpResult result;
    if (method == "PUT") {
      headers.emplace_back("Content-Encoding", "gzip");
      result = client.request(method, target, tw::server::http::gzip(body, 1), headers);
    } else {
      result = client.request(method, target, body, headers);
    }
    if (method == "PUT") putMs = msSince(start);
    elsewhereMs += msSince(start);
    return result;
  };
  TimedCipher cipher(platform, platform, elsewhereMs);
  tw::SecureJsonStorage secure(platform, platform, cipher, platform);
  tw::LedgerCopies copies(platform, secure);
  tw::LedgerSync sync(platform, api, copies);

  const std::string text = tw::ledgergen::generateLedgerText({transactions, 1});
  auto parsed = tw::ledger::parseLedgerSnapshot(text, tw::ledger::ReadContext{});
  if (!parsed) return 1;
  tw::ledger::LedgerSnapshot ledger = std::move(parsed).value();
  std::printf("ledger save round trip: %llu transactions, %zu bytes of wire text, %d runs\n",
              static_cast<unsigned long long>(transactions), text.size(), runs);

  // Runs the loop turn by turn, timing each turn.
  auto drive = [&](tw::LedgerResult<tw::SavedLedger> task, double& longestTurn) {
    longestTurn = 0;
    while (!task.done()) {
      const auto turn = Clock::now();
      const double elsewhereBefore = elsewhereMs;
      if (!platform.runOneTurn()) break;  // waits for nothing: the network answers within its turn
      longestTurn = std::max(longestTurn, msSince(turn) - (elsewhereMs - elsewhereBefore));
    }
    return task.result().ok();
  };

  std::vector<double> total, puts, turns, write;
  for (int run = 0; run <= runs; ++run) {
    ledger.transactions[static_cast<std::size_t>(run) % ledger.transactions.size()].title =
        "Edited " + std::to_string(run);
    auto start = Clock::now();
    std::string written = tw::ledger::ledgerSnapshotToPlain(ledger, tw::ledger::WriteContext{});
    const double writeMs = msSince(start);
    start = Clock::now();
    double longest = 0;
    if (!drive(sync.saveLedgerSnapshot("u1", ledger), longest)) {
      std::fprintf(stderr, "the save failed\n");
      return 1;
    }
    if (run == 0) continue;  // the first save also reads nothing back: it warms the caches
    total.push_back(msSince(start));
    puts.push_back(putMs);
    turns.push_back(longest);
    write.push_back(writeMs);
  }
  print("whole save (write, encrypt x2, PUT, cache)", total);
  print("of which the PUT (gzip, HTTP, server)", puts);
  print("writing the text at once, for scale", write);
  print("longest turn of the page's own work", turns);
  return 0;
}
