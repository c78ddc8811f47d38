#pragma once
// When a user finished first-run setup, kept per user in the key-value store.
#include <optional>
#include <string>

#include "lib/core/signal.h"
#include "lib/platform/platform.h"

namespace tw {

class OnboardingCompletion {
 public:
  explicit OnboardingCompletion(Platform& platform) : platform_(platform) {}

  // The completion time; anything that is not a finite number above 0 means not completed.
  std::optional<double> read(const std::string& uid) const;
  // Stores the time and tells every subscriber (uid, time).
  void write(const std::string& uid, double completedAtMs);
  Signal<std::string, double>& completed() { return completed_; }

 private:
  Platform& platform_;
  Signal<std::string, double> completed_;
};

}  // namespace tw
