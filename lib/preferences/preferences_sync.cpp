/*
 * Keeps one preferences document in step with the server for the signed-in user. start()
 * subscribes to session, setting and network changes. A new real user gets a pull, done once until
 * sign-out, and a ledger drain. Every setting write restarts one debounce timer, which pushes for
 * the remembered or stored sync uid. Pushes for one uid chain through lastPush_, each a PUT
 * conditioned on the per-uid stored version, with a GET and a resend after a 409. Spawned work
 * runs in tasks_, and lifetime_ guards the timer callback.
 */
#include "lib/preferences/preferences_sync.h"

#include "lib/auth/local_demo.h"
#include "lib/logging/log.h"
#include "lib/protocol/endpoints.h"
#include "lib/storage/storage_keys.h"

namespace tw::preferences {

PreferencesSync::PreferencesSync(Platform& platform, api::ApiClient& api, AuthProvider& session,
                                 DisplaySettings& display)
    : platform_(platform),
      api_(api),
      session_(session),
      display_(display),
      tasks_([&platform](std::exception_ptr error) { logError(platform, "preferences.sync", error); }) {}

// Ends lifetime_ before cancelling the timer, so the guarded callback does nothing even if it
// still runs.
PreferencesSync::~PreferencesSync() {
  lifetime_.end();
  if (pushTimer_) platform_.clearTimeout(*pushTimer_);
}

void PreferencesSync::start() {
  sessionChanged_ = session_.changed().subscribe([this] { userChanged(); });
  settingWritten_ = display_.written().subscribe([this] { schedulePreferencesPush(); });
  onlineChanged_ = platform_.onlineChanged().subscribe([this](bool online) {
    // Going offline does nothing, and the demo uid never drains on reconnect; only a real current
    // user does.
    if (online && currentUid_ && !auth::isLocalDemoUid(*currentUid_)) tasks_.spawn(drain());
  });
  // The user already signed in when start runs gets the same handling as a later change.
  userChanged();
}

LiveSetters PreferencesSync::liveSetters() { return LiveSetters{&display_, nullptr}; }

void PreferencesSync::userChanged() {
  const auto& user = session_.state().user;
  const std::optional<std::string> uid = user ? std::optional(user->uid) : std::nullopt;
  // Repeated notifications for the same user, such as signing in as u1 twice, stop here with no
  // second pull or drain.
  if (uid == currentUid_) return;
  currentUid_ = uid;
  // Sign-out forgets the sync uid, so a later timer finds no target. It also clears pulled_, so
  // the next sign-in pulls again.
  if (!uid) {
    platform_.storageRemove(keys::kSyncUid);
    pulled_.clear();
    return;
  }
  // A failed write is only logged; the pull and drain still go ahead.
  if (auto stored = platform_.storageSet(keys::kSyncUid, *uid); !stored)
    logError(platform_, "preferences.syncUid", stored.error());
  if (auth::isLocalDemoUser(*user)) return;
  // pulled_ is cleared only at sign-out, so switching straight between two users pulls each only
  // once.
  if (pulled_.insert(*uid).second) tasks_.spawn(pull(*uid));
  tasks_.spawn(drain());
}

Task<void> PreferencesSync::pull(std::string uid) {
  // While the GET is in flight and the document is applied, a debounce timer that fires returns
  // without pushing. The resume below runs on both branches, so pauses stay balanced.
  pausePreferencesPush();
  auto answer = co_await getUserPreferences(uid);
  if (answer)
    applyUserPreferencesToLocal(platform_, uid, answer.value().data, liveSetters());
  else
    logError(platform_, "preferences.pull", answer.error().message);
  resumePreferencesPush();
}

Task<void> PreferencesSync::drain() {
  // With no drain function set, nothing is sent and no signal is emitted.
  if (!drainPendingLedger_) co_return;
  const bool sent = co_await drainPendingLedger_();
  if (sent) pendingLedgerSent_.emit();
}

std::optional<std::string> PreferencesSync::readStoredPreferencesEtag(const std::string& uid) const {
  return platform_.storageGet(keys::prefsRemoteEtagKey(uid));
}

Task<PreferencesSync::Answer> PreferencesSync::getUserPreferences(const std::string& uid) {
  const std::string key = keys::prefsRemoteEtagKey(uid);
  api::CallOptions options;
  options.signal = tasks_.signal();
  auto answer = co_await api_.call(protocol::endpoints::getPreferences, std::move(options));
  if (!answer) co_return answer.error();
  // A version from the server becomes the precondition of the next PUT. An answer without one
  // removes the stored version, so that PUT goes out with no precondition. Failed storage writes
  // are ignored.
  if (answer.value().updatedAt)
    (void)platform_.storageSet(key, *answer.value().updatedAt);
  else
    platform_.storageRemove(key);
  co_return answer.value();
}

Task<PreferencesSync::Answer> PreferencesSync::putUserPreferencesPatch(const std::string& uid, protocol::Json patch,
                                                                       std::optional<std::string> ifMatchUpdatedAt) {
  const std::string key = keys::prefsRemoteEtagKey(uid);
  api::CallOptions options;
  options.signal = tasks_.signal();
  const protocol::PutPreferencesRequest request{std::move(patch), std::move(ifMatchUpdatedAt)};
  auto answer = co_await api_.call(protocol::endpoints::putPreferences, request, std::move(options));
  if (!answer) co_return answer.error();
  // Unlike the GET, an answer without a version keeps the stored one.
  if (answer.value().updatedAt) (void)platform_.storageSet(key, *answer.value().updatedAt);
  co_return answer.value();
}

Task<void> PreferencesSync::pushUserPreferencesSilently(const std::string& uid,
                                                        std::optional<protocol::Json> document) {
  std::optional<Task<void>> previous;
  // Only an unfinished earlier push is awaited. Pushes for one uid therefore run one at a time,
  // and each reads the version the previous one stored.
  if (auto it = lastPush_.find(uid); it != lastPush_.end() && !it->second.done()) previous = it->second;
  Task<void> push = pushAfter(std::move(previous), uid, std::move(document));
  // The newest push replaces the entry, so a third call waits for the second, which already waits
  // for the first.
  lastPush_.insert_or_assign(uid, push);
  return push;
}

Task<void> PreferencesSync::pushAfter(std::optional<Task<void>> previous, std::string uid,
                                      std::optional<protocol::Json> document) {
  if (previous) co_await *previous;
  // With no document given, the local settings are read only after the previous push ends, so the
  // PUT carries the state at that moment.
  const protocol::Json sent = document ? *document : collectUserPreferencesFromLocal(platform_, uid, display_.state());
  std::optional<api::RequestError> failure;
  // With only conflicts the sequence is PUT 409, GET, PUT 409, GET, PUT 409, then break. That is
  // three PUTs and two GETs, and the stored version is the second GET's.
  for (int attempt = 1; attempt <= kPushAttempts; ++attempt) {
    // The version is re-read from storage on each attempt, which is how the GET in between feeds
    // the retry.
    auto answer = co_await putUserPreferencesPatch(uid, sent, readStoredPreferencesEtag(uid));
    if (answer) co_return;
    failure = answer.error();
    // Any status other than 409 stops at once. A failed refresh GET leaves storage untouched, so
    // the retry sends the same precondition.
    if (failure->status != 409 || attempt == kPushAttempts) break;
    // Another device wrote first: take its version and write the whole document again.
    auto refreshed = co_await getUserPreferences(uid);
    (void)refreshed;
  }
  // Conflicts left after the last attempt and failures classed as network errors end silently.
  // Anything else is logged with the server's message; the task completes either way.
  if (failure->status == 409 || api::isLikelyNetworkError(*failure)) co_return;
  logError(platform_, "preferences.push", failure->message);
}

void PreferencesSync::schedulePreferencesPush(std::optional<std::string> uid) {
  // A given uid survives restarts of the timer until a later call names another or the timer
  // fires.
  if (uid) rememberedUid_ = std::move(uid);
  if (pushTimer_) platform_.clearTimeout(*pushTimer_);
  // Each call restarts the timer, so only a quiet period of kPushDebounceMs pushes. Writes at 0,
  // 100, …, 900 ms push once, at 2100 ms.
  pushTimer_ = platform_.setTimeout(kPushDebounceMs, lifetime_.guard([this] {
    pushTimer_.reset();
    // Taken before the pause check, so a remembered uid is dropped even when the push is skipped.
    auto remembered = std::exchange(rememberedUid_, std::nullopt);
    if (isPreferencesPushPaused()) return;
    // Without a remembered uid, the stored sync uid names the target; sign-out removes it.
    auto target = remembered ? remembered : platform_.storageGet(keys::kSyncUid);
    if (!target || target->empty() || auth::isLocalDemoUid(*target)) return;
    tasks_.spawn(pushUserPreferencesSilently(*target));
  }));
}

}  // namespace tw::preferences
