// The health check's database probe: a success stands for a moment, a failure never, and checks
// that arrive while a ping runs wait for its answer instead of pinging too.

#include "server/src/api/database_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace tw::server::api {
namespace {

using namespace std::chrono_literals;
using PingResult = Result<void, ApiError>;

PingResult answer(bool up) {
  if (up) return Ok{};
  return ApiError(503, ErrorCode::Unavailable, "The database is unavailable; try again shortly.");
}

TEST(DatabaseProbe, ReusesAFreshSuccessButNeverAFailure) {
  struct Case {
    const char* name;
    std::chrono::milliseconds freshFor;
    bool up;
    int expectedPings;  // of 5 checks in a row
  };
  const Case cases[] = {
      {"a success stands while fresh", 60'000ms, true, 1},
      {"a stale success is asked again", 0ms, true, 5},
      {"a failure is asked again", 60'000ms, false, 5},
  };
  for (const auto& k : cases) {
    DatabaseProbe probe(k.freshFor);
    int pings = 0;
    for (int i = 0; i < 5; ++i) {
      PingResult r = probe.check([&] {
        ++pings;
        return answer(k.up);
      });
      EXPECT_EQ(static_cast<bool>(r), k.up) << k.name;
    }
    EXPECT_EQ(pings, k.expectedPings) << k.name;
  }
}

TEST(DatabaseProbe, ChecksArrivingDuringAPingShareIt) {
  DatabaseProbe probe(60'000ms);
  std::atomic<int> pings{0};
  std::atomic<int> arrived{0};
  auto slowPing = [&] {
    ++pings;
    // Answers only once the other checks are under way (a late one finds the fresh success, so
    // the count below holds however the threads are scheduled).
    while (arrived < 4) std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    return answer(true);
  };
  auto first = std::async(std::launch::async, [&] { return probe.check(slowPing); });
  while (pings == 0) std::this_thread::yield();
  std::vector<std::future<PingResult>> others;
  for (int i = 0; i < 4; ++i) {
    others.push_back(std::async(std::launch::async, [&] {
      ++arrived;
      return probe.check(slowPing);
    }));
  }
  EXPECT_TRUE(first.get());
  for (auto& other : others) EXPECT_TRUE(other.get());
  EXPECT_EQ(pings, 1);
}

}  // namespace
}  // namespace tw::server::api
