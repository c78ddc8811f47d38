#pragma once
// The platform of the web view: every call goes to web/runtime.js through the module's imports,
// and page signals come back through the exported tw_* functions.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "lib/platform/platform.h"

namespace tw {

// A block the page malloc'd and handed to an export (`length` bytes: text, or the cipher's
// output), as a string; the block is freed. A null block is empty.
std::string takeHostBlock(char* block, std::uint32_t length);

class WebPlatform : public Platform {
 public:
  double nowMs() const override;
  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(TimerId id) override;
  void post(std::function<void()> task) override;
  void applyDomPatches(std::span<const std::uint8_t> commands) override;
  void setDomEventHandler(std::function<int(const DomEvent&)> handler) override { eventHandler_ = std::move(handler); }
  ViewportSize viewportSize() const override;
  Signal<ViewportSize>& viewportChanged() override { return viewportChanged_; }
  std::string locationPath() const override;
  void pushLocation(const std::string& path) override;
  void replaceLocation(const std::string& path) override;
  void historyBack() override;
  Signal<std::string>& locationPopped() override { return locationPopped_; }
  std::optional<std::string> storageGet(const std::string& key) override;
  Result<void> storageSet(const std::string& key, const std::string& value) override;
  void storageRemove(const std::string& key) override;
  std::vector<std::string> storageKeys() override;
  bool isOnline() const override;
  Signal<bool>& onlineChanged() override { return onlineChanged_; }
  bool isVisible() const override;
  Signal<bool>& visibilityChanged() override { return visibilityChanged_; }
  std::vector<std::string> preferredLanguages() const override;
  bool prefersDarkAppearance() const override;
  Signal<bool>& appearanceChanged() override { return appearanceChanged_; }
  Signal<GlobalError>& globalErrors() override { return globalErrors_; }
  void randomBytes(std::span<std::uint8_t> out) override;
  std::string userAgent() const override;
  bool inDesktopShell() const override;
  void log(LogLevel level, const std::string& line) override;
  // Through the page's TallywiseNative.invoke(op, args); the answer comes back through
  // tw_invoke_done.
  Task<Result<std::string>> callNative(NativeOperation operation, std::string arguments,
                                       std::string_view payload) override;
  void invokeDone(std::uint32_t callId, bool ok, const std::string& payload);
  // Through Web Crypto; the output (or the error's text) comes back through tw_cipher_done.
  Task<Result<std::string>> aes256CbcEncrypt(std::string key, std::string iv, std::string plaintext) override;
  Task<Result<std::string>> aes256CbcDecrypt(std::string key, std::string iv, std::string ciphertext) override;
  void cipherDone(std::uint32_t callId, bool ok, std::string output);
  std::string md5(std::string_view bytes) override;

  // Entry points for the module's exports.
  void timerFired(TimerId id);
  void runPosted();
  int dispatchEvent(const DomEvent& event) { return eventHandler_ ? eventHandler_(event) : 0; }
  void viewportResized(ViewportSize size) { viewportChanged_.emit(size); }
  void locationWasPopped() { locationPopped_.emit(locationPath()); }
  void onlineWasChanged(bool online) { onlineChanged_.emit(online); }
  void visibilityWasChanged(bool visible) { visibilityChanged_.emit(visible); }
  void appearanceWasChanged(bool dark) { appearanceChanged_.emit(dark); }
  void globalErrorWasRaised(GlobalError error) { globalErrors_.emit(error); }

 private:
  Task<Result<std::string>> aes256Cbc(bool encrypt, const std::string& key, const std::string& iv, std::string input);

  TimerId nextTimer_ = 1;
  std::uint32_t nextCall_ = 1;
  std::map<std::uint32_t, Deferred<Result<std::string>>> calls_;
  // The input stays here until the answer: the page hands Web Crypto a view of it in the heap
  // rather than copying megabytes out first (Web Crypto copies what it is given anyway).
  struct CipherCall {
    Deferred<Result<std::string>> answer;
    std::string input;
  };
  std::map<std::uint32_t, CipherCall> cipherCalls_;
  std::map<TimerId, std::function<void()>> timers_;
  std::deque<std::function<void()>> posted_;
  std::function<int(const DomEvent&)> eventHandler_;
  Signal<ViewportSize> viewportChanged_;
  Signal<std::string> locationPopped_;
  Signal<bool> onlineChanged_, visibilityChanged_, appearanceChanged_;
  Signal<GlobalError> globalErrors_;
};

}  // namespace tw
