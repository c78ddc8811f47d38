#pragma once
// The session as components see it.
#include "lib/auth/session.h"
#include "lib/view/store_hooks.h"

namespace tw {

inline const view::Context<SessionStore*> kSessionStoreContext{"Application"};

SessionStore& useSessionStore();
// The session's state; the component re-renders when it changes.
const AuthState& useAuth();

}  // namespace tw
