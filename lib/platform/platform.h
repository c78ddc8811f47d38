#pragma once
// Everything the front end needs from outside the module goes through this interface. The web
// view implementation talks to web/ through imported functions; the native one (fake_platform.h)
// runs tests with virtual time, an in-memory store and a headless DOM.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/core/http_headers.h"
#include "lib/core/result.h"
#include "lib/core/signal.h"
#include "lib/core/task.h"

namespace tw {

using TimerId = std::uint32_t;

// One user-interface event forwarded from the document. Fields that do not apply stay empty.
struct DomEvent {
  std::string type;         // "click", "input", "keydown", "focusin", "compositionstart", ...
  std::uint32_t target = 0; // node id of the event's target (0: the window)
  std::string key;          // keyboard events
  std::string value;        // input events: the control's value after the edit
  bool checked = false;
  bool ctrlKey = false, metaKey = false, altKey = false, shiftKey = false;
  bool isComposing = false;
  bool repeat = false;
  double clientX = 0, clientY = 0;
  int button = 0;
};

inline DomEvent domEvent(std::string type, std::uint32_t target = 0) {
  DomEvent e;
  e.type = std::move(type);
  e.target = target;
  return e;
}

// What a handled event asks of the document.
enum DomEventOutcome : int { kEventDefault = 0, kEventPreventDefault = 1 };

struct ViewportSize {
  double width = 0;
  double height = 0;
  bool operator==(const ViewportSize&) const = default;
};

enum class LogLevel { Debug, Info, Warn, Error };

// One request for the shell's HTTP bridge. Redirects are never followed by the front end.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;  // raw bytes
  int maxRedirections = 0;
};

struct HttpResponseHead {
  std::uint32_t bodyId = 0;  // identity of the response body, for reads and the release
  int status = 0;
  std::string statusText;
  std::string url;
  HttpHeaders headers;
};

// A native message dialog: one or two buttons, the first being the confirming (default) one and
// the second the cancelling one; the answer is the label of the pressed button.
struct MessageDialog {
  std::optional<std::string> title;
  std::string message;
  std::vector<std::string> buttons;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Event loop and time. Callbacks always run on the loop, never re-entrantly.
  virtual double nowMs() const = 0;  // wall clock, ms since the epoch
  virtual TimerId setTimeout(double delayMs, std::function<void()> callback) = 0;
  virtual void clearTimeout(TimerId id) = 0;
  virtual void post(std::function<void()> task) = 0;  // runs on a later turn of the loop

  // Document. Patches are the view layer's command buffer; events come back through
  // `setDomEventHandler`, whose answer is a DomEventOutcome.
  virtual void applyDomPatches(std::span<const std::uint8_t> commands) = 0;
  virtual void setDomEventHandler(std::function<int(const DomEvent&)> handler) = 0;
  virtual ViewportSize viewportSize() const = 0;
  virtual Signal<ViewportSize>& viewportChanged() = 0;

  // Location: the route path (with query) of the page; it survives a reload.
  virtual std::string locationPath() const = 0;
  virtual void pushLocation(const std::string& path) = 0;
  virtual void replaceLocation(const std::string& path) = 0;
  virtual void historyBack() = 0;  // as the browser's back button; arrives as locationPopped
  virtual Signal<std::string>& locationPopped() = 0;  // the user went back or forward

  // Persistent key-value store (the web view's local storage).
  virtual std::optional<std::string> storageGet(const std::string& key) = 0;
  virtual Result<void> storageSet(const std::string& key, const std::string& value) = 0;
  virtual void storageRemove(const std::string& key) = 0;
  virtual std::vector<std::string> storageKeys() = 0;

  // Environment.
  virtual bool isOnline() const = 0;
  virtual Signal<bool>& onlineChanged() = 0;
  virtual bool isVisible() const = 0;
  virtual Signal<bool>& visibilityChanged() = 0;
  virtual std::vector<std::string> preferredLanguages() const = 0;
  virtual bool prefersDarkAppearance() const = 0;
  virtual Signal<bool>& appearanceChanged() = 0;
  virtual void randomBytes(std::span<std::uint8_t> out) = 0;
  virtual std::string userAgent() const = 0;
  // Inside the desktop shell, or an ordinary browser page served by the server itself.
  virtual bool inDesktopShell() const = 0;

  virtual void log(LogLevel level, const std::string& line) = 0;

  // The shell's HTTP bridge, step by step: start (answers the request's identity), send
  // (answers the head), read the body chunk by chunk (an empty optional is its end), cancel,
  // and release the body (at most once). Every failure is an Error carrying the bridge's text.
  virtual Task<Result<std::uint32_t>> httpStart(const HttpRequest& request) = 0;
  virtual Task<Result<HttpResponseHead>> httpSend(std::uint32_t requestId) = 0;
  virtual Task<Result<std::optional<std::string>>> httpReadChunk(std::uint32_t bodyId) = 0;
  virtual void httpCancel(std::uint32_t requestId) = 0;
  virtual void httpReleaseBody(std::uint32_t bodyId) = 0;

  // The refresh token in the system keychain. Absent is not an error; writing nothing deletes.
  virtual Task<Result<std::optional<std::string>>> readRefreshToken() = 0;
  virtual Task<Result<void>> writeRefreshToken(std::optional<std::string> token) = 0;

  // A modal native dialog; answers the label of the pressed button.
  virtual Task<Result<std::string>> showMessageDialog(const MessageDialog& dialog) = 0;
};

}  // namespace tw
