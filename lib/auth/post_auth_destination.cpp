#include "lib/auth/post_auth_destination.h"

#include "lib/navigation/invite_path.h"
#include "lib/storage/storage_keys.h"

namespace tw::auth {

Result<void> rememberJointInvite(Storage& storage, std::string_view path) {
  if (!nav::isJointInvitePath(path)) return Ok{};
  return storage.storageSet(keys::kPendingJointInvite, std::string(path));
}

std::string takePostAuthDestination(Storage& storage) {
  auto stored = storage.storageGet(keys::kPendingJointInvite);
  storage.storageRemove(keys::kPendingJointInvite);
  if (stored && nav::isJointInvitePath(*stored)) return *stored;
  return "/(tabs)";
}

std::string unauthenticatedAuthHref() { return "/(auth)/welcome"; }

void markReturningAuthUser(Storage& storage) { (void)storage.storageSet(keys::kAuthReturningUser, "1"); }

bool isReturningAuthUser(Storage& storage) { return storage.storageGet(keys::kAuthReturningUser) == "1"; }

Result<void> markWelcomeSeen(Storage& storage) { return storage.storageSet(keys::kWelcomeSeen, "1"); }

}  // namespace tw::auth
