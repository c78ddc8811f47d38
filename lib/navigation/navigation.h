#pragma once
// Navigation as components see it: the router, the current route, redirects and links.
#include <string>
#include <vector>

#include "lib/navigation/router.h"
#include "lib/view/hooks.h"

namespace tw::nav {

struct NavigationValue {
  Router* router = nullptr;
  RouteEntry route;
  bool operator==(const NavigationValue&) const = default;
};

inline const view::Context<NavigationValue> kNavigationContext{"NavigationProvider"};

struct NavigationProviderProps {
  Router* router;
  view::Element child;
};
view::Element NavigationProvider(const NavigationProviderProps& props);
inline view::Element navigationProvider(Router& router, view::Element child) {
  return view::component<NavigationProviderProps>(NavigationProvider, {&router, std::move(child)});
}
// Provides the router's current route and re-renders its readers on every navigation.

Router& useRouter();
const RouteEntry& useRoute();
std::string usePathname();               // visible path: "/report"
std::vector<std::string> useSegments();  // "(tabs)/report" -> {"(tabs)", "report"}

struct RedirectProps {
  std::string href;
  bool operator==(const RedirectProps&) const = default;
};
// Replaces the current route with `href` right after rendering (and renders nothing).
view::Element Redirect(const RedirectProps& props);
inline view::Element redirect(std::string href) { return view::component<RedirectProps>(Redirect, {std::move(href)}); }

// A link that navigates within the application instead of reloading the page:
// link("/settings", cls("row-link"), "Settings").
view::Element routerLink(std::string href, view::Element anchor);
template <class... Args>
view::Element link(std::string href, Args&&... args) {
  return routerLink(std::move(href), view::h("a", std::forward<Args>(args)...));
}

}  // namespace tw::nav
