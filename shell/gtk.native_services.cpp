// The window's native services, in registration order: the HTTP bridge, the message dialogs,
// the keychain commands. Each is backed by its platform part, which outlives it.
#include <glib.h>

#include "shell/bridge.h"
#include "shell/keychain.h"
#include "shell/message_dialog.h"
#include "shell/native_services.h"

namespace tw::shell {
namespace {

// From any thread: the function runs on the default main context, which is GTK's loop.
void postToMainLoop(std::function<void()> task) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

struct WindowServices::Parts {
  std::unique_ptr<Transport> transport;
  std::unique_ptr<DialogPresenter> presenter;
  std::unique_ptr<KeychainStore> keychain;
  HttpBridge* bridge = nullptr;
  NativeServices services;  // last, so it goes first
};

WindowServices::WindowServices(GtkWindow* parent, const HttpScope& scope) : parts_(std::make_unique<Parts>()) {
  parts_->transport = makeCurlTransport();
  parts_->presenter = makeGtkDialogPresenter(parent);
  parts_->keychain = makeSecretKeychainStore();
  auto bridge = std::make_unique<HttpBridge>(scope, *parts_->transport, postToMainLoop);
  parts_->bridge = bridge.get();
  parts_->services.push_back(std::move(bridge));
  parts_->services.push_back(std::make_unique<DialogService>(*parts_->presenter));
  parts_->services.push_back(std::make_unique<KeychainCommands>(*parts_->keychain));
}

WindowServices::~WindowServices() = default;

NativeServices& WindowServices::services() { return parts_->services; }

void WindowServices::pageReplaced() { parts_->bridge->reset(); }

}  // namespace tw::shell
