#pragma once
// The group layouts around the screens, and the redirect they share.
#include "routes/route_table.h"

namespace tw::routes {

struct LayoutProps {
  const RouteDef* def = nullptr;
  nav::RouteEntry route;
  bool operator==(const LayoutProps&) const = default;
};

view::Element AuthLayout(const LayoutProps& props);
view::Element TabsLayout(const LayoutProps& props);
view::Element ScreensLayout(const LayoutProps& props);
view::Element AdminLayout(const LayoutProps& props);

// The screen of the route, keyed by the visit so that a new visit starts afresh.
view::Element renderScreen(const LayoutProps& props);

// Sends a signed-out user to the welcome screen, remembering an invitation link on the way.
view::Element UnauthenticatedAuthRedirect(const view::NoProps&);

}  // namespace tw::routes
