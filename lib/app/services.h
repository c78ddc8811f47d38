#pragma once
// The long-lived objects of one running application, owned by the Application and handed to
// components through context.
#include "lib/api/api_client.h"
#include "lib/auth/session.h"
#include "lib/ledger/ledger_store.h"
#include "lib/navigation/router.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/platform/platform.h"
#include "lib/view/hooks.h"

namespace tw {

struct AppServices {
  explicit AppServices(Platform& p);

  Platform& platform;
  api::ApiClient api;
  SessionStore session;
  LedgerStore ledger;
  OnboardingCompletion onboarding;
  nav::Router router;
};

struct ServicesValue {
  AppServices* services = nullptr;
  bool operator==(const ServicesValue&) const = default;
};
inline const view::Context<ServicesValue> kServicesContext{"Application"};

AppServices& useServices();

}  // namespace tw
