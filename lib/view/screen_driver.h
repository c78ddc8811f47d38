#pragma once
// Acts on the test host's document as a user does, with what a browser does in return: focus,
// clicks with their default actions (checkboxes, submit buttons, labels), typing, keys, IME
// compositions; and finds elements as a user sees them, by role, label, text or test id.
#include <string>

#include "lib/platform/fake_host.h"
#include "lib/view/headless_dom.h"

namespace tw {

class ScreenDriver {
 public:
  using Node = view::HeadlessDom::Node;

  explicit ScreenDriver(FakeHost& host);

  void click(const Node* node);
  void focus(const Node* node);
  // Types `text` into a control at its caret, one input event per character.
  void type(const Node* node, const std::string& text);
  // Replaces a control's whole value with one input event.
  void fill(const Node* node, const std::string& value);
  // A key pressed on the focused element, with the browser's default action unless prevented.
  void press(const std::string& key, bool ctrl = false, bool shift = false, bool alt = false, bool meta = false);
  void submit(Node* form);
  void compose(const Node* node, const std::string& composed);  // an IME composition ending in `composed`

  // Throws with a readable message when the query does not find exactly one element.
  Node* getByTestId(const std::string& testId);
  Node* getByText(const std::string& text);
  Node* getByRole(const std::string& role, const std::string& name = {});
  Node* getByLabel(const std::string& label);
  bool hasText(const std::string& text) const { return !host_.dom().byText(text).empty(); }

 private:
  Node* focusControl(const Node* node);
  FakeHost& host_;
};

}  // namespace tw
