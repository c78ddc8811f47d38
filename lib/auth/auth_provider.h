#pragma once
#include "lib/auth/session.h"
#include "lib/view/hooks.h"
#include "lib/view/store_hooks.h"

namespace tw {

inline const view::Context<AuthState> kAuthContext{"AuthProvider"};

// Publishes the session store's state and restores the session once mounted.
view::Element AuthProvider(const view::ChildProps& props);
const AuthState& useAuth();

}  // namespace tw
