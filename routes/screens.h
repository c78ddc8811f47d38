#pragma once
// The screen functions the route table refers to.
#include "routes/route_table.h"

namespace tw::routes {

view::Element StartRoute(const ScreenProps& props);
view::Element NotFoundScreen(const ScreenProps& props);
// Shows a screen's title and route until the screen itself is built.
view::Element PlaceholderScreen(const ScreenProps& props);

}  // namespace tw::routes
