/*
 * Renders the sidebar's account button and, while an anchor point is stored, a DesktopMenu with
 * Settings and Sign out. A click on the button measures it and stores an anchor, which both opens
 * the menu and sets aria-expanded; the menu's onClose clears the anchor again. Sign out asks for
 * confirmation, then runs a useAction that ends the session through signOutOrLog and moves to the
 * sign-in route only when that succeeded.
 */
#include "components/desktop/desktop_user_menu.h"

#include "components/desktop/desktop_menu.h"
#include "components/desktop/sign_out_flow.h"
#include "lib/auth/local_demo.h"
#include "lib/auth/use_auth.h"
#include "lib/dialogs/use_alerts.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"
#include "lib/view/action.h"
#include "lib/view/device_hooks.h"

namespace tw {

using namespace tw::view;

namespace {

// Compared with the current route's source, so that Settings does nothing when that screen is
// already shown.
constexpr const char* kSettingsSource = "(tabs)/settings";
constexpr double kAnchorGap = 6;

}  // namespace

// The demo check comes first, so a demo uid with an e-mail still reads as the demo account; a user
// with an empty e-mail counts as not signed in.
std::string accountLabel(const std::optional<SessionUser>& user, const i18n::Translator& t) {
  if (auth::isLocalDemoUser(user)) return t.t(tr::demo::accountLabel);
  if (user && !user->email.empty()) return user->email;
  return t.t(tr::settings::notSignedIn);
}

Element DesktopUserMenu(const NoProps&) {
  const i18n::Translator& t = i18n::useTranslation();
  const AuthState& auth = useAuth();
  AuthProvider& session = useAuthProvider();
  nav::Router& router = nav::useRouter();
  const Logger log = useLogger();
  const Alerts alerts = useAlerts();
  NodeRef button = useNodeRef();
  // No value means the menu is closed; a value is the point it opens at.
  State<std::optional<MenuPoint>> anchor = useState(std::optional<MenuPoint>{});
  // The session ends before this control goes with it, so the sign-in screen opens in the same
  // turn; were the control gone first, the signed-out layout would take the user on from there.
  const auto signOut = useAction([log, &session, &router]() -> Task<void> {
    const Task<bool> ending = signOutOrLog(log, [&session] { return session.signOutUser(); });
    // A failed sign-out answers false and has already been logged, so the route stays as it is.
    if (co_await ending) router.replace("/(auth)/login");
  });

  const std::string account = accountLabel(auth.user, t);
  const std::string menuLabel = t.t(tr::userMenu::open, {{"account", account}});

  // Opened at the button's top-left corner, a little above it: from the bottom of the window the
  // menu flips up to end there, just clear of the button.
  auto open = [button, anchor] {
    // The measurement answers through the callback; with box.y at 700 the anchor's y is 694.
    button.measure([anchor](DomRect box) { anchor.set(MenuPoint{box.x, box.y - kAnchorGap}); });
  };
  auto openSettings = [&router] {
    if (router.current().source != kSettingsSource) router.replace("/(tabs)/settings");
  };
  auto requestSignOut = [alerts, signOut, title = t.t(tr::settings::signOutConfirmTitle),
                         message = t.t(tr::settings::signOutConfirmMessage), cancel = t.t(tr::common::cancel),
                         confirm = t.t(tr::settings::signOutAction)] {
    // pending() is checked before the dialog, so a second request while a sign-out runs shows no
    // dialog at all.
    if (signOut.pending()) return;
    alerts.confirm(title, message, cancel, confirm, [signOut] { signOut(); });
  };

  Element menu = empty();
  if (const std::optional<MenuPoint>& at = anchor.get()) {
    Element header =
        h("div", cls("user-menu-header"), h("span", cls("user-menu-caption"), t.t(tr::userMenu::signedInAs)),
          h("span", cls("user-menu-header-account"), attr("title", account), account));
    menu = component<DesktopMenuProps>(
        DesktopMenu,
        {.anchor = *at,
         .items = {{.key = "settings", .label = t.t(tr::tabs::settings), .icon = "settings", .onSelect = openSettings},
                   {.key = "sign-out",
                    .label = t.t(tr::settings::signOut),
                    .icon = "logout",
                    .destructive = true,
                    .onSelect = requestSignOut}},
         .label = menuLabel,
         .header = std::move(header),
         .minWidth = kDesktopUserMenuMinWidth,
         .returnFocusTo = button,
         .onClose = [anchor] { anchor.set(std::nullopt); }});
  }
  // aria-expanded follows the anchor, the same state that decides whether the menu renders.
  return h("div", cls("user-menu"),
           h("button", type("button"), cls("user-menu-button"), ref(button), ariaLabel(menuLabel),
             attr("aria-haspopup", "menu"), attr("aria-expanded", anchor.get() ? "true" : "false"), onClick(open),
             h("span", cls("material-icons user-menu-avatar"), attr("aria-hidden", "true"), "person"),
             h("span", cls("user-menu-account"), account),
             h("span", cls("material-icons user-menu-chevron"), attr("aria-hidden", "true"), "unfold_more")),
           std::move(menu));
}

}  // namespace tw
