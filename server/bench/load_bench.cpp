// Load benchmark on loopback: requests per second and latency percentiles for the health check,
// an authenticated preferences read and a login, against an in-process server with SQLite (or
// PostgreSQL with --postgres, using the test cluster's connection file). Bounded in count and
// time. The health check is also measured against a minimal epoll server in the same run, the
// yardstick for the server's own overhead (both rates are printed as a share of it); then the
// authenticated read again while slow clients trickle request heads, the health check and that read
// with 1,100 slow uploads from five addresses attached (more than the server's connection slots),
// and the resident memory around 64 anonymous uploads of 200 MB. The server writes its request
// log to stderr, as in production:
//   server_load_bench [--postgres] [--seconds N] [--conns N] [--workers N] 2>/tmp/bench-requests.log

#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/tests/support/raw_socket.h"
#include "server/tests/support/test_server.h"

using namespace tw::server::testing;
using tw::server::UniqueFd;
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

double rate(const Figures& f) { return static_cast<double>(f.count) / f.seconds; }

void print(const char* name, int threads, const Figures& f) {
  std::printf("%-40s %3d conns %7zu req %9.0f req/s   p50 %7.2f ms   p99 %7.2f ms   failures %zu\n", name, threads,
              f.count, rate(f), f.p50Ms, f.p99Ms, f.failures);
  std::fflush(stdout);
}

// The least an HTTP server can do: one thread, epoll, a fixed answer to every request head.
class MinimalServer {
 public:
  MinimalServer() {
    listen_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_.get(), 512);
    socklen_t len = sizeof addr;
    getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    epoll_.reset(epoll_create1(EPOLL_CLOEXEC));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_.get();
    epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listen_.get(), &ev);
    thread_ = std::thread([this] { loop(); });
  }
  ~MinimalServer() {
    stop_ = true;
    thread_.join();
    for (int fd : open_) close(fd);
  }
  std::uint16_t port() const { return port_; }

 private:
  void loop() {
    static constexpr std::string_view kAnswer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";
    epoll_event events[64];
    char buf[16384];
    std::vector<std::string> pending(65536);
    while (!stop_) {
      int n = epoll_wait(epoll_.get(), events, 64, 100);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == listen_.get()) {
          int c;
          while ((c = accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = c;
            epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, c, &ev);
            open_.push_back(c);
          }
          continue;
        }
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) {
          epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
          continue;
        }
        std::string& in = pending[static_cast<std::size_t>(fd) % pending.size()];
        in.append(buf, static_cast<std::size_t>(got));
        std::string out;
        std::size_t end;
        while ((end = in.find("\r\n\r\n")) != std::string::npos) {
          in.erase(0, end + 4);
          out += kAnswer;
        }
        if (!out.empty()) (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      }
    }
  }

  UniqueFd listen_;
  UniqueFd epoll_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> open_;
  std::thread thread_;
};

// Clients that never finish a request: `opening` once, then `trickle` every `intervalMs`,
// reconnecting when the server gives up on them, as long as the object lives. From 127.0.0.1,
// or spread over `addresses` addresses of their own.
class SlowClients {
 public:
  SlowClients(std::uint16_t port, int count, int intervalMs, std::string opening, std::string trickle,
              int addresses = 0) {
    thread_ = std::thread([=, this] {
      std::vector<UniqueFd> fds(static_cast<std::size_t>(count));
      while (!stop_) {
        for (std::size_t i = 0; i < fds.size() && !stop_; ++i) {
          UniqueFd& fd = fds[i];
          if (fd.valid() && closedByPeer(fd.get())) {
            fd.reset();
            ++dropped_;
          }
          if (!fd.valid()) {
            std::string source =
                addresses > 0 ? "127.0.1." + std::to_string(1 + i % static_cast<std::size_t>(addresses)) : "127.0.0.1";
            fd = connectFrom(source, port);
            if (fd.valid()) sendText(fd.get(), opening);
          } else {
            sendText(fd.get(), trickle);
          }
        }
        for (int waited = 0; waited < intervalMs && !stop_; waited += 50)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~SlowClients() {
    stop_ = true;
    thread_.join();
  }
  // How many times the server closed one of them.
  int dropped() const { return dropped_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

// The process's resident memory now and at its peak, in MB.
std::pair<double, double> residentMb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  double now = 0;
  double peak = 0;
  if (!status) return {now, peak};
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) now = std::atof(line + 6) / 1024;
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atof(line + 6) / 1024;
  }
  std::fclose(status);
  return {now, peak};
}

// `count` anonymous uploads that each announce `bytes` and send as fast as the server takes them,
// for `seconds`; the server should refuse them at their heads and never hold their bodies.
void anonymousUploads(std::uint16_t port, int count, std::size_t bytes, double seconds) {
  std::vector<std::thread> senders;
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (int i = 0; i < count; ++i) {
    senders.emplace_back([=] {
      UniqueFd fd = connectFrom("127.0.2." + std::to_string(1 + i % 5), port);
      if (!fd.valid()) return;
      std::string head = "PUT /api/ledger HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(bytes) + "\r\n\r\n";
      if (::send(fd.get(), head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
      const std::string chunk(256 * 1024, ' ');
      std::size_t sent = 0;
      while (sent < bytes && Clock::now() < deadline) {
        ssize_t n = ::send(fd.get(), chunk.data(), std::min(chunk.size(), bytes - sent), MSG_NOSIGNAL);
        if (n <= 0) return;  // refused and closed
        sent += static_cast<std::size_t>(n);
      }
    });
  }
  for (auto& t : senders) t.join();
}

}  // namespace

int main(int argc, char** argv) {
  bool postgres = false;
  double seconds = 10;
  int conns = 64;
  int workers = 16;  // the server's default
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--postgres") == 0) postgres = true;
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    if (std::strcmp(argv[i], "--conns") == 0 && i + 1 < argc) conns = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) workers = std::atoi(argv[++i]);
  }
  // The slow uploads and the server's side of them share this process's descriptors.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  TestServerOptions options;
  options.store = postgres ? StoreKind::Postgres : StoreKind::Sqlite;
  options.realPasswordCost = true;  // argon2id m=19 MiB, t=2, p=1, as in production
  options.workers = workers;
  options.logRequests = true;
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

  const std::size_t many = 2'000'000;  // the time bounds each run
  auto health = run(server, conns, many, seconds, [](HttpClient& c) { return c.get("/api/health").status; });
  double yardstickRate = 1;
  print("GET /api/health", conns, health);
  {
    MinimalServer minimal;
    auto yardstick = run(server, conns, many, seconds, [&](HttpClient& c) {
      thread_local HttpClient direct("127.0.0.1", minimal.port());
      return direct.get("/api/health").status;
    });
    print("minimal epoll server (yardstick)", conns, yardstick);
    yardstickRate = rate(yardstick);
    std::printf("%-40s %.2fx the minimal server's rate\n", "GET /api/health", rate(health) / yardstickRate);
  }

  Headers bearer = user.bearer();
  auto prefs =
      run(server, conns, many, seconds, [&](HttpClient& c) { return c.get("/api/me/preferences", bearer).status; });
  print("GET /api/me/preferences (auth)", conns, prefs);
  std::printf("%-40s %.2fx the minimal server's rate\n", "GET /api/me/preferences (auth)", rate(prefs) / yardstickRate);
  {
    SlowClients slow(server.port(), 16, 2000, "GET /api/health HTTP/1.1\r\nHost: slow\r\n", "X-Slow: 1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto slowed =
        run(server, conns, many, seconds, [&](HttpClient& c) { return c.get("/api/me/preferences", bearer).status; });
    print("... with 16 slow clients attached", conns, slowed);
  }
  {
    // More slow uploads than the server has connection slots, from five addresses, each sending
    // 3 KB a second (above the server's minimum rate).
    SlowClients uploads(server.port(), 1100, 1000,
                        "POST /api/auth/login HTTP/1.1\r\nHost: slow\r\nContent-Type: application/json\r\n"
                        "Content-Length: 16000\r\n\r\n",
                        std::string(3000, ' '), 5);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto probed = run(server, 4, many, seconds, [](HttpClient& c) { return c.get("/api/health").status; });
    print("GET /api/health, 1,100 slow uploads", 4, probed);
    auto fresh = run(server, 1, 500, seconds, [&](HttpClient&) {
      HttpClient once("127.0.0.1", server.port());
      return once.get("/api/health").status;
    });
    print("... each on a new connection", 1, fresh);
    auto authed =
        run(server, conns, many, seconds, [&](HttpClient& c) { return c.get("/api/me/preferences", bearer).status; });
    print("GET /api/me/preferences, same uploads", conns, authed);
    std::printf("%-40s %d slow uploads dropped by the server\n", "", uploads.dropped());
  }
  {
    auto [before, peakBefore] = residentMb();
    anonymousUploads(server.port(), 64, std::size_t{200} << 20, std::min(seconds, 5.0));
    auto [after, peak] = residentMb();
    std::printf("64 anonymous uploads of 200 MB: resident %.0f MB before, %.0f MB after, peak %.0f MB (was %.0f)\n",
                before, after, peak, peakBefore);
  }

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
