// Devices racing to write one ledger: of the writers that expect the same revision exactly one
// wins, and the others, merging their change into what they read and trying again, lose nothing.
// The first round starts with no stored ledger, so its race is over the insert of the row.

#include <atomic>
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/protocol/ledger.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using LedgerConcurrency = StoreTest;
TW_STORE_TEST_SUITE(LedgerConcurrency);

constexpr int kWriters = 16;
constexpr int kRounds = 3;

std::string recordId(int round, int writer) { return "tx_r" + std::to_string(round) + "_w" + std::to_string(writer); }

// `snapshot` with the writer's own transaction appended: its change, merged into what it read.
std::string withRecord(const std::string& snapshot, const std::string& id) {
  json ledger = json::parse(snapshot);
  ledger["transactions"].push_back(
      {{"id", id}, {"kind", "expense"}, {"amount", 1}, {"accountId", "acc"}, {"title", id}, {"at", 1765000000000}});
  return ledger.dump();
}

TEST_P(LedgerConcurrency, OneWriterWinsEachRaceAndTheOthersMergeWithoutLosingAnUpdate) {
  // The writers are one user's: each is let in, where the server would otherwise refuse all but a
  // few of them at once.
  start([](api::AppConfig& c) { c.maxLedgerRequestsPerUser = kWriters; });
  SignedIn user = registerVerified(server(), "race@example.com");
  const Headers headers = {{"Authorization", "Bearer " + user.access}, {"Content-Type", "application/json"}};
  std::vector<HttpClient> clients;
  for (int i = 0; i < kWriters; ++i) clients.push_back(client());

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto start = protocol::LedgerAnswer::decode(clients[0].get("/api/ledger", {headers[0]}).body).value();
    std::barrier ready(kWriters);
    std::atomic<int> firstWins{0};
    std::atomic<int> firstConflicts{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        HttpClient& c = clients[static_cast<std::size_t>(w)];
        const std::string id = recordId(round, w);
        protocol::PutLedgerRequest put{withRecord(start.snapshot, id), start.revision};
        ready.arrive_and_wait();
        for (int attempt = 0; attempt < 200; ++attempt) {
          auto r = c.request("PUT", "/api/ledger", put.encode(), headers);
          if (attempt == 0) (r.status == 200 ? firstWins : firstConflicts)++;
          if (r.status == 200) return;
          if (r.status != 409) break;
          // Lost: read what won, put this writer's record into it, and try again.
          auto fresh = protocol::LedgerAnswer::decode(c.get("/api/ledger", {headers[0]}).body);
          if (!fresh) break;
          put = protocol::PutLedgerRequest{withRecord(fresh->snapshot, id), fresh->revision};
        }
        ++failures;
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(firstWins.load(), 1);
    EXPECT_EQ(firstConflicts.load(), kWriters - 1);
    EXPECT_EQ(failures.load(), 0);

    auto end = protocol::LedgerAnswer::decode(clients[0].get("/api/ledger", {headers[0]}).body).value();
    EXPECT_EQ(end.revision, start.revision + kWriters) << "one revision per winning write";
    std::multiset<std::string> ids;
    const json stored = json::parse(end.snapshot);
    for (const json& tx : stored["transactions"]) ids.insert(tx["id"].get<std::string>());
    for (int r = 0; r <= round; ++r) {
      for (int w = 0; w < kWriters; ++w) EXPECT_EQ(ids.count(recordId(r, w)), 1u) << recordId(r, w);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>((round + 1) * kWriters));
  }
}

}  // namespace
}  // namespace tw::server::testing
