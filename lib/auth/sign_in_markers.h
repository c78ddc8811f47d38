#pragma once
// The markers kept around signing in (post_auth_destination.h) as screens reach them: on the
// device's storage, which only the session layer writes.
#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace tw {
class Storage;
}  // namespace tw

namespace tw::auth {

class SignInMarkers {
 public:
  explicit SignInMarkers(Storage& storage) : storage_(&storage) {}

  Result<void> rememberJointInvite(std::string_view path) const;
  std::string takePostAuthDestination() const;
  Result<void> markWelcomeSeen() const;

  bool operator==(const SignInMarkers&) const = default;

 private:
  Storage* storage_;
};

SignInMarkers useSignInMarkers();

}  // namespace tw::auth
