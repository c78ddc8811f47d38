#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/appearance.h"
#include "shell/application.h"
#include "shell/g_object_ptr.h"
#include "shell/links.h"
#include "shell/log.h"
#include "shell/menu.h"
#include "shell/window.h"

namespace tw::shell {
namespace {

class ShellApplication {
 public:
  ShellApplication(const ShellConfig& config, const ApplicationOptions& options)
      : config_(config),
        options_(options),
        app_(GObjectPtr<GtkApplication>::adopt(
            gtk_application_new(std::string(config.identity.applicationId).c_str(), G_APPLICATION_HANDLES_OPEN))),
        startup_(app_.get(), "startup",
                 G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<ShellApplication*>(self)->onStartup(); }),
                 this),
        activate_(app_.get(), "activate",
                  G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<ShellApplication*>(self)->onActivate(); }),
                  this),
        open_(app_.get(), "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer self) {
                static_cast<ShellApplication*>(self)->onOpen(files, count);
              }),
              this) {}

  ~ShellApplication() {
    // The window's handlers point into it; drop them before the application goes.
    window_.reset();
  }

  Result<void> run() {
    std::vector<char*> argv;
    for (const std::string& argument : options_.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int argc = static_cast<int>(options_.arguments.size());
    int status = g_application_run(G_APPLICATION(app_.get()), argc, argc > 0 ? argv.data() : nullptr);
    if (status != 0) return Error{"the GTK application exited with status " + std::to_string(status)};
    return Ok{};
  }

 private:
  void onStartup() {
    // No appearance is forced: GTK, and with it the page, follows the desktop's preference.
    appearance_ = std::make_unique<DesktopAppearance>();
    menu_ = buildMenuBar(config_.identity.productName);
    gtk_application_set_menubar(app_.get(), G_MENU_MODEL(menu_.get()));

    addAppAction("about", [](ShellApplication& self) { self.showAbout(); });
    addAppAction("quit", [](ShellApplication& self) { g_application_quit(G_APPLICATION(self.app_.get())); });
    setAccels("app.quit", "<Control>q");
    for (const auto& listed : kWindowActions) {
      if (listed.accelerator) setAccels(std::string("win.") + listed.name, listed.accelerator);
    }
  }

  void onActivate() { show(options_.startUri); }

  // A link from the desktop (this launch's command line or a later one's): the page goes to its
  // route. The page is loaded anew there, as a reload of that route would be; the session comes
  // back from the keychain as at every start.
  void onOpen(GFile** files, gint count) {
    std::optional<std::string> target;
    for (gint i = 0; i < count; ++i) {
      GCharPtr uri(g_file_get_uri(files[i]));
      auto page = uri ? pageUriForLink(uri.get()) : std::nullopt;
      // The link itself stays out of the log: it carries a one-time token.
      if (!page) logFailure("shell.links", "ignored an address that is not a Tallywise e-mail link");
      if (page) target = std::move(page);
    }
    if (!target) return show(options_.startUri);
    if (!window_) return show(*target);
    window_->webView().load(*target);
    window_->present();
  }

  // The one window is created once, at `uri`; a second launch only brings it forward.
  void show(const std::string& uri) {
    if (!window_) {
      window_ = std::make_unique<MainWindow>(app_.get(), config_, options_.webView);
      if (options_.onWindowCreated) options_.onWindowCreated(*window_);
      window_->webView().load(uri);
    }
    window_->present();
  }

  void showAbout() {
    const std::string name(config_.identity.productName);
    const std::string version(config_.identity.version);
    gtk_show_about_dialog(window_ ? window_->window() : nullptr, "program-name", name.c_str(), "version",
                          version.c_str(), "comments", "A personal-finance ledger", nullptr);
  }

  using Handler = void (*)(ShellApplication&);
  struct AppAction {
    ShellApplication* owner;
    Handler handler;
    GObjectPtr<GSimpleAction> action;
    SignalConnection activated;
  };

  void addAppAction(const char* name, Handler handler) {
    auto entry = std::make_unique<AppAction>();
    entry->owner = this;
    entry->handler = handler;
    entry->action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name, nullptr));
    entry->activated =
        SignalConnection(entry->action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                           auto* self = static_cast<AppAction*>(data);
                           self->handler(*self->owner);
                         }),
                         entry.get());
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(entry->action.get()));
    appActions_.push_back(std::move(entry));
  }

  void setAccels(const std::string& action, const char* accel) {
    const char* accels[] = {accel, nullptr};
    gtk_application_set_accels_for_action(app_.get(), action.c_str(), accels);
  }

  const ShellConfig& config_;
  const ApplicationOptions& options_;
  GObjectPtr<GtkApplication> app_;
  SignalConnection startup_;
  SignalConnection activate_;
  SignalConnection open_;
  GObjectPtr<GMenu> menu_;
  std::vector<std::unique_ptr<AppAction>> appActions_;
  std::unique_ptr<DesktopAppearance> appearance_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace

Result<void> runApplication(const ShellConfig& config, const ApplicationOptions& options) {
  // GTK would otherwise exit the process itself, bypassing the start-up failure line.
  if (!gtk_init_check()) return Error{"cannot open a display"};
  g_set_application_name(std::string(config.identity.productName).c_str());
  ShellApplication app(config, options);
  return app.run();
}

}  // namespace tw::shell
