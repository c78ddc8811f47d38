// The module's exports: the page starts the application and feeds it timers, posted work,
// document events and page signals.
#include <emscripten/emscripten.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/application.h"
#include "lib/platform/web_platform.h"

namespace {

// The one running application of this page; created by tw_start and alive until the page goes.
struct Page {
  tw::WebPlatform platform;
  std::unique_ptr<tw::Application> app;
  std::vector<std::uint8_t> eventBuffer;
};

Page& page() {
  static Page instance;
  return instance;
}

std::string readString(const std::uint8_t*& at, const std::uint8_t* end) {
  std::uint32_t len = 0;
  if (at + 4 > end) return {};
  std::memcpy(&len, at, 4);
  at += 4;
  if (at + len > end) len = static_cast<std::uint32_t>(end - at);
  std::string out(reinterpret_cast<const char*>(at), len);
  at += len;
  return out;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tw_start() {
  Page& p = page();
  if (p.app) return;
  p.app = std::make_unique<tw::Application>(p.platform);
  p.app->start();
}

EMSCRIPTEN_KEEPALIVE void tw_timer_fired(std::uint32_t id) { page().platform.timerFired(id); }
EMSCRIPTEN_KEEPALIVE void tw_run_posted() { page().platform.runPosted(); }

EMSCRIPTEN_KEEPALIVE std::uint8_t* tw_event_buffer(std::uint32_t size) {
  auto& buffer = page().eventBuffer;
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// Layout written by runtime.js: target u32, flags u32, button i32, clientX f64, clientY f64,
// width f64, height f64, then type, key and value as length-prefixed UTF-8.
EMSCRIPTEN_KEEPALIVE int tw_dispatch_event(const std::uint8_t* data, std::uint32_t size) {
  if (size < 44) return 0;
  tw::DomEvent e;
  std::uint32_t flags = 0;
  std::int32_t button = 0;
  std::memcpy(&e.target, data, 4);
  std::memcpy(&flags, data + 4, 4);
  std::memcpy(&button, data + 8, 4);
  std::memcpy(&e.clientX, data + 12, 8);
  std::memcpy(&e.clientY, data + 20, 8);
  std::memcpy(&e.width, data + 28, 8);
  std::memcpy(&e.height, data + 36, 8);
  e.button = button;
  e.ctrlKey = flags & 1;
  e.metaKey = flags & 2;
  e.altKey = flags & 4;
  e.shiftKey = flags & 8;
  e.isComposing = flags & 16;
  e.repeat = flags & 32;
  e.checked = flags & 64;
  const std::uint8_t* at = data + 44;
  const std::uint8_t* end = data + size;
  e.type = readString(at, end);
  e.key = readString(at, end);
  e.value = readString(at, end);
  return page().platform.dispatchEvent(e);
}

// `payload` is a malloc'd UTF-8 block of `len` bytes (JSON on success, the error text on failure).
EMSCRIPTEN_KEEPALIVE void tw_invoke_done(std::uint32_t callId, int ok, char* payload, std::uint32_t len) {
  page().platform.invokeDone(callId, ok != 0, tw::takeHostBlock(payload, len));
}

// `output` is a malloc'd block of `len` bytes: what the cipher made, or the error's text.
EMSCRIPTEN_KEEPALIVE void tw_cipher_done(std::uint32_t callId, int ok, char* output, std::uint32_t len) {
  page().platform.cipherDone(callId, ok != 0, tw::takeHostBlock(output, len));
}

EMSCRIPTEN_KEEPALIVE void tw_viewport_changed(double width, double height) {
  page().platform.viewportResized({width, height});
}
EMSCRIPTEN_KEEPALIVE void tw_location_popped() { page().platform.locationWasPopped(); }
EMSCRIPTEN_KEEPALIVE void tw_online_changed(int online) { page().platform.onlineWasChanged(online != 0); }
EMSCRIPTEN_KEEPALIVE void tw_visibility_changed(int visible) { page().platform.visibilityWasChanged(visible != 0); }
EMSCRIPTEN_KEEPALIVE void tw_appearance_changed(int dark) { page().platform.appearanceWasChanged(dark != 0); }

// `message` and `stack` are malloc'd UTF-8 blocks; `rejection` is 1 for an unhandled rejection.
EMSCRIPTEN_KEEPALIVE void tw_global_error(int rejection, char* message, std::uint32_t messageLength, char* stack,
                                          std::uint32_t stackLength) {
  tw::GlobalError error;
  error.kind = rejection ? tw::GlobalError::Kind::UnhandledRejection : tw::GlobalError::Kind::Uncaught;
  error.message = tw::takeHostBlock(message, messageLength);
  error.stack = tw::takeHostBlock(stack, stackLength);
  page().platform.globalErrorWasRaised(std::move(error));
}

}  // extern "C"
