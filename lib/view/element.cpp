/*
 * Builds the element tree that components return, and recycles the storage of the small lists that
 * elements hold. When an element is destroyed, it hands its children, attribute and listener lists
 * to a per-thread pool sorted by capacity. h() later draws lists of up to eight items back out of
 * that pool through detail::makeRoom. addProp sends each prop to the element's own lists, to its
 * key, or to lazily created HostExtras. NodeRef operations reach the renderer only through the
 * state that the renderer fills in while the node is mounted.
 */
#include "lib/view/element.h"

#include "lib/view/renderer.h"

namespace tw::view {

namespace {

// Storage of small lists that dropped elements left, by capacity, for the next elements to fill.
// Bounded in count and in size, so that it never holds much.
template <class T>
class KeptRoom {
 public:
  static constexpr std::size_t kLargest = 8;
  static constexpr std::size_t kKeptPerSize = 512;

  // Searches upward from the exact capacity, so a request for 3 may receive a kept list of
  // capacity 5. It reserves fresh storage only when no list of capacity count through kLargest is
  // kept. The assignment replaces the list, so callers pass an empty one.
  void take(std::vector<T>& list, std::size_t count) {
    for (std::size_t size = count; size <= kLargest; ++size) {
      auto& kept = bySize_[size];
      if (kept.empty()) continue;
      list = std::move(kept.back());
      kept.pop_back();
      return;
    }
    list.reserve(count);
  }

  // Lists are filed by capacity, not by size; clear() keeps the capacity. A list of capacity 4
  // goes to bySize_[4], unless that bucket already holds 512 lists or the capacity exceeds 8, in
  // which case it is freed with its element.
  void giveBack(std::vector<T>& list) {
    const std::size_t size = list.capacity();
    if (size == 0 || size > kLargest || bySize_[size].size() >= kKeptPerSize) return;
    list.clear();
    bySize_[size].push_back(std::move(list));
  }

 private:
  // Indexed by capacity from 0 to kLargest; slot 0 stays empty because giveBack skips lists with
  // no storage.
  std::vector<std::vector<T>> bySize_[kLargest + 1];
};

template <class T>
KeptRoom<T>& keptRoom() {
  // Never destroyed: elements held by objects with static storage are dropped after every
  // thread-local object is gone. Made on first use, so that reaching it costs no guard.
  thread_local KeptRoom<T>* room = nullptr;
  if (!room) room = new KeptRoom<T>();
  return *room;
}

template <class T>
void makeRoomFor(std::vector<T>& list, std::size_t count) {
  // Only an empty list may be swapped for a kept one, since take overwrites it; a non-empty list
  // or a count above 8 is just reserved in place.
  if (list.capacity() >= count) return;
  if (list.empty() && count <= KeptRoom<T>::kLargest)
    keptRoom<T>().take(list, count);
  else
    list.reserve(count);
}

Prop make(Prop::Kind kind, std::string name, std::string value) {
  Prop p;
  p.kind = kind;
  p.name = std::move(name);
  p.value = std::move(value);
  return p;
}

}  // namespace

Element::~Element() {
  // The children go first: their own lists are given back as they are dropped.
  if (children.capacity()) keptRoom<Element>().giveBack(children);
  // The capacity checks skip the thread-local pool for lists that never allocated.
  if (attrs.capacity()) keptRoom<Attr>().giveBack(attrs);
  if (listeners.capacity()) keptRoom<Listener>().giveBack(listeners);
}

// extras is deep-copied because a unique_ptr cannot be shared; payload is shared with the source.
// The copied lists get fresh storage rather than pooled storage.
Element::Element(const Element& other)
    : kind(other.kind),
      tag(other.tag),
      key(other.key),
      attrs(other.attrs),
      listeners(other.listeners),
      children(other.children),
      payload(other.payload),
      extras(other.extras ? std::make_unique<HostExtras>(*other.extras) : nullptr) {}

Element& Element::operator=(const Element& other) {
  // Copies into a temporary first and then moves it in, so a copy that throws leaves *this as it
  // was.
  if (this != &other) *this = Element(other);
  return *this;
}

// Hands out one shared empty list when extras is null, so that reading the styles never allocates
// HostExtras.
const std::vector<StyleProp>& Element::styles() const {
  static const std::vector<StyleProp> kNone;
  return extras ? extras->styles : kNone;
}

namespace detail {

void makeRoom(std::vector<Element>& list, std::size_t count) { makeRoomFor(list, count); }
void makeRoom(std::vector<Attr>& list, std::size_t count) { makeRoomFor(list, count); }
void makeRoom(std::vector<Listener>& list, std::size_t count) { makeRoomFor(list, count); }

// Props of kind None, such as those from disabled(false) or when(false, ...), add nothing. A later
// Key prop overwrites an earlier one. Styles and control state create HostExtras on first use.
void addProp(Element& e, Prop&& p) {
  switch (p.kind) {
    case Prop::Kind::Attribute:
      e.attrs.push_back({std::move(p.name), std::move(p.value)});
      break;
    case Prop::Kind::Style:
      e.hostExtras().styles.push_back({std::move(p.name), std::move(p.value)});
      break;
    case Prop::Kind::Listener:
      e.listeners.push_back({std::move(p.name), std::move(p.handler)});
      break;
    case Prop::Kind::Key:
      e.key = std::move(p.value);
      break;
    case Prop::Kind::Value:
      e.hostExtras().value = std::move(p.value);
      break;
    case Prop::Kind::Checked:
      // The value is "1" or "0", as encoded by checked().
      e.hostExtras().checked = p.value == "1";
      break;
    case Prop::Kind::AutoFocus:
      e.hostExtras().autoFocus = true;
      break;
    case Prop::Kind::Ref:
      e.hostExtras().ref = std::move(p.ref);
      break;
    case Prop::Kind::None:
      break;
  }
}

}  // namespace detail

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

Prop attr(std::string name, std::string value) {
  return make(Prop::Kind::Attribute, std::move(name), std::move(value));
}
Prop cls(std::string names) { return attr("class", std::move(names)); }
Prop id(std::string value) { return attr("id", std::move(value)); }
Prop role(std::string value) { return attr("role", std::move(value)); }
Prop type(std::string value) { return attr("type", std::move(value)); }
Prop ariaLabel(std::string value) { return attr("aria-label", std::move(value)); }
Prop htmlFor(std::string controlId) { return attr("for", std::move(controlId)); }
Prop testId(std::string value) { return attr("data-testid", std::move(value)); }
Prop disabled(bool isDisabled) { return isDisabled ? attr("disabled", "") : Prop{}; }
Prop style(std::string property, std::string value) {
  return make(Prop::Kind::Style, std::move(property), std::move(value));
}
Prop key(std::string value) { return make(Prop::Kind::Key, {}, std::move(value)); }
Prop value(std::string current) { return make(Prop::Kind::Value, {}, std::move(current)); }
Prop checked(bool current) { return make(Prop::Kind::Checked, {}, current ? "1" : "0"); }
Prop autoFocus() { return make(Prop::Kind::AutoFocus, {}, {}); }
// The prop shares the NodeRef's state, so the node id and renderer that the renderer writes into
// it are seen by every copy of that NodeRef.
Prop ref(const NodeRef& target) {
  Prop p = make(Prop::Kind::Ref, {}, {});
  p.ref = target.state();
  return p;
}
Prop when(bool condition, Prop prop) { return condition ? std::move(prop) : Prop{}; }

Prop on(std::string type, EventHandler handler) {
  Prop p = make(Prop::Kind::Listener, std::move(type), {});
  p.handler = std::move(handler);
  return p;
}
// Does nothing unless the state holds both a node id and a renderer.
void NodeRef::focus() const {
  if (state_->node && state_->renderer) state_->renderer->focusNode(state_->node);
}

void NodeRef::scrollIntoView() const {
  if (state_->node && state_->renderer) state_->renderer->scrollNodeIntoView(state_->node);
}

void NodeRef::measure(std::function<void(DomRect)> done) const {
  if (state_->node && state_->renderer) state_->renderer->measureNode(state_->node, std::move(done));
}

// The child becomes children[0]; the fallback, error callback and reset key travel together as an
// immutable shared payload.
Element errorBoundary(Element child, std::function<Element(const std::string&, std::function<void()>)> fallback,
                      std::function<void(const std::string&)> onError, std::string resetKey) {
  Element e;
  e.kind = Element::Kind::Boundary;
  e.children.push_back(std::move(child));
  e.payload =
      std::make_shared<const BoundarySpec>(BoundarySpec{std::move(fallback), std::move(onError), std::move(resetKey)});
  return e;
}

}  // namespace tw::view
