#pragma once
// Glue between long-lived objects (stores that own state and announce changes through a Signal,
// asynchronous work) and the components that show them.
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "lib/core/signal.h"
#include "lib/core/task_scope.h"
#include "lib/logging/log.h"
#include "lib/platform/platform.h"
#include "lib/view/hooks.h"

namespace tw::view {

// A store: an object with state that announces every change through `changed()`.
template <class S>
concept Store = requires(S& store) {
  { store.changed() } -> std::same_as<Signal<>&>;
};

namespace detail {

template <class S, class T>
struct StoreSlot : HookSlot {
  const S* store = nullptr;
  std::function<T(const S&)> select;
  std::optional<T> selected;
  Subscription subscription;
  void unmount() override { subscription.reset(); }
};

}  // namespace detail

// The part of `store` that `select` picks. The component re-renders when a change of the store
// changes that part (compared with ==), and not for changes elsewhere in the store.
template <Store S, class Selector>
const std::decay_t<std::invoke_result_t<Selector, const S&>>& useStore(S& store, Selector select) {
  using T = std::decay_t<std::invoke_result_t<Selector, const S&>>;
  auto& scope = detail::currentScope();
  auto& slot = detail::hookSlot<detail::StoreSlot<S, T>>();
  slot.select = std::move(select);
  slot.selected = slot.select(store);
  if (slot.store != &store) {
    slot.store = &store;
    std::weak_ptr<FiberHandle> owner = scope.fiber->handle;
    auto* self = &slot;
    slot.subscription = store.changed().subscribe([self, owner, &store] {
      T next = self->select(store);
      if (self->selected && *self->selected == next) return;
      self->selected = std::move(next);
      detail::rerender(owner);
    });
  }
  return *slot.selected;
}

// Holds the subscription that `subscribe` makes for as long as the component is mounted; a new
// `source` (the object subscribed to) replaces it.
template <class Subscribe>
void useSubscription(const void* source, Subscribe subscribe) {
  useEffect(
      [subscribe] {
        auto subscription = std::make_shared<Subscription>(subscribe());
        return [subscription] { subscription->reset(); };
      },
      deps(source));
}

// Re-renders the calling component whenever `signal` fires, for as long as it is mounted.
inline void useSignal(Signal<>& signal) {
  auto forceUpdate = useForceUpdate();
  useSubscription(&signal, [&signal, forceUpdate] { return signal.subscribe(forceUpdate); });
}

// The latest value a signal carried, starting from `initial`; re-renders on every change.
template <class T>
T useSignalValue(Signal<T>& signal, T initial) {
  State<T> value = useState(std::move(initial));
  useSubscription(&signal, [&signal, value] { return signal.subscribe([value](T next) { value.set(next); }); });
  return value.get();
}

// The state of one piece of asynchronous work that a component shows.
template <class T>
struct AsyncState {
  bool pending = true;
  std::optional<T> value;            // the last value, kept while new work for changed deps runs
  std::optional<std::string> error;  // the last failure, described for the log and the screen
  bool operator==(const AsyncState&) const = default;
};

namespace detail {

template <class T>
struct AsyncSlot : HookSlot {
  AsyncState<T> state;
  std::unique_ptr<TaskScope> scope;
  unsigned generation = 0;
  void unmount() override { scope.reset(); }
};

}  // namespace detail

// Runs `start(signal)` (answering a Task<T>) after the first render and again whenever `deps`
// change; the previous run is cancelled through its signal, and only the latest run's outcome
// is shown. Unmounting cancels the work in flight.
template <class Start, class... Deps>
auto useAsync(Start start, std::tuple<Deps...> deps)
    -> const AsyncState<std::decay_t<decltype(start(std::declval<const CancellationSignal&>()).result())>>& {
  using T = std::decay_t<decltype(start(std::declval<const CancellationSignal&>()).result())>;
  auto& scope = detail::currentScope();
  Platform& platform = scope.renderer->platform();
  auto& slot = detail::hookSlot<detail::AsyncSlot<T>>();
  if (!slot.scope) {
    slot.scope =
        std::make_unique<TaskScope>([&platform](std::exception_ptr e) { logError(platform, "view.async", e); });
  }
  auto* self = &slot;
  std::weak_ptr<FiberHandle> owner = scope.fiber->handle;
  useEffect(
      [self, owner, start]() mutable {
        self->scope->cancelAll();
        const unsigned generation = ++self->generation;
        if (!self->state.pending) {
          self->state.pending = true;
          detail::rerender(owner);
        }
        auto task = start(self->scope->signal());
        self->scope->spawn(task);
        task.onSettled([self, owner, generation](const auto& done) {
          auto handle = owner.lock();
          if (!handle || !handle->fiber || generation != self->generation) return;
          self->state.pending = false;
          try {
            self->state.value = done.result();
            self->state.error.reset();
          } catch (...) {
            self->state.error = describeError(std::current_exception());
          }
          detail::rerender(owner);
        });
      },
      std::move(deps));
  return slot.state;
}

// A child element passed through a provider or layout component.
struct ChildProps {
  Element child;
};

}  // namespace tw::view
