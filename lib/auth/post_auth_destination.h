#pragma once
// Where a user goes once signed in, and the markers kept around signing in: an invitation link
// opened without a session is remembered and becomes the destination of the next sign-in, once.
#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "lib/platform/storage.h"

namespace tw::auth {

// Remembers `path` when it is an invitation path; any other path changes nothing.
Result<void> rememberJointInvite(Storage& storage, std::string_view path);
// The remembered invitation (forgotten from now on) when it is still one, else "/(tabs)".
std::string takePostAuthDestination(Storage& storage);
// Where a user without a session is sent.
std::string unauthenticatedAuthHref();

// Someone has signed in on this device before. Storage failures are swallowed: the marker only
// chooses a greeting.
void markReturningAuthUser(Storage& storage);
bool isReturningAuthUser(Storage& storage);
// The welcome slides were seen through to sign-in or sign-up.
Result<void> markWelcomeSeen(Storage& storage);

}  // namespace tw::auth
