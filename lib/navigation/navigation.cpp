/*
 * Connects the router to the view layer: the provider re-renders on the router's changed signal
 * and places the router, with a copy of its current route, in context for the use hooks. Redirect
 * and routerLink act on that router from inside rendered components.
 */
#include "lib/navigation/navigation.h"

#include "lib/view/store_hooks.h"

namespace tw::nav {

using namespace tw::view;

Element NavigationProvider(const NavigationProviderProps& props) {
  useSignal(props.router->changed());
  return kNavigationContext.provide({props.router, props.router->current()}, Element(props.child));
}

Router& useRouter() { return *useRequiredContext(kNavigationContext, "useRouter").router; }
const RouteEntry& useRoute() { return useRequiredContext(kNavigationContext, "useRoute").route; }
std::string usePathname() { return useRequiredContext(kNavigationContext, "usePathname").route.path; }
std::vector<std::string> useSegments() {
  return routeSegments(useRequiredContext(kNavigationContext, "useSegments").route.source);
}

Element Redirect(const RedirectProps& props) {
  Router& router = useRouter();
  // Runs after rendering and again only when href changes, so a redirect replaces the route once,
  // not on every render.
  useEffect([&router, href = props.href] { router.replace(href); }, deps(props.href));
  return empty();
}

Element routerLink(std::string href, Element anchor) {
  // The element needs the router at click time; a small component reads it from context.
  struct LinkProps {
    std::string href;
    Element anchor;
  };
  auto render = [](const LinkProps& p) -> Element {
    Router& router = useRouter();
    Element a = p.anchor;
    // The anchor shows the visible path without groups, query or fragment; the click still pushes
    // the full href.
    view::detail::addProp(a, attr("href", stripGroups(parseHref(p.href).path)));
    view::detail::addProp(a, on("click", [&router, href = p.href](EventContext& e) {
                            // Modified clicks and non-primary buttons are left to the browser, for
                            // example to open a new tab.
                            if (e->ctrlKey || e->metaKey || e->shiftKey || e->button != 0) return;
                            e.preventDefault();
                            router.push(href);
                          }));
    return a;
  };
  return component<LinkProps>(+render, {std::move(href), std::move(anchor)}, {}, "Link");
}

}  // namespace tw::nav
