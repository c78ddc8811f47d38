#pragma once
// The account control at the bottom of the desktop sidebar: who is signed in, and a menu with
// the settings and sign-out.
#include <optional>
#include <string>

#include "lib/auth/session_user.h"
#include "lib/i18n/translator.h"
#include "lib/view/element.h"

namespace tw {

// The user menu is a little wider than other menus, so that an e-mail address fits its header.
inline constexpr double kDesktopUserMenuMinWidth = 216;

// "Demo account" for the demo user, else the e-mail address, else "Not signed in".
std::string accountLabel(const std::optional<SessionUser>& user, const i18n::Translator& t);

// Sign-out asks first, then signs out and opens the sign-in screen; a request while one runs is
// ignored.
view::Element DesktopUserMenu(const view::NoProps&);

}  // namespace tw
