#pragma once
// The parts every sign-in screen is built from: the page with its centred column, the brand
// mark, labelled fields, the primary button with its spinner, and link-like buttons.
#include <functional>
#include <string>

#include "lib/view/element.h"

namespace tw {

// A centred column at most 400 px wide that scrolls when the window is too short for it.
view::Element authPage(const std::string& routeSource, view::Children content);

view::Element authBrandMark(const std::string& brandName);

struct AuthFieldOptions {
  std::string id;  // also the label's target
  std::string label;
  std::string value;
  enum class Kind { Email, Password } kind = Kind::Email;
  std::string autoComplete;  // "email", "current-password", "new-password"
  std::string placeholder;
  view::NodeRef ref;
  std::function<void(const std::string&)> onChange;
  // Enter moves on instead of submitting the form.
  std::function<void()> onEnter;
};

view::Element authField(AuthFieldOptions options);

// The form's submit button; while busy it shows a spinner and takes no clicks.
view::Element authSubmitButton(const std::string& label, bool busy, bool disabled = false);

view::Element authSpinner();

// An action that reads like a link ("← Back", "Enter demo mode").
view::Element authTextButton(const std::string& label, std::function<void()> onPress, bool disabled = false,
                             const char* extraClass = "");

}  // namespace tw
