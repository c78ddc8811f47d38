#pragma once
// Values provided to a subtree (the application's stores, the theme, the language) and read by
// the components inside it. Kept apart from the other hooks so that a header naming a context
// needs only the element tree, not the renderer.
#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/view/element.h"

namespace tw::view {

namespace detail {
// The nearest provision of `context` around the component rendering now; null outside them all.
const void* contextLookup(const void* context);
}  // namespace detail

template <class T>
class Context;

// One context with its value, for provideAll.
template <class T>
struct Provision {
  const Context<T>* context;
  T value;
};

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
    e.payload = std::move(p);
    e.children.push_back(std::move(child));
    return e;
  }
  Provision<T> with(T value) const { return {this, std::move(value)}; }

 private:
  const char* providerName_;
};

// `child` inside every provision, the first outermost: one flat list however many values the
// tree is given.
inline Element provideAll(Element child) { return child; }

template <class T, class... Rest>
Element provideAll(Element child, Provision<T> first, Rest... rest) {
  return first.context->provide(std::move(first.value), provideAll(std::move(child), std::move(rest)...));
}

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
