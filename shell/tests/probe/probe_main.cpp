// tallywise-probe: the shell with a probe attached. Test builds only.
//   tallywise-probe --path /settings --wait-for "Settings" --screenshot out/settings
//                   [--check-policy] [--check-window]
//                   [--native-checks native_checks.js --native-js web/native.js --api-base http://127.0.0.1:PORT/api
//                    --native-mode all|keychain-read --dialog-answers Delete,Cancel,<escape>,OK]
//                   [--xdg-storage] [--local-storage-set KEY=VALUE] [--local-storage-get KEY]
//                   [--flip-appearance portal|gnome]
//                   [--open LINK] [--second-launch tallywise LINK --expect-location URI]
#include <filesystem>
#include <iostream>
#include <string_view>

#include "shell/application.h"
#include "shell/g_object_ptr.h"
#include "shell/startup.h"
#include "shell/tests/probe/probe.h"

using namespace tw;
using namespace tw::shell;

namespace {

// The page's storage for one probe run, so that runs never see each other's or a user's data.
struct TemporaryDirectory {
  std::string path;
  TemporaryDirectory() {
    // g_dir_make_tmp fills in the XXXXXX and creates the directory in the system temporary
    // directory; on failure `made` is null and `path` stays empty, so the destructor removes
    // nothing.
    GCharPtr made(g_dir_make_tmp("tallywise-probe-XXXXXX", nullptr));
    path = made ? made.get() : "";
  }
  ~TemporaryDirectory() {
    // The error_code overload of remove_all reports failures here instead of throwing, so a
    // directory that cannot be removed never throws out of the destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  probe::ProbeOptions options;
  std::vector<std::string> links;  // given to the application as the shipped shell's command line
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Consumes the following argument; when a flag comes last it yields an empty string and leaves
    // `i` unchanged.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--path")
      options.path = next();
    else if (arg == "--wait-for")
      options.waitForText = next();
    else if (arg == "--screenshot")
      options.screenshotPrefix = next();
    else if (arg == "--check-policy")
      options.checkPolicy = true;
    else if (arg == "--check-window")
      options.checkWindow = true;
    else if (arg == "--native-checks")
      options.nativeChecks = next();
    else if (arg == "--native-js")
      options.nativeJs = next();
    else if (arg == "--api-base")
      options.apiBase = next();
    else if (arg == "--tls-base")
      options.tlsBase = next();
    else if (arg == "--native-mode")
      options.nativeMode = next();
    else if (arg == "--xdg-storage")
      options.xdgStorage = true;
    else if (arg == "--local-storage-set")
      options.localStorageSet = next();
    else if (arg == "--local-storage-get")
      options.localStorageGet = next();
    else if (arg == "--flip-appearance")
      options.flipAppearance = next();
    else if (arg == "--open")
      links.push_back(next());
    else if (arg == "--second-launch") {
      // Exactly two values are taken, the program's path and one argument: "--second-launch
      // tallywise LINK" gives {"tallywise", "LINK"}, and repeating the flag appends another pair.
      options.secondLaunch.push_back(next());
      options.secondLaunch.push_back(next());
    } else if (arg == "--expect-location")
      options.expectLocation = next();
    else if (arg == "--page-script")
      options.pageScript = next();
    else if (arg == "--then-wait-for")
      options.thenWaitFor = next();
    else if (arg == "--dialog-answers") {
      std::string list = next();
      // `<=` lets the piece after the last comma be read; empty pieces are skipped, e.g.
      // "Delete,,OK" (size 10) yields "Delete" (0 to 6), skips 7 to 7, yields "OK" (8 to 10), then
      // start 11 ends the loop.
      for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) options.dialogAnswers.push_back(list.substr(start, end - start));
        start = end + 1;
      }
    } else {
      // Status 2 marks a bad command line, before any window exists, apart from 3 for a failed
      // probe.
      std::cerr << "tallywise-probe: unknown argument " << arg << '\n';
      return 2;
    }
  }

  // Constructed before `appOptions` so the window callback can capture it by reference; it
  // receives its own copy of `options`, which the buildConfig hook still reads afterwards.
  probe::Probe probe(options);
  ApplicationOptions appOptions;
  // Lives until main returns, after the application has finished, so the directory is removed only
  // once the page no longer uses it.
  const TemporaryDirectory storage;
  if (!options.xdgStorage) appOptions.webView.storageRoot = storage.path;
  appOptions.webView.consoleToStdout = true;
  appOptions.startUri = std::string("tallywise://app") + options.path;
  appOptions.onWindowCreated = [&probe](MainWindow& window) { probe.attach(window); };
  if (!links.empty()) {
    // Filled only when links were given, with argv[0] first as the program name: "--open A --open
    // B" gives {argv[0], A, B}.
    appOptions.arguments = {argv[0]};
    appOptions.arguments.insert(appOptions.arguments.end(), links.begin(), links.end());
  }

  StartupHooks hooks;
  hooks.buildConfig = [&options]() -> Result<ShellConfig> {
    auto config = buildShellConfig(embeddedAssetTable());
    // The bridge may reach the test's own server, and nothing else.
    if (config && !options.apiBase.empty()) {
      std::vector<std::string> patterns{options.apiBase + "/*"};
      if (!options.tlsBase.empty()) patterns.push_back(options.tlsBase + "/*");
      auto scope = HttpScope::fromPatterns(patterns);
      if (!scope) return scope.error();
      config.value().bridgeScope = std::move(scope).value();
    }
    return config;
  };
  hooks.runApplication = [&](const ShellConfig& config) { return runApplication(config, appOptions); };
  // A nonzero startup status is passed through; otherwise the probe's own verdict decides between
  // 0 and 3.
  int status = runStartup(hooks);
  if (status != 0) return status;
  return probe.succeeded() ? 0 : 3;
}
