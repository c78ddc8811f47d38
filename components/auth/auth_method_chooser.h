#pragma once
// The first step of signing in or up: how. The brand mark, a title and hint, one button per
// offered method (Apple and Google only where their switches are on, e-mail always), the way to
// the other of sign-in and sign-up, an optional extra item, and the legal links.
#include <functional>

#include "lib/i18n/translator.h"
#include "lib/view/element.h"

namespace tw {

enum class AuthMode { Login, Register };

struct AuthMethodChooserOptions {
  AuthMode mode = AuthMode::Login;
  bool busy = false;  // a sign-in runs: every button waits
  std::function<void()> onEmail;
  std::function<void()> onApple;
  std::function<void()> onGoogle;
  view::Element extraFooter;  // empty when there is none
};

view::Element authMethodChooser(AuthMethodChooserOptions options, const i18n::Translator& t);

}  // namespace tw
