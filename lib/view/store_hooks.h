#pragma once
// Glue between long-lived provider objects (which own state and announce changes through a
// Signal) and the components that show that state.
#include "lib/core/signal.h"
#include "lib/view/hooks.h"

namespace tw::view {

// Re-renders the calling component whenever `signal` fires, for as long as it is mounted.
inline void useSignal(Signal<>& signal) {
  auto forceUpdate = useForceUpdate();
  useEffect([&signal, forceUpdate] {
    auto subscription = std::make_shared<Subscription>(signal.subscribe(forceUpdate));
    return [subscription] { subscription->reset(); };
  }, deps(static_cast<const void*>(&signal)));
}

// The latest value a signal carried, starting from `initial`; re-renders on every change.
template <class T>
T useSignalValue(Signal<T>& signal, T initial) {
  // No structured binding: clang 14 cannot capture one in a lambda.
  auto state = useState(std::move(initial));
  const T& value = state.first;
  StateSetter<T> setValue = state.second;
  useEffect([&signal, setValue] {
    auto subscription = std::make_shared<Subscription>(signal.subscribe([setValue](T next) { setValue(next); }));
    return [subscription] { subscription->reset(); };
  }, deps(static_cast<const void*>(&signal)));
  return value;
}

// A child element passed through a provider or layout component.
struct ChildProps {
  Element child;
};

}  // namespace tw::view
