/*
 * Keeps each user's onboarding completion time as decimal text in the key-value store, and
 * announces every write through the completed signal. read only accepts text that parses as a
 * whole to a positive finite number.
 */
#include "lib/onboarding/onboarding_completion.h"

#include <cmath>
#include <cstdlib>

#include "lib/logging/log.h"
#include "lib/storage/storage_keys.h"

namespace tw {

std::optional<double> OnboardingCompletion::read(const std::string& uid) const {
  const auto stored = platform_.storageGet(keys::onboardingCompletedAtKey(uid));
  if (!stored || stored->empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(stored->c_str(), &end);
  // The whole text must parse, so "12ab" is rejected because end stops early; "inf", "nan", "0"
  // and negative values are also rejected.
  if (end != stored->c_str() + stored->size() || !std::isfinite(value) || value <= 0) return std::nullopt;
  // Fractional text such as "1700.9" reads back as 1700.
  return std::floor(value);
}

void OnboardingCompletion::write(const std::string& uid, double completedAtMs) {
  // Truncated toward zero before storing, so 1700.9 is stored as "1700".
  const auto text = std::to_string(static_cast<long long>(completedAtMs));
  if (auto stored = platform_.storageSet(keys::onboardingCompletedAtKey(uid), text); !stored) {
    logWarn(platform_, "onboarding.write", "could not store onboarding completion:", stored.error().message);
  }
  // Runs even after a failed store, so subscribers can learn of a completion that a later read
  // will not find.
  completed_.emit(uid, completedAtMs);
}

}  // namespace tw
