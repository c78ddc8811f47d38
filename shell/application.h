// The GTK application: menu bar, application actions, the window `main` and the event loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "shell/shell_config.h"
#include "shell/webview.h"

namespace tw::shell {

class MainWindow;

struct ApplicationOptions {
  WebViewOptions webView;
  std::string startUri = std::string(kStartUri);
  // The command line, program name first. Its only arguments are links to open (shell/links.h);
  // a second launch hands them to the running instance.
  std::vector<std::string> arguments;
  // Called once the window exists, before its first page is requested. Only test builds set it.
  std::function<void(MainWindow&)> onWindowCreated;
};

// Runs the event loop until Quit or until the window closes. Fails without a display or when
// GTK reports a failed run.
[[nodiscard]] Result<void> runApplication(const ShellConfig& config, const ApplicationOptions& options);

}  // namespace tw::shell
