// The application's one window, `main`: the web view under the application's menu bar, with
// the window-level actions the menu and its shortcuts trigger.
#pragma once

#include <array>
#include <memory>

#include "shell/channel.h"
#include "shell/g_object_ptr.h"
#include "shell/native_services.h"
#include "shell/shell_config.h"
#include "shell/webview.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GSimpleAction GSimpleAction;

namespace tw::shell {

// Window actions ("win.<name>") and the shortcuts GTK binds to them.
struct WindowActionEntry {
  const char* name;
  const char* accelerator;  // nullptr for none
};
inline constexpr std::array kWindowActions{
    WindowActionEntry{"close", "<Control>w"}, WindowActionEntry{"minimize", "<Control>m"},
    WindowActionEntry{"maximize", nullptr},   WindowActionEntry{"fullscreen", "F11"},
    WindowActionEntry{"undo", "<Control>z"},  WindowActionEntry{"redo", "<Control><Shift>z"},
    WindowActionEntry{"cut", "<Control>x"},   WindowActionEntry{"copy", "<Control>c"},
    WindowActionEntry{"paste", "<Control>v"}, WindowActionEntry{"select-all", "<Control>a"},
};

class MainWindow {
 public:
  MainWindow(GtkApplication* app, const ShellConfig& config, const WebViewOptions& options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  [[nodiscard]] GtkWindow* window() const { return window_.get(); }
  [[nodiscard]] WebView& webView() { return webView_; }

  void present();
  void activateAction(const char* name);

 private:
  struct Action;

  GObjectPtr<GtkWindow> window_;
  WebView webView_;
  // The channel goes before the services it calls, and they before the web view they answer.
  WindowServices services_;
  std::unique_ptr<WebViewChannel> channel_;
  std::vector<std::unique_ptr<Action>> actions_;
};

}  // namespace tw::shell
