#pragma once
// Signing out from the navigation frame.
#include <functional>

#include "lib/core/task.h"
#include "lib/platform/platform.h"

namespace tw {

// Runs `signOut`; answers whether it ended the session. A failure is logged under
// "sidebar.signOut", and the caller leaves the route as it is.
Task<bool> signOutOrLog(Platform& platform, std::function<Task<void>()> signOut);

}  // namespace tw
