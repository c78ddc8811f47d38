#pragma once
// The host that tests and benchmarks run the front end on: virtual time, an in-memory store, a
// scripted environment, network, keychain and dialogs, a real cipher, and a headless document. What a user
// does on that document is the screen driver's part (lib/view/screen_driver.h).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/platform.h"
#include "lib/view/headless_dom.h"

namespace tw {

class FakeHost : public Platform {
 public:
  using Node = view::HeadlessDom::Node;

  // 2026-03-02 09:00:00 UTC: a Monday, far from month and year ends.
  static constexpr double kDefaultStartMs = 1772442000000.0;

  explicit FakeHost(double startMs = kDefaultStartMs);

  // ---- Platform ----
  double nowMs() const override { return now_; }
  TimerId setTimeout(double delayMs, std::function<void()> callback) override;
  void clearTimeout(TimerId id) override;
  void post(std::function<void()> task) override;
  void applyDomPatches(std::span<const std::uint8_t> commands) override;
  void setDomEventHandler(std::function<int(const DomEvent&)> handler) override { eventHandler_ = std::move(handler); }
  ViewportSize viewportSize() const override { return viewport_; }
  Signal<ViewportSize>& viewportChanged() override { return viewportChanged_; }
  std::string locationPath() const override { return history_[historyIndex_]; }
  void pushLocation(const std::string& path) override;
  void replaceLocation(const std::string& path) override;
  void historyBack() override { goBack(); }
  Signal<std::string>& locationPopped() override { return locationPopped_; }
  std::optional<std::string> storageGet(const std::string& key) override;
  Result<void> storageSet(const std::string& key, const std::string& value) override;
  void storageRemove(const std::string& key) override { storage_.erase(key); }
  std::vector<std::string> storageKeys() override;
  bool isOnline() const override { return online_; }
  Signal<bool>& onlineChanged() override { return onlineChanged_; }
  bool isVisible() const override { return visible_; }
  Signal<bool>& visibilityChanged() override { return visibilityChanged_; }
  std::vector<std::string> preferredLanguages() const override { return languages_; }
  bool prefersDarkAppearance() const override { return dark_; }
  Signal<bool>& appearanceChanged() override { return appearanceChanged_; }
  Signal<GlobalError>& globalErrors() override { return globalErrors_; }
  void randomBytes(std::span<std::uint8_t> out) override;
  std::string userAgent() const override { return userAgent_; }
  bool inDesktopShell() const override { return inShell_; }
  void setInDesktopShell(bool inShell) { inShell_ = inShell; }
  void log(LogLevel level, const std::string& line) override;
  // Every native operation is decoded from its JSON text and answered by the handler of the
  // same name below, so tests go through the same messages as the page does.
  Task<Result<std::string>> callNative(NativeOperation operation, std::string arguments,
                                       std::string_view payload) override;
  // OpenSSL's (fake_host_cipher.native.cpp), answered on a later turn as Web Crypto's promises
  // are, so that code which forgets to wait for the answer fails here too.
  Task<Result<std::string>> aes256CbcEncrypt(std::string key, std::string iv, std::string plaintext) override;
  Task<Result<std::string>> aes256CbcDecrypt(std::string key, std::string iv, std::string ciphertext) override;
  std::string md5(std::string_view bytes) override;

  // ---- scripted network ----
  // What the network answers to one request: a transport failure (the bridge's error text) or
  // an HTTP answer, after `delayMs` of virtual time.
  struct FakeAnswer {
    std::optional<std::string> transportError;
    int status = 200;
    std::string statusText = "OK";
    HttpHeaders headers;
    std::string body;
    double delayMs = 0;
    // Never answers (until cancelled): a server that hangs.
    bool hang = false;
  };
  static FakeAnswer json(int status, std::string body, double delayMs = 0);
  static FakeAnswer unreachable(std::string error = "Could not connect to server", double delayMs = 0);
  void setNetwork(std::function<FakeAnswer(const HttpRequest&)> network) { network_ = std::move(network); }
  const std::vector<HttpRequest>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }
  std::size_t bodyChunkSize = 1024;
  std::size_t bodyReads() const { return bodyReads_; }
  // How often each body was released; more than once is a fault of the caller.
  const std::map<std::uint32_t, int>& releases() const { return releases_; }
  std::size_t openRequests() const;

  // ---- keychain and dialogs ----
  std::optional<std::string> keychainToken;
  std::optional<std::string> keychainFailure;  // every keychain call fails with this text
  // Answers a dialog with the label of the button the "user" presses (default: the first).
  void setDialogAnswer(std::function<std::string(const MessageDialog&)> answer) { dialogAnswer_ = std::move(answer); }
  const std::vector<MessageDialog>& dialogs() const { return dialogs_; }

  // ---- time ----
  // Runs everything posted so far, and what that posts in turn, without moving the clock.
  void runUntilIdle();
  // Runs the next task posted, else the next timer due now: one turn of the loop. False when
  // nothing was left to run (benchmarks time the turns one by one).
  bool runOneTurn();
  // Moves the clock forward, firing due timers in order (with posted work after each).
  void advance(double ms);
  std::size_t pendingTimers() const { return timers_.size(); }

  // ---- environment ----
  void resize(double width, double height);
  void setOnline(bool online);
  void setVisible(bool visible);
  void setDarkAppearance(bool dark);
  // Hosts that stand for different devices draw different random bytes (and so make different ids).
  void seedRandom(std::uint64_t seed) { randomState_ ^= seed * 0xBF58476D1CE4E5B9ull; }
  // As the page reports an uncaught error or an unhandled rejection.
  void raiseGlobalError(GlobalError error) { globalErrors_.emit(error); }
  void setPreferredLanguages(std::vector<std::string> languages) { languages_ = std::move(languages); }
  void setLocation(const std::string& path);  // as if the page had been opened at `path`
  void goBack();
  void goForward();
  const std::vector<std::string>& history() const { return history_; }
  void failStorageWrites(bool fail) { failStorageWrites_ = fail; }
  std::map<std::string, std::string>& storage() { return storage_; }
  struct LogLine {
    LogLevel level;
    std::string text;
  };
  const std::vector<LogLine>& logs() const { return logs_; }
  bool logged(const std::string& fragment) const;

  // ---- the document ----
  view::HeadlessDom& dom() { return dom_; }
  const view::HeadlessDom& dom() const { return dom_; }
  // Delivers an event as the page does, then runs the work it posted.
  int dispatch(DomEvent event);
  // Delivers an event without running posted work afterwards, as a browser does from inside a
  // DOM mutation (a focus change while a batch is applied).
  int deliverNow(const DomEvent& event) { return eventHandler_ ? eventHandler_(event) : 0; }

 protected:
  // The host's side of each operation. Tests derive from the host to make one misbehave.
#define TW_NATIVE_OPERATION(call, wire, service, permission, Arguments, Answer, what) \
  virtual Task<Result<protocol::Answer>> call(const protocol::Arguments& arguments);
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION

 private:
  struct Timer {
    TimerId id;
    double due;
    std::uint64_t order;
    std::function<void()> callback;
  };
  void runPosted();
  Task<Result<std::string>> answerOnLaterTurn(Result<std::string> answer);

  double now_;
  std::uint64_t timerOrder_ = 0;
  TimerId nextTimer_ = 1;
  std::vector<Timer> timers_;
  std::deque<std::function<void()>> posted_;
  std::function<int(const DomEvent&)> eventHandler_;
  view::HeadlessDom dom_;
  ViewportSize viewport_{1200, 800};
  Signal<ViewportSize> viewportChanged_;
  std::vector<std::string> history_{"/"};
  std::size_t historyIndex_ = 0;
  Signal<std::string> locationPopped_;
  std::map<std::string, std::string> storage_;
  bool failStorageWrites_ = false;
  bool online_ = true, visible_ = true, dark_ = false, inShell_ = true;
  Signal<bool> onlineChanged_, visibilityChanged_, appearanceChanged_;
  Signal<GlobalError> globalErrors_;
  std::vector<std::string> languages_{"en-US"};
  std::string userAgent_ = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Tallywise/1.1.0";
  std::uint64_t randomState_ = 0x9E3779B97F4A7C15ull;
  std::vector<LogLine> logs_;

  struct PendingRequest {
    HttpRequest request;
    bool sent = false;
    bool cancelled = false;
    std::optional<TimerId> timer;
    std::optional<Deferred<Result<HttpResponseHead>>> head;
  };
  struct PendingBody {
    std::string remaining;
  };
  std::function<FakeAnswer(const HttpRequest&)> network_;
  std::vector<HttpRequest> requests_;
  std::map<std::uint32_t, PendingRequest> pending_;
  std::map<std::uint32_t, PendingBody> bodies_;
  std::map<std::uint32_t, int> releases_;
  std::uint32_t nextRequestId_ = 1;
  std::size_t bodyReads_ = 0;
  std::function<std::string(const MessageDialog&)> dialogAnswer_;
  std::vector<MessageDialog> dialogs_;
};

}  // namespace tw
