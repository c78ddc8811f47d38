// The start-up sequence around the GTK application: the configuration is built on a short-lived
// thread with a large stack, then the application runs on the main thread. Every way it can fail
// maps to a fixed message and exit status; the collaborators are injectable so that each failure
// can be provoked in a test.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string_view>

#include "lib/core/result.h"
#include "shell/shell_config.h"

namespace tw::shell {

inline constexpr std::size_t kConfigThreadStackSize = 8 * 1024 * 1024;
inline constexpr int kConfigPanicExitStatus = 101;
inline constexpr int kRunFailureExitStatus = 1;

using ThreadCreator = std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>;

struct StartupHooks {
  ThreadCreator createThread = pthread_create;
  // May fail by value or by throwing; both count as the configuration having panicked.
  std::function<Result<ShellConfig>()> buildConfig;
  std::function<Result<void>(const ShellConfig&)> runApplication;
  // Must not return in production; the default writes the message and aborts.
  std::function<void(std::string_view)> abort;
  std::ostream* err = nullptr;  // standard error when null
};

// Returns the process exit status.
[[nodiscard]] int runStartup(const StartupHooks& hooks);

[[noreturn]] void abortWithMessage(std::string_view message);

}  // namespace tw::shell
