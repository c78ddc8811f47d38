#include "lib/auth/sign_in_markers.h"

#include "lib/auth/post_auth_destination.h"
#include "lib/platform/platform.h"
#include "lib/view/hooks.h"

namespace tw::auth {

Result<void> SignInMarkers::rememberJointInvite(std::string_view path) const {
  return auth::rememberJointInvite(*storage_, path);
}

std::string SignInMarkers::takePostAuthDestination() const { return auth::takePostAuthDestination(*storage_); }

Result<void> SignInMarkers::markWelcomeSeen() const { return auth::markWelcomeSeen(*storage_); }

SignInMarkers useSignInMarkers() { return SignInMarkers(view::usePlatform()); }

}  // namespace tw::auth
