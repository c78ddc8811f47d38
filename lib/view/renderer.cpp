#include "lib/view/renderer.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "lib/core/same_bytes.h"
#include "lib/logging/log.h"
#include "lib/platform/platform.h"
#include "lib/view/hooks.h"
#include "lib/view/template_definition.h"

namespace tw::view {

namespace detail {

namespace {
RenderScope* activeScope = nullptr;  // set only while one component renders

// Makes `scope` the active one for the lifetime of the guard, restoring the outer one even when
// the render throws (an error boundary may catch it further up).
class ScopeGuard {
 public:
  explicit ScopeGuard(RenderScope& scope) : previous_(activeScope) { activeScope = &scope; }
  ~ScopeGuard() { activeScope = previous_; }

 private:
  RenderScope* previous_;
};
}  // namespace

RenderScope& currentScope() {
  if (!activeScope) throw std::logic_error("hooks can only be used while a component renders");
  return *activeScope;
}

const void* contextLookup(const void* context) {
  RenderScope& scope = currentScope();
  for (const Fiber* f = scope.fiber->parent; f; f = f->parent) {
    if (f->kind != Element::Kind::Provider || f->provision->context != context) continue;
    auto& subscribed = scope.fiber->subscribedProviders;
    if (std::find(subscribed.begin(), subscribed.end(), f) == subscribed.end()) {
      subscribed.push_back(f);
      auto& consumers = const_cast<Fiber*>(f)->consumers;
      std::erase_if(consumers, [](const auto& w) { return w.expired(); });
      consumers.push_back(scope.fiber->handle);
    }
    return f->provision->value.get();
  }
  return nullptr;
}

void queueEffect(EffectSlot& slot) {
  RenderScope& scope = currentScope();
  const auto& hooks = scope.fiber->hooks;
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    if (hooks[i].get() == &slot) {
      scope.renderer->queueEffect(scope.fiber->handle, i);
      return;
    }
  }
}

// Render-time access used by the renderer below.
ScopeGuard enter(RenderScope& scope) { return ScopeGuard(scope); }

}  // namespace detail

namespace {

struct WindowListenerSlot : HookSlot {
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

struct ForceUpdateSlot : HookSlot {};

const Context<ViewportSize> kViewportContext("Renderer");

// Whether a host element built under `parent` is what an each() renders for an item.
bool isListItem(const Fiber* parent) {
  while (parent && (parent->kind == Element::Kind::Component || parent->kind == Element::Kind::Provider))
    parent = parent->parent;
  return parent && parent->kind == Element::Kind::Each;
}

bool canReuse(const Fiber& fiber, const Element& element) {
  if (fiber.kind != element.kind || !sameBytes(fiber.key, element.key)) return false;
  switch (element.kind) {
    case Element::Kind::Host:
      return sameBytes(fiber.tag, element.tag);
    case Element::Kind::Component:
      return fiber.call->type == element.payloadAs<ComponentCall>().type;
    case Element::Kind::Provider:
      return fiber.provision->context == element.payloadAs<ContextProvision>().context;
    case Element::Kind::Each:
      return fiber.items->type == element.payloadAs<ListItems>().type;
    default:
      return true;
  }
}

// Positions of the longest increasing subsequence of `values` (entries of -1 are skipped).
std::vector<bool> longestIncreasing(const std::vector<int>& values) {
  std::vector<int> tails, tailIndex, previous(values.size(), -1);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    const int v = values[i];
    if (v < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), v);
    const auto pos = static_cast<std::size_t>(it - tails.begin());
    if (pos > 0) previous[i] = tailIndex[pos - 1];
    if (it == tails.end()) {
      tails.push_back(v);
      tailIndex.push_back(i);
    } else {
      *it = v;
      tailIndex[pos] = i;
    }
  }
  std::vector<bool> inSequence(values.size(), false);
  for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[i]) inSequence[i] = true;
  return inSequence;
}

}  // namespace

std::function<void()> useForceUpdate() {
  auto& scope = detail::currentScope();
  detail::hookSlot<ForceUpdateSlot>();
  std::weak_ptr<FiberHandle> handle = scope.fiber->handle;
  return [handle] {
    if (auto h = handle.lock(); h && h->fiber) h->renderer->markDirty(h);
  };
}

void useWindowListener(std::string type, EventHandler handler) {
  auto& scope = detail::currentScope();
  auto& slot = detail::hookSlot<WindowListenerSlot>();
  const bool fresh = slot.listener->type.empty();
  const bool typeChanged = slot.listener->type != type;
  slot.listener->type = std::move(type);
  slot.listener->handler = std::move(handler);
  if (fresh)
    scope.renderer->addWindowListener(slot.listener);
  else if (typeChanged)
    scope.renderer->forwardEventType(slot.listener->type);
}

Platform& usePlatform() { return detail::currentScope().renderer->platform(); }
Renderer& useRenderer() { return *detail::currentScope().renderer; }

ViewportSize useViewportSize() {
  if (const auto* size = useContext(kViewportContext)) return *size;
  return detail::currentScope().renderer->viewport();
}

Renderer::Renderer(Platform& platform) : platform_(platform), viewport_(platform.viewportSize()) {
  nodes_.resize(kModalLayerNodeId + 1, nullptr);
  platform_.setDomEventHandler(
      [this, alive = lifetime_.token()](const DomEvent& e) { return alive ? dispatch(e) : 0; });
  viewportSubscription_ = platform_.viewportChanged().subscribe([this](ViewportSize size) {
    if (size == viewport_) return;
    viewport_ = size;
    viewportResized();
  });
}

Renderer::~Renderer() {
  lifetime_.end();
  platform_.setDomEventHandler(nullptr);
  if (root_) {
    unmountTree(*root_);
    root_.reset();
  }
}

void Renderer::mount(Element root) {
  unmount();
  root_ = create(kViewportContext.provide(viewport_, std::move(root)), nullptr);
  place(kRootNodeId, *root_, modalLayerCreated_ ? kModalLayerNodeId : 0);
  flush();
}

void Renderer::unmount() {
  if (!root_) return;
  destroy(std::move(root_), true);
  commit();
}

// The root is the viewport's provider: a new size re-renders the components that read it.
void Renderer::viewportResized() {
  if (!root_) return;
  root_->provision = kViewportContext.provide(viewport_, empty()).takePayload<ContextProvision>();
  std::erase_if(root_->consumers, [](const auto& w) { return w.expired(); });
  for (const auto& w : root_->consumers) {
    if (auto h = w.lock(); h && h->fiber) markDirty(h);
  }
  flush();
}

Fiber::~Fiber() {
  if (handle) handle->fiber = nullptr;
  if (owner && nodeId) owner->releaseOwnedNode(nodeId, this);
  if (owner && block) {
    for (std::uint32_t id : block->ids()) owner->releaseOwnedNode(id, this);
  }
  if (owner && portalNode) owner->releaseOwnedNode(portalNode, this);
}

void Renderer::releaseOwnedNode(std::uint32_t id, const Fiber* owner) {
  if (id < nodes_.size() && nodes_[id] == owner) releaseNode(id);
}

// ---- creation -------------------------------------------------------------------------------

std::uint32_t Renderer::allocateNode(Fiber* owner) {
  std::uint32_t id;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(nullptr);
  }
  nodes_[id] = owner;
  return id;
}

void Renderer::releaseNode(std::uint32_t id) {
  if (id == 0 || id >= nodes_.size() || !nodes_[id]) return;
  nodes_[id] = nullptr;
  freeIds_.push_back(id);
}

void Renderer::listenFor(const std::string& type) {
  if (std::find(listenedTypes_.begin(), listenedTypes_.end(), type) != listenedTypes_.end()) return;
  listenedTypes_.push_back(type);
  writer_.listen(type);
}

void Renderer::syncListeners(Fiber& fiber, std::vector<Listener> listeners) {
  for (const auto& l : listeners) listenFor(l.type);
  fiber.listeners = std::move(listeners);
}

std::unique_ptr<Fiber> Renderer::create(Element&& element, Fiber* parent) {
  auto fiber = build(std::move(element), parent);
  emitCreation(*fiber);
  return fiber;
}

// Builds the fibers of a new subtree. Host, text and empty nodes get their ids here but are
// written to the document afterwards, in one pass over the finished subtree (renderer_emit.cpp),
// which can then clone a repeated shape instead of creating it node by node.
std::unique_ptr<Fiber> Renderer::build(Element&& element, Fiber* parent) {
  auto fiber = std::make_unique<Fiber>();
  Fiber& f = *fiber;
  f.owner = this;
  f.kind = element.kind;
  f.key = std::move(element.key);
  f.parent = parent;
  f.depth = parent ? parent->depth + 1 : 0;

  switch (element.kind) {
    case Element::Kind::Empty:
      f.nodeId = allocateNode(&f);
      break;
    case Element::Kind::Text:
      f.nodeId = allocateNode(&f);
      f.tag = std::move(element.tag);
      break;
    case Element::Kind::Host: {
      Namespace inherited = Namespace::Html;
      for (const Fiber* p = parent; p; p = p->parent) {
        if (p->kind == Element::Kind::Host) {
          inherited = (p->ns == Namespace::Svg && p->tag != "foreignObject") ? Namespace::Svg : Namespace::Html;
          break;
        }
      }
      f.ns = element.tag == "svg" ? Namespace::Svg : inherited;
      const bool listItem = isListItem(parent);
      if (isTemplateInstance(element)) {
        if (listItem && buildTemplateBlock(f, element)) break;
        element = expandTemplate(std::move(element));
      }
      if (listItem && buildBlock(f, element)) break;
      f.nodeId = allocateNode(&f);
      f.tag = std::move(element.tag);
      f.attrs = std::move(element.attrs);
      if (element.extras) f.styles = std::move(element.extras->styles);
      syncListeners(f, std::move(element.listeners));
      f.children.reserve(element.children.size());
      if (element.children.size() >= kLongList)
        buildLongList(f, element.children);
      else
        for (auto& child : element.children) f.children.push_back(build(std::move(child), &f));
      if (!element.extras) break;
      HostExtras& extras = *element.extras;
      if (extras.value) f.domValue = *extras.value;
      if (extras.checked) f.domChecked = *extras.checked;
      f.value = std::move(extras.value);
      f.checked = extras.checked;
      if (extras.autoFocus) pendingFocus_.emplace_back(f.nodeId, &f);
      attachRef(f, std::move(extras.ref));
      break;
    }
    case Element::Kind::Fragment:
    case Element::Kind::Portal:
      // The anchor marks a fragment's end, so that its children always have a place to go
      // before, whatever follows it; a portal's marks its place in the tree.
      f.nodeId = allocateNode(&f);
      if (element.kind == Element::Kind::Portal) f.portalNode = allocateNode(&f);
      f.children.reserve(element.children.size());
      for (auto& child : element.children) f.children.push_back(build(std::move(child), &f));
      break;
    case Element::Kind::Each: {
      // Like a fragment's, the anchor marks the end. Each item is written as soon as it is
      // built, while its fibers are still in the cache (see buildLongList).
      f.nodeId = allocateNode(&f);
      f.items = element.takePayload<ListItems>();
      f.children.reserve(f.items->size);
      for (std::size_t i = 0; i < f.items->size; ++i) {
        f.children.push_back(build(f.items->render(i), &f));
        emitCreation(*f.children.back());
      }
      break;
    }
    case Element::Kind::Component: {
      f.call = element.takePayload<ComponentCall>();
      f.handle = std::make_shared<FiberHandle>(FiberHandle{&f, this});
      Element out;
      renderComponent(f, out);
      f.children.push_back(build(std::move(out), &f));
      break;
    }
    case Element::Kind::Provider:
      f.provision = element.takePayload<ContextProvision>();
      f.children.push_back(build(std::move(element.children.front()), &f));
      break;
    case Element::Kind::Boundary:
      f.nodeId = allocateNode(&f);
      writer_.createElement(f.nodeId, Namespace::Html, "div");
      writer_.setStyle(f.nodeId, "display", "contents");
      f.boundary = element.takePayload<BoundarySpec>();
      f.boundaryChild = std::make_unique<Element>(std::move(element.children.front()));
      f.handle = std::make_shared<FiberHandle>(FiberHandle{&f, this});
      renderBoundaryContent(f, true);
      break;
  }
  return fiber;
}

void Renderer::attachRef(Fiber& f, std::shared_ptr<NodeRef::State> ref) {
  if (f.ref == ref) return;
  if (f.ref && f.ref->node == f.nodeId) f.ref->node = 0;
  f.ref = std::move(ref);
  if (f.ref) {
    f.ref->node = f.nodeId;
    f.ref->renderer = this;
  }
}

std::uint32_t Renderer::modalLayer() {
  if (!modalLayerCreated_) {
    modalLayerCreated_ = true;
    writer_.createElement(kModalLayerNodeId, Namespace::Html, "div");
    writer_.setAttribute(kModalLayerNodeId, "class", "modal-layer");
    writer_.insertBefore(kRootNodeId, kModalLayerNodeId, 0);
  }
  return kModalLayerNodeId;
}

void Renderer::renderComponent(Fiber& fiber, Element& out) {
  detail::RenderScope scope{this, &fiber, 0};
  auto guard = detail::enter(scope);
  fiber.dirty = false;
  out = fiber.call->render(fiber.call->type, fiber.call->props);
}

// ---- error boundaries -----------------------------------------------------------------------

void Renderer::renderBoundaryContent(Fiber& boundary, bool fresh) {
  if (boundary.failed) {
    std::weak_ptr<FiberHandle> self = boundary.handle;
    Element fallback = boundary.boundary->fallback(boundary.errorMessage, [self, this] {
      auto handle = self.lock();
      if (!handle || !handle->fiber || handle->fiber->kind != Element::Kind::Boundary || !handle->fiber->failed) return;
      retryBoundary(*handle->fiber);
      flush();
    });
    if (fresh || boundary.children.empty()) {
      boundary.children.clear();
      auto c = create(std::move(fallback), &boundary);
      place(boundary.nodeId, *c, 0);
      boundary.children.push_back(std::move(c));
    } else {
      reconcileSingle(boundary, std::move(fallback));
    }
    return;
  }
  try {
    if (fresh || boundary.children.empty()) {
      boundary.children.clear();
      auto c = create(Element(*boundary.boundaryChild), &boundary);
      place(boundary.nodeId, *c, 0);
      boundary.children.push_back(std::move(c));
    } else {
      reconcileSingle(boundary, Element(*boundary.boundaryChild));
    }
  } catch (...) {
    const std::string message = describeError(std::current_exception());
    if (!fresh) {
      failBoundary(boundary, message);
      return;
    }
    // Nothing of the failed child reached the wrapper yet: show the fallback in it directly.
    for (auto& child : boundary.children) {
      if (child) unmountTree(*child);
    }
    boundary.children.clear();
    boundary.failed = true;
    boundary.errorMessage = message;
    if (boundary.boundary->onError) boundary.boundary->onError(message);
    renderBoundaryContent(boundary, true);
  }
}

// Drops the fallback and renders the boundary's child afresh.
void Renderer::retryBoundary(Fiber& boundary) {
  boundary.failed = false;
  boundary.errorMessage.clear();
  if (!boundary.children.empty()) destroy(std::move(boundary.children.front()), true);
  boundary.children.clear();
  renderBoundaryContent(boundary, true);
}

// A failed subtree may be half patched; rather than trusting it, the boundary replaces its
// wrapper element wholesale and renders the fallback into a fresh one.
void Renderer::failBoundary(Fiber& boundary, const std::string& message) {
  boundary.failed = true;
  boundary.errorMessage = message;
  if (boundary.boundary->onError) boundary.boundary->onError(message);
  if (!boundary.children.empty() && boundary.children.front()) {
    unmountTree(*boundary.children.front());
  }
  boundary.children.clear();
  const std::uint32_t oldWrapper = boundary.nodeId;
  const std::uint32_t parentNode = hostParentNode(boundary);
  boundary.nodeId = allocateNode(&boundary);
  writer_.createElement(boundary.nodeId, Namespace::Html, "div");
  writer_.setStyle(boundary.nodeId, "display", "contents");
  writer_.insertBefore(parentNode, boundary.nodeId, oldWrapper);
  writer_.remove(oldWrapper);
  releaseNode(oldWrapper);
  renderBoundaryContent(boundary, true);
}

// ---- updates --------------------------------------------------------------------------------

void Renderer::update(Fiber& f, Element&& element, bool onlyChild) {
  switch (f.kind) {
    case Element::Kind::Empty:
      break;
    case Element::Kind::Text:
      if (!sameBytes(f.tag, element.tag)) {
        f.tag = std::move(element.tag);
        writer_.setText(f.nodeId, f.tag);
      }
      break;
    case Element::Kind::Host: {
      if (isTemplateInstance(element)) {
        if (f.block && updateTemplateBlock(f, element)) break;
        element = expandTemplate(std::move(element));
      }
      if (f.block && updateBlock(f, element)) break;
      HostExtras none;
      HostExtras& extras = element.extras ? *element.extras : none;
      updateAttributes(f, element.attrs);
      updateStyles(f, extras.styles);
      updateListeners(f, element.listeners);
      reconcileChildren(f, std::move(element.children));
      // A control's value is written only when it differs from what the control already holds,
      // and never during an IME composition: rewriting it would move the caret or break the
      // composition.
      if (extras.value && !f.composing && *extras.value != f.domValue) {
        writer_.setValue(f.nodeId, *extras.value);
        f.domValue = *extras.value;
      }
      // Likewise a box the user ticked is set back when the rendered state did not follow.
      if (extras.checked && *extras.checked != f.domChecked) {
        writer_.setChecked(f.nodeId, *extras.checked);
        f.domChecked = *extras.checked;
      }
      f.value = std::move(extras.value);
      f.checked = extras.checked;
      attachRef(f, std::move(extras.ref));
      break;
    }
    case Element::Kind::Fragment:
    case Element::Kind::Portal:
      reconcileChildren(f, std::move(element.children));
      break;
    case Element::Kind::Each:
      reconcileItems(f, element.takePayload<ListItems>(), onlyChild);
      break;
    case Element::Kind::Component: {
      auto next = element.takePayload<ComponentCall>();
      const bool same = next->propsEqual && next->propsEqual(f.call->props, next->props);
      if (same && !f.dirty) return;
      f.call = std::move(next);
      Element out;
      renderComponent(f, out);
      reconcileSingle(f, std::move(out));
      break;
    }
    case Element::Kind::Provider: {
      auto next = element.takePayload<ContextProvision>();
      const bool changed = next->value != f.provision->value &&
                           !(next->valueEqual && next->valueEqual(f.provision->value.get(), next->value.get()));
      f.provision = std::move(next);
      if (changed) {
        std::erase_if(f.consumers, [](const auto& w) { return w.expired(); });
        for (const auto& w : f.consumers) {
          if (auto h = w.lock(); h && h->fiber) markDirty(h);
        }
      }
      reconcileSingle(f, std::move(element.children.front()));
      break;
    }
    case Element::Kind::Boundary: {
      f.boundaryChild = std::make_unique<Element>(std::move(element.children.front()));
      auto next = element.takePayload<BoundarySpec>();
      if (f.failed && next->resetKey != f.boundary->resetKey) {
        f.boundary = std::move(next);
        retryBoundary(f);
        break;
      }
      f.boundary = std::move(next);
      renderBoundaryContent(f, false);
      break;
    }
  }
}

// An element mostly renders the same names in the same order as last time: then only the values
// are compared, and the fiber keeps its own storage.
namespace {

template <class Item>
bool sameNames(const std::vector<Item>& current, const std::vector<Item>& next) {
  if (current.size() != next.size()) return false;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (!sameBytes(current[i].name, next[i].name)) return false;
  }
  return true;
}

}  // namespace

void Renderer::updateAttributes(Fiber& f, std::vector<Attr>& next) {
  if (sameNames(f.attrs, next)) {
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (sameBytes(f.attrs[i].value, next[i].value)) continue;
      writer_.setAttribute(f.nodeId, next[i].name, next[i].value);
      f.attrs[i].value = std::move(next[i].value);
    }
    return;
  }
  for (const auto& a : next) {
    auto it = std::find_if(f.attrs.begin(), f.attrs.end(), [&](const Attr& o) { return o.name == a.name; });
    if (it == f.attrs.end() || it->value != a.value) writer_.setAttribute(f.nodeId, a.name, a.value);
  }
  for (const auto& o : f.attrs) {
    if (std::none_of(next.begin(), next.end(), [&](const Attr& a) { return a.name == o.name; }))
      writer_.removeAttribute(f.nodeId, o.name);
  }
  f.attrs = std::move(next);
}

void Renderer::updateStyles(Fiber& f, std::vector<StyleProp>& next) {
  if (sameNames(f.styles, next)) {
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (sameBytes(f.styles[i].value, next[i].value)) continue;
      writer_.setStyle(f.nodeId, next[i].name, next[i].value);
      f.styles[i].value = std::move(next[i].value);
    }
    return;
  }
  for (const auto& s : next) {
    auto it = std::find_if(f.styles.begin(), f.styles.end(), [&](const StyleProp& o) { return o.name == s.name; });
    if (it == f.styles.end() || it->value != s.value) writer_.setStyle(f.nodeId, s.name, s.value);
  }
  for (const auto& o : f.styles) {
    if (std::none_of(next.begin(), next.end(), [&](const StyleProp& s) { return s.name == o.name; }))
      writer_.setStyle(f.nodeId, o.name, "");
  }
  f.styles = std::move(next);
}

// Handlers are replaced on every render (they hold the render's values); the document is told
// about an event type only the first time.
void Renderer::updateListeners(Fiber& f, std::vector<Listener>& next) {
  bool sameTypes = f.listeners.size() == next.size();
  for (std::size_t i = 0; sameTypes && i < next.size(); ++i) sameTypes = sameBytes(f.listeners[i].type, next[i].type);
  if (sameTypes) {
    for (std::size_t i = 0; i < next.size(); ++i) f.listeners[i].handler = std::move(next[i].handler);
    return;
  }
  syncListeners(f, std::move(next));
}

void Renderer::reconcileSingle(Fiber& owner, Element&& element) {
  reconcileSlot(owner, owner.children.front(), std::move(element));
}

void Renderer::reconcileSlot(Fiber& owner, std::unique_ptr<Fiber>& slot, Element&& element) {
  if (canReuse(*slot, element)) {
    update(*slot, std::move(element));
    return;
  }
  auto replacement = create(std::move(element), &owner);
  place(hostParentNode(*slot), *replacement, firstNode(*slot));
  auto old = std::exchange(slot, std::move(replacement));
  destroy(std::move(old), true);
}

void Renderer::reconcileChildren(Fiber& host, std::vector<Element>&& next) {
  // Mostly the same children stand in the same places as last time: each is updated where it is,
  // without new lists. Only for a few children: a long list is checked and updated in one pass
  // by the diff below.
  auto& current = host.children;
  if (current.size() == next.size() && next.size() <= kInPlaceChildren) {
    bool inPlace = true;
    for (std::size_t i = 0; inPlace && i < next.size(); ++i) inPlace = canReuse(*current[i], next[i]);
    if (inPlace) {
      const bool onlyChild = host.kind == Element::Kind::Host && next.size() == 1;
      for (std::size_t i = 0; i < next.size(); ++i) update(*current[i], std::move(next[i]), onlyChild);
      return;
    }
  }
  auto old = std::move(host.children);
  host.children.clear();
  std::vector<std::unique_ptr<Fiber>> result(next.size());
  try {
    diffChildren(host, old, next, result);
  } catch (...) {
    // A child failed to render. Every fiber of this list, old or new, is unmounted in order
    // (effect cleanups run) before the error travels on to the nearest boundary.
    unmountAll(old);
    unmountAll(result);
    throw;
  }
  host.children = std::move(result);
}

template <class Matches, class Keep, class TakeUnchanged>
Renderer::Unmatched Renderer::matchEnds(std::vector<std::unique_ptr<Fiber>>& old,
                                        std::vector<std::unique_ptr<Fiber>>& result, std::uint32_t parentNode,
                                        std::uint32_t endAnchor, Matches&& matches, Keep&& keep,
                                        TakeUnchanged&& takeUnchanged) {
  const std::size_t newCount = result.size();
  // The document holds, in order: the children already matched at the front, the old children
  // not yet matched, and those matched at the back.
  Unmatched r{0, old.size(), 0, newCount};
  for (;;) {
    for (;;) {
      takeUnchanged(r, false);
      if (r.oldStart == r.oldEnd || r.newStart == r.newEnd || !matches(r.oldStart, r.newStart)) break;
      keep(r.oldStart++, r.newStart++);
    }
    for (;;) {
      takeUnchanged(r, true);
      if (r.oldStart == r.oldEnd || r.newStart == r.newEnd || !matches(r.oldEnd - 1, r.newEnd - 1)) break;
      keep(--r.oldEnd, --r.newEnd);
    }
    if (r.oldStart >= r.oldEnd || r.newStart >= r.newEnd) break;
    // A child that went from one end of the rest to the other (a swap is two of them) moves on
    // its own, and what lies between still lines up without a look-up by key.
    if (matches(r.oldStart, r.newEnd - 1)) {
      const std::uint32_t before = r.newEnd < newCount ? firstNode(*result[r.newEnd]) : endAnchor;
      const bool alreadyLast = r.oldStart + 1 == r.oldEnd;
      keep(r.oldStart++, --r.newEnd);
      if (!alreadyLast) place(parentNode, *result[r.newEnd], before);
      continue;
    }
    if (r.oldEnd - 1 > r.oldStart && matches(r.oldEnd - 1, r.newStart)) {
      keep(--r.oldEnd, r.newStart);
      place(parentNode, *result[r.newStart], firstNode(*old[r.oldStart]));
      ++r.newStart;
      continue;
    }
    break;
  }
  return r;
}

// `sources` holds, for each new child of the unmatched middle, the old position it came from
// (-1: created). The longest run already in order stays; the others are inserted.
void Renderer::placeMiddle(std::vector<std::unique_ptr<Fiber>>& result, const std::vector<int>& sources,
                           const Unmatched& r, std::uint32_t parentNode, std::uint32_t endAnchor) {
  const auto stays = longestIncreasing(sources);
  auto placed = [&](std::size_t i) { return sources[i - r.newStart] >= 0 && stays[i - r.newStart]; };
  // Each run of children to insert goes in front of the child after it, in document order:
  // documents append and insert in order faster than they build a run backwards.
  std::uint32_t before = r.newEnd < result.size() ? firstNode(*result[r.newEnd]) : endAnchor;
  for (std::size_t i = r.newEnd; i-- > r.newStart;) {
    if (!placed(i)) {
      const std::size_t last = i;
      while (i > r.newStart && !placed(i - 1)) --i;
      for (std::size_t k = i; k <= last; ++k) place(parentNode, *result[k], before);
    }
    before = firstNode(*result[i]);
  }
}

void Renderer::diffChildren(Fiber& host, std::vector<std::unique_ptr<Fiber>>& old, std::vector<Element>& next,
                            std::vector<std::unique_ptr<Fiber>>& result) {
  const std::size_t oldCount = old.size(), newCount = next.size();

  // Children without a key match by position, keyed ones by key.
  auto matches = [&](std::size_t oi, std::size_t ni) {
    const Fiber& o = *old[oi];
    const Element& n = next[ni];
    if (o.key.empty() != n.key.empty()) return false;
    if (o.key.empty() && oi != ni) return false;
    return canReuse(o, n);
  };
  // A fragment's children sit among its parent's, before the fragment's end anchor.
  const std::uint32_t parentNode = childParentNode(host);
  const std::uint32_t endAnchor = host.kind == Element::Kind::Fragment ? host.nodeId : 0;
  // A collection that is all its element holds may empty the element at once.
  const bool onlyChild = host.kind == Element::Kind::Host && oldCount == 1 && newCount == 1;
  std::size_t kept = 0;
  auto keep = [&](std::size_t oi, std::size_t ni) {
    update(*old[oi], std::move(next[ni]), onlyChild);
    result[ni] = std::move(old[oi]);
    ++kept;
  };

  const Unmatched r = matchEnds(old, result, parentNode, endAnchor, matches, keep, [](Unmatched&, bool) {});
  if (r.newStart >= r.newEnd && r.oldStart >= r.oldEnd) return;

  std::vector<int> sources(r.newEnd - r.newStart, -1);
  if (keyMaps_.size() <= diffDepth_) keyMaps_.push_back(std::make_unique<StringViewMap>());
  StringViewMap& byKey = *keyMaps_[diffDepth_];
  struct Depth {
    std::size_t& depth;
    ~Depth() { --depth; }
  } depth{++diffDepth_};
  byKey.reset(r.oldEnd - r.oldStart);
  for (std::size_t i = r.oldStart; i < r.oldEnd; ++i) {
    if (!old[i]->key.empty()) byKey.insert(old[i]->key, static_cast<std::uint32_t>(i));
  }
  for (std::size_t i = r.newStart; i < r.newEnd; ++i) {
    std::size_t oi = r.oldEnd;
    if (!next[i].key.empty()) {
      if (const std::uint32_t* found = byKey.find(next[i].key)) oi = *found;
    } else if (i >= r.oldStart && i < r.oldEnd && old[i] && old[i]->key.empty()) {
      oi = i;
    }
    if (oi < r.oldEnd && old[oi] && canReuse(*old[oi], next[i])) {
      keep(oi, i);
      sources[i - r.newStart] = static_cast<int>(oi);
    } else {
      result[i] = create(std::move(next[i]), &host);
    }
  }
  // Nothing of the old list stays: the document empties the parent at once, rather than child
  // by child. Only for children that each hold exactly one node of this parent.
  auto oneNodeHere = [](const Fiber* f) {
    while (f->kind == Element::Kind::Component || f->kind == Element::Kind::Provider) {
      if (f->children.empty()) return false;
      f = f->children.front().get();
    }
    return f->kind == Element::Kind::Host || f->kind == Element::Kind::Text || f->kind == Element::Kind::Empty ||
           f->kind == Element::Kind::Boundary;
  };
  const bool removeAll = host.kind == Element::Kind::Host && kept == 0 && oldCount > 1 &&
                         std::all_of(old.begin(), old.end(), [&](const auto& f) { return f && oneNodeHere(f.get()); });
  if (removeAll) writer_.removeChildren(host.nodeId);
  for (std::size_t i = r.oldStart; i < r.oldEnd; ++i) {
    if (old[i]) destroy(std::move(old[i]), !removeAll);
  }
  placeMiddle(result, sources, r, parentNode, endAnchor);
}

// The children of an each(): matched by the keys of their items, rendered again only when their
// item changed (or the list's dependencies did).
void Renderer::reconcileItems(Fiber& list, std::shared_ptr<const ListItems> items, bool onlyChild) {
  // The previous items stay alive through the diff: their keys may point into them.
  const std::shared_ptr<const ListItems> previous = std::exchange(list.items, std::move(items));
  if (updateItemsInPlace(list, *previous)) return;
  auto old = std::move(list.children);
  list.children.clear();
  std::vector<std::unique_ptr<Fiber>> result(list.items->size);
  try {
    diffItems(list, *previous, old, result, onlyChild);
  } catch (...) {
    unmountAll(old);
    unmountAll(result);
    throw;
  }
  list.children = std::move(result);
}

// The common change to a long list: a few items edited, none added, removed or moved. Each item
// that differs from the one in its place but keeps its key renders again where it is; the list of
// fibers stays as it is, rather than being moved into a new one item by item. Answers false, having
// changed nothing, when the list changed in any other way.
bool Renderer::updateItemsInPlace(Fiber& list, const ListItems& previous) {
  const ListItems& next = *list.items;
  const std::size_t n = next.size;
  if (n != previous.size || n != list.children.size() || !next.sameDeps(previous)) return false;
  std::vector<std::uint32_t> changed;
  for (std::size_t i = next.sameRun(0, previous, 0, n, false); i < n;) {
    if (!(next.key(i) == previous.key(i))) return false;
    changed.push_back(static_cast<std::uint32_t>(i));
    ++i;
    i += next.sameRun(i, previous, i, n - i, false);
  }
  try {
    for (const std::uint32_t i : changed) reconcileSlot(list, list.children[i], next.render(i));
  } catch (...) {
    // As when the diff below fails: the list's fibers are unmounted before the error travels on.
    unmountAll(list.children);
    list.children.clear();
    throw;
  }
  return true;
}

void Renderer::diffItems(Fiber& list, const ListItems& previous, std::vector<std::unique_ptr<Fiber>>& old,
                         std::vector<std::unique_ptr<Fiber>>& result, bool onlyChild) {
  const ListItems& next = *list.items;
  const bool renderAll = !next.sameDeps(previous);
  const std::uint32_t parentNode = hostParentNode(list);
  const std::uint32_t endAnchor = list.nodeId;
  std::size_t kept = 0;
  // An item equal to the previous one in its place has its key: mostly, items are matched without
  // looking at their keys, and the match already says that the item need not render again.
  std::size_t sameOld = old.size(), sameNew = result.size();
  auto matches = [&](std::size_t oi, std::size_t ni) {
    if (next.sameItem(ni, previous, oi)) {
      sameOld = oi;
      sameNew = ni;
      return true;
    }
    return next.key(ni) == previous.key(oi);
  };
  auto keep = [&](std::size_t oi, std::size_t ni) {
    const bool same = (oi == sameOld && ni == sameNew) || next.sameItem(ni, previous, oi);
    if (renderAll || !same) reconcileSlot(list, old[oi], next.render(ni));
    result[ni] = std::move(old[oi]);
    ++kept;
  };
  // Runs of unchanged items at either end are taken over at once.
  auto takeUnchanged = [&](Unmatched& u, bool fromBack) {
    const std::size_t limit = std::min(u.oldEnd - u.oldStart, u.newEnd - u.newStart);
    if (renderAll || limit == 0) return;
    if (!fromBack) {
      const std::size_t n = next.sameRun(u.newStart, previous, u.oldStart, limit, false);
      for (std::size_t k = 0; k < n; ++k) result[u.newStart++] = std::move(old[u.oldStart++]);
      kept += n;
    } else {
      const std::size_t n = next.sameRun(u.newEnd - 1, previous, u.oldEnd - 1, limit, true);
      for (std::size_t k = 0; k < n; ++k) result[--u.newEnd] = std::move(old[--u.oldEnd]);
      kept += n;
    }
  };

  const Unmatched r = matchEnds(old, result, parentNode, endAnchor, matches, keep, takeUnchanged);
  if (r.oldStart >= r.oldEnd) {
    // Only insertions: each new item is written and placed while its fibers are in the cache.
    const std::uint32_t before = r.newEnd < result.size() ? firstNode(*result[r.newEnd]) : endAnchor;
    for (std::size_t i = r.newStart; i < r.newEnd; ++i) {
      result[i] = create(next.render(i), &list);
      place(parentNode, *result[i], before);
    }
    return;
  }

  std::vector<int> sources(r.newEnd - r.newStart, -1);
  if (r.newStart < r.newEnd) {
    ListKeyMap& byKey = itemKeyMap_;
    byKey.reset(r.oldEnd - r.oldStart);
    for (std::size_t i = r.oldStart; i < r.oldEnd; ++i) byKey.insert(previous.key(i), static_cast<std::uint32_t>(i));
    // Matching by key is done before any item renders: a nested list reuses the map.
    for (std::size_t i = r.newStart; i < r.newEnd; ++i) {
      if (const std::uint32_t* found = byKey.find(next.key(i))) sources[i - r.newStart] = static_cast<int>(*found);
    }
    for (std::size_t i = r.newStart; i < r.newEnd; ++i) {
      int& source = sources[i - r.newStart];
      if (source >= 0 && old[source]) {
        keep(static_cast<std::size_t>(source), i);
      } else {
        source = -1;  // a repeated key: the first item took the nodes
        result[i] = create(next.render(i), &list);
      }
    }
  }
  // Nothing of the old items stays and they are all their element holds: the document empties
  // the element at once, rather than item by item, and takes the anchor back.
  const bool removeAll = onlyChild && kept == 0 && old.size() > 1;
  if (removeAll) {
    writer_.removeChildren(parentNode);
    writer_.insertBefore(parentNode, endAnchor, 0);
  }
  for (std::size_t i = r.oldStart; i < r.oldEnd; ++i) {
    if (old[i]) destroy(std::move(old[i]), !removeAll);
  }
  placeMiddle(result, sources, r, parentNode, endAnchor);
}

// ---- removal --------------------------------------------------------------------------------

void Renderer::destroy(std::unique_ptr<Fiber> fiber, bool detach) {
  if (!fiber) return;
  if (detach) {
    std::vector<std::uint32_t> top;
    collectNodes(*fiber, top);
    for (auto node : top) writer_.remove(node);
  }
  unmountTree(*fiber);
}

void Renderer::unmountAll(const std::vector<std::unique_ptr<Fiber>>& fibers) {
  for (const auto& fiber : fibers) {
    if (fiber) unmountTree(*fiber);
  }
}

void Renderer::unmountTree(Fiber& f) {
  if (f.kind == Element::Kind::Component) {
    for (auto& slot : f.hooks) slot->unmount();
  }
  if (f.handle) f.handle->fiber = nullptr;
  if (f.ref && f.ref->node == f.nodeId) f.ref->node = 0;
  if (f.block) {
    for (std::uint32_t id : f.block->ids()) releaseNode(id);
  }
  for (auto& child : f.children) {
    if (child) unmountTree(*child);
  }
  // A portal's content is not inside anything removed with its ancestors.
  if (f.portalNode) {
    writer_.remove(f.portalNode);
    releaseNode(f.portalNode);
  }
  if (f.nodeId) releaseNode(f.nodeId);
}

std::uint32_t Renderer::firstNode(const Fiber& f) const {
  const Fiber* p = &f;
  while (p->kind == Element::Kind::Component || p->kind == Element::Kind::Provider ||
         ((p->kind == Element::Kind::Fragment || p->kind == Element::Kind::Each) && !p->children.empty())) {
    p = p->children.front().get();
  }
  return p->nodeId;
}

void Renderer::collectNodes(const Fiber& f, std::vector<std::uint32_t>& out) const {
  switch (f.kind) {
    case Element::Kind::Component:
    case Element::Kind::Provider:
      collectNodes(*f.children.front(), out);
      break;
    case Element::Kind::Fragment:
    case Element::Kind::Each:
      for (const auto& child : f.children) collectNodes(*child, out);
      out.push_back(f.nodeId);
      break;
    default:
      out.push_back(f.nodeId);
  }
}

void Renderer::place(std::uint32_t parentNode, const Fiber& f, std::uint32_t before) {
  if (f.kind != Element::Kind::Component && f.kind != Element::Kind::Provider && f.kind != Element::Kind::Fragment &&
      f.kind != Element::Kind::Each) {
    writer_.insertBefore(parentNode, f.nodeId, before);
    return;
  }
  std::vector<std::uint32_t> nodes;
  collectNodes(f, nodes);
  for (auto node : nodes) writer_.insertBefore(parentNode, node, before);
}

std::uint32_t Renderer::childParentNode(const Fiber& f) const {
  switch (f.kind) {
    case Element::Kind::Host:
    case Element::Kind::Boundary:
      return f.nodeId;
    case Element::Kind::Portal:
      return f.portalNode;
    default:
      return hostParentNode(f);
  }
}

std::uint32_t Renderer::hostParentNode(const Fiber& f) const {
  for (const Fiber* p = f.parent; p; p = p->parent) {
    if (p->kind == Element::Kind::Host || p->kind == Element::Kind::Boundary) return p->nodeId;
    if (p->kind == Element::Kind::Portal) return p->portalNode;
  }
  return kRootNodeId;
}

// ---- scheduling, commit and effects ----------------------------------------------------------

void Renderer::markDirty(const std::shared_ptr<FiberHandle>& handle) {
  if (!handle->fiber) return;
  if (!handle->fiber->dirty) {
    handle->fiber->dirty = true;
    dirty_.push_back(handle);
  }
  scheduleFlush();
}

void Renderer::scheduleFlush() {
  if (flushScheduled_ || flushing_ || batching_ > 0) return;
  flushScheduled_ = true;
  platform_.post(lifetime_.guard([this] {
    flushScheduled_ = false;
    flush();
  }));
}

void Renderer::queueEffect(std::shared_ptr<FiberHandle> handle, std::size_t slot) {
  pendingEffects_.emplace_back(std::move(handle), slot);
}

void Renderer::setDocumentProperty(const std::string& name, const std::string& value) {
  writer_.setDocument(name, value);
  if (!flushing_) commit();
}

void Renderer::forwardEventType(const std::string& type) { listenFor(type); }

void Renderer::addWindowListener(std::weak_ptr<Listener> listener) {
  if (auto l = listener.lock()) listenFor(l->type);
  windowListeners_.push_back(std::move(listener));
}

void Renderer::flush() {
  if (flushing_) return;
  flushing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{flushing_};

  // Effects may change state again; a component that keeps doing so on every render would
  // otherwise spin forever.
  for (int round = 0; round < 50; ++round) {
    auto batch = std::move(dirty_);
    dirty_.clear();
    flushScheduled_ = false;
    std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
      const auto da = a->fiber ? a->fiber->depth : 0, db = b->fiber ? b->fiber->depth : 0;
      return da < db;
    });
    for (const auto& handle : batch) {
      Fiber* f = handle->fiber;
      if (!f || !f->dirty) continue;
      Element out;
      try {
        renderComponent(*f, out);
        reconcileSingle(*f, std::move(out));
      } catch (...) {
        // Find the nearest boundary above; without one the error belongs to the caller.
        Fiber* b = f->parent;
        while (b && b->kind != Element::Kind::Boundary) b = b->parent;
        if (!b) {
          // The rest of the batch stays dirty for the next flush instead of being stranded.
          for (const auto& pending : batch) {
            if (pending->fiber && pending->fiber->dirty) dirty_.push_back(pending);
          }
          throw;
        }
        failBoundary(*b, describeError(std::current_exception()));
      }
    }
    commit();
    runEffects();
    if (dirty_.empty()) {
      commit();  // what effects wrote to the document directly
      return;
    }
  }
  platform_.log(LogLevel::Error, "[Tallywise:view] state kept changing after 50 renders; update dropped");
  for (auto& h : dirty_) {
    if (h->fiber) h->fiber->dirty = false;
  }
  dirty_.clear();
}

void Renderer::batch(const std::function<void()>& change) {
  try {
    ++batching_;
    struct Done {
      int& depth;
      ~Done() { --depth; }
    } done{batching_};
    change();
  } catch (...) {
    if (!dirty_.empty()) scheduleFlush();  // what changed before the failure still renders
    throw;
  }
  flush();
}

void Renderer::commit() {
  for (auto [id, fiber] : pendingFocus_) {
    if (id < nodes_.size() && nodes_[id] == fiber) writer_.focus(id);
  }
  pendingFocus_.clear();
  if (writer_.empty()) return;
  lastCommands_ = writer_.commandCount();
  ++commits_;
  // The document may fire events (focus, blur) while it applies the batch; they are delivered
  // on the next turn, after this batch is wholly applied.
  auto batch = writer_.take();
  committing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{committing_};
  platform_.applyDomPatches({reinterpret_cast<const std::uint8_t*>(batch.data()), batch.size() * 4});
  writer_.recycle(std::move(batch));
}

void Renderer::runEffects() {
  auto effects = std::move(pendingEffects_);
  pendingEffects_.clear();
  // One failing effect must not keep the others from running; the first failure is reported
  // once all have run.
  std::exception_ptr failure;
  for (auto& [handle, index] : effects) {
    try {
      if (!handle->fiber) continue;
      auto* slot = dynamic_cast<detail::EffectSlot*>(handle->fiber->hooks[index].get());
      if (!slot || !slot->effect) continue;
      if (auto cleanup = std::exchange(slot->cleanup, nullptr)) cleanup();
      if (!handle->fiber) continue;  // the cleanup unmounted the component
      slot->hasRun = true;
      auto effect = slot->effect;
      auto cleanup = effect();
      // The effect may have unmounted its own component.
      if (handle->fiber)
        slot->cleanup = std::move(cleanup);
      else if (cleanup)
        cleanup();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- node operations ------------------------------------------------------------------------

void Renderer::focusNode(std::uint32_t id) {
  writer_.focus(id);
  if (!flushing_) commit();
}

void Renderer::scrollNodeIntoView(std::uint32_t id) {
  writer_.scrollIntoView(id);
  if (!flushing_) commit();
}

void Renderer::measureNode(std::uint32_t id, std::function<void(DomRect)> done) {
  pendingMeasures_.emplace_back(id, std::move(done));
  writer_.measure(id);
  if (!flushing_) commit();
}

void Renderer::deliverMeasurement(const DomEvent& event) {
  const DomRect rect{event.clientX, event.clientY, event.width, event.height};
  std::vector<std::function<void(DomRect)>> ready;
  std::erase_if(pendingMeasures_, [&](auto& pending) {
    if (pending.first != event.target) return false;
    ready.push_back(std::move(pending.second));
    return true;
  });
  for (auto& done : ready) done(rect);
  flush();
}

// ---- events ---------------------------------------------------------------------------------

bool isNonBubbling(std::string_view type) {
  for (std::string_view t : {"mouseenter", "mouseleave", "scroll", "load", "error", "focus", "blur"}) {
    if (t == type) return true;
  }
  return false;
}

int Renderer::dispatch(const DomEvent& event) {
  if (committing_) {
    platform_.post(lifetime_.guard([this, event] { dispatch(event); }));
    return kEventDefault;
  }
  if (event.type == "measure") {
    deliverMeasurement(event);
    return kEventDefault;
  }
  Fiber* target = event.target < nodes_.size() ? nodes_[event.target] : nullptr;
  if (target) {
    if (event.type == "input" || event.type == "change") target->domValue = event.value;
    // A checkbox has its new state already while its click is handled.
    if (event.type == "input" || event.type == "change" || event.type == "click") target->domChecked = event.checked;
    if (event.type == "compositionstart") target->composing = true;
    if (event.type == "compositionend") {
      target->composing = false;
      target->domValue = event.value;
    }
  }

  // The listeners along the path are taken before any of them runs: a handler may re-render or
  // unmount elements of the path, and what it removes must not be touched afterwards.
  // Events that do not bubble in the document (they reach the page in its capture phase) go
  // to their target's own listeners only.
  const bool bubbles = !isNonBubbling(event.type);
  std::vector<EventHandler> path;
  for (Fiber* f = target; f; f = bubbles ? f->parent : nullptr) {
    if (f->kind != Element::Kind::Host) continue;
    if (f->block) {
      blockListeners(*f, event.target, event.type, bubbles, path);
      continue;
    }
    for (const auto& l : f->listeners) {
      if (l.type == event.type && l.handler) path.push_back(l.handler);
    }
  }
  std::erase_if(windowListeners_, [](const auto& w) { return w.expired(); });
  auto windowListeners = windowListeners_;
  EventContext context(event);
  for (const auto& w : windowListeners) {
    if (context.propagationStopped()) break;
    auto l = w.lock();
    if (l && l->type == event.type && l->handler) l->handler(context);
  }
  for (auto& handler : path) {
    if (context.propagationStopped()) break;
    handler(context);
  }

  flush();
  // A controlled control shows what was rendered, not what the user did to it, when the
  // handlers did not take the change into state (a refused character, a locked checkbox).
  const std::uint32_t id = event.target;
  if (target && id < nodes_.size() && nodes_[id] == target && !target->composing) {
    if (target->value && *target->value != target->domValue) {
      writer_.setValue(target->nodeId, *target->value);
      target->domValue = *target->value;
    }
    if (target->checked && *target->checked != target->domChecked) {
      writer_.setChecked(target->nodeId, *target->checked);
      target->domChecked = *target->checked;
    }
  }
  commit();
  return context.defaultPrevented() ? kEventPreventDefault : kEventDefault;
}

}  // namespace tw::view
