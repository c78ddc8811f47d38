#pragma once
// The session layer: who the signed-in user is. Holds the session user, keeps the access token
// in memory (through the API client) and the refresh token in the keychain, restores the session
// at start-up, signs users in, up and out, deletes accounts, runs the on-device demo session, and
// drops the session when the server refuses to renew it.
//
// One instance lives as long as the page; components reach it through useAuth(). Every operation
// answers its failure as a value: an API error with the server's code, a transport failure, or an
// error of the device (a keychain out of reach) with its own message. Screens turn those into
// messages with mapAuthError.
#include <functional>
#include <optional>
#include <string>

#include "lib/api/api_client.h"
#include "lib/api/request_error.h"
#include "lib/auth/session_user.h"
#include "lib/core/lifetime.h"
#include "lib/core/result.h"
#include "lib/core/signal.h"
#include "lib/core/task.h"
#include "lib/core/task_scope.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/platform/platform.h"

namespace tw {

struct AuthState {
  bool ready = false;  // the start-up restore has finished; never false again
  std::optional<SessionUser> user;
  bool operator==(const AuthState&) const = default;
};

struct SignUpResult {
  bool verificationRequired = false;
  std::string email;
  std::optional<SessionUser> user;  // when signed in at once
  bool operator==(const SignUpResult&) const = default;
};

// The start-up restore's limits.
inline constexpr double kRestoreSessionTimeoutMs = 15000;
inline constexpr double kRestoreOnlineCheckTimeoutMs = 3000;

template <class T>
using AuthOutcome = Result<T, api::RequestError>;
template <class T>
using AuthResult = Task<AuthOutcome<T>>;

// Forgets the ledger's copies of a user on this device (the cached snapshot and the changes not
// yet sent). The ledger sits above the session, so the composition root hands this in.
using ForgetLocalLedger = std::function<void(const std::string& uid)>;

// Its operations end with it: one still waiting when the provider goes stops there (task.h).
class AuthProvider {
 public:
  // `onboarding` records the demo user's first run as done, so that demo mode opens on the ledger.
  // `forgetLocalLedger` runs when a user signs out and when the demo user is deleted.
  AuthProvider(Platform& platform, api::ApiClient& api, OnboardingCompletion& onboarding,
               ForgetLocalLedger forgetLocalLedger);
  ~AuthProvider();
  AuthProvider(const AuthProvider&) = delete;
  AuthProvider& operator=(const AuthProvider&) = delete;

  const AuthState& state() const { return state_; }
  // Emitted after every change of state().
  Signal<>& changed() { return changed_; }

  // The start-up restore; runs once, `ready` is true when it ends whatever happened. Also
  // installs the session invalidation handler on the API client.
  Task<void> restore();

  AuthResult<SessionUser> signIn(std::string email, std::string password);
  AuthResult<SignUpResult> signUp(std::string email, std::string password);
  AuthResult<SessionUser> verifyEmail(std::string token);
  // Outside sign-in services are switched off in this build; both answer a configuration error.
  AuthResult<std::optional<SessionUser>> signInWithApple();
  AuthResult<std::optional<SessionUser>> signInWithGoogle();
  AuthResult<SessionUser> signInLocalDemo();
  Task<void> signOutUser();  // cannot fail
  AuthResult<void> deleteAccount();
  // Mails a link for setting a new password (the forgotten-password form).
  AuthResult<void> sendPasswordResetMail(std::string email);
  // Sets the new password that the mailed link's `token` allows; no session comes of it.
  AuthResult<void> setPasswordFromResetLink(std::string token, std::string password);
  // Mails the verification link of a registration again.
  AuthResult<void> resendVerification(std::string email);

  LifetimeToken taskLifetime() const { return lifetime_.token(); }

 private:
  Task<std::optional<SessionUser>> restoredUser();
  Task<std::optional<SessionUser>> restoreFallback(api::RequestError error);
  // The device's demo session, remembered as this start's user, when one is stored.
  std::optional<SessionUser> rememberedDemoUser();
  // The cached user, when a refresh token may still renew it.
  Task<std::optional<SessionUser>> renewableCachedUser();
  Task<bool> refreshTokenMayBeStored();
  // Caches the user and writes the returning-user marker: every sign-in's last steps but one.
  void remember(const SessionUser& user);
  void adopt(const SessionUser& user);
  void setUser(std::optional<SessionUser> user);
  void invalidateSession();
  AuthResult<std::optional<SessionUser>> outsideSignInSwitchedOff(std::string service, std::string scope);

  Platform& platform_;
  api::ApiClient& api_;
  OnboardingCompletion& onboarding_;
  ForgetLocalLedger forgetLocalLedger_;
  AuthState state_;
  Signal<> changed_;
  bool restoreStarted_ = false;
  bool invalidationInstalled_ = false;
  // The sign-out after an invalidation, which nobody awaits.
  TaskScope background_;
  // Last, so that it ends first (task.h).
  Lifetime lifetime_;
};

}  // namespace tw
