#include "lib/auth/use_auth.h"
#include "lib/navigation/navigation.h"
#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

// Administrators only. While the session is still being restored the stack shows (its screens
// wait for their data); a signed-in non-administrator goes to the Transactions tab.
Element AdminLayout(const LayoutProps& props) {
  const AuthState& auth = useAuth();
  if (auth.ready && !auth.user) return component(UnauthenticatedAuthRedirect);
  if (auth.ready && !auth.user->isAdmin.value_or(false)) return nav::redirect("/(tabs)");
  return h("div", cls("admin-layout"), renderScreen(props));
}

}  // namespace tw::routes
