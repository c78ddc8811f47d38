#pragma once
// The declarative element tree that components return. Elements are values built once per
// render and moved, never copied, into the renderer: a host element (tag, attributes, styles,
// listeners, children), a text, a fragment, a portal, a component with its props, a context
// provider or an error boundary.
//
//   h("form", cls("sign-in"), onSubmit(submit),
//     h("label", "E-mail", h("input", type("email"), value(email.get()), onInput(setEmail))),
//     h("button", type("submit"), t("signIn")))
//
// Arguments after the tag are props or children, props first by convention. Children are
// elements, lists of elements, or texts; element arguments must be temporaries (or moved), so
// that building a tree never deep-copies a subtree or a handler.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/view/event.h"

namespace tw::view {

// A function value that compares equal to its copies, so that props holding it can still be
// compared: useCallback hands out the same Callback while its dependencies stay equal, and a
// memoised row whose props hold one skips re-rendering.
template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  template <class F>
  requires(std::is_invocable_r_v<R, F&, Args...> && !std::same_as<std::decay_t<F>, Callback>) Callback(F fn)
      : fn_(std::make_shared<std::function<R(Args...)>>(std::move(fn))) {}  // NOLINT: implicit by design

  R operator()(Args... args) const { return (*fn_)(std::forward<Args>(args)...); }
  explicit operator bool() const { return fn_ && *fn_; }
  bool operator==(const Callback& other) const { return fn_ == other.fn_; }

 private:
  std::shared_ptr<const std::function<R(Args...)>> fn_;
};

struct Attr {
  std::string name, value;
  bool operator==(const Attr&) const = default;
};
struct StyleProp {
  std::string name, value;
  bool operator==(const StyleProp&) const = default;
};
struct Listener {
  std::string type;
  EventHandler handler;
};

// Where a mounted host element is, for what only the document can do with it: focus it,
// scroll it into view, or measure it. A ref is attached with the `ref` prop; it is empty
// before mounting and after unmounting, and then the operations do nothing.
struct DomRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const DomRect&) const = default;
};

class Renderer;

class NodeRef {
 public:
  NodeRef() : state_(std::make_shared<State>()) {}
  bool attached() const { return state_->node != 0; }
  std::uint32_t nodeId() const { return state_->node; }
  void focus() const;
  void scrollIntoView() const;
  // Answers the element's box in viewport pixels on a later turn; never when not attached.
  void measure(std::function<void(DomRect)> done) const;
  bool operator==(const NodeRef& other) const { return state_ == other.state_; }

  // Internal to the renderer.
  struct State {
    std::uint32_t node = 0;
    Renderer* renderer = nullptr;
  };
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// One property of a host element.
struct Prop {
  enum class Kind { Attribute, Style, Listener, Key, Value, Checked, AutoFocus, Ref, None } kind = Kind::None;
  std::string name, value;
  EventHandler handler;
  std::shared_ptr<NodeRef::State> ref;
};

struct Element;

// Type-erased component call: identity (the render function), props and how to compare them.
// The props live in the same allocation as the call (see ComponentCallWith below).
struct ComponentCall {
  virtual ~ComponentCall() = default;
  const void* type = nullptr;
  const char* name = "";
  const void* props = nullptr;
  Element (*render)(const void* type, const void* props) = nullptr;
  bool (*propsEqual)(const void* a, const void* b) = nullptr;  // null: always re-render
};

template <class Props>
struct ComponentCallWith final : ComponentCall {
  explicit ComponentCallWith(Props p) : value(std::move(p)) { props = &value; }
  Props value;
};

struct ContextProvision {
  const void* context = nullptr;
  std::shared_ptr<const void> value;
  bool (*valueEqual)(const void* a, const void* b) = nullptr;
};

struct BoundarySpec;
struct ListItems;

// What only some host elements carry: styles and the control state. Held apart so that every
// other element stays small: a list row of a dozen elements is built, moved into its parent and
// dropped on every render of the row, and each of those steps touches every member.
struct HostExtras {
  std::vector<StyleProp> styles;
  std::optional<std::string> value;  // controlled form value
  std::optional<bool> checked;
  bool autoFocus = false;
  std::shared_ptr<NodeRef::State> ref;
};

struct Element {
  // Fragment: its children stand in its place, without a wrapper element. Portal: its children
  // live in the document's modal layer, above everything else, while it stays in the tree here.
  // Each: a keyed collection rendered item by item (lib/view/each.h), in place like a fragment.
  enum class Kind : std::uint8_t { Empty, Host, Text, Fragment, Portal, Component, Provider, Boundary, Each };
  Kind kind = Kind::Empty;
  std::string tag;  // Host: tag name; Text: the text
  std::string key;
  std::vector<Attr> attrs;
  std::vector<Listener> listeners;
  std::vector<Element> children;
  // Component: a ComponentCall; Provider: a ContextProvision; Boundary: a BoundarySpec; Each: a
  // ListItems; Host: a row template, when the element is one's instance (row_template.h).
  std::shared_ptr<const void> payload;
  std::unique_ptr<HostExtras> extras;  // Host: null while it has none

  Element() = default;
  Element(const Element& other);
  Element(Element&&) noexcept = default;
  Element& operator=(const Element& other);
  Element& operator=(Element&&) noexcept = default;
  // Gives the room of its small lists back for the elements of the next render (see
  // detail::makeRoom): every render builds and drops a few small lists per element.
  ~Element();

  template <class T>
  const T& payloadAs() const {
    return *static_cast<const T*>(payload.get());
  }
  template <class T>
  std::shared_ptr<const T> takePayload() {
    return std::static_pointer_cast<const T>(std::move(payload));
  }
  HostExtras& hostExtras() {
    if (!extras) extras = std::make_unique<HostExtras>();
    return *extras;
  }
  const std::vector<StyleProp>& styles() const;
};

// An error boundary renders `children[0]`, or `fallback` with the caught error.
struct BoundarySpec {
  std::function<Element(const std::string& message, std::function<void()> retry)> fallback;
  std::function<void(const std::string& message)> onError;
  std::string resetKey;  // a failed boundary tries its child again when this changes
};

using Children = std::vector<Element>;

Element text(std::string content);
Element empty();
Element keyed(std::string key, Element element);

namespace detail {

// Makes room for `count` items in an empty list, with storage that dropped elements left when
// there is some.
void makeRoom(std::vector<Element>& list, std::size_t count);
void makeRoom(std::vector<Attr>& list, std::size_t count);
void makeRoom(std::vector<Listener>& list, std::size_t count);

void addProp(Element& e, Prop&& prop);
inline void addArg(Element& e, Prop&& prop) { addProp(e, std::move(prop)); }
inline void addArg(Element& e, Element&& child) { e.children.push_back(std::move(child)); }
inline void addArg(Element& e, std::vector<Element>&& children) {
  // A list that is all the children so far is taken as it is, rather than moved item by item
  // into a second one.
  if (e.children.empty()) {
    e.children = std::move(children);
    return;
  }
  e.children.reserve(e.children.size() + children.size());
  for (auto& c : children) e.children.push_back(std::move(c));
}
inline void addArg(Element& e, std::vector<Prop>&& props) {
  for (auto& p : props) addProp(e, std::move(p));
}
inline void addArg(Element& e, std::optional<Element>&& child) {
  if (child) e.children.push_back(std::move(*child));
}
inline void addArg(Element& e, std::string_view content) { e.children.push_back(text(std::string(content))); }
inline void addArg(Element& e, std::string&& content) { e.children.push_back(text(std::move(content))); }
inline void addArg(Element& e, const char* content) { e.children.push_back(text(content)); }

template <class T>
constexpr bool kIsElementLike =
    std::same_as<std::decay_t<T>, Element> || std::same_as<std::decay_t<T>, std::vector<Element>> ||
    std::same_as<std::decay_t<T>, std::optional<Element>> || std::same_as<std::decay_t<T>, Prop> ||
    std::same_as<std::decay_t<T>, std::vector<Prop>>;

template <class T>
constexpr std::size_t childCount() {
  return std::same_as<std::decay_t<T>, Element> || std::is_convertible_v<T, std::string_view> ? 1 : 0;
}

// Counts an argument's attributes and listeners, so that h() allocates room for them once.
inline void countProp(const Prop& p, std::size_t& attrs, std::size_t& listeners) {
  attrs += p.kind == Prop::Kind::Attribute;
  listeners += p.kind == Prop::Kind::Listener;
}
template <class T>
void countProp(const T&, std::size_t&, std::size_t&) {}

}  // namespace detail

// A host element: h(tag, props..., children...).
template <class... Args>
Element h(std::string tag, Args&&... args) {
  static_assert(((!detail::kIsElementLike<Args> || !std::is_lvalue_reference_v<Args>)&&...),
                "h() takes elements and props by value: pass temporaries or std::move them");
  Element e;
  e.kind = Element::Kind::Host;
  e.tag = std::move(tag);
  if constexpr ((detail::childCount<Args>() + ... + 0) > 0)
    detail::makeRoom(e.children, (detail::childCount<Args>() + ... + 0));
  std::size_t attrs = 0, listeners = 0;
  (detail::countProp(args, attrs, listeners), ...);
  if (attrs) detail::makeRoom(e.attrs, attrs);
  if (listeners) detail::makeRoom(e.listeners, listeners);
  (detail::addArg(e, std::forward<Args>(args)), ...);
  return e;
}

// Siblings without a wrapper element.
template <class... Args>
Element fragment(Args&&... children) {
  Element e = h(std::string(), std::forward<Args>(children)...);
  e.kind = Element::Kind::Fragment;
  return e;
}

// Children rendered into the modal layer (dialogs, sheets, menus), so that no ancestor's
// overflow or stacking clips them; events still bubble along the component tree.
template <class... Args>
Element portal(Args&&... children) {
  Element e = h(std::string(), std::forward<Args>(children)...);
  e.kind = Element::Kind::Portal;
  return e;
}

// Attributes and styles.
Prop attr(std::string name, std::string value);
Prop cls(std::string names);
Prop id(std::string value);
Prop role(std::string value);
Prop type(std::string value);
Prop ariaLabel(std::string value);
Prop htmlFor(std::string controlId);
Prop testId(std::string value);
Prop disabled(bool isDisabled);
Prop style(std::string property, std::string value);
Prop key(std::string value);
Prop value(std::string current);
Prop checked(bool current);
Prop autoFocus();
Prop ref(const NodeRef& target);
Prop when(bool condition, Prop prop);  // the prop only when the condition holds

// Events. `on` sees the whole event; the typed helpers cover the common cases. They take the
// handler as it is, so that a small one (a lambda with a few captures) is stored without an
// allocation of its own: rows of a list carry one per row.
Prop on(std::string type, EventHandler handler);

template <std::invocable F>
Prop onClick(F handler) {
  return on("click", [handler = std::move(handler)](EventContext&) mutable { handler(); });
}

// The control's new value on every edit.
template <std::invocable<const std::string&> F>
Prop onInput(F handler) {
  return on("input", [handler = std::move(handler)](EventContext& e) mutable { handler(e->value); });
}

// A checkbox or radio button turned on or off. The click, as the box's new state is known then;
// a handler that refuses the change leaves the box as it was rendered.
template <std::invocable<bool> F>
Prop onCheckedChange(F handler) {
  return on("click", [handler = std::move(handler)](EventContext& e) mutable { handler(e->checked); });
}

// The form was submitted (by its submit button or Enter in one of its fields); the page does
// not navigate.
template <std::invocable F>
Prop onSubmit(F handler) {
  return on("submit", [handler = std::move(handler)](EventContext& e) mutable {
    e.preventDefault();
    handler();
  });
}

// One key pressed on the element or inside it (`key` as the browser names it: "Enter",
// "Escape", "ArrowLeft", "a"). The key's default action is prevented.
template <std::invocable F>
Prop onKey(std::string key, F handler) {
  return on("keydown", [key = std::move(key), handler = std::move(handler)](EventContext& e) mutable {
    if (e->key != key || e->isComposing) return;
    e.preventDefault();
    handler();
  });
}

// Components: a plain function from props to elements. Props that can be compared with ==
// make the component skip re-rendering while they stay equal.
template <class Props>
Element component(Element (*render)(const Props&), Props props, std::string elementKey = {}, const char* name = "") {
  auto call = std::make_shared<ComponentCallWith<Props>>(std::move(props));
  call->type = reinterpret_cast<const void*>(render);
  call->name = name;
  call->render = [](const void* type, const void* p) {
    auto fn = reinterpret_cast<Element (*)(const Props&)>(const_cast<void*>(type));
    return fn(*static_cast<const Props*>(p));
  };
  if constexpr (std::equality_comparable<Props>) {
    call->propsEqual = [](const void* a, const void* b) {
      return *static_cast<const Props*>(a) == *static_cast<const Props*>(b);
    };
  }
  Element e;
  e.kind = Element::Kind::Component;
  e.key = std::move(elementKey);
  e.payload = std::move(call);
  return e;
}

struct NoProps {
  bool operator==(const NoProps&) const = default;
};

inline Element component(Element (*render)(const NoProps&), std::string elementKey = {}, const char* name = "") {
  return component<NoProps>(render, NoProps{}, std::move(elementKey), name);
}

// Error boundary: shows `fallback` instead of a subtree whose rendering threw.
Element errorBoundary(Element child,
                      std::function<Element(const std::string& message, std::function<void()> retry)> fallback,
                      std::function<void(const std::string& message)> onError = {}, std::string resetKey = {});

}  // namespace tw::view
