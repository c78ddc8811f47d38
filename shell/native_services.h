// Native services the page reaches through the message channel. They are attached to the window
// labelled `main` in a fixed order (the HTTP bridge, the message dialog service, then the
// keychain command handler) and refuse calls from any other window.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tallywise::shell {

class NativeService {
 public:
  virtual ~NativeService() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  virtual void attach(WebKitUserContentManager* content, std::string_view window_label) = 0;
};

using NativeServices = std::vector<std::unique_ptr<NativeService>>;

// In registration order. None exist yet: the page has no native service to call.
[[nodiscard]] inline NativeServices make_native_services() { return {}; }

}  // namespace tallywise::shell
