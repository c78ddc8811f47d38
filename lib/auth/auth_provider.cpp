#include "lib/auth/auth_provider.h"

#include "lib/app/services.h"

namespace tw {

using namespace tw::view;

Element AuthProvider(const ChildProps& props) {
  AppServices& services = useServices();
  SessionStore& session = services.session;
  useSignal(session.changed());
  useMountEffect([&services, &session] {
    // A refresh the server rejects ends the session everywhere at once.
    services.api.setAuthSessionInvalidateHandler([&session] { session.signOut(); });
    if (!session.state().ready) session.restore();
    return [&services] { services.api.setAuthSessionInvalidateHandler(nullptr); };
  });
  return kAuthContext.provide(session.state(), props.child);
}

const AuthState& useAuth() { return useRequiredContext(kAuthContext, "useAuth"); }

}  // namespace tw
