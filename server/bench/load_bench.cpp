// Load benchmark on loopback: requests per second and latency percentiles for the health check,
// an authenticated preferences read and a login, against an in-process server with SQLite (or
// PostgreSQL with --postgres, using the test cluster's connection file). Bounded in count and
// time. Run: server_load_bench [--postgres] [--seconds N]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "server/tests/support/test_server.h"

using namespace tw::server::testing;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
  std::size_t count = 0;
  std::size_t failures = 0;
  double seconds = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double meanMs = 0;
};

// `threads` clients, each on its own keep-alive connection, share `total` requests; stops early
// when `maxSeconds` have passed.
template <class Request>
Figures run(TestServer& server, int threads, std::size_t total, double maxSeconds, Request request) {
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> failures{0};
  auto start = Clock::now();
  auto deadline = start + std::chrono::duration<double>(maxSeconds);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      HttpClient client = server.client();
      auto& mine = latencies[static_cast<std::size_t>(t)];
      while (next.fetch_add(1) < total && Clock::now() < deadline) {
        auto before = Clock::now();
        int status = request(client);
        auto after = Clock::now();
        if (status < 200 || status >= 300) ++failures;
        mine.push_back(std::chrono::duration<double, std::milli>(after - before).count());
      }
    });
  }
  for (auto& w : workers) w.join();
  Figures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  f.count = all.size();
  f.failures = failures;
  if (!all.empty()) {
    f.p50Ms = all[all.size() / 2];
    f.p99Ms = all[std::min(all.size() - 1, static_cast<std::size_t>(static_cast<double>(all.size()) * 0.99))];
    double sum = 0;
    for (double v : all) sum += v;
    f.meanMs = sum / static_cast<double>(all.size());
  }
  return f;
}

void print(const char* name, int threads, const Figures& f) {
  std::printf("%-34s %3d conns %7zu req %9.0f req/s   p50 %7.2f ms   p99 %7.2f ms   failures %zu\n", name, threads,
              f.count, static_cast<double>(f.count) / f.seconds, f.p50Ms, f.p99Ms, f.failures);
}

}  // namespace

int main(int argc, char** argv) {
  bool postgres = false;
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--postgres") == 0) postgres = true;
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
  }
  TestServerOptions options;
  options.store = postgres ? StoreKind::Postgres : StoreKind::Sqlite;
  options.realPasswordCost = true;  // argon2id m=19 MiB, t=2, p=1, as in production
  options.workers = 16;
  options.configure = [](tw::server::api::AppConfig& c) {
    c.verificationRequired = false;
    c.rates.login.addressFailures = 0;  // one address sends every request here
  };
  TestServer server(options);
  std::printf("tallywise-server load benchmark: %s, loopback, %u hardware threads, at most %.0f s per run\n",
              postgres ? "PostgreSQL" : "SQLite", std::thread::hardware_concurrency(), seconds);

  SignedIn user = registerVerified(server, "bench@example.com", "bench password");
  HttpClient setup = server.client();
  std::string doc = R"({"patch":{"v":1,"theme":"dark","language":"en","displayCurrency":"EUR","hideBalances":false}})";
  setup.request("PUT", "/api/me/preferences", doc,
                {{"Authorization", "Bearer " + user.access}, {"Content-Type", "application/json"}});

  auto health = run(server, 8, 50'000, seconds, [](HttpClient& c) { return c.get("/api/health").status; });
  print("GET /api/health", 8, health);

  Headers bearer = user.bearer();
  auto prefs =
      run(server, 8, 50'000, seconds, [&](HttpClient& c) { return c.get("/api/me/preferences", bearer).status; });
  print("GET /api/me/preferences (auth)", 8, prefs);

  nlohmann::json good = {{"email", user.email}, {"password", user.password}};
  auto login = run(server, 4, 300, seconds, [&](HttpClient& c) { return c.post("/api/auth/login", good).status; });
  print("POST /api/auth/login", 4, login);

  // Not a throughput figure: the answer times of a wrong password and of an unknown address
  // should be alike, or timing tells which addresses have accounts.
  nlohmann::json wrong = {{"email", user.email}, {"password", "wrong password"}};
  nlohmann::json unknown = {{"email", "nobody@example.com"}, {"password", "wrong password"}};
  auto w = run(server, 1, 40, seconds,
               [&](HttpClient& c) { return c.post("/api/auth/login", wrong).status == 401 ? 200 : 0; });
  auto u = run(server, 1, 40, seconds,
               [&](HttpClient& c) { return c.post("/api/auth/login", unknown).status == 401 ? 200 : 0; });
  std::printf("login refusal timing: wrong password mean %.1f ms, unknown e-mail mean %.1f ms\n", w.meanMs, u.meanMs);
  return 0;
}
