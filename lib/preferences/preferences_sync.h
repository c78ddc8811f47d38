#pragma once
// Keeps the user's preferences document the same on every device: pulled once per signed-in
// user and launch, pushed after every local change (debounced by one timer for all callers),
// pushes of one user strictly one after another, up to three attempts when another device
// wrote in between. Nothing here is shown to the user: failures are logged or, when they only
// mean "offline" or "someone else was first", dropped.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "lib/api/api_client.h"
#include "lib/auth/auth_provider.h"
#include "lib/core/lifetime.h"
#include "lib/core/task_scope.h"
#include "lib/preferences/preferences_document.h"
#include "lib/protocol/preferences.h"
#include "lib/settings/display_settings.h"

namespace tw::preferences {

inline constexpr double kPushDebounceMs = 1200;
inline constexpr int kPushAttempts = 3;

class PreferencesSync {
 public:
  // Its coroutines stop at their next await once it is gone (task.h).
  LifetimeToken taskLifetime() const { return lifetime_.token(); }

  using Answer = Result<protocol::PreferencesAnswer, api::RequestError>;

  PreferencesSync(Platform& platform, api::ApiClient& api, AuthProvider& session, DisplaySettings& display);
  ~PreferencesSync();
  PreferencesSync(const PreferencesSync&) = delete;
  PreferencesSync& operator=(const PreferencesSync&) = delete;

  // Follows the signed-in user from now on (the current one included), and pushes after every
  // change of a synced setting.
  void start();

  // GET: the document and its version; the version is kept per user for the next write.
  Task<Answer> getUserPreferences(const std::string& uid);
  // PUT of `patch` with `ifMatchUpdatedAt` as the precondition (left out when none).
  Task<Answer> putUserPreferencesPatch(const std::string& uid, protocol::Json patch,
                                       std::optional<std::string> ifMatchUpdatedAt);
  std::optional<std::string> readStoredPreferencesEtag(const std::string& uid) const;
  // Completes when the push has finished or failed; never fails.
  Task<void> pushUserPreferencesSilently(const std::string& uid, std::optional<protocol::Json> document = {});

  void schedulePreferencesPush(std::optional<std::string> uid = {});
  // Pauses nest: every pause needs its resume.
  void pausePreferencesPush() { ++pauses_; }
  void resumePreferencesPush() { pauses_ = pauses_ > 0 ? pauses_ - 1 : 0; }
  bool isPreferencesPushPaused() const { return pauses_ > 0; }

  // How a pending offline ledger is sent once one exists: answers whether one was sent. Tried
  // for a real user at sign-in and whenever the network comes back.
  void setPendingLedgerDrain(std::function<Task<bool>()> drain) { drainPendingLedger_ = std::move(drain); }
  // A pending ledger was sent (the network state's pending flag is stale).
  Signal<>& pendingLedgerSent() { return pendingLedgerSent_; }

 private:
  void userChanged();
  Task<void> pull(std::string uid);
  Task<void> pushAfter(std::optional<Task<void>> previous, std::string uid, std::optional<protocol::Json> document);
  Task<void> drain();
  LiveSetters liveSetters();

  Platform& platform_;
  api::ApiClient& api_;
  AuthProvider& session_;
  DisplaySettings& display_;
  int pauses_ = 0;
  std::optional<std::string> rememberedUid_;
  std::optional<TimerId> pushTimer_;
  std::map<std::string, Task<void>> lastPush_;
  std::set<std::string> pulled_;
  std::optional<std::string> currentUid_;
  std::function<Task<bool>()> drainPendingLedger_;
  Signal<> pendingLedgerSent_;
  Subscription sessionChanged_, settingWritten_, onlineChanged_;
  TaskScope tasks_;
  // Last, so that it ends first: the coroutines above stop with it (task.h).
  Lifetime lifetime_;
};

}  // namespace tw::preferences
