/*
 * Builds the first sign-in or sign-up step as a fragment of siblings. `mode` picks every text and
 * the link target to the other mode. The Apple and Google buttons appear only when their switches
 * in `auth` are on, while e-mail is always offered. `busy` disables all method buttons at once,
 * and the caller's callbacks and extra footer are moved into the elements.
 */
#include "components/auth/auth_method_chooser.h"

#include "components/auth/auth_form.h"
#include "lib/auth/outside_sign_in.h"
#include "lib/config/legal_links.h"
#include "lib/i18n/translation_keys.h"
#include "lib/navigation/navigation.h"

namespace tw {

using namespace tw::view;

namespace {

// The method name becomes a modifier class, e.g. "auth-method auth-method-google". The button is
// disabled while `busy`, so no second sign-in starts.
Element methodButton(const std::string& label, const char* method, bool busy, std::function<void()> onPress) {
  return h("button", type("button"), cls(std::string("auth-method auth-method-") + method), disabled(busy),
           onClick(std::move(onPress)), h("span", cls("auth-method-glyph"), attr("aria-hidden", "true")),
           h("span", label));
}

// Opened by the shell in the system browser, never inside the application's window.
Element legalLink(const std::string& label, const char* href) {
  // `target="_blank"` opens a new page. `noopener` gives that page no handle on this window, and
  // `noreferrer` sends no referrer.
  return h("a", cls("auth-legal-link"), attr("href", href), attr("target", "_blank"),
           attr("rel", "noopener noreferrer"), label);
}

}  // namespace

// Options are taken by value so their callbacks and footer can be moved into the elements rather
// than copied.
Element authMethodChooser(AuthMethodChooserOptions o, const i18n::Translator& t) {
  const bool login = o.mode == AuthMode::Login;
  // A fragment, not a wrapping element: the caller supplies the container these siblings sit in.
  return fragment(
      authBrandMark(t.t(tr::modal::brandName)),
      h("h1", cls("auth-title"), t.t(login ? tr::auth::welcomeBack : tr::auth::createAccountTitle)),
      h("p", cls("auth-hint"), t.t(login ? tr::auth::welcomeBackHint : tr::auth::createAccountHint)),
      h("div", cls("auth-methods"),
        auth::isAppleSignInEnabled() ? methodButton(t.t(login ? tr::auth::signInWithApple : tr::auth::signUpWithApple),
                                                    "apple", o.busy, std::move(o.onApple))
                                     : empty(),
        auth::isGoogleSignInEnabled()
            ? methodButton(t.t(login ? tr::auth::signInWithGoogle : tr::auth::signUpWithGoogle), "google", o.busy,
                           std::move(o.onGoogle))
            : empty(),
        methodButton(t.t(login ? tr::auth::signInWithEmail : tr::auth::signUpWithEmail), "email", o.busy,
                     std::move(o.onEmail))),
      h("p", cls("auth-switch"), h("span", t.t(login ? tr::auth::noAccount : tr::auth::haveAccountPrompt)), " ",
        nav::link(login ? "/(auth)/register" : "/(auth)/login", cls("auth-link"),
                  t.t(login ? tr::auth::signUp : tr::auth::signIn))),
      std::move(o.extraFooter),
      h("p", cls("auth-legal"), legalLink(t.t(tr::auth::privacyPolicy), config::kPrivacyPolicyUrl),
        h("span", attr("aria-hidden", "true"), " \xC2\xB7 "),
        legalLink(t.t(tr::auth::termsOfService), config::kTermsOfServiceUrl)));
}

}  // namespace tw
