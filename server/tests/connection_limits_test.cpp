// Clients that hold connections without finishing requests, against the real server on
// loopback: slow heads, slow bodies, idle floods from one address and a server whose descriptor
// limit is lower than the flood. A probe from another address keeps asking for /api/health; its
// latency is printed (timing is the benchmark's business) and the test only asks that it answers
// while the flood is still attached.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/src/core/crypto.h"
#include "server/tests/support/raw_socket.h"
#include "server/tests/support/test_server.h"
#include "tests/support/required_path.h"

namespace tw::server::testing {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One probe request from 127.0.0.1 on a fresh connection; its status and latency.
std::pair<int, double> probe(std::uint16_t port) {
  auto before = Clock::now();
  HttpClient c("127.0.0.1", port);
  int status = c.get("/api/health").status;
  return {status, msSince(before)};
}

struct Flood {
  const char* name;
  int connections;
  const char* opening;  // sent once on connect
  const char* trickle;  // sent every 200 ms ("" for idle connections)
};

// Opens `flood` from `addresses` loopback addresses of its own and keeps it trickling while a
// probe from 127.0.0.1 asks `rounds` times, each of which must be answered.
void probeDuring(std::uint16_t port, const Flood& flood, int addresses, int rounds) {
  std::vector<UniqueFd> fds;
  for (int i = 0; i < flood.connections; ++i) {
    fds.push_back(connectFrom("127.0.1." + std::to_string(1 + i % addresses), port));
    ASSERT_TRUE(fds.back().valid()) << flood.name;
    sendText(fds.back().get(), flood.opening);
  }
  std::vector<double> latencies;
  for (int round = 0; round < rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& fd : fds) sendText(fd.get(), flood.trickle);
    auto [status, ms] = probe(port);
    EXPECT_EQ(status, 200) << flood.name << ", round " << round;
    latencies.push_back(ms);
  }
  std::printf("probe during %d %s from %d address(es):", flood.connections, flood.name, addresses);
  for (double ms : latencies) std::printf(" %.1f ms", ms);
  std::printf("\n");
}

TEST(ConnectionLimits, ProbeAnswersWhileSlowAndIdleClientsHoldConnections) {
  const Flood floods[] = {
      {"slow request heads", 40, "GET /api/health HTTP/1.1\r\nHost: slow\r\n", "X-Slow: 1\r\n"},
      {"slow request bodies", 40,
       "POST /api/auth/login HTTP/1.1\r\nHost: slow\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n",
       "{"},
      {"idle connections", 300, "", ""},
  };
  TestServerOptions options;
  options.workers = 4;  // far fewer than the slow clients
  // Long enough that no slow client is cut off while the probe runs: the probe must get
  // through beside them, not after them.
  options.configureHttp = [](http::ServerOptions& o) { o.ioTimeoutMs = 20'000; };
  TestServer server(options);
  for (const auto& flood : floods) probeDuring(server.port(), flood, 1, 5);
}

TEST(ConnectionLimits, HeadsHaveATotalTimeAndBodiesAMinimumRate) {
  TestServerOptions options;
  options.configureHttp = [](http::ServerOptions& o) {
    o.ioTimeoutMs = 1000;
    o.bodyGraceMs = 1000;
    o.minBodyBytesPerSecond = 100;
  };
  TestServer server(options);
  struct Case {
    const char* name;
    const char* opening;
    const char* trickle;  // every 100 ms
    bool cutOff;
  };
  const Case cases[] = {
      {"a head that never ends", "GET /api/health HTTP/1.1\r\n", "X-Slow: 1\r\n", true},
      {"a body under the minimum rate",
       "POST /api/auth/forgot-password HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n", " ",
       true},
      {"a body above it",
       "POST /api/auth/forgot-password HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n",
       "                                ", false},
  };
  for (const auto& k : cases) {
    UniqueFd fd = connectFrom("127.0.0.2", server.port());
    ASSERT_TRUE(sendText(fd.get(), k.opening));
    std::string answer;
    for (int i = 0; i < 25 && answer.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sendText(fd.get(), k.trickle);
      char buf[512];
      ssize_t n = ::recv(fd.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) answer.assign(buf, static_cast<std::size_t>(n));
    }
    if (k.cutOff) {
      EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << k.name;
    } else {
      EXPECT_EQ(answer, "") << k.name;
    }
  }
}

TEST(ConnectionLimits, AnAnswerMayTakeLongerThanTheLimitWhileItKeepsLeaving) {
  // A file large enough that most of it waits in the server while the client reads (a ledger
  // answer is tens of megabytes).
  const fs::path root = fs::temp_directory_path() / ("tw-large-answer-" + randomToken(6));
  fs::create_directories(root);
  const std::size_t size = 12u << 20;
  std::ofstream(root / "large.txt") << std::string(size, 'x');
  TestServerOptions options;
  options.configure = [&](api::AppConfig& c) { c.webRoot = root.string(); };
  options.configureHttp = [](http::ServerOptions& o) {
    o.ioTimeoutMs = 500;
    o.minBodyBytesPerSecond = 1 << 20;
  };
  TestServer server(options);
  struct Case {
    const char* name;
    std::size_t bytesPer50Ms;  // 0: the client stops reading
    bool whole;
  };
  // 5 MB/s for 12 MB: over two seconds, four times the limit, at five times the minimum rate.
  const Case cases[] = {{"a steady reader", 256u << 10, true}, {"a reader that stops", 0, false}};
  for (const auto& k : cases) {
    UniqueFd fd = connectFrom("127.0.0.3", server.port());
    int small = 64 * 1024;
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(sendText(fd.get(), "GET /large.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::size_t received = 0;
    bool ended = false;
    auto started = Clock::now();
    std::vector<char> buffer(256u << 10);
    while (!ended && msSince(started) < 10'000) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(k.bytesPer50Ms == 0 && msSince(started) < 1500 ? 1500 : 50));
      std::size_t budget = k.bytesPer50Ms == 0 ? buffer.size() * 64 : k.bytesPer50Ms;
      while (budget > 0) {
        ssize_t n = ::recv(fd.get(), buffer.data(), std::min(budget, buffer.size()), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
        budget -= std::min(budget, static_cast<std::size_t>(n));
      }
      if (received > size) break;  // the head came first: the whole answer is in
    }
    std::printf("%s: %zu bytes in %.0f ms\n", k.name, received, msSince(started));
    if (k.whole) {
      EXPECT_GT(received, size) << k.name;
    } else {
      EXPECT_TRUE(ended) << k.name << ": the connection was closed";
      EXPECT_LT(received, size) << k.name;
    }
  }
  fs::remove_all(root);
}

TEST(ConnectionLimits, OneAddressCannotHoldEveryConnection) {
  TestServerOptions options;
  options.configureHttp = [](http::ServerOptions& o) {
    o.maxConnections = 200;
    o.maxConnectionsPerAddress = 50;
  };
  TestServer server(options);
  std::vector<UniqueFd> flood;
  for (int i = 0; i < 400; ++i) flood.push_back(connectFrom("127.0.0.2", server.port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int open = 0;
  for (auto& fd : flood) open += fd.valid() && !closedByPeer(fd.get());
  std::printf("idle connections from one address still open: %d of %zu\n", open, flood.size());
  EXPECT_LE(open, 50);
  // The newest are kept: an address at its limit makes room by dropping its own oldest.
  EXPECT_FALSE(closedByPeer(flood.back().get()));
  EXPECT_TRUE(closedByPeer(flood.front().get()));
  auto [status, ms] = probe(server.port());
  std::printf("probe from another address: %d in %.1f ms\n", status, ms);
  EXPECT_EQ(status, 200);
}

// What the server has sent on `fd` within `waitMs` ("" when nothing).
std::string answerWithin(int fd, int waitMs) {
  std::string answer;
  auto started = Clock::now();
  do {
    char buf[1024];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      answer.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } while (answer.find("\r\n\r\n") == std::string::npos && msSince(started) < waitMs);
  return answer.substr(0, answer.find("\r\n"));
}

std::string uploadHead(const std::string& method, const std::string& path, std::size_t length, const std::string& token,
                       bool expectContinue) {
  std::string head = method + " " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  if (expectContinue) head += "Expect: 100-continue\r\n";
  return head + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(ConnectionLimits, OnlySignedInCallersAreWaitedForWithALargeBody) {
  TestServer server{TestServerOptions{}};
  SignedIn user = registerVerified(server, "large@example.com");
  const std::size_t huge = 200u << 20;
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::size_t length;
    std::string token;
    bool expectContinue;
    const char* answer;  // the status line sent before any body byte
  };
  const Case cases[] = {
      {"anonymous ledger upload asking to continue", "PUT", "/api/ledger", huge, "", true, "HTTP/1.1 401 Unauthorized"},
      {"anonymous ledger upload", "PUT", "/api/ledger", huge, "", false, "HTTP/1.1 401 Unauthorized"},
      {"anonymous import", "POST", "/api/ledger/import", huge, "", false, "HTTP/1.1 401 Unauthorized"},
      {"unknown token", "PUT", "/api/ledger", huge, "not-a-token", true, "HTTP/1.1 401 Unauthorized"},
      {"signed-in ledger upload", "PUT", "/api/ledger", huge, user.access, true, "HTTP/1.1 100 Continue"},
      {"signed-in upload over the limit", "PUT", "/api/ledger", (std::size_t{1} << 30), user.access, true,
       "HTTP/1.1 413 Payload Too Large"},
      {"anonymous client log, a route open to everyone", "POST", "/api/client/logs", 200u << 10, "", true,
       "HTTP/1.1 100 Continue"},
      {"anonymous small body: read, then refused", "PUT", "/api/ledger", 100, "", false, ""},
  };
  for (const auto& k : cases) {
    UniqueFd fd = connectFrom("127.0.0.2", server.port());
    ASSERT_TRUE(sendText(fd.get(), uploadHead(k.method, k.path, k.length, k.token, k.expectContinue))) << k.name;
    EXPECT_EQ(answerWithin(fd.get(), 1000), k.answer) << k.name;
  }
}

TEST(ConnectionLimits, BodiesInFlightHaveABudgetPerAddressAndInTotal) {
  TestServerOptions options;
  options.configureHttp = [](http::ServerOptions& o) {
    o.maxBodyBytesPerAddress = 600u << 10;
    o.maxBodyBytesInFlight = 1u << 20;
  };
  TestServer server(options);
  SignedIn user = registerVerified(server, "budget@example.com");
  const std::size_t body = 400u << 10;  // under the preferences' limit of 512 KiB
  auto start = [&](const char* address) {
    UniqueFd fd = connectFrom(address, server.port());
    sendText(fd.get(), uploadHead("PUT", "/api/me/preferences", body, user.access, true));
    std::string answer = answerWithin(fd.get(), 1000);
    return std::pair{std::move(fd), answer};
  };
  auto [first, firstAnswer] = start("127.0.0.2");
  EXPECT_EQ(firstAnswer, "HTTP/1.1 100 Continue");
  EXPECT_EQ(start("127.0.0.2").second, "HTTP/1.1 503 Service Unavailable") << "over the address's budget";
  auto [second, secondAnswer] = start("127.0.0.3");
  EXPECT_EQ(secondAnswer, "HTTP/1.1 100 Continue") << "another address";
  EXPECT_EQ(start("127.0.0.4").second, "HTTP/1.1 503 Service Unavailable") << "over the total";
  first.reset();  // its reservation ends with the connection
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(start("127.0.0.4").second, "HTTP/1.1 100 Continue");
}

TEST(ConnectionLimits, SlowClientsOfAFewAddressesCannotStarveAnother) {
  TestServerOptions options;
  options.workers = 4;
  options.configureHttp = [](http::ServerOptions& o) {
    o.maxConnections = 100;
    o.maxConnectionsPerAddress = 40;  // five addresses could hold twice every slot
    o.ioTimeoutMs = 20'000;
    o.bodyGraceMs = 1000;
    o.minBodyBytesPerSecond = 100;
  };
  TestServer server(options);
  const Flood floods[] = {
      {"slow uploads", 200,
       "POST /api/auth/login HTTP/1.1\r\nHost: slow\r\nContent-Type: application/json\r\nContent-Length: 16000\r\n\r\n",
       "                                                                "},
      {"slow request heads", 200, "GET /api/health HTTP/1.1\r\nHost: slow\r\n", "X-Slow: 1\r\n"},
  };
  for (const auto& flood : floods) probeDuring(server.port(), flood, 5, 8);
}

TEST(ConnectionLimits, ABodyHasATotalTimeHoweverSteadilyItArrives) {
  TestServerOptions options;
  options.configureHttp = [](http::ServerOptions& o) { o.maxBodyMs = 1000; };
  TestServer server(options);
  UniqueFd fd = connectFrom("127.0.0.2", server.port());
  ASSERT_TRUE(sendText(fd.get(), uploadHead("POST", "/api/auth/forgot-password", 16000, "", false)));
  std::string answer;
  for (int i = 0; i < 30 && answer.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sendText(fd.get(), std::string(256, ' '));  // 2.5 KB/s, above the minimum rate
    answer = answerWithin(fd.get(), 0);
  }
  EXPECT_EQ(answer, "HTTP/1.1 408 Request Timeout");
}

// CPU seconds (user + system) the process has used so far.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(ConnectionLimits, FewDescriptorsNeitherSpinTheLoopNorLockClientsOut) {
  fs::path data = fs::temp_directory_path() / ("tallywise-fds-" + randomToken(6));
  // A free port: bound and released just before the child binds it.
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  std::uint16_t port = ntohs(addr.sin_port);
  fd.reset();

  std::string portText = std::to_string(port);
  const std::string binary = tw::testing::requiredPath("TALLYWISE_SERVER_BINARY");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit limit{256, 256};
    setrlimit(RLIMIT_NOFILE, &limit);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    // No per-address limit: the flood must meet the descriptor limit itself.
    execl(binary.c_str(), binary.c_str(), "--port", portText.c_str(), "--data", data.c_str(),
          "--max-connections-per-address", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool healthy = false;
  for (int i = 0; i < 300 && !healthy; ++i) {
    healthy = probe(port).first == 200;
    if (!healthy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(healthy);

  double cpuBefore = cpuSeconds(pid);
  auto floodStart = Clock::now();
  std::vector<UniqueFd> flood;
  for (int i = 0; i < 300; ++i) flood.push_back(connectFrom("127.0.0.2", port));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double cpu = cpuSeconds(pid) - cpuBefore;
  double wall = msSince(floodStart) / 1000.0;
  std::printf("server CPU over the flood of 300 connections under a limit of 256 descriptors: %.2f s in %.2f s\n", cpu,
              wall);
  // A loop spinning on EMFILE would burn about one CPU second per second.
  EXPECT_LT(cpu, 0.5);

  // The connections idle longest were closed to make room; the newest are still open.
  EXPECT_TRUE(closedByPeer(flood.front().get()));
  EXPECT_FALSE(closedByPeer(flood.back().get()));
  for (int i = 0; i < 5; ++i) {
    auto [status, ms] = probe(port);
    std::printf("legitimate client %d: %d in %.1f ms\n", i, status, ms);
    EXPECT_EQ(status, 200);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove_all(data);
}

}  // namespace
}  // namespace tw::server::testing
