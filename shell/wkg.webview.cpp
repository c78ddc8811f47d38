/*
 * Builds the WebKitGTK view that shows the application page. The constructor first makes a network
 * session whose data and cache directories are prepared beforehand, then a fresh web context with
 * the asset scheme registered, then settings with developer extras off, and ties all three into
 * one WebKitWebView. Two signal handlers are connected to the view and kept in SignalConnection
 * members. One logs why the page's web process ended. The other passes each navigation through
 * decideNavigation, which loads it, hands it to the desktop's default handler, or refuses it. If
 * storage cannot be prepared, the view gets an ephemeral session instead of failing to construct.
 */
#include <webkit/webkit.h>

#include <string>

#include "shell/log.h"
#include "shell/navigation_policy.h"
#include "shell/scheme.h"
#include "shell/storage_directories.h"
#include "shell/webview.h"

namespace tw::shell {
namespace {

// An unset variable becomes an empty string, so the environment passed on never holds a null
// pointer.
UserDirectoryEnvironment userDirectoryEnvironment() {
  auto variable = [](const char* name) {
    const char* value = g_getenv(name);
    return std::string(value ? value : "");
  };
  return {variable("XDG_DATA_HOME"), variable("XDG_CACHE_HOME"), g_get_home_dir()};
}

// A non-empty storageRoot replaces the XDG lookup. The data directory is created before the cache
// directory, and the first error ends the sequence and is returned in place of the directories.
Result<StorageDirectories> prepareStorage(const WebViewOptions& options) {
  auto dirs = options.storageRoot.empty() ? storageDirectoriesFor(userDirectoryEnvironment())
                                          : Result<StorageDirectories>(storageDirectoriesUnder(options.storageRoot));
  if (!dirs) return dirs.error();
  if (auto made = makePrivateDirectory(dirs->data); !made) return made.error();
  if (auto made = makePrivateDirectory(dirs->cache); !made) return made.error();
  return dirs;
}

GObjectPtr<WebKitNetworkSession> makeSession(const WebViewOptions& options) {
  // Local storage must survive restarts: the front end keeps its settings and ledger copies
  // there. Without a place for it the application still opens, on storage that lasts until it
  // quits, rather than not at all.
  auto dirs = prepareStorage(options);
  if (!dirs) {
    logFailure("shell.storage", dirs.error().message + "; local storage lasts only until the application quits");
    return GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  }
  return GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(dirs->data.c_str(), dirs->cache.c_str()));
}

// The switch has no default, so a reason not listed falls through to the generic "ended".
const char* describeTermination(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the shell";
  }
  return "ended";
}

// Completion of the asynchronous launch. The data argument is the URI that decidePolicy duplicated
// with g_strdup. It is copied and freed before anything else, so it is released on success as
// well. If there is no GError, the log reads "no handler".
void reportOutsideLaunch(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  std::string uri(static_cast<char*>(data));
  g_free(data);
  if (g_app_info_launch_default_for_uri_finish(result, &raw)) return;
  GErrorPtr error(raw);
  logFailure("shell.openOutside", "could not open " + uri + ": " + (error ? error->message : "no handler"));
}

// Navigations of the page: the window keeps the application, links to the web or to an e-mail
// address open where the desktop opens them, and nothing else happens. Responses are left to
// the engine.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Returning FALSE leaves the decision to WebKit's default handling, and returning TRUE marks it
  // as handled here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  // The new-window flag lets decideNavigation treat links opening a new window apart from loads in
  // place.
  switch (decideNavigation(target, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case NavigationVerdict::Load:
      return FALSE;
    case NavigationVerdict::OpenOutside:
      // Ignoring the decision keeps the page where it is while the desktop opens the URI. The copy
      // given as user data is freed in reportOutsideLaunch.
      webkit_policy_decision_ignore(decision);
      g_app_info_launch_default_for_uri_async(target.c_str(), nullptr, nullptr, reportOutsideLaunch,
                                              g_strdup(target.c_str()));
      return TRUE;
    case NavigationVerdict::Refuse:
      webkit_policy_decision_ignore(decision);
      logFailure("shell.navigation", "refused a navigation of the page to " + target);
      return TRUE;
  }
  // Reached only for a verdict outside the three listed, and then the engine decides.
  return FALSE;
}

}  // namespace

WebView::WebView(const ShellConfig& config, const WebViewOptions& options)
    : session_(makeSession(options)), context_(GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new())) {
  registerAssetScheme(context_.get(), config.assetServer());

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // Developer extras stay off. Console messages go to stdout only when the options ask for it.
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), options.consoleToStdout);

  view_ = GObjectPtr<WebKitWebView>::adopt(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session",
                                   session_.get(), "settings", settings.get(), nullptr)));
  // The window then shows an empty view; the line says why.
  terminated_ = SignalConnection(view_.get(), "web-process-terminated",
                                 G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                                   logFailure("shell.webview",
                                              std::string("the page's web process ") + describeTermination(reason));
                                 }),
                                 nullptr);
  // No user data is passed, so the handler works only from the decision and its request URI.
  decidePolicy_ = SignalConnection(view_.get(), "decide-policy", G_CALLBACK(decidePolicy), nullptr);
}

GtkWidget* WebView::widget() const { return GTK_WIDGET(view_.get()); }

// The string_view may not be NUL-terminated, so it is copied into a temporary std::string that
// lives until the call returns.
void WebView::load(std::string_view uri) { webkit_web_view_load_uri(view_.get(), std::string(uri).c_str()); }

void WebView::executeEditingCommand(const char* command) {
  webkit_web_view_execute_editing_command(view_.get(), command);
}

}  // namespace tw::shell
