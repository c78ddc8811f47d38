/*
 * Drives the test host's headless document the way a user would. Each action changes the node the
 * way a browser does, dispatches DomEvents through host_.dispatch, and then performs the browser's
 * default action unless the returned outcome carries kEventPreventDefault. Handlers may re-render,
 * so every action keeps the node's id and serial and looks it up again with live(id, serial) after
 * each dispatch, stopping once the node is gone. press derives its default from the focused node
 * and goes through click, which may in turn submit a form or click a label's control. The get*
 * queries wrap the document's lookups and reject anything other than a single match.
 */
#include "lib/view/screen_driver.h"

#include <stdexcept>

namespace tw {

ScreenDriver::ScreenDriver(FakeHost& host) : host_(host) {}

namespace {
// Links count only when they have an href; any element with a tabindex attribute counts, whatever
// its tag.
bool focusable(const view::HeadlessDom::Node& n) {
  return n.tag == "button" || n.tag == "input" || n.tag == "textarea" || n.tag == "select" ||
         (n.tag == "a" && n.attr("href")) || n.attr("tabindex");
}
}  // namespace

void ScreenDriver::focus(const Node* node) {
  // Refocusing the focused node is a no-op, so no spurious focusout/focusin pair is sent.
  if (!node || host_.dom().focusedId() == node->id) return;
  if (const auto previous = host_.dom().focusedId()) {
    // Focus is cleared before focusout is dispatched, so its handlers see no focused element;
    // focusin follows only after the new focus is set.
    host_.dom().setFocus(0);
    DomEvent out = domEvent("focusout", previous);
    host_.dispatch(out);
  }
  host_.dom().setFocus(node->id);
  DomEvent in = domEvent("focusin", node->id);
  host_.dispatch(in);
}

namespace {

bool isToggle(const view::HeadlessDom::Node& n) {
  const auto type = n.attr("type").value_or("");
  return n.tag == "input" && (type == "checkbox" || type == "radio");
}

bool isSubmitButton(const view::HeadlessDom::Node& n) {
  if (n.tag == "button") return n.attr("type").value_or("submit") == "submit";
  return n.tag == "input" && n.attr("type") == "submit";
}

view::HeadlessDom::Node* enclosing(view::HeadlessDom::Node* n, const char* tag) {
  for (; n; n = n->parent) {
    if (n->tag == tag) return n;
  }
  return nullptr;
}

}  // namespace

// What a browser does for a click: focus, the click event, then its default action (toggling
// a checkbox, submitting the form of a submit button, activating a label's control).
void ScreenDriver::click(const Node* node) {
  // A detached node is a test error, but a disabled one is silently ignored: no focus, no events.
  if (!node || !host_.dom().connected(node)) throw std::logic_error("click on an element that is not in the document");
  if (node->attr("disabled")) return;
  // Handlers may re-render: the element is looked up again after each event, and the click
  // goes no further once it is gone.
  const std::uint32_t id = node->id;
  const std::uint64_t serial = node->serial;
  // Walks up to the nearest focusable ancestor, so clicking a span inside a button focuses the
  // button.
  for (const Node* n = node; n; n = n->parent) {
    if (focusable(*n)) {
      focus(n);
      break;
    }
  }
  Node* target = host_.dom().live(id, serial);
  if (!target) return;
  // A checkbox changes before its click handlers run and changes back when they cancel it.
  const bool toggles = isToggle(*target);
  const bool wasChecked = target->checked;
  // A radio always ends up checked and a checkbox flips: a checked checkbox reads unchecked while
  // its click handlers run, and e.checked carries that new state.
  if (toggles) target->checked = target->attr("type") == "radio" ? true : !wasChecked;
  DomEvent e = domEvent("click", id);
  e.checked = target->checked;
  const int outcome = host_.dispatch(e);
  target = host_.dom().live(id, serial);
  if (!target) return;
  if (outcome & kEventPreventDefault) {
    if (toggles) target->checked = wasChecked;
    return;
  }
  if (toggles) {
    // input and change fire only on a real change, so clicking an already checked radio sends
    // neither.
    if (target->checked != wasChecked) {
      const bool nowChecked = target->checked;
      for (const char* type : {"input", "change"}) {
        DomEvent changed = domEvent(type, id);
        changed.checked = nowChecked;
        host_.dispatch(changed);
        if (!host_.dom().live(id, serial)) return;
      }
    }
    return;
  }
  // A button without a type attribute counts as a submit button; with no enclosing form nothing
  // happens.
  if (isSubmitButton(*target)) {
    if (Node* form = enclosing(target, "form")) submit(form);
    return;
  }
  if (Node* label = enclosing(target, "label")) {
    // Forwards to the labelled control unless the click was on that control, which would otherwise
    // recurse.
    if (Node* control = host_.dom().labelledControl(*label); control && control != target) click(control);
  }
}

void ScreenDriver::submit(Node* form) {
  // Only the submit event is dispatched; there is no further default action.
  DomEvent e = domEvent("submit", form->id);
  host_.dispatch(e);
}

// Focuses the control; answers it again, or null when focusing re-rendered it away.
ScreenDriver::Node* ScreenDriver::focusControl(const Node* node) {
  const std::uint32_t id = node->id;
  const std::uint64_t serial = node->serial;
  focus(node);
  return host_.dom().live(id, serial);
}

void ScreenDriver::type(const Node* node, const std::string& text) {
  Node* target = focusControl(node);
  for (char ch : text) {
    if (!target) return;
    const std::uint32_t id = target->id;
    const std::uint64_t serial = target->serial;
    // Inserts at selectionStart and moves the caret past it: value "ab" with the caret at 1 and
    // text "X" gives "aXb" with the caret at 2.
    target->value.insert(target->selectionStart, 1, ch);
    target->selectionStart = target->selectionEnd = target->selectionStart + 1;
    DomEvent e = domEvent("input", id);
    e.value = target->value;
    host_.dispatch(e);
    target = host_.dom().live(id, serial);
  }
}

void ScreenDriver::fill(const Node* node, const std::string& value) {
  Node* target = focusControl(node);
  if (!target) return;
  target->value = value;
  // The caret is left at the end of the new value.
  target->selectionStart = target->selectionEnd = value.size();
  DomEvent e = domEvent("input", target->id);
  e.value = value;
  host_.dispatch(e);
}

void ScreenDriver::compose(const Node* node, const std::string& composed) {
  Node* target = focusControl(node);
  if (!target) return;
  const std::uint32_t id = target->id;
  const std::uint64_t serial = target->serial;
  DomEvent start = domEvent("compositionstart", id);
  start.value = target->value;
  host_.dispatch(start);
  if (!(target = host_.dom().live(id, serial))) return;
  const std::string base = target->value;
  const std::size_t at = target->selectionStart;
  for (std::size_t i = 1; i <= composed.size(); ++i) {
    // Each step rebuilds from the value at compositionstart with a longer prefix: base "ab", caret
    // 1, composed "xy" gives "axb", then "axyb", each sent with isComposing set.
    target->value = base.substr(0, at) + composed.substr(0, i) + base.substr(at);
    target->selectionStart = target->selectionEnd = at + i;
    DomEvent e = domEvent("input", id);
    e.value = target->value;
    e.isComposing = true;
    host_.dispatch(e);
    if (!(target = host_.dom().live(id, serial))) return;
  }
  DomEvent end = domEvent("compositionend", id);
  end.value = target->value;
  host_.dispatch(end);
}

void ScreenDriver::press(const std::string& key, bool ctrl, bool shift, bool alt, bool meta) {
  // The keydown goes to whatever is focused at the moment of the press.
  DomEvent e = domEvent("keydown", host_.dom().focusedId());
  e.key = key;
  e.ctrlKey = ctrl;
  e.shiftKey = shift;
  e.altKey = alt;
  e.metaKey = meta;
  const int outcome = host_.dispatch(e);
  if (outcome & kEventPreventDefault) return;
  Node* f = host_.dom().focused();
  if (!f) return;
  // The browser's default actions: Enter and Space click a button, Space toggles a checkbox,
  // and Enter in a form's field submits the form through its submit button (or directly).
  if ((key == "Enter" || key == " ") && f->tag == "button") {
    click(f);
  } else if (key == " " && isToggle(*f)) {
    click(f);
  } else if (key == "Enter" && f->tag == "input" && !isToggle(*f)) {
    Node* form = enclosing(f, "form");
    if (!form) return;
    // Takes the first submit button from all() whose form is this one; if that button is disabled
    // nothing is submitted, and only a form without any submit button is submitted directly.
    auto buttons = host_.dom().all([](const Node& n, const std::string&) { return isSubmitButton(n); }, {});
    for (Node* b : buttons) {
      if (enclosing(b, "form") == form) {
        if (!b->attr("disabled")) click(b);
        return;
      }
    }
    submit(form);
  }
}

namespace {
// The message names the query and the count, e.g. "expected exactly one element with text 'X',
// found 0".
ScreenDriver::Node* exactlyOne(std::vector<ScreenDriver::Node*> found, const std::string& what) {
  if (found.size() != 1) {
    throw std::logic_error("expected exactly one element " + what + ", found " + std::to_string(found.size()));
  }
  return found.front();
}
}  // namespace

ScreenDriver::Node* ScreenDriver::getByTestId(const std::string& v) {
  return exactlyOne(host_.dom().byTestId(v), "with test id '" + v + "'");
}
ScreenDriver::Node* ScreenDriver::getByText(const std::string& v) {
  return exactlyOne(host_.dom().byText(v), "with text '" + v + "'");
}
ScreenDriver::Node* ScreenDriver::getByRole(const std::string& r, const std::string& name) {
  return exactlyOne(host_.dom().byRole(r, name), "with role '" + r + "' named '" + name + "'");
}
ScreenDriver::Node* ScreenDriver::getByLabel(const std::string& v) {
  return exactlyOne(host_.dom().byLabel(v), "labelled '" + v + "'");
}

}  // namespace tw
