/*
 * Tests runStartup through injected StartupHooks: a Recorder supplies a config builder, a counting
 * run, a recording abort and an error stream, and each test swaps single hooks. The cases check
 * that the configuration is built on a separate thread with an 8 MiB stack, that a failed thread
 * creation aborts, that a failed configuration writes one line and exits with 101, and that a
 * failed run reports its reason with kRunFailureExitStatus.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "shell/tests/test_assets.h"

using namespace tw;
using namespace tw::shell;
using tw::shell::testing::TestAssets;

namespace {

// A function-local static, so the single-page asset table is built once and outlives every hook
// and config that views it.
TestAssets& frontEnd() {
  static TestAssets assets({{"/index.html", "<!DOCTYPE html>"}});
  return assets;
}

struct Recorder {
  std::ostringstream err;
  std::vector<std::string> aborts;
  int runs = 0;

  StartupHooks hooks() {
    StartupHooks h;
    h.buildConfig = [] { return buildShellConfig(frontEnd().table()); };
    // The hooks capture `this`, so a Recorder must outlive the hooks it hands out.
    h.runApplication = [this](const ShellConfig&) -> Result<void> {
      ++runs;
      return Ok{};
    };
    h.abort = [this](std::string_view message) { aborts.emplace_back(message); };
    h.err = &err;
    return h;
  }
};

}  // namespace

TEST(Startup, BuildsTheConfigurationOnAnEightMebibyteStackThenRuns) {
  Recorder r;
  auto hooks = r.hooks();
  std::size_t requested = 0;
  // Wraps the real pthread_create and records the stack size the startup asked for.
  hooks.createThread = [&](pthread_t* t, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
    pthread_attr_getstacksize(attr, &requested);
    return pthread_create(t, attr, fn, arg);
  };
  std::size_t actual = 0;
  bool onMainThread = true;
  const pthread_t mainThread = pthread_self();
  hooks.buildConfig = [&] {
    onMainThread = pthread_equal(pthread_self(), mainThread);
    pthread_attr_t attr;
    // pthread_getattr_np reports the stack of the running thread, i.e. the one actually granted.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &actual);
    pthread_attr_destroy(&attr);
    return buildShellConfig(frontEnd().table());
  };

  EXPECT_EQ(runStartup(hooks), 0);
  // 8388608 is 8 * 1024 * 1024.
  EXPECT_EQ(requested, 8388608u);
  EXPECT_GE(actual, 8388608u);
  EXPECT_FALSE(onMainThread);
  EXPECT_EQ(r.runs, 1);
  EXPECT_EQ(r.err.str(), "");
}

TEST(Startup, AbortsWhenTheConfigurationThreadCannotBeCreated) {
  Recorder r;
  auto hooks = r.hooks();
  // Returning EAGAIN fakes a failed creation without starting any thread.
  hooks.createThread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  (void)runStartup(hooks);
  EXPECT_EQ(r.aborts, std::vector<std::string>{"unable to create thread with 8MiB stack"});
  EXPECT_EQ(r.runs, 0);
}

TEST(StartupDeathTest, TheRealAbortWritesItsMessage) {
  // The "threadsafe" style re-runs the test binary for the death test, which is needed because
  // runStartup starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StartupHooks hooks;
  hooks.createThread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  // With default hooks, the real abort must print the tagged message before the process dies;
  // brackets and the dot are escaped for the regex.
  EXPECT_DEATH((void)runStartup(hooks), "\\[Tallywise:shell\\.startup\\] unable to create thread with 8MiB stack");
}

TEST(Startup, AFailedConfigurationWritesOneLineAndExitsWith101) {
  struct Case {
    const char* name;
    std::function<Result<ShellConfig>()> build;
    std::string reason;
  };
  const Case cases[] = {
      {"error",
       [] {
         // A table without /index.html makes buildShellConfig fail.
         return buildShellConfig(TestAssets({{"/app.js", "x"}}).table());
       },
       "no /index.html"},
      {"exception", []() -> Result<ShellConfig> { throw std::runtime_error("table overflow"); }, "table overflow"},
      // A reason with line breaks still makes one line.
      {"multi-line reason", []() -> Result<ShellConfig> { throw std::runtime_error("table overflow\nat row 3"); },
       "table overflow\\nat row 3"},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto hooks = r.hooks();
    hooks.buildConfig = c.build;
    EXPECT_EQ(runStartup(hooks), 101) << c.name;
    const std::string err = r.err.str();
    // Exactly one newline: the report is a single line whatever the reason holds.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    EXPECT_TRUE(err.starts_with("[Tallywise:shell.startup] the generated configuration panicked during creation: "))
        << c.name << ": " << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(r.runs, 0) << c.name;
  }
}

TEST(Startup, AFailedRunReportsFailedToRunTallywise) {
  Recorder r;
  auto hooks = r.hooks();
  hooks.runApplication = [](const ShellConfig&) -> Result<void> { return Error{"cannot open a display"}; };
  EXPECT_EQ(runStartup(hooks), kRunFailureExitStatus);
  EXPECT_EQ(r.err.str(), "[Tallywise:shell.startup] failed to run Tallywise: cannot open a display\n");
}
