#include "lib/auth/use_auth.h"

namespace tw {

SessionStore& useSessionStore() { return *view::useRequiredContext(kSessionStoreContext, "useSessionStore"); }

const AuthState& useAuth() {
  return view::useStore(useSessionStore(), [](const SessionStore& s) { return s.state(); });
}

}  // namespace tw
