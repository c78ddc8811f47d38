/*
 * Picks the API bases by where the page runs, builds the long-lived objects, and on start routes
 * logging to the upload queue, installs global error handlers, starts the reachability ping and
 * mounts the root layout with each feature's context. It then hands preferences sync the drain for
 * the pending ledger, rechecks the accounts' pending flag whenever one is sent, starts accounts
 * and preferences sync, and restores the session last.
 */
#include "app/application.h"

#include "lib/api/client_log_upload.h"
#include "lib/api/use_network.h"
#include "lib/auth/use_auth.h"
#include "lib/config/build_config.h"
#include "lib/ledger/ledger_cache.h"
#include "lib/ledger/use_accounts.h"
#include "lib/logging/log.h"
#include "lib/onboarding/use_onboarding.h"
#include "routes/_layout.h"
#include "routes/route_table.h"

namespace tw {

namespace {

// The shell talks to the configured bases through its bridge. A page in an ordinary browser is
// served by the server itself and calls it on its own origin.
ApiBases basesFor(const Platform& platform) {
  // Outside the desktop shell the same-origin path "/api" is used, with an empty fallback.
  if (!platform.inDesktopShell()) return makeApiBases("/api", "");
  return makeApiBases(config::kApiUrl, config::kApiFallbackUrl);
}

}  // namespace

// Members are built in their declaration order, which this list follows, so api_ exists before
// clientLogs_'s sender and auth_ use it, and pendingSync_ exists before accounts_.
Application::Application(Platform& platform)
    : platform_(platform),
      api_(platform, basesFor(platform)),
      clientLogs_(platform, config::kAppVersion,
                  [this](protocol::ClientLogsRequest batch) { return api::sendClientLogs(api_, std::move(batch)); }),
      displaySettings_(platform),
      onboarding_(platform),
      auth_(platform, api_, onboarding_, localLedgerForgetter(platform)),
      preferencesSync_(platform, api_, auth_, displaySettings_),
      secureStorage_(platform),
      ledgerCopies_(platform, secureStorage_),
      ledgerSync_(platform, api_, ledgerCopies_),
      accounts_(platform, auth_, displaySettings_, api_, ledgerSync_, pendingSync_),
      router_(platform, routes::routeSources(), routes::notFoundRouteIndex()),
      tasks_([&platform](std::exception_ptr error) { logError(platform, "application", error); }),
      renderer_(platform) {}

// The sink is detached in the body, before any member is destroyed, so no log reaches clientLogs_
// once it starts to go.
Application::~Application() { platform_.setLogSink(nullptr); }

void Application::start() {
  platform_.setLogSink(&clientLogs_);
  globalErrors_ = installGlobalErrorHandlers(platform_);
  ping_.emplace(platform_, api_);
  renderer_.mount(view::provideAll(routes::rootLayout(router_), api::kApiClientContext.with(&api_),
                                   api::kPendingSyncContext.with(&pendingSync_),
                                   kDisplaySettingsContext.with(&displaySettings_), kAuthProviderContext.with(&auth_),
                                   kAccountsProviderContext.with(&accounts_), kOnboardingContext.with(&onboarding_)));
  // The pending ledger goes out at sign-in and whenever the network is back.
  preferencesSync_.setPendingLedgerDrain([this]() -> Task<bool> {
    // When signed out, this resolves to false and leaves the ledger untouched.
    if (!auth_.state().user) return resolved(false);
    return ledgerSync_.drainOfflineLedgerIfAny(auth_.state().user->uid);
  });
  pendingLedgerSent_ = preferencesSync_.pendingLedgerSent().subscribe([this] { accounts_.recheckPendingSync(); });
  accounts_.start();
  preferencesSync_.start();
  // Errors from the restore go to tasks_'s handler, which logs them under "application".
  tasks_.spawn(auth_.restore());
}

}  // namespace tw
