// tallywise-ledger as a whole process on a large ledger: wall time from start to exit and the
// peak resident memory the kernel accounted to the child (wait4's rusage), median of several
// runs, for each command. Usage: ledger_process_bench TOOL FILE [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// This is the bench's own environment, passed unchanged to each child.
extern char** environ;

namespace {

// wallMs and peakMb stay 0 and exitCode stays -1 when the spawn fails, which main reports as a
// failed run.
struct Sample {
  double wallMs = 0;
  double peakMb = 0;
  int exitCode = -1;
};

Sample runOnce(const std::vector<std::string>& args, const char* stdinPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is the given file or /dev/null, and standard output goes to /dev/null, so the
  // child never writes to the terminal; standard error stays the bench's.
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath ? stdinPath : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Sample sample;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  // argv[0] is used as a path, since posix_spawn does not search PATH. The clock starts before the
  // spawn, so process creation counts toward wall time.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and fills usage with that child's own resource figures.
    wait4(pid, &status, 0, &usage);
    sample.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The value is divided by 1024, so 204800 kB reads as 200 MB.
    sample.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    // A child ended by a signal counts as -1.
    sample.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values.
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ledger_process_bench TOOL FILE [RUNS]\n");
    return 2;
  }
  const std::string tool = argv[1];
  const std::string file = argv[2];
  // Without RUNS there are 11 runs; a RUNS that is 0, negative or not a number becomes 1.
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
  struct Command {
    const char* label;
    std::vector<std::string> args;
    const char* stdinPath;
  };
  const Command commands[] = {
      {"report FILE", {tool, "report", file}, nullptr},
      {"report FILE --from 2021-01 --to 2021-12",
       {tool, "report", file, "--from", "2021-01", "--to", "2021-12"},
       nullptr},
      {"report - < FILE (standard input)", {tool, "report", "-"}, file.c_str()},
      {"check FILE", {tool, "check", file}, nullptr},
      {"normalize FILE > /dev/null", {tool, "normalize", file}, nullptr},
  };
  std::printf("%-44s%12s%12s%12s%12s\n", "command (medians; min wall, max peak)", "wall ms", "min ms", "peak MB",
              "max MB");
  for (const auto& command : commands) {
    runOnce(command.args, command.stdinPath);  // warm-up: the file in the page cache
    std::vector<double> wall;
    std::vector<double> peak;
    for (int i = 0; i < runs; ++i) {
      const auto sample = runOnce(command.args, command.stdinPath);
      // Any nonzero exit ends the whole bench with status 1, leaving the remaining commands
      // unmeasured.
      if (sample.exitCode != 0) {
        std::fprintf(stderr, "%s: exit code %d\n", command.label, sample.exitCode);
        return 1;
      }
      wall.push_back(sample.wallMs);
      peak.push_back(sample.peakMb);
    }
    // The columns are median wall time, least wall time, median peak and greatest peak.
    std::printf("%-44s%12.1f%12.1f%12.1f%12.1f\n", command.label, median(wall),
                *std::min_element(wall.begin(), wall.end()), median(peak), *std::max_element(peak.begin(), peak.end()));
  }
  std::printf("(%d runs each after one warm-up; wall: start to exit; peak: the child's maximum resident set)\n", runs);
  return 0;
}
