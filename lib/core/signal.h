#pragma once
// A list of listeners that a provider notifies. Subscribing answers an RAII handle: a component
// that goes away cannot be called afterwards.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tw {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class Signal {
 public:
  using Listener = std::function<void(Args...)>;

  [[nodiscard]] Subscription subscribe(Listener listener) {
    auto slot = std::make_shared<Listener>(std::move(listener));
    listeners_->push_back(slot);
    std::weak_ptr<std::vector<std::shared_ptr<Listener>>> list = listeners_;
    return Subscription([list, raw = slot.get()] {
      if (auto l = list.lock()) std::erase_if(*l, [raw](const auto& s) { return s.get() == raw; });
    });
  }

  // Listeners added or removed while emitting take effect from the next emission; a listener
  // removed during this one is not called.
  void emit(Args... args) const {
    auto snapshot = *listeners_;
    for (const auto& slot : snapshot) {
      bool stillSubscribed = false;
      for (const auto& s : *listeners_) stillSubscribed |= (s == slot);
      if (stillSubscribed) (*slot)(args...);
    }
  }

  bool empty() const { return listeners_->empty(); }

 private:
  std::shared_ptr<std::vector<std::shared_ptr<Listener>>> listeners_ =
      std::make_shared<std::vector<std::shared_ptr<Listener>>>();
};

}  // namespace tw
