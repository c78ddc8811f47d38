#include "lib/auth/auth_provider.h"

#include "lib/app/services.h"

namespace tw {

using namespace tw::view;

Element AuthProvider(const ChildProps& props) {
  SessionStore& session = useServices().session;
  useSignal(session.changed());
  useMountEffect([&session] {
    if (!session.state().ready) session.restore();
  });
  return kAuthContext.provide(session.state(), props.child);
}

const AuthState& useAuth() { return useRequiredContext(kAuthContext, "useAuth"); }

}  // namespace tw
