#include "shell/startup.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

namespace tw::shell {
namespace {

struct ConfigJob {
  const std::function<Result<ShellConfig>()>* build;
  std::optional<ShellConfig> config;
  std::string failure;
};

void* build_config_on_thread(void* arg) {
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

void abort_with_message(std::string_view message) {
  std::cerr << message << std::endl;
  std::abort();
}

int run_startup(const StartupHooks& hooks) {
  std::ostream& err = hooks.err ? *hooks.err : std::cerr;
  auto abort_startup = hooks.abort ? hooks.abort : [](std::string_view m) { abort_with_message(m); };
  constexpr std::string_view kThreadFailure = "unable to create thread with 8MiB stack";

  ConfigJob job{&hooks.build_config, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) {
    abort_startup(kThreadFailure);
    return EXIT_FAILURE;
  }
  int rc = pthread_attr_setstacksize(&attr, kConfigThreadStackSize);
  if (rc == 0) rc = hooks.create_thread(&thread, &attr, build_config_on_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    abort_startup(kThreadFailure);
    return EXIT_FAILURE;
  }
  pthread_join(thread, nullptr);

  if (!job.config) {
    err << "Tallywise: the generated configuration panicked during creation: " << job.failure << '\n';
    return kConfigPanicExitStatus;
  }

  auto ran = hooks.run_application(*job.config);
  if (!ran) {
    err << "failed to run Tallywise: " << ran.error().message << '\n';
    return kRunFailureExitStatus;
  }
  return EXIT_SUCCESS;
}

}  // namespace tw::shell
