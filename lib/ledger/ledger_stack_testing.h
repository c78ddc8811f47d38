#pragma once
// Test support: one device's ledger, composed on a test host as the application composes it (the
// API client, the session, the local copies, the sync and the provider), for tests to drive.
#include <string>

#include "lib/api/api_client.h"
#include "lib/api/pending_sync_flag.h"
#include "lib/auth/auth_provider.h"
#include "lib/ledger/accounts_provider.h"
#include "lib/ledger/ledger_cache.h"
#include "lib/ledger/ledger_copies.h"
#include "lib/ledger/ledger_sync.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/platform/fake_platform.h"
#include "lib/settings/display_settings.h"
#include "lib/storage/secure_json_storage.h"

namespace tw::testing {

struct LedgerStack {
  LedgerStack(FakePlatform& host, const std::string& apiBase, LedgerLoadSteps loadSteps = {})
      : platform(host), steps(std::move(loadSteps)), api(host, makeApiBases(apiBase, "")) {}

  FakePlatform& platform;
  LedgerLoadSteps steps;
  api::ApiClient api;
  DisplaySettings display{platform};
  OnboardingCompletion onboarding{platform};
  AuthProvider auth{platform, api, onboarding, localLedgerForgetter(platform)};
  SecureJsonStorage secure{platform};
  LedgerCopies copies{platform, secure};
  LedgerSync sync{platform, api, copies};
  api::PendingSyncFlag pending;
  AccountsProvider accounts{platform, auth, display, api, sync, pending, steps};
};

}  // namespace tw::testing
