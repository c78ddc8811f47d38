/*
 * Builds the main window around the web view and routes its menu actions. The constructor labels
 * and sizes the GtkApplicationWindow from the window config, puts the web view in as its only
 * child, then registers one GSimpleAction per kWindowActions entry on the window's action map, so
 * the menu bar's "win." items resolve to them. Every activation goes through activateAction, which
 * maps the action name to a WebKit editing command or a window operation. The page channel is
 * created last, after the services exist.
 */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "shell/window.h"

namespace tw::shell {

// Each entry is heap-allocated so its address, handed to GTK as callback data, stays fixed while
// actions_ grows.
struct MainWindow::Action {
  MainWindow* owner;
  std::string name;
  GObjectPtr<GSimpleAction> action;
  SignalConnection activated;
};

namespace {

void toggleFullscreen(GtkWindow* window) {
  if (gtk_window_is_fullscreen(window))
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

void toggleMaximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

// Returns null for any non-editing action, which sends activateAction on to its window cases.
const char* editingCommandFor(std::string_view action) {
  if (action == "undo") return WEBKIT_EDITING_COMMAND_UNDO;
  if (action == "redo") return WEBKIT_EDITING_COMMAND_REDO;
  if (action == "cut") return WEBKIT_EDITING_COMMAND_CUT;
  if (action == "copy") return WEBKIT_EDITING_COMMAND_COPY;
  if (action == "paste") return WEBKIT_EDITING_COMMAND_PASTE;
  if (action == "select-all") return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  return nullptr;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* app, const ShellConfig& config, const WebViewOptions& options)
    : window_(GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_application_window_new(app)))),
      webView_(config, options),
      services_(window_.get(), config.bridgeScope) {
  GtkWindow* window = window_.get();
  const WindowConfig& table = config.window;
  gtk_widget_set_name(GTK_WIDGET(window), std::string(table.label).c_str());
  gtk_window_set_title(window, std::string(table.title).c_str());
  gtk_window_set_default_size(window, table.width, table.height);
  // The window system refuses to shrink a window below its size request.
  gtk_widget_set_size_request(GTK_WIDGET(window), table.minWidth, table.minHeight);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_window_set_deletable(window, TRUE);
  // Shows the application's menu bar inside this window.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  gtk_window_set_child(window, webView_.widget());

  for (const auto& listed : kWindowActions) {
    auto entry = std::make_unique<Action>();
    entry->owner = this;
    entry->name = listed.name;
    // The action takes the bare listed name; adding it to the window's action map puts it under
    // the "win." prefix the menu items use.
    entry->action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(listed.name, nullptr));
    entry->activated =
        SignalConnection(entry->action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                           auto* self = static_cast<Action*>(data);
                           self->owner->activateAction(self->name.c_str());
                         }),
                         entry.get());
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(entry->action.get()));
    actions_.push_back(std::move(entry));
  }

  // Its callback captures this and reaches services_, so the destructor resets channel_ explicitly
  // rather than relying on member order.
  channel_ = std::make_unique<WebViewChannel>(webView_.view(), std::string(table.label), services_.services(),
                                              [this] { services_.pageReplaced(); });
}

MainWindow::~MainWindow() {
  // Handlers point into this object; the window may outlive it inside GTK.
  actions_.clear();
  // Reset before services_ and webView_ are destroyed, since the page-replaced callback uses
  // services_.
  channel_.reset();
}

void MainWindow::present() { gtk_window_present(window_.get()); }

void MainWindow::activateAction(const char* name) {
  const std::string_view action = name;
  GtkWindow* window = window_.get();
  // Editing commands go to the web view so they act on the page's focused content; "copy", for
  // example, becomes WEBKIT_EDITING_COMMAND_COPY. A name matching no case does nothing.
  if (const char* command = editingCommandFor(action))
    webView_.executeEditingCommand(command);
  else if (action == "close")
    gtk_window_close(window);
  else if (action == "minimize")
    gtk_window_minimize(window);
  else if (action == "maximize")
    toggleMaximized(window);
  else if (action == "fullscreen")
    toggleFullscreen(window);
}

}  // namespace tw::shell
