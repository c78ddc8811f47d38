#include "lib/auth/post_auth_destination.h"

#include <cctype>

#include "lib/storage/storage_keys.h"

namespace tw::auth {

bool isJointInvitePath(std::string_view path) {
  constexpr std::string_view kPrefix = "/joint-invite/";
  if (!path.starts_with(kPrefix) || path.size() == kPrefix.size()) return false;
  for (char c : path.substr(kPrefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

Result<void> rememberJointInvite(Storage& storage, std::string_view path) {
  if (!isJointInvitePath(path)) return Ok{};
  return storage.storageSet(keys::kPendingJointInvite, std::string(path));
}

std::string takePostAuthDestination(Storage& storage) {
  auto stored = storage.storageGet(keys::kPendingJointInvite);
  storage.storageRemove(keys::kPendingJointInvite);
  if (stored && isJointInvitePath(*stored)) return *stored;
  return "/(tabs)";
}

std::string unauthenticatedAuthHref() { return "/(auth)/welcome"; }

void markReturningAuthUser(Storage& storage) { (void)storage.storageSet(keys::kAuthReturningUser, "1"); }

bool isReturningAuthUser(Storage& storage) { return storage.storageGet(keys::kAuthReturningUser) == "1"; }

}  // namespace tw::auth
