#include <cmath>

#include "components/desktop/desktop_layout.h"
#include "components/desktop/desktop_user_menu.h"
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

namespace {

struct Tab {
  const char* source;
  const char* href;
  i18n::Key title;
  const char* icon;
};

constexpr Tab kTabs[] = {
    {"(tabs)/index", "/(tabs)", tr::tabs::transactions, "layers"},
    {"(tabs)/report", "/(tabs)/report", tr::tabs::report, "bar_chart"},
    {"(tabs)/plan", "/(tabs)/plan", tr::tabs::plan, "list"},
    {"(tabs)/settings", "/(tabs)/settings", tr::tabs::settings, "settings"},
};

Element TabBar(const LayoutProps& props) {
  const auto& t = i18n::useTranslation();
  nav::Router& router = nav::useRouter();
  Children buttons;
  for (const Tab& tab : kTabs) {
    const bool selected = props.route.source == tab.source;
    buttons.push_back(h("button", key(tab.source), cls(selected ? "tab tab-selected" : "tab"), role("tab"),
                        attr("aria-selected", selected ? "true" : "false"),
                        testId("tab-" + std::string(tab.title.dotted())),
                        onClick([&router, selected, href = std::string(tab.href)] {
                          if (!selected) router.replace(href);
                        }),
                        h("span", cls("material-icons tab-icon"), attr("aria-hidden", "true"), tab.icon),
                        h("span", cls("tab-title"), t.t(tab.title))));
  }
  return h("nav", cls("tab-bar"), role("tablist"), std::move(buttons));
}

}  // namespace

// The four tabs. Above the content sit the connectivity banners, which arrive with the network
// and ledger work; below it the tab bar. A desktop-wide window has a column on the left with the
// user menu at its bottom, which the sidebar's destinations will fill; until they arrive the tab
// bar stays too, as the only way between the tabs. The content keeps its place among the children
// either way, so that crossing the width keeps the screen and its state.
Element TabsLayout(const LayoutProps& props) {
  const AuthState& auth = useAuth();
  const double width = useViewportSize().width;
  if (auth.ready && !auth.user) return component(UnauthenticatedAuthRedirect);
  Element sideColumn = empty();
  if (isDesktopLayout(width)) {
    const long columnWidth = std::lround(webSidebarWidth(width, false));
    sideColumn = h("aside", cls("desktop-side-column"), style("width", std::to_string(columnWidth) + "px"),
                   component(DesktopUserMenu));
  }
  return h("div", cls("tabs-layout"),
           h("div", cls("tabs-body"), std::move(sideColumn), h("div", cls("tab-content"), renderScreen(props))),
           component<LayoutProps>(TabBar, props));
}

}  // namespace tw::routes
