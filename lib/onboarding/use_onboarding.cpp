/*
 * Returns the OnboardingCompletion provided through kOnboardingContext to the calling component.
 */
#include "lib/onboarding/use_onboarding.h"

namespace tw {

OnboardingCompletion& useOnboardingCompletion() {
  return *view::useRequiredContext(kOnboardingContext, "useOnboardingCompletion");
}

}  // namespace tw
