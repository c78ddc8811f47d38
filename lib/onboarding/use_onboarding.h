#pragma once
// First-run completion as components see it.
#include "lib/onboarding/onboarding_completion.h"
#include "lib/view/hooks.h"

namespace tw {

inline const view::Context<OnboardingCompletion*> kOnboardingContext{"Application"};

OnboardingCompletion& useOnboardingCompletion();

}  // namespace tw
