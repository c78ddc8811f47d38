/*
 * Runs the real server executable as a child process for tests. Process spawns it with stdout and
 * stderr sent to /dev/null, and kills and reaps it on destruction unless wait has already reaped
 * it. freePort finds a loopback port to hand to the child, and waitHealthy polls the health
 * endpoint until the server answers.
 */
#pragma once
// Test-only: the real server executable as a child process on a loopback port.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/src/core/unique_fd.h"
#include "server/tests/support/http_client.h"
#include "tests/support/required_path.h"

extern char** environ;

namespace tw::server::testing {

class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    // The binary path becomes argv[0] and is also the path that posix_spawn runs.
    args.insert(args.begin(), tw::testing::requiredPath("TALLYWISE_SERVER_BINARY"));
    std::vector<char*> argv;
    // The argv pointers point into the strings in args, which live until the constructor returns,
    // after the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // On failure pid_ stays at -1, so the destructor sends no kill.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // waitpid after SIGKILL reaps the child, so no zombie is left.
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void signal(int sig) { kill(pid_, sig); }
  // The exit status, or -1 when it did not end within the time.
  int wait(int timeoutMs = 10'000) {
    // The child is polled every 10 ms, so the default timeout allows up to 1000 checks.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Resetting pid_ keeps the destructor from killing a process that has already been reaped.
        pid_ = -1;
        // A child killed by a signal is reported as 128 plus the signal number, for example 143
        // for SIGTERM (15).
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// A port the kernel just handed out and that is free again; the child binds it right after.
inline int freePort() {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick the port; the socket closes when fd goes out of scope, so the port
  // is free again.
  bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

inline bool waitHealthy(HttpClient& c) {
  // Up to 300 tries with 20 ms sleeps, about 6 s plus request time; while nothing listens, get
  // returns status 0.
  for (int i = 0; i < 300; ++i) {
    if (c.get("/api/health").status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace tw::server::testing
