#pragma once
#include "lib/navigation/router.h"
#include "lib/view/element.h"
#include "lib/view/store_hooks.h"

namespace tw::routes {

inline constexpr double kSplashWatchdogMs = 10000;

// The root of the application: the start-up cover, both provider tiers in their order, and the
// navigation root with the route stack.
view::Element rootLayout(nav::Router& router);

// Replaces a screen that throws while rendering ("Something went wrong", the error, "Try again").
view::Element RootErrorBoundary(const view::ChildProps& props);

}  // namespace tw::routes
