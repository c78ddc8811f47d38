#include "lib/auth/use_auth.h"
#include "lib/navigation/navigation.h"
#include "lib/navigation/start_rules.h"
#include "routes/layouts.h"
#include "routes/screens.h"

namespace tw::routes {

using namespace tw::view;

// The start route decides where the user goes and shows nothing itself.
Element StartRoute(const ScreenProps&) {
  const AuthState& auth = useAuth();
  switch (nav::resolveIndexDestination(auth.ready, auth.user.has_value())) {
    case nav::IndexDestination::Pending:
      return empty();
    case nav::IndexDestination::App:
      return nav::redirect("/(tabs)");
    case nav::IndexDestination::Auth:
      return component(UnauthenticatedAuthRedirect);
  }
  return empty();
}

}  // namespace tw::routes
