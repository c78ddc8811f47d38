#include "lib/app/application.h"

#include "lib/config/build_config.h"
#include "routes/_layout.h"
#include "routes/route_table.h"

namespace tw {

namespace {

// The shell talks to the configured bases through its bridge. A page in an ordinary browser is
// served by the server itself and calls it on its own origin.
api::ApiBases basesFor(const Platform& platform) {
  if (!platform.inDesktopShell()) return api::makeApiBases("/api", "");
  return api::makeApiBases(config::kApiUrl, config::kApiFallbackUrl);
}

}  // namespace

AppServices::AppServices(Platform& p)
    : platform(p),
      api(p, basesFor(p)),
      session(p), onboarding(p), router(p, routes::routeSources(), routes::notFoundRouteIndex()) {}

AppServices& useServices() { return *view::useRequiredContext(kServicesContext, "useServices").services; }

Application::Application(Platform& platform) : services_(platform), renderer_(platform) {}

void Application::start() { renderer_.mount(kServicesContext.provide({&services_}, routes::rootLayout())); }

}  // namespace tw
