// A flood of wrong passwords against the real server, with the production argon2 cost: memory
// stays bounded by the hashing pool, the flood beyond its queue is refused at once, and a probe
// of /api/health keeps answering meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include "server/tests/support/test_server.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count of live heap bytes (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT(readability-identifier-naming)
#endif

namespace tw::server::testing {
namespace {

// The memory the process holds, in KiB: its resident size, except under AddressSanitizer, whose
// quarantine keeps freed memory resident (up to 256 MiB, filling as fast as answers are made), so
// there the allocator's count of live bytes stands in.
std::int64_t heldKib() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
#endif
}

TEST(LoginFlood, MemoryStaysBoundedAndHealthKeepsAnswering) {
  TestServerOptions options;
  options.realPasswordCost = true;
  options.workers = 16;
  options.hashing = auth::HashingLimits{2, 6};
  // The address limits would stop this flood long before the hashing does; a flood from many
  // addresses is what is measured here.
  options.configure = [](api::AppConfig& c) { c.rates.login.addressFailures = 0; };
  TestServer server(options);
  SignedIn user = registerVerified(server, "flood@example.com");
  std::int64_t before = heldKib();

  constexpr int kClients = 64;
  std::atomic<bool> flooding = true;
  std::mutex statusMutex;
  std::map<std::string, int> statuses;  // "401 INVALID_CREDENTIALS" → count
  std::vector<std::future<void>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::async(std::launch::async, [&] {
      auto c = server.client();
      while (flooding) {
        auto r = c.post("/api/auth/login", {{"email", user.email}, {"password", "wrong password"}});
        std::lock_guard lock(statusMutex);
        ++statuses[std::to_string(r.status) + " " + r.code()];
      }
    }));
  }
  std::vector<double> healthMs;
  std::vector<int> healthStatuses;
  std::int64_t peak = before;
  auto probe = server.client();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < end) {
    auto start = std::chrono::steady_clock::now();
    healthStatuses.push_back(probe.get("/api/health").status);
    healthMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    peak = std::max(peak, heldKib());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  flooding = false;
  for (auto& c : clients) c.get();

  std::sort(healthMs.begin(), healthMs.end());
  std::cout << "held before the flood " << before / 1024 << " MiB, peak during it " << peak / 1024 << " MiB\n"
            << "/api/health: " << healthMs.size() << " probes, p50 " << healthMs[healthMs.size() / 2] << " ms, max "
            << healthMs.back() << " ms\n";
  for (const auto& [status, n] : statuses) std::cout << "login " << status << ": " << n << "\n";

  EXPECT_EQ(std::count(healthStatuses.begin(), healthStatuses.end(), 200),
            static_cast<std::ptrdiff_t>(healthStatuses.size()));
  EXPECT_GT(statuses["429 RATE_LIMIT"], 0);
  EXPECT_GT(statuses["401 INVALID_CREDENTIALS"], 0);
  EXPECT_EQ(statuses["429 RATE_LIMIT"] + statuses["401 INVALID_CREDENTIALS"],
            std::accumulate(statuses.begin(), statuses.end(), 0, [](int n, const auto& s) { return n + s.second; }));
  // Two hashing threads hold 19 MiB each; one per request worker would be 16 × 19 MiB.
  EXPECT_LT(peak - before, 100 * 1024) << "held memory grew by " << (peak - before) / 1024 << " MiB";
}

}  // namespace
}  // namespace tw::server::testing
