#pragma once
// One submission of a form at a time. The guard is set the moment a submission starts rather
// than at the next render, so that Enter in a field and a click on the button in the same
// instant send one request. It also tells work that finishes later whether the screen that
// started it is still shown.
#include <memory>

#include "lib/core/lifetime.h"
#include "lib/view/hooks.h"

namespace tw {

class SubmitGuard {
 public:
  SubmitGuard(std::shared_ptr<bool> running, view::State<bool> busy, LifetimeToken screen)
      : running_(std::move(running)), busy_(std::move(busy)), screen_(std::move(screen)) {}

  // What the screen shows: a spinner, disabled buttons.
  bool busy() const { return busy_.get(); }
  // False while a submission runs; otherwise marks one as running.
  bool begin() const {
    if (*running_) return false;
    *running_ = true;
    busy_.set(true);
    return true;
  }
  void end() const {
    *running_ = false;
    busy_.set(false);
  }
  // The screen is still mounted: its state may change and it may navigate.
  bool screenShown() const { return screen_.alive(); }

 private:
  std::shared_ptr<bool> running_;
  view::State<bool> busy_;
  LifetimeToken screen_;
};

inline SubmitGuard useSubmitGuard() {
  auto& running = view::useRef<std::shared_ptr<bool>>();
  if (!running) running = std::make_shared<bool>(false);
  const view::State<bool> busy = view::useState(false);
  const Lifetime& screen = view::useRef<Lifetime>();
  return SubmitGuard(running, busy, screen.token());
}

}  // namespace tw
