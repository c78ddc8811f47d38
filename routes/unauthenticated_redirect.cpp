#include "lib/auth/post_auth_destination.h"
#include "lib/logging/log.h"
#include "lib/navigation/navigation.h"
#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

Element renderScreen(const LayoutProps& props) {
  return component<ScreenProps>(props.def->screen, {props.route, props.def->titleKey}, std::to_string(props.route.key),
                                "Screen");
}

Element UnauthenticatedAuthRedirect(const NoProps&) {
  Platform& platform = usePlatform();
  nav::Router& router = nav::useRouter();
  const std::string path = nav::usePathname();
  useMountEffect([&platform, &router, path] {
    // Sign-in returns to the invitation afterwards.
    if (auto stored = auth::rememberJointInvite(platform, path); !stored)
      logWarn(platform, "auth.rememberJointInvite", "could not remember the invitation:", stored.error().message);
    router.replace(auth::unauthenticatedAuthHref());
  });
  return empty();
}

}  // namespace tw::routes
