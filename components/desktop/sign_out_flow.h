#pragma once
// Signing out from the navigation frame: one sign-out at a time, then on to the sign-in screen.
#include <functional>
#include <memory>

#include "lib/core/task.h"
#include "lib/platform/platform.h"

namespace tw {

// Whether a sign-out is running; shared by the requests of one control, and by the work that
// outlives the control when it unmounts half way.
using SignOutBusy = std::shared_ptr<bool>;

// Runs `signOut`, then `leave`; does nothing while `busy` says one is running already. A failure
// is logged under "sidebar.signOut" and leaves the route as it is.
Task<void> signOutThenLeave(Platform& platform, SignOutBusy busy, std::function<Task<void>()> signOut,
                            std::function<void()> leave);

}  // namespace tw
