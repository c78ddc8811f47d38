#pragma once
// The composition root: one running front end, with the long-lived objects every feature uses,
// the renderer, and the mounted root layout. Features reach these objects through their own
// handles (useApiClient, useAuth, ...), which this class provides to the tree.
#include <optional>

#include "lib/api/api_client.h"
#include "lib/api/pending_sync_flag.h"
#include "lib/api/reachability_ping.h"
#include "lib/auth/auth_provider.h"
#include "lib/core/lifetime.h"
#include "lib/core/task_scope.h"
#include "lib/ledger/accounts_provider.h"
#include "lib/ledger/ledger_copies.h"
#include "lib/ledger/ledger_sync.h"
#include "lib/logging/client_log_queue.h"
#include "lib/navigation/router.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/platform/platform.h"
#include "lib/preferences/preferences_sync.h"
#include "lib/settings/display_settings.h"
#include "lib/storage/secure_json_storage.h"
#include "lib/view/renderer.h"

namespace tw {

class Application {
 public:
  explicit Application(Platform& platform);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  // Mounts the root layout and starts restoring the session.
  void start();

  api::ApiClient& api() { return api_; }
  AuthProvider& auth() { return auth_; }
  AccountsProvider& accounts() { return accounts_; }
  LedgerSync& ledgerSync() { return ledgerSync_; }
  OnboardingCompletion& onboarding() { return onboarding_; }
  nav::Router& router() { return router_; }
  ClientLogQueue& clientLogs() { return clientLogs_; }
  DisplaySettings& displaySettings() { return displaySettings_; }
  preferences::PreferencesSync& preferencesSync() { return preferencesSync_; }
  view::Renderer& renderer() { return renderer_; }

 private:
  Platform& platform_;
  api::ApiClient api_;
  ClientLogQueue clientLogs_;
  Subscription globalErrors_;
  DisplaySettings displaySettings_;
  OnboardingCompletion onboarding_;
  AuthProvider auth_;
  preferences::PreferencesSync preferencesSync_;
  SecureJsonStorage secureStorage_;
  LedgerCopies ledgerCopies_;
  LedgerSync ledgerSync_;
  api::PendingSyncFlag pendingSync_;
  AccountsProvider accounts_;
  nav::Router router_;
  std::optional<api::ReachabilityPing> ping_;
  Subscription pendingLedgerSent_;
  TaskScope tasks_;
  Lifetime lifetime_;
  // Last, so that the tree unmounts before the objects it uses go.
  view::Renderer renderer_;
};

}  // namespace tw
