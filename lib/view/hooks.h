#pragma once
// Component-local state, effects and context, used while a component renders. The calls of one
// component must happen in the same order on every render (one slot per call).
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/view/context.h"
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

template <class T>
struct StateBox {
  T value;
  std::weak_ptr<FiberHandle> owner;
};

template <class T>
struct StateBoxSlot : HookSlot {
  std::shared_ptr<StateBox<T>> box;
};

inline void rerender(const std::weak_ptr<FiberHandle>& owner) {
  auto h = owner.lock();
  if (h && h->fiber) h->renderer->markDirty(h);
}

template <class... Deps>
struct DepsSlot : HookSlot {
  std::optional<std::tuple<Deps...>> deps;
  // Answers whether `next` differs from the dependencies of the previous render, and keeps it.
  bool changed(std::tuple<Deps...>&& next) {
    if (deps && *deps == next) return false;
    deps = std::move(next);
    return true;
  }
};

}  // namespace detail

// A component's state. `get` answers the current value, also from a handler that runs long after
// the render; `set` and `update` change it and re-render the component (nothing happens when the
// value stays equal, or after the component is gone). Copies share the one value and compare
// equal, so a State can sit in memoised props and callback dependencies.
template <class T>
class State {
 public:
  explicit State(std::shared_ptr<detail::StateBox<T>> box) : box_(std::move(box)) {}

  const T& get() const { return box_->value; }
  void set(T next) const {
    if constexpr (std::equality_comparable<T>) {
      if (box_->value == next) return;
    }
    box_->value = std::move(next);
    detail::rerender(box_->owner);
  }
  template <class F>
  requires std::is_invocable_r_v<T, F, const T&>
  void update(F&& change) const { set(std::forward<F>(change)(box_->value)); }
  bool operator==(const State& other) const { return box_ == other.box_; }

 private:
  std::shared_ptr<detail::StateBox<T>> box_;
};

template <class T>
State<T> useState(T initial) {
  auto& scope = detail::currentScope();
  auto& slot = detail::hookSlot<detail::StateBoxSlot<T>>();
  if (!slot.box)
    slot.box = std::make_shared<detail::StateBox<T>>(detail::StateBox<T>{std::move(initial), scope.fiber->handle});
  return State<T>(slot.box);
}

// State changed only through actions: `reducer(state, action)` answers the next state.
template <class S, class A>
class Reducer {
 public:
  using Fn = std::function<S(const S&, const A&)>;
  Reducer(State<S> state, std::shared_ptr<Fn> reducer) : state_(std::move(state)), reducer_(std::move(reducer)) {}
  const S& get() const { return state_.get(); }
  void dispatch(const A& action) const { state_.set((*reducer_)(state_.get(), action)); }
  bool operator==(const Reducer& other) const { return state_ == other.state_; }

 private:
  State<S> state_;
  std::shared_ptr<Fn> reducer_;
};

template <class A, class S, class F>
Reducer<S, A> useReducer(F reducer, S initial) {
  State<S> state = useState(std::move(initial));
  using Fn = typename Reducer<S, A>::Fn;
  auto& fn = detail::hookSlot<detail::StateSlot<std::shared_ptr<Fn>>>(nullptr).value;
  if (!fn) fn = std::make_shared<Fn>();
  *fn = std::move(reducer);  // the latest render's reducer, as with any handler
  return Reducer<S, A>(std::move(state), fn);
}

// Mutable storage that survives re-renders and does not cause one when changed.
template <class T>
T& useRef(T initial = T{}) {
  return detail::hookSlot<detail::StateSlot<T>>(std::move(initial)).value;
}

// A reference to a host element, for `ref(...)`: focus, scroll into view, measure.
inline NodeRef useNodeRef() { return useRef<NodeRef>(); }

// `compute()` again only when the dependencies change.
template <class Fn, class... Deps>
const std::invoke_result_t<Fn>& useMemo(Fn&& compute, std::tuple<Deps...> deps) {
  using T = std::invoke_result_t<Fn>;
  struct MemoSlot : detail::DepsSlot<Deps...> {
    std::optional<T> value;
  };
  auto& slot = detail::hookSlot<MemoSlot>();
  if (slot.changed(std::move(deps)) || !slot.value) slot.value.emplace(std::forward<Fn>(compute)());
  return *slot.value;
}

// The same Callback for as long as the dependencies stay equal (so that props holding it stay
// equal too); a new one from `fn` when they change.
template <class Signature = void(), class Fn, class... Deps>
Callback<Signature> useCallback(Fn fn, std::tuple<Deps...> deps) {
  struct CallbackSlot : detail::DepsSlot<Deps...> {
    Callback<Signature> callback;
  };
  auto& slot = detail::hookSlot<CallbackSlot>();
  if (slot.changed(std::move(deps)) || !slot.callback) slot.callback = Callback<Signature>(std::move(fn));
  return slot.callback;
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

// The whole platform. Screens and components take the narrow hooks instead (device_hooks.h) and
// reach storage through the feature that owns the data; this is for the features themselves.
Platform& usePlatform();
Renderer& useRenderer();
ViewportSize useViewportSize();

}  // namespace tw::view
