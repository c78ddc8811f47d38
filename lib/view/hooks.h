#pragma once
// Component-local state, effects and context, used while a component renders. The calls of one
// component must happen in the same order on every render (one slot per call).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/view/renderer.h"

namespace tw::view {

namespace detail {

struct RenderScope {
  Renderer* renderer = nullptr;
  Fiber* fiber = nullptr;
  std::size_t nextHook = 0;
};

RenderScope& currentScope();  // throws std::logic_error outside a component's render

template <class Slot, class... Args>
Slot& hookSlot(Args&&... args) {
  RenderScope& scope = currentScope();
  auto& hooks = scope.fiber->hooks;
  const std::size_t index = scope.nextHook++;
  if (index == hooks.size()) hooks.push_back(std::make_unique<Slot>(std::forward<Args>(args)...));
  auto* slot = dynamic_cast<Slot*>(hooks[index].get());
  if (!slot) throw std::logic_error("hooks called in a different order than on the previous render");
  return *slot;
}

template <class T>
struct StateSlot : HookSlot {
  explicit StateSlot(T initial) : value(std::move(initial)) {}
  T value;
};

const void* contextLookup(const void* context);

}  // namespace detail

// Sets a component's state and schedules its re-render; harmless after the component is gone.
template <class T>
class StateSetter {
 public:
  StateSetter(std::weak_ptr<FiberHandle> handle, std::size_t slot) : handle_(std::move(handle)), slot_(slot) {}

  void operator()(T next) const {
    auto h = handle_.lock();
    if (!h || !h->fiber) return;
    auto& current = static_cast<detail::StateSlot<T>*>(h->fiber->hooks[slot_].get())->value;
    if constexpr (std::equality_comparable<T>) {
      if (current == next) return;
    }
    current = std::move(next);
    h->renderer->markDirty(h);
  }
  template <class F>
    requires std::is_invocable_r_v<T, F, const T&>
  void update(F&& change) const {
    auto h = handle_.lock();
    if (!h || !h->fiber) return;
    const auto& current = static_cast<detail::StateSlot<T>*>(h->fiber->hooks[slot_].get())->value;
    (*this)(change(current));
  }

 private:
  std::weak_ptr<FiberHandle> handle_;
  std::size_t slot_;
};

template <class T>
std::pair<const T&, StateSetter<T>> useState(T initial) {
  auto& scope = detail::currentScope();
  const std::size_t index = scope.nextHook;
  auto& slot = detail::hookSlot<detail::StateSlot<T>>(std::move(initial));
  return {slot.value, StateSetter<T>(scope.fiber->handle, index)};
}

// Mutable storage that survives re-renders and does not cause one when changed.
template <class T>
T& useRef(T initial = T{}) {
  return detail::hookSlot<detail::StateSlot<T>>(std::move(initial)).value;
}

// Re-renders the calling component on demand (for values held outside the view layer).
std::function<void()> useForceUpdate();

// Effects run after the commit that rendered them; a returned cleanup runs before the next run
// and at unmount. With `deps`, the effect runs again only when they change.
using EffectCleanup = std::function<void()>;

namespace detail {

struct EffectSlot : HookSlot {
  std::function<EffectCleanup()> effect;
  EffectCleanup cleanup;
  std::shared_ptr<void> deps;
  bool hasRun = false;
  void unmount() override {
    if (auto c = std::exchange(cleanup, nullptr)) c();
  }
};

void queueEffect(EffectSlot& slot);

template <class Fn>
std::function<EffectCleanup()> wrapEffect(Fn&& fn) {
  if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
    return [fn = std::forward<Fn>(fn)]() mutable -> EffectCleanup {
      fn();
      return nullptr;
    };
  } else {
    return [fn = std::forward<Fn>(fn)]() mutable -> EffectCleanup { return fn(); };
  }
}

}  // namespace detail

template <class Fn>
void useEffect(Fn&& effect) {
  auto& slot = detail::hookSlot<detail::EffectSlot>();
  slot.effect = detail::wrapEffect(std::forward<Fn>(effect));
  detail::queueEffect(slot);
}

template <class Fn, class... Deps>
void useEffect(Fn&& effect, std::tuple<Deps...> deps) {
  auto& slot = detail::hookSlot<detail::EffectSlot>();
  using Tuple = std::tuple<Deps...>;
  auto* previous = static_cast<Tuple*>(slot.deps.get());
  if (slot.hasRun && previous && *previous == deps) return;
  slot.deps = std::make_shared<Tuple>(std::move(deps));
  slot.effect = detail::wrapEffect(std::forward<Fn>(effect));
  detail::queueEffect(slot);
}

template <class... Deps>
auto deps(Deps&&... values) {
  return std::tuple<std::decay_t<Deps>...>(std::forward<Deps>(values)...);
}

// Runs once after the first commit (and its cleanup at unmount).
template <class Fn>
void useMountEffect(Fn&& effect) {
  useEffect(std::forward<Fn>(effect), std::tuple<>{});
}

// A listener on the whole window, called before any element's listener, for as long as the
// component is mounted.
void useWindowListener(std::string type, EventHandler handler);

Platform& usePlatform();
Renderer& useRenderer();
ViewportSize useViewportSize();

// A value provided to a subtree. `providerName` is what accessors name in their error when used
// outside it ("useNetwork must be used within NetworkProvider").
template <class T>
class Context {
 public:
  explicit constexpr Context(const char* providerName) : providerName_(providerName) {}
  const char* providerName() const { return providerName_; }

  Element provide(T value, Element child) const {
    auto p = std::make_shared<ContextProvision>();
    p->context = this;
    p->value = std::make_shared<const T>(std::move(value));
    if constexpr (std::equality_comparable<T>) {
      p->valueEqual = [](const void* a, const void* b) {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
      };
    }
    Element e;
    e.kind = Element::Kind::Provider;
    e.provision = std::move(p);
    e.children.push_back(std::move(child));
    return e;
  }

 private:
  const char* providerName_;
};

// The nearest provided value, or null outside every provider of `context`.
template <class T>
const T* useContext(const Context<T>& context) {
  return static_cast<const T*>(detail::contextLookup(&context));
}

// The provided value; outside its provider fails with "<accessor> must be used within <provider>".
template <class T>
const T& useRequiredContext(const Context<T>& context, const char* accessorName) {
  if (const T* value = useContext(context)) return *value;
  throw std::logic_error(std::string(accessorName) + " must be used within " + context.providerName());
}

}  // namespace tw::view
