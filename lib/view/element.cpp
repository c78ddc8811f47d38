#include "lib/view/element.h"

namespace tw::view {

namespace {

void applyProp(Element& e, Prop p) {
  switch (p.kind) {
    case Prop::Kind::Attribute: e.attrs.push_back({std::move(p.name), std::move(p.value)}); break;
    case Prop::Kind::Style: e.styles.push_back({std::move(p.name), std::move(p.value)}); break;
    case Prop::Kind::Listener: e.listeners.push_back({std::move(p.name), std::move(p.handler)}); break;
    case Prop::Kind::Key: e.key = std::move(p.value); break;
    case Prop::Kind::Value: e.value = std::move(p.value); break;
    case Prop::Kind::Checked: e.checked = p.value == "1"; break;
    case Prop::Kind::AutoFocus: e.autoFocus = true; break;
    case Prop::Kind::None: break;
  }
}

Prop make(Prop::Kind kind, std::string name, std::string value) {
  Prop p;
  p.kind = kind;
  p.name = std::move(name);
  p.value = std::move(value);
  return p;
}

}  // namespace

Element h(std::string tag, std::initializer_list<Prop> props, Children children) {
  return h(std::move(tag), std::vector<Prop>(props), std::move(children));
}

Element h(std::string tag, std::vector<Prop> props, Children children) {
  Element e;
  e.kind = Element::Kind::Host;
  e.tag = std::move(tag);
  for (auto& p : props) applyProp(e, std::move(p));
  e.children = std::move(children);
  return e;
}

Element text(std::string content) {
  Element e;
  e.kind = Element::Kind::Text;
  e.tag = std::move(content);
  return e;
}

Element empty() { return Element{}; }

Element keyed(std::string key, Element element) {
  element.key = std::move(key);
  return element;
}

Prop attr(std::string name, std::string value) { return make(Prop::Kind::Attribute, std::move(name), std::move(value)); }
Prop cls(std::string names) { return attr("class", std::move(names)); }
Prop id(std::string value) { return attr("id", std::move(value)); }
Prop role(std::string value) { return attr("role", std::move(value)); }
Prop ariaLabel(std::string value) { return attr("aria-label", std::move(value)); }
Prop testId(std::string value) { return attr("data-testid", std::move(value)); }
Prop style(std::string property, std::string value) { return make(Prop::Kind::Style, std::move(property), std::move(value)); }
Prop on(std::string type, EventHandler handler) {
  Prop p = make(Prop::Kind::Listener, std::move(type), {});
  p.handler = std::move(handler);
  return p;
}
Prop onClick(std::function<void()> handler) {
  return on("click", [handler = std::move(handler)](EventContext&) { handler(); });
}
Prop key(std::string value) { return make(Prop::Kind::Key, {}, std::move(value)); }
Prop value(std::string current) { return make(Prop::Kind::Value, {}, std::move(current)); }
Prop checked(bool current) { return make(Prop::Kind::Checked, {}, current ? "1" : "0"); }
Prop autoFocus() { return make(Prop::Kind::AutoFocus, {}, {}); }
Prop when(bool condition, Prop prop) { return condition ? std::move(prop) : Prop{}; }

Element errorBoundary(Element child,
                      std::function<Element(const std::string&, std::function<void()>)> fallback,
                      std::function<void(const std::string&)> onError, std::string resetKey) {
  Element e;
  e.kind = Element::Kind::Boundary;
  e.children.push_back(std::move(child));
  e.boundary = std::make_shared<const BoundarySpec>(BoundarySpec{std::move(fallback), std::move(onError), std::move(resetKey)});
  return e;
}

}  // namespace tw::view
