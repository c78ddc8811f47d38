#pragma once
// Whether the owner of a callback is still there when the callback runs. An object whose
// callbacks can outlive it (timers, answers from the platform, posted work) holds a Lifetime and
// hands out tokens; the lifetime ends when the object is destroyed or calls end().
//
//   timer_ = platform_.setTimeout(ms, lifetime_.guard([this] { tick(); }));
#include <memory>
#include <utility>

namespace tw {

class LifetimeToken {
 public:
  LifetimeToken() = default;
  bool alive() const { return !owner_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  friend class Lifetime;
  explicit LifetimeToken(std::weak_ptr<const void> owner) : owner_(std::move(owner)) {}
  std::weak_ptr<const void> owner_;
};

class Lifetime {
 public:
  Lifetime() = default;
  // A copied or moved owner is a new owner: tokens belong to the object that made them.
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }

  LifetimeToken token() const { return LifetimeToken(state_); }
  bool alive() const { return state_ != nullptr; }
  // Ends the lifetime early (before the owner's own members are torn down, say).
  void end() { state_.reset(); }
  // Ends the lifetime and begins a new one: only tokens handed out from now on are alive.
  void renew() { state_ = std::make_shared<int>(0); }

  // `fn` wrapped so that it does nothing once the lifetime has ended.
  template <class Fn>
  auto guard(Fn fn) const {
    return [token = token(), fn = std::move(fn)](auto&&... args) mutable {
      if (token.alive()) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<const void> state_ = std::make_shared<int>(0);
};

}  // namespace tw
