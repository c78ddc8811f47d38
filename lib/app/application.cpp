#include "lib/app/application.h"

#include "lib/config/build_config.h"
#include "routes/_layout.h"
#include "routes/route_table.h"

namespace tw {

AppServices::AppServices(Platform& p)
    : platform(p),
      api(p, api::makeApiBases(config::kApiUrl, config::kApiFallbackUrl)),
      session(p), onboarding(p), router(p, routes::routeSources(), routes::notFoundRouteIndex()) {}

AppServices& useServices() { return *view::useRequiredContext(kServicesContext, "useServices").services; }

Application::Application(Platform& platform) : services_(platform), renderer_(platform) {}

void Application::start() { renderer_.mount(kServicesContext.provide({&services_}, routes::rootLayout())); }

}  // namespace tw
