#include "lib/onboarding/onboarding_rules.h"

#include <array>
#include <string_view>

#include "lib/navigation/invite_path.h"

namespace tw {

namespace {
// The sign-in screens: a user there has not finished signing in yet.
constexpr std::array<std::string_view, 5> kExemptPaths = {"/welcome", "/login", "/register", "/verify-email",
                                                          "/verify-pending"};
}  // namespace

OnboardingDecision decideOnboarding(const OnboardingInputs& in) {
  OnboardingDecision out;
  if (!in.sessionReady || !in.signedIn || !in.ledgerReady || in.localDemo) return out;
  if (in.completedAt) return out;
  // Someone who already keeps accounts set up before this screen existed.
  if (in.accountCount > 0) {
    out.markCompleted = true;
    return out;
  }
  if (!in.screenBuilt || nav::isJointInvitePath(in.path)) return out;
  for (auto exempt : kExemptPaths) {
    if (in.path == exempt) return out;
  }
  out.redirect = in.path.find("onboarding") == std::string::npos;
  return out;
}

}  // namespace tw
