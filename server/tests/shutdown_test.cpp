// The real executable: --help, start-up failures, and a clean stop on SIGTERM that answers the
// request in progress and loses no committed write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/src/core/crypto.h"
#include "server/src/core/unique_fd.h"
#include "server/tests/support/http_client.h"
#include "server/tests/support/server_process.h"

namespace tw::server::testing {
namespace {
namespace fs = std::filesystem;

TEST(Executable, HelpAndBadOptions) {
  EXPECT_EQ(Process({"--help"}).wait(), 0);
  EXPECT_EQ(Process({"--port", "99999"}).wait(), 2);
  EXPECT_EQ(Process({"--bogus"}).wait(), 2);
  EXPECT_EQ(Process({"--postgres", "host=127.0.0.1 port=1 connect_timeout=2"}).wait(), 1);
}

TEST(Executable, StopsCleanlyOnSigtermAndKeepsCommittedWrites) {
  fs::path data = fs::temp_directory_path() / ("tallywise-stop-" + randomToken(6));
  int port = freePort();
  std::vector<std::string> args = {"--port", std::to_string(port), "--data", data.string(), "--no-verification"};
  nlohmann::json user = {{"email", "durable@example.com"}, {"password", "12345678"}};
  {
    Process server(args);
    HttpClient c("127.0.0.1", static_cast<std::uint16_t>(port));
    ASSERT_TRUE(waitHealthy(c));
    ASSERT_EQ(c.post("/api/auth/register", user).status, 201);
    // A request in progress when SIGTERM arrives (its body is half sent) still gets its answer.
    std::string body = user.dump();
    std::string head =
        "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string first = head + body.substr(0, 10);
    ASSERT_EQ(send(fd.get(), first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string rest = body.substr(10);
    ASSERT_EQ(send(fd.get(), rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
    std::string answer;
    char chunk[4096];
    ssize_t n;
    while ((n = recv(fd.get(), chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<std::size_t>(n));
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    EXPECT_EQ(server.wait(), 0);
  }
  {
    Process server(args);
    HttpClient c("127.0.0.1", static_cast<std::uint16_t>(port));
    ASSERT_TRUE(waitHealthy(c));
    EXPECT_EQ(c.post("/api/auth/login", user).status, 200);
    server.signal(SIGINT);
    EXPECT_EQ(server.wait(), 0);
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace tw::server::testing
