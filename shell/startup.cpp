/*
 * Runs start-up by running the injected config builder on a new thread with an 8 MiB stack,
 * joining it, and then running the application on the calling thread with the result. A failure to
 * set up the thread goes to the abort hook. A builder that fails or throws gives exit status 101,
 * a failed application gives 1, and success gives EXIT_SUCCESS.
 */
#include "shell/startup.h"

#include <cstdlib>
#include <exception>
#include <optional>

#include "shell/log.h"

namespace tw::shell {
namespace {

constexpr std::string_view kScope = "shell.startup";

// Shared with the builder thread. Only that thread writes it, and it is read only after
// pthread_join, so no lock is needed.
struct ConfigJob {
  const std::function<Result<ShellConfig>()>* build;
  std::optional<ShellConfig> config;
  std::string failure;
};

void* buildConfigOnThread(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  pthread_setname_np(pthread_self(), "tallywise-config");
  try {
    auto result = (*job->build)();
    if (result) {
      job->config.emplace(std::move(result).value());
    } else {
      job->failure = result.error().message;
    }
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown exception";
  }
  return nullptr;
}

}  // namespace

void abortWithMessage(std::string_view message) {
  logFailure(kScope, message);
  std::abort();
}

int runStartup(const StartupHooks& hooks) {
  auto fail = [&hooks](const std::string& message) {
    if (hooks.err)
      logFailure(*hooks.err, kScope, message);
    else
      logFailure(kScope, message);
  };
  // A test hook may return instead of aborting, so each call to it is followed by a return of
  // EXIT_FAILURE.
  auto abortStartup = hooks.abort ? hooks.abort : [](std::string_view m) { abortWithMessage(m); };
  constexpr std::string_view kThreadFailure = "unable to create thread with 8MiB stack";

  ConfigJob job{&hooks.buildConfig, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) {
    abortStartup(kThreadFailure);
    return EXIT_FAILURE;
  }
  int rc = pthread_attr_setstacksize(&attr, kConfigThreadStackSize);
  if (rc == 0) rc = hooks.createThread(&thread, &attr, buildConfigOnThread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    abortStartup(kThreadFailure);
    return EXIT_FAILURE;
  }
  pthread_join(thread, nullptr);

  if (!job.config) {
    fail("the generated configuration panicked during creation: " + job.failure);
    return kConfigPanicExitStatus;
  }

  auto ran = hooks.runApplication(*job.config);
  if (!ran) {
    fail("failed to run Tallywise: " + ran.error().message);
    return kRunFailureExitStatus;
  }
  return EXIT_SUCCESS;
}

}  // namespace tw::shell
