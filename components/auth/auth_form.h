#pragma once
// The parts every sign-in screen is built from: the page with its centred column, the brand
// mark, labelled fields, the primary button with its spinner, and link-like buttons.
#include <functional>
#include <string>

#include "lib/view/binding.h"
#include "lib/view/element.h"

namespace tw {

// A centred column at most 400 px wide that scrolls when the window is too short for it.
view::Element authPage(const std::string& routeSource, view::Element content);

view::Element authBrandMark(const std::string& brandName);

// What a password field shows before anything is typed when no rule needs explaining.
inline constexpr const char* kPasswordDots =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

struct AuthFieldOptions {
  std::string id;  // also the label's target
  std::string label;
  view::TextBinding binding;
  enum class Kind { Email, Password } kind = Kind::Email;
  std::string autoComplete;  // "email", "current-password", "new-password"
  std::string placeholder;
  view::NodeRef ref;
  // Enter moves on instead of submitting the form.
  std::function<void()> onEnter;
};

view::Element authField(AuthFieldOptions options);

struct AuthButtonState {
  bool busy = false;  // shows a spinner and takes no clicks
  bool disabled = false;
};

// The form's submit button.
view::Element authSubmitButton(const std::string& label, AuthButtonState state = {});

view::Element authSpinner();

struct AuthTextButtonOptions {
  bool disabled = false;
  const char* extraClass = "";
};

// An action that reads like a link ("← Back", "Enter demo mode").
view::Element authTextButton(const std::string& label, std::function<void()> onPress,
                             AuthTextButtonOptions options = {});

}  // namespace tw
