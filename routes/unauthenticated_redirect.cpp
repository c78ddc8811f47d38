#include "lib/auth/post_auth_destination.h"
#include "lib/auth/sign_in_markers.h"
#include "lib/navigation/navigation.h"
#include "lib/view/device_hooks.h"
#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

Element renderScreen(const LayoutProps& props) {
  return component<ScreenProps>(props.def->screen, {props.route, props.def->titleKey}, std::to_string(props.route.key),
                                "Screen");
}

Element UnauthenticatedAuthRedirect(const NoProps&) {
  const auth::SignInMarkers markers = auth::useSignInMarkers();
  const Logger logger = useLogger();
  nav::Router& router = nav::useRouter();
  const std::string path = nav::usePathname();
  useMountEffect([markers, logger, &router, path] {
    // The session can end in the same turn as a navigation to a signed-out screen (a sign-out
    // that opens the sign-in screen); the layout being left may still render once for it, and
    // must not send the user on to the welcome screen from there.
    if (router.current().source.starts_with("(auth)/")) return;
    // Sign-in returns to the invitation afterwards.
    if (auto stored = markers.rememberJointInvite(path); !stored)
      logger.warn("auth.rememberJointInvite", "could not remember the invitation:", stored.error().message);
    router.replace(auth::unauthenticatedAuthHref());
  });
  return empty();
}

}  // namespace tw::routes
