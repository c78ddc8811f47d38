// The page-to-shell message channel, without the web view: one message {op, args} in, one
// answer out. Anything the page sends is checked before a service sees it; a malformed message
// is rejected with a reason, never trusted.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/native_services.h"
#include "shell/permissions.h"

namespace tw::shell {

// Above any request body the bridge accepts, for a page that sends one inline as base64 (which
// makes 128 MiB into about 171 MiB of text).
inline constexpr std::size_t kMaxMessageBytes = 176u << 20;

class Channel {
 public:
  // `services` must outlive the channel.
  Channel(std::string windowLabel, NativeServices& services, std::span<const WindowGrant> grants = kWindowGrants);

  // `message` is the JSON text of what the page posted; `payload` the binary body it posted
  // beside it (empty: none), which the operation's service reads as the binary member `body` of
  // its arguments.
  void receive(std::string_view message, std::string payload, Reply reply);

 private:
  std::string windowLabel_;
  NativeServices& services_;
  std::span<const WindowGrant> grants_;
};

}  // namespace tw::shell

typedef struct _WebKitWebView WebKitWebView;

namespace tw::shell {

// The channel on a web view (wkg.channel.cpp): the script message handler `tallywise` with
// replies, so that window.webkit.messageHandlers.tallywise.postMessage({op, args}) answers a
// promise. Only the application's own page (tallywise://app) is served. `onPageReplaced` runs
// when the view commits a new page.
class WebViewChannel {
 public:
  WebViewChannel(WebKitWebView* view, std::string windowLabel, NativeServices& services,
                 std::function<void()> onPageReplaced);
  ~WebViewChannel();
  WebViewChannel(const WebViewChannel&) = delete;
  WebViewChannel& operator=(const WebViewChannel&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tw::shell
