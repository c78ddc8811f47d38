#include "lib/logging/log.h"
#include "lib/navigation/navigation.h"
#include "lib/navigation/start_rules.h"
#include "lib/storage/storage_keys.h"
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
    if (nav::isJointInvitePath(path)) {
      if (auto stored = platform.storageSet(keys::kPendingJointInvite, path); !stored) {
        logWarn(platform, "auth.rememberJointInvite", "could not remember the invitation:", stored.error().message);
      }
    }
    router.replace("/(auth)/welcome");
  });
  return empty();
}

}  // namespace tw::routes
