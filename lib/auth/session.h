#pragma once
// The signed-in user as the whole front end sees it, and the store that owns it.
#include <optional>
#include <string>

#include "lib/core/signal.h"
#include "lib/platform/platform.h"

namespace tw {

struct SessionUser {
  std::string uid;
  std::string email;
  std::optional<bool> isAdmin;
  std::optional<bool> isLocalDemo;
  bool operator==(const SessionUser&) const = default;
};

struct AuthState {
  bool ready = false;  // the session has been restored (or found absent)
  std::optional<SessionUser> user;
  bool operator==(const AuthState&) const = default;
};

// A stored record counts only if its uid and email are both strings.
std::optional<SessionUser> parseCachedSessionUser(const std::string& json);
std::string serializeSessionUser(const SessionUser& user);

// Owns the session for the page's lifetime. Minimal for now: the session is restored from the
// cached session user; token handling and the sign-in flows build on this store later.
class SessionStore {
 public:
  explicit SessionStore(Platform& platform) : platform_(platform) {}

  const AuthState& state() const { return state_; }
  void restore();  // reads the cached user and reports ready
  // Keeps restore() from completing, as when the session check never answers.
  void holdRestore(bool hold) { holdRestore_ = hold; }
  void adopt(const SessionUser& user);
  void signOut();
  Signal<>& changed() { return changed_; }

 private:
  Platform& platform_;
  AuthState state_;
  bool holdRestore_ = false;
  Signal<> changed_;
};

}  // namespace tw
