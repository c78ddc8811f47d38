#pragma once
// Whether a signed-in user must go through first-run setup before anything else.
#include <cstddef>
#include <optional>
#include <string>

namespace tw {

// First-run setup has no screen yet. Until it has, nobody is sent there: a signed-in user without
// accounts lands on the tabs like everyone else.
inline constexpr bool kOnboardingScreenBuilt = false;

struct OnboardingInputs {
  bool screenBuilt = kOnboardingScreenBuilt;
  bool sessionReady = false;
  bool signedIn = false;
  bool localDemo = false;
  bool ledgerReady = false;
  std::size_t accountCount = 0;
  std::optional<double> completedAt;  // the stored completion time, if any
  std::string path;                   // the current visible path
};

struct OnboardingDecision {
  bool markCompleted = false;  // store "now" as the completion time
  bool redirect = false;       // send the user to the onboarding screen
  bool operator==(const OnboardingDecision&) const = default;
};

OnboardingDecision decideOnboarding(const OnboardingInputs& in);

}  // namespace tw
