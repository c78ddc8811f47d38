#include "app/application.h"

#include "lib/api/client_log_upload.h"
#include "lib/api/use_network.h"
#include "lib/auth/use_auth.h"
#include "lib/config/build_config.h"
#include "lib/ledger/use_accounts.h"
#include "lib/onboarding/use_onboarding.h"
#include "routes/_layout.h"
#include "routes/route_table.h"

namespace tw {

namespace {

// The shell talks to the configured bases through its bridge. A page in an ordinary browser is
// served by the server itself and calls it on its own origin.
ApiBases basesFor(const Platform& platform) {
  if (!platform.inDesktopShell()) return makeApiBases("/api", "");
  return makeApiBases(config::kApiUrl, config::kApiFallbackUrl);
}

}  // namespace

Application::Application(Platform& platform)
    : platform_(platform),
      api_(platform, basesFor(platform)),
      clientLogs_(platform, config::kAppVersion,
                  [this](protocol::ClientLogsRequest batch) { return api::sendClientLogs(api_, std::move(batch)); }),
      displaySettings_(platform),
      session_(platform),
      preferencesSync_(platform, api_, session_, displaySettings_),
      onboarding_(platform),
      router_(platform, routes::routeSources(), routes::notFoundRouteIndex()),
      renderer_(platform) {}

Application::~Application() { platform_.setLogSink(nullptr); }

void Application::start() {
  platform_.setLogSink(&clientLogs_);
  globalErrors_ = installGlobalErrorHandlers(platform_);
  // A refresh the server rejects ends the session everywhere at once.
  api_.setAuthSessionInvalidateHandler([this] { session_.signOut(); });
  ping_.emplace(platform_, api_);
  renderer_.mount(api::kApiClientContext.provide(
      &api_, kDisplaySettingsContext.provide(
                 &displaySettings_, kSessionStoreContext.provide(
                                        &session_, kLedgerStoreContext.provide(
                                                       &ledger_, kOnboardingContext.provide(
                                                                     &onboarding_, routes::rootLayout(router_)))))));
  // Until the ledger pipeline exists, a signed-in user's ledger is ready on the next turn, as a
  // load from the local copy would be.
  sessionChanged_ = session_.changed().subscribe([this] {
    if (!session_.state().user || ledger_.state().ready) return;
    platform_.post(lifetime_.guard([this] {
      if (session_.state().user && !ledger_.state().ready) ledger_.setReady(true);
    }));
  });
  preferencesSync_.start();
  if (!session_.state().ready) session_.restore();
}

}  // namespace tw
