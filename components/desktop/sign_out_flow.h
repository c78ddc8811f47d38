#pragma once
// Signing out from the navigation frame.
#include <functional>

#include "lib/core/task.h"
#include "lib/logging/logger.h"

namespace tw {

// Runs `signOut`; answers whether it ended the session. A failure is logged under
// "sidebar.signOut", and the caller leaves the route as it is.
Task<bool> signOutOrLog(Logger log, std::function<Task<void>()> signOut);

}  // namespace tw
