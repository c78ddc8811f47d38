#pragma once
// Glue between long-lived provider objects (which own state and announce changes through a
// Signal) and the components that show that state.
#include "lib/core/signal.h"
#include "lib/view/hooks.h"

namespace tw::view {

// Holds the subscription that `subscribe` makes for as long as the component is mounted; a new
// `source` (the object subscribed to) replaces it.
template <class Subscribe>
void useSubscription(const void* source, Subscribe subscribe) {
  useEffect([subscribe] {
    auto subscription = std::make_shared<Subscription>(subscribe());
    return [subscription] { subscription->reset(); };
  }, deps(source));
}

// Re-renders the calling component whenever `signal` fires, for as long as it is mounted.
inline void useSignal(Signal<>& signal) {
  auto forceUpdate = useForceUpdate();
  useSubscription(&signal, [&signal, forceUpdate] { return signal.subscribe(forceUpdate); });
}

// The latest value a signal carried, starting from `initial`; re-renders on every change.
template <class T>
T useSignalValue(Signal<T>& signal, T initial) {
  // No structured binding: clang 14 cannot capture one in a lambda.
  auto state = useState(std::move(initial));
  const T& value = state.first;
  StateSetter<T> setValue = state.second;
  useSubscription(&signal, [&signal, setValue] { return signal.subscribe([setValue](T next) { setValue(next); }); });
  return value;
}

// A child element passed through a provider or layout component.
struct ChildProps {
  Element child;
};

}  // namespace tw::view
