// The web view that hosts the front end, with its own web context and storage session.
#pragma once

#include <string>
#include <string_view>

#include "shell/g_object_ptr.h"
#include "shell/shell_config.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tw::shell {

struct WebViewOptions {
  // Where the page's storage lives; empty for the user's data and cache directories
  // (storage_directories.h). Test builds use a throw-away directory rather than an ephemeral
  // session, because WebKit keeps the console of ephemeral sessions to itself.
  std::string storageRoot;
  bool consoleToStdout = false;  // echo the page's console, the engine's reports included (test builds)
};

class WebView {
 public:
  WebView(const ShellConfig& config, const WebViewOptions& options);

  [[nodiscard]] GtkWidget* widget() const;
  [[nodiscard]] WebKitWebView* view() const { return view_.get(); }

  void load(std::string_view uri);
  // One of WebKit's editing commands ("Undo", "Copy", ...), applied to the focused element.
  void executeEditingCommand(const char* command);

 private:
  GObjectPtr<WebKitNetworkSession> session_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitWebView> view_;
  SignalConnection terminated_;
  SignalConnection decidePolicy_;
};

}  // namespace tw::shell
