#include <webkit/webkit.h>

#include <string>

#include "shell/scheme.h"
#include "shell/webview.h"

namespace tw::shell {
namespace {

GObjectPtr<WebKitNetworkSession> makeSession(const ShellConfig& config, const WebViewOptions& options) {
  // Local storage must survive restarts: the front end keeps its settings and ledger copies there.
  const std::string app(config.identity.applicationId);
  const bool ownRoot = !options.storageRoot.empty();
  GCharPtr data(ownRoot ? g_build_filename(options.storageRoot.c_str(), "data", nullptr)
                        : g_build_filename(g_get_user_data_dir(), app.c_str(), "webkit", nullptr));
  GCharPtr cache(ownRoot ? g_build_filename(options.storageRoot.c_str(), "cache", nullptr)
                         : g_build_filename(g_get_user_cache_dir(), app.c_str(), "webkit", nullptr));
  return GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.get(), cache.get()));
}

}  // namespace

WebView::WebView(const ShellConfig& config, const WebViewOptions& options)
    : session_(makeSession(config, options)), context_(GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new())) {
  registerAssetScheme(context_.get(), config.assetServer());

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), options.consoleToStdout);

  view_ = GObjectPtr<WebKitWebView>::adopt(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session",
                                   session_.get(), "settings", settings.get(), nullptr)));
}

GtkWidget* WebView::widget() const { return GTK_WIDGET(view_.get()); }

void WebView::load(std::string_view uri) { webkit_web_view_load_uri(view_.get(), std::string(uri).c_str()); }

void WebView::executeEditingCommand(const char* command) {
  webkit_web_view_execute_editing_command(view_.get(), command);
}

}  // namespace tw::shell
