#include "components/desktop/desktop_user_menu.h"

#include "components/desktop/desktop_menu.h"
#include "components/desktop/sign_out_flow.h"
#include "lib/auth/local_demo.h"
#include "lib/auth/use_auth.h"
#include "lib/dialogs/alerts.h"
#include "lib/i18n/i18n_provider.h"
#include "lib/navigation/navigation.h"

namespace tw {

using namespace tw::view;

namespace {

constexpr const char* kSettingsSource = "(tabs)/settings";
constexpr double kAnchorGap = 6;

}  // namespace

std::string accountLabel(const std::optional<SessionUser>& user, const i18n::Translator& t) {
  if (auth::isLocalDemoUser(user)) return t.t("demo.accountLabel");
  if (user && !user->email.empty()) return user->email;
  return t.t("settings.notSignedIn");
}

Element DesktopUserMenu(const NoProps&) {
  const i18n::Translator& t = i18n::useTranslation();
  const AuthState& auth = useAuth();
  AuthProvider& session = useAuthProvider();
  nav::Router& router = nav::useRouter();
  Platform& platform = usePlatform();
  NodeRef button = useNodeRef();
  State<std::optional<MenuPoint>> anchor = useState(std::optional<MenuPoint>{});
  SignOutBusy& busy = useRef<SignOutBusy>();
  if (!busy) busy = std::make_shared<bool>(false);

  const std::string account = accountLabel(auth.user, t);
  const std::string menuLabel = t.t("userMenu.open", {{"account", account}});

  // Opened at the button's top-left corner, a little above it: from the bottom of the window the
  // menu flips up to end there, just clear of the button.
  auto open = [button, anchor] {
    button.measure([anchor](DomRect box) { anchor.set(MenuPoint{box.x, box.y - kAnchorGap}); });
  };
  auto openSettings = [&router] {
    if (router.current().source != kSettingsSource) router.replace("/(tabs)/settings");
  };
  auto requestSignOut = [&platform, &session, &router, busy, title = t.t("settings.signOutConfirmTitle"),
                         message = t.t("settings.signOutConfirmMessage"), cancel = t.t("common.cancel"),
                         confirm = t.t("settings.signOutAction")] {
    if (*busy) return;
    platformAlertConfirm(platform, title, message, cancel, confirm, [&platform, &session, &router, busy] {
      // Nobody waits for it: it catches its own failure, and it outlives this control, which
      // goes with the session it ends.
      (void)signOutThenLeave(
          platform, busy, [&session] { return session.signOutUser(); }, [&router] { router.replace("/(auth)/login"); });
    });
  };

  Element menu = empty();
  if (const std::optional<MenuPoint>& at = anchor.get()) {
    std::vector<DesktopMenuItem> items;
    items.push_back({"settings", t.t("tabs.settings"), "settings", false, openSettings});
    items.push_back({"sign-out", t.t("settings.signOut"), "logout", true, requestSignOut});
    Element header = h("div", cls("user-menu-header"), h("span", cls("user-menu-caption"), t.t("userMenu.signedInAs")),
                       h("span", cls("user-menu-header-account"), attr("title", account), account));
    menu = component<DesktopMenuProps>(
        DesktopMenu, {*at, std::move(items), menuLabel, std::move(header), kDesktopUserMenuMinWidth, button,
                      [anchor] { anchor.set(std::nullopt); }});
  }
  return h("div", cls("user-menu"),
           h("button", type("button"), cls("user-menu-button"), ref(button), ariaLabel(menuLabel),
             attr("aria-haspopup", "menu"), attr("aria-expanded", anchor.get() ? "true" : "false"), onClick(open),
             h("span", cls("material-icons user-menu-avatar"), attr("aria-hidden", "true"), "person"),
             h("span", cls("user-menu-account"), account),
             h("span", cls("material-icons user-menu-chevron"), attr("aria-hidden", "true"), "unfold_more")),
           std::move(menu));
}

}  // namespace tw
