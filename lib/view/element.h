#pragma once
// The declarative element tree that components return. Elements are cheap values: a host
// element (tag, attributes, styles, listeners, children), a text, a component with its props,
// a context provider or an error boundary. The renderer turns successive trees into patches.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/platform.h"

namespace tw::view {

// What a listener may ask of the event it handles.
class EventContext {
 public:
  explicit EventContext(const DomEvent& event) : event_(event) {}
  const DomEvent& event() const { return event_; }
  const DomEvent* operator->() const { return &event_; }
  void preventDefault() { defaultPrevented_ = true; }
  void stopPropagation() { propagationStopped_ = true; }
  bool defaultPrevented() const { return defaultPrevented_; }
  bool propagationStopped() const { return propagationStopped_; }

 private:
  const DomEvent& event_;
  bool defaultPrevented_ = false;
  bool propagationStopped_ = false;
};

using EventHandler = std::function<void(EventContext&)>;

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

// One property of a host element, as written in the element builders below.
struct Prop {
  enum class Kind { Attribute, Style, Listener, Key, Value, Checked, AutoFocus, None } kind = Kind::None;
  std::string name, value;
  EventHandler handler;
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

struct Element {
  enum class Kind { Empty, Host, Text, Component, Provider, Boundary };
  Kind kind = Kind::Empty;
  std::string tag;   // Host: tag name; Text: the text
  std::string key;
  std::vector<Attr> attrs;
  std::vector<StyleProp> styles;
  std::vector<Listener> listeners;
  std::optional<std::string> value;  // controlled form value
  std::optional<bool> checked;
  bool autoFocus = false;
  std::vector<Element> children;
  std::shared_ptr<const ComponentCall> component;
  std::shared_ptr<const ContextProvision> provision;
  std::shared_ptr<const BoundarySpec> boundary;
};

// An error boundary renders `children[0]`, or `fallback` with the caught error.
struct BoundarySpec {
  std::function<Element(const std::string& message, std::function<void()> retry)> fallback;
  std::function<void(const std::string& message)> onError;
  std::string resetKey;  // a failed boundary tries its child again when this changes
};

using Children = std::vector<Element>;

// Host elements.
Element h(std::string tag, std::initializer_list<Prop> props = {}, Children children = {});
Element h(std::string tag, std::vector<Prop> props, Children children = {});
Element text(std::string content);
Element empty();
Element keyed(std::string key, Element element);

// Props.
Prop attr(std::string name, std::string value);
Prop cls(std::string names);
Prop id(std::string value);
Prop role(std::string value);
Prop ariaLabel(std::string value);
Prop testId(std::string value);
Prop style(std::string property, std::string value);
Prop on(std::string type, EventHandler handler);
Prop onClick(std::function<void()> handler);
Prop key(std::string value);
Prop value(std::string current);
Prop checked(bool current);
Prop autoFocus();
Prop when(bool condition, Prop prop);  // the prop only when the condition holds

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
  e.component = std::move(call);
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
