#pragma once
// The session as components see it.
#include "lib/auth/auth_provider.h"
#include "lib/view/store_hooks.h"

namespace tw {

inline const view::Context<AuthProvider*> kAuthProviderContext{"AuthProvider"};

// The session's state; the component re-renders when it changes.
const AuthState& useAuth();
// The session's operations (sign in, sign out, ...).
AuthProvider& useAuthProvider();

}  // namespace tw
