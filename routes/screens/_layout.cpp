/*
 * Lays out the secondary screens. Once auth has loaded with no user, the redirect component
 * replaces the screen. Otherwise the route's presentation decides whether a stack header sits
 * above the screen body and whether the modal class is added. The header's back button falls back
 * to the Transactions tab when there is no history.
 */
#include "lib/auth/use_auth.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "routes/layouts.h"

namespace tw::routes {

using namespace tw::view;

namespace {

// Back if there is somewhere to go back to, else to the Transactions tab.
void safeRouterBack(nav::Router& router) {
  if (router.canGoBack())
    router.back();
  else
    router.replace("/(tabs)");
}

Element StackHeader(const LayoutProps& props) {
  const auto& t = i18n::useTranslation();
  nav::Router& router = nav::useRouter();
  const Presentation p = props.def->presentation;
  // Modal and ModalWithHeader get no back button; every other presentation that reaches here does.
  const bool withBack = p != Presentation::ModalWithHeader && p != Presentation::Modal;
  // EmptyTitleHeader keeps the h1 but leaves it blank, so the screen can draw its own title.
  const std::string title = p == Presentation::EmptyTitleHeader ? std::string() : t.t(props.def->titleKey);
  return h("header", cls("stack-header"),
           withBack ? h("button", cls("back-button"), ariaLabel(t.t(tr::common::back)),
                        onClick([&router] { safeRouterBack(router); }),
                        h("span", cls("material-icons"), attr("aria-hidden", "true"), "arrow_back"),
                        h("span", cls("back-label"), t.t(tr::common::back)))
                    : empty(),
           h("h1", cls("stack-title"), title));
}

}  // namespace

// The stack of secondary screens, each with the header its presentation asks for.
Element ScreensLayout(const LayoutProps& props) {
  const AuthState& auth = useAuth();
  // While auth is still loading, nothing redirects and the layout renders as usual.
  if (auth.ready && !auth.user) return component(UnauthenticatedAuthRedirect);
  const Presentation p = props.def->presentation;
  const bool header = p != Presentation::Card && p != Presentation::NoHeader;
  const bool modal = p == Presentation::Modal || p == Presentation::ModalWithHeader;
  return h("div", cls(modal ? "screens-layout screens-modal" : "screens-layout"),
           header ? component<LayoutProps>(StackHeader, props) : empty(),
           h("div", cls("screen-body"), renderScreen(props)));
}

}  // namespace tw::routes
