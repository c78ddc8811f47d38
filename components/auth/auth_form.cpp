#include "components/auth/auth_form.h"

namespace tw {

using namespace tw::view;

Element authPage(const std::string& routeSource, Element content) {
  return h("main", cls("auth-screen"), testId("screen"), attr("data-route", routeSource),
           h("div", cls("auth-column"), std::move(content)));
}

Element authBrandMark(const std::string& brandName) {
  return h("img", cls("auth-brand-mark"), attr("src", "/assets/images/icon.png"), attr("alt", brandName));
}

Element authField(AuthFieldOptions o) {
  const bool email = o.kind == AuthFieldOptions::Kind::Email;
  const bool movesOn = static_cast<bool>(o.onEnter);
  // An e-mail field is a text field with the e-mail keyboard: a type="email" field would drop the
  // spaces around the address before the screen sees them, and validate in the browser's words.
  return h("div", cls("auth-field"), h("label", cls("auth-label"), htmlFor(o.id), o.label),
           h("input", id(o.id), attr("name", o.id), type(email ? "text" : "password"), cls("auth-input"),
             bound(std::move(o.binding)), attr("autocomplete", o.autoComplete), attr("placeholder", o.placeholder),
             when(email, attr("inputmode", "email")), when(email, attr("autocapitalize", "none")),
             when(email, attr("autocorrect", "off")), attr("spellcheck", "false"), ref(o.ref),
             when(movesOn, onKey("Enter", std::move(o.onEnter)))));
}

Element authSpinner() { return h("span", cls("auth-spinner"), attr("aria-hidden", "true")); }

Element authSubmitButton(const std::string& label, AuthButtonState state) {
  const bool busy = state.busy;
  // The label stays for screen readers while the spinner stands in for it on screen.
  return h("button", type("submit"), cls("auth-primary"), disabled(busy || state.disabled),
           attr("aria-busy", busy ? "true" : "false"), busy ? authSpinner() : empty(),
           h("span", cls(busy ? "visually-hidden" : "auth-primary-label"), label));
}

Element authTextButton(const std::string& label, std::function<void()> onPress, AuthTextButtonOptions options) {
  return h("button", type("button"), cls(std::string("auth-link-button ") + options.extraClass),
           disabled(options.disabled), onClick(std::move(onPress)), label);
}

}  // namespace tw
