#include "lib/auth/auth_provider.h"

#include "lib/auth/local_demo.h"
#include "lib/auth/post_auth_destination.h"
#include "lib/auth/session_cache.h"
#include "lib/core/ascii.h"
#include "lib/i18n/translation_keys.h"
#include "lib/i18n/translator.h"
#include "lib/logging/log.h"
#include "lib/platform/timeouts.h"
#include "lib/protocol/endpoints.h"
#include "lib/settings/display_settings.h"
#include "lib/storage/storage_keys.h"

namespace tw {

namespace {

using api::RequestError;

RequestError refused(std::string message) { return {RequestError::Kind::Refused, 0, {}, std::move(message)}; }

Error loggable(const RequestError& error) { return Error(error.code, error.message); }

// Sets the access token and keeps a new refresh token; an answer without one leaves the stored
// token as it was.
Task<void> storeTokenAnswer(Platform& platform, api::ApiClient& api, protocol::TokenAnswer answer) {
  api.setAccessToken(answer.accessToken);
  if (!answer.refreshToken || answer.refreshToken->empty()) co_return;
  auto stored = co_await api.setStoredRefreshToken(answer.refreshToken);
  // Signed in for this run all the same; the next start will ask for the password again.
  if (!stored) logError(platform, "auth.storeRefreshToken", stored.error());
}

// The device's online flag. It answers at once here; the limit is for a check that has to ask,
// which must not hold the start-up, and a check that runs out counts as offline.
Task<bool> deviceOnline(Platform& platform) {
  return withTimeout(platform, resolved(platform.isOnline()), kRestoreOnlineCheckTimeoutMs, false);
}

// The server keeps a registration's password through verification only for the client that
// shows this proof; without it the verified owner is signed in without a password. It is kept in
// the key-value store: alone it opens nothing, only together with the mailed link.
void rememberRegistrationProof(Platform& platform, const std::optional<std::string>& proof) {
  if (!proof) return;
  if (auto stored = platform.storageSet(keys::kAuthRegistrationProof, *proof); !stored) {
    logError(platform, "auth.registrationProof", stored.error());
  }
}

// Sends the stored refresh token so that the server ends that session; a keychain out of reach
// still lets the server hear of the sign-out, if not of which session.
Task<void> logoutQuietly(api::ApiClient& api) {
  auto stored = co_await api.storedRefreshToken();
  protocol::LogoutRequest request;
  if (stored && stored.value() && !stored.value()->empty()) request.refreshToken = *stored.value();
  auto loggedOut = co_await api.call(protocol::endpoints::authLogout, request);
  (void)loggedOut;  // the session is over locally; the server forgets it when the token expires
}

}  // namespace

AuthProvider::AuthProvider(Platform& platform, api::ApiClient& api, OnboardingCompletion& onboarding,
                           ForgetLocalLedger forgetLocalLedger)
    : platform_(platform),
      api_(api),
      onboarding_(onboarding),
      forgetLocalLedger_(std::move(forgetLocalLedger)),
      background_([&platform](std::exception_ptr error) { logError(platform, "auth.invalidateSession", error); }) {}

AuthProvider::~AuthProvider() {
  lifetime_.end();
  if (invalidationInstalled_) api_.setAuthSessionInvalidateHandler(nullptr);
}

void AuthProvider::setUser(std::optional<SessionUser> user) {
  if (state_.user == user) return;
  state_.user = std::move(user);
  changed_.emit();
}

void AuthProvider::remember(const SessionUser& user) {
  auth::cacheSessionUser(platform_, user);
  auth::markReturningAuthUser(platform_);
}

void AuthProvider::adopt(const SessionUser& user) {
  remember(user);
  setUser(user);
}

// ---- start-up restore ---------------------------------------------------------------------------

Task<void> AuthProvider::restore() {
  if (restoreStarted_) co_return;
  restoreStarted_ = true;
  // A refresh the server rejects ends the session everywhere at once.
  api_.setAuthSessionInvalidateHandler(lifetime_.guard([this] { invalidateSession(); }));
  invalidationInstalled_ = true;

  std::optional<SessionUser> user;
  try {
    user = co_await restoredUser();
  } catch (...) {
    logError(platform_, "auth.restoreSession", std::current_exception());
    user.reset();
  }
  const AuthState next{true, std::move(user)};
  if (next == state_) co_return;
  state_ = next;
  changed_.emit();
}

Task<std::optional<SessionUser>> AuthProvider::restoredUser() {
  using Outcome = Result<std::optional<protocol::User>, RequestError>;
  // The exchange goes on after the limit: a late answer still sets the tokens it brings.
  const Outcome timedOut = RequestError{RequestError::Kind::Timeout, 0, {}, "auth.restoreSession timeout"};
  auto exchanged = co_await withTimeout(platform_, api_.restoreSessionUser(), kRestoreSessionTimeoutMs, timedOut);
  if (!exchanged) co_return co_await restoreFallback(exchanged.error());

  if (const auto& fromServer = exchanged.value()) {
    const SessionUser user = sessionUserFrom(*fromServer);
    remember(user);
    co_return user;
  }
  if (auto demo = rememberedDemoUser()) co_return demo;
  // No session from the server; offline, the cached user carries on until it can be renewed.
  auto cached = co_await renewableCachedUser();
  if (!cached) co_return std::nullopt;
  const bool online = co_await deviceOnline(platform_);
  if (online) co_return std::nullopt;
  auth::markReturningAuthUser(platform_);
  co_return cached;
}

Task<std::optional<SessionUser>> AuthProvider::restoreFallback(RequestError error) {
  logError(platform_, "auth.restoreSession", loggable(error));
  if (auto demo = rememberedDemoUser()) co_return demo;
  auto cached = co_await renewableCachedUser();
  if (!cached) co_return std::nullopt;
  // Unreachable servers are expected; a server that answered something odd is worth a note.
  if (!api::isLikelyNetworkError(error)) {
    const bool online = co_await deviceOnline(platform_);
    if (online) logWarn(platform_, "auth.restoreSession", "using cached session after restore failure", error.message);
  }
  auth::markReturningAuthUser(platform_);
  co_return cached;
}

std::optional<SessionUser> AuthProvider::rememberedDemoUser() {
  auto demoUid = auth::storedLocalDemoUid(platform_);
  if (!demoUid) return std::nullopt;
  SessionUser user = auth::buildLocalDemoUser(*demoUid);
  remember(user);
  return user;
}

Task<std::optional<SessionUser>> AuthProvider::renewableCachedUser() {
  auto cached = auth::loadCachedSessionUser(platform_);
  if (!cached) co_return std::nullopt;
  const bool tokenStored = co_await refreshTokenMayBeStored();
  if (!tokenStored) co_return std::nullopt;
  co_return cached;
}

Task<bool> AuthProvider::refreshTokenMayBeStored() {
  auto stored = co_await api_.storedRefreshToken();
  // A keychain out of reach (locked, refused) still holds its token: counting it as absent would
  // sign the user out for a keyring that is merely locked.
  if (!stored) co_return true;
  co_return stored.value() && !stored.value()->empty();
}

void AuthProvider::invalidateSession() {
  // The cached record goes too: with a keychain that failed to forget the rejected token, it
  // would bring the revoked user back at the next start.
  auth::clearCachedSessionUser(platform_);
  setUser(std::nullopt);
  background_.spawn(logoutQuietly(api_));
}

// ---- signing in ---------------------------------------------------------------------------------

AuthResult<SessionUser> AuthProvider::signIn(std::string email, std::string password) {
  auth::clearLocalDemoSession(platform_);
  const protocol::LoginRequest request{std::move(email), std::move(password)};
  auto answer = co_await api_.call(protocol::endpoints::authLogin, request);
  if (!answer) co_return answer.error();
  co_await storeTokenAnswer(platform_, api_, answer.value());
  const SessionUser user = sessionUserFrom(answer.value().user);
  adopt(user);
  co_return user;
}

AuthResult<SignUpResult> AuthProvider::signUp(std::string email, std::string password) {
  auth::clearLocalDemoSession(platform_);
  const protocol::RegisterRequest request{std::move(email), std::move(password)};
  auto answer = co_await api_.call(protocol::endpoints::authRegister, request);
  if (!answer) {
    logError(platform_, "auth.signUp", loggable(answer.error()));
    co_return answer.error();
  }
  rememberRegistrationProof(platform_, answer.value().registrationProof);
  SignUpResult result;
  if (answer.value().verificationRequired) {
    result = {true, answer.value().email, std::nullopt};
  } else if (const auto& session = answer.value().session) {
    co_await storeTokenAnswer(platform_, api_, *session);
    const SessionUser user = sessionUserFrom(session->user);
    result = {false, user.email, user};
  } else {
    result = {false, answer.value().email, std::nullopt};
  }
  auth::markReturningAuthUser(platform_);
  if (!result.verificationRequired) {
    if (result.user) auth::cacheSessionUser(platform_, *result.user);
    setUser(result.user);
  }
  co_return result;
}

AuthResult<SessionUser> AuthProvider::verifyEmail(std::string token) {
  std::optional<std::string> proof = platform_.storageGet(keys::kAuthRegistrationProof);
  const protocol::VerifyEmailRequest request{std::move(token), std::move(proof), std::nullopt};
  auto answer = co_await api_.call(protocol::endpoints::authVerifyEmail, request);
  if (!answer) co_return answer.error();
  platform_.storageRemove(keys::kAuthRegistrationProof);
  co_await storeTokenAnswer(platform_, api_, answer.value());
  const SessionUser user = sessionUserFrom(answer.value().user);
  adopt(user);
  co_return user;
}

AuthResult<std::optional<SessionUser>> AuthProvider::outsideSignInSwitchedOff(std::string service, std::string scope) {
  // Nothing is started: the service is not offered anywhere in this build.
  RequestError error{RequestError::Kind::Config, 0, {}, service + " sign-in is not available in this build."};
  logError(platform_, scope, error.message);
  co_return error;
}

AuthResult<std::optional<SessionUser>> AuthProvider::signInWithApple() {
  return outsideSignInSwitchedOff("Apple", "auth.signInWithApple");
}

AuthResult<std::optional<SessionUser>> AuthProvider::signInWithGoogle() {
  return outsideSignInSwitchedOff("Google", "auth.signInWithGoogle");
}

AuthResult<SessionUser> AuthProvider::signInLocalDemo() {
  const std::string uid = auth::localDemoUidForDevice(platform_);
  if (auto activated = auth::activateLocalDemoSession(platform_, uid); !activated)
    co_return refused(activated.error().message);
  // The demo opens on its ledger, never on first-run setup.
  onboarding_.write(uid, platform_.nowMs());
  const SessionUser user = auth::buildLocalDemoUser(uid);
  adopt(user);
  co_return user;
}

// ---- signing out and deleting -------------------------------------------------------------------

Task<void> AuthProvider::signOutUser() {
  const std::optional<std::string> uid = state_.user ? std::optional(state_.user->uid) : std::nullopt;
  const bool demo = auth::isLocalDemoUser(state_.user);
  if (demo) {
    // The demo's ledger stays on the device for the next demo start; only the session ends.
    auth::clearLocalDemoSession(platform_);
  } else {
    co_await logoutQuietly(api_);
    api_.setAccessToken(std::nullopt);
    auto removed = co_await api_.setStoredRefreshToken(std::nullopt);
    if (!removed) logError(platform_, "auth.signOut", removed.error());
  }
  auth::clearCachedSessionUser(platform_);
  if (!demo && uid) forgetLocalLedger_(*uid);
  setUser(std::nullopt);
}

AuthResult<void> AuthProvider::deleteAccount() {
  if (!state_.user) {
    const i18n::Translator translator(storedOrDetectedLanguage(platform_));
    co_return refused(translator.t(tr::settings::deleteAccountNotSignedIn));
  }
  const std::string uid = state_.user->uid;
  if (auth::isLocalDemoUser(state_.user)) {
    forgetLocalLedger_(uid);
    platform_.storageRemove(keys::demoSeedVersionKey(uid));
    platform_.storageRemove(keys::planWindowKey(uid));
    platform_.storageRemove(keys::planBudgetsKey(uid));
    auth::clearLocalDemoSession(platform_);
    auth::clearCachedSessionUser(platform_);
    setUser(std::nullopt);
    co_return Ok{};
  }
  auto deleted = co_await api_.call(protocol::endpoints::authDeleteAccount);
  if (!deleted) co_return deleted.error();
  api_.setAccessToken(std::nullopt);
  auth::clearCachedSessionUser(platform_);
  setUser(std::nullopt);
  auto removed = co_await api_.setStoredRefreshToken(std::nullopt);
  if (!removed) logError(platform_, "auth.deleteAccount", removed.error());
  co_return Ok{};
}

AuthResult<void> AuthProvider::sendPasswordResetMail(std::string email) {
  const protocol::EmailRequest request{std::string(trimAscii(email))};
  return api_.call(protocol::endpoints::authForgotPassword, request);
}

AuthResult<void> AuthProvider::setPasswordFromResetLink(std::string token, std::string password) {
  const protocol::ResetPasswordRequest request{std::move(token), std::move(password)};
  return api_.call(protocol::endpoints::authResetPassword, request);
}

AuthResult<void> AuthProvider::resendVerification(std::string email) {
  const protocol::EmailRequest request{std::move(email)};
  return api_.call(protocol::endpoints::authResendVerification, request);
}

}  // namespace tw
