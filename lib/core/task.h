#pragma once
// The front end's one asynchronous type. A Task starts running when it is created (like a
// JavaScript async function), keeps going when nobody holds it any more, and hands its value or
// exception to whoever awaits it. Everything runs on the single event loop, so no locking.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "lib/core/coro.h"

namespace tw {

namespace detail {

template <class T>
struct TaskState {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::variant<std::monostate, Stored, std::exception_ptr> outcome;
  bool done = false;
  std::vector<std::function<void()>> continuations;

  void finish() {
    done = true;
    auto pending = std::move(continuations);
    continuations.clear();
    for (auto& next : pending) next();
  }
  void whenDone(std::function<void()> next) {
    if (done)
      next();
    else
      continuations.push_back(std::move(next));
  }
  Stored take() {
    if (outcome.index() == 2) std::rethrow_exception(std::get<2>(outcome));
    return std::get<1>(outcome);
  }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using State = detail::TaskState<T>;

  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool done() const { return state_->done; }
  // The value of a finished task (rethrows its exception). Only valid when done().
  decltype(auto) result() const { return state_->take(); }
  // Runs `next` once the task has finished (at once if it already has).
  void onDone(std::function<void()> next) const { state_->whenDone(std::move(next)); }
  // Runs `next` with the finished task. Unlike a continuation that holds a copy of the task, it
  // keeps nothing alive: a task that never finishes is freed with its last holder.
  void onSettled(std::function<void(const Task&)> next) const {
    std::weak_ptr<State> weak = state_;
    state_->whenDone([weak, next = std::move(next)] {
      if (auto state = weak.lock()) next(Task(std::move(state)));
    });
  }

  // co_await support.
  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(coro::coroutine_handle<> waiter) const {
    state_->whenDone([waiter]() mutable { waiter.resume(); });
  }
  auto await_resume() const {
    if constexpr (std::is_void_v<T>)
      state_->take();
    else
      return state_->take();
  }

  struct promise_type;

 private:
  std::shared_ptr<State> state_;
};

namespace detail {

template <class T>
struct PromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  coro::suspend_never initial_suspend() noexcept { return {}; }
  coro::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    state->outcome.template emplace<2>(std::current_exception());
    state->finish();
  }
};

}  // namespace detail

template <class T>
struct Task<T>::promise_type : detail::PromiseBase<T> {
  Task get_return_object() { return Task(this->state); }
  template <class U>
  void return_value(U&& value) {
    this->state->outcome.template emplace<1>(std::forward<U>(value));
    this->state->finish();
  }
};

template <>
struct Task<void>::promise_type : detail::PromiseBase<void> {
  Task get_return_object() { return Task(this->state); }
  void return_void() {
    state->outcome.emplace<1>();
    state->finish();
  }
};

// The resolving side of a Task that is completed by a callback rather than a coroutine
// (a timer, a platform answer). Resolving twice is ignored: the first outcome wins.
template <class T = void>
class Deferred {
 public:
  using State = detail::TaskState<T>;
  Deferred() : state_(std::make_shared<State>()) {}

  Task<T> task() const { return Task<T>(state_); }
  bool settled() const { return state_->done; }

  template <class U = T>
  requires(!std::is_void_v<U>) void resolve(U value) const {
    if (state_->done) return;
    state_->outcome.template emplace<1>(std::move(value));
    state_->finish();
  }
  void resolve() const requires std::is_void_v<T> {
    if (state_->done) return;
    state_->outcome.template emplace<1>();
    state_->finish();
  }
  void reject(std::exception_ptr error) const {
    if (state_->done) return;
    state_->outcome.template emplace<2>(std::move(error));
    state_->finish();
  }

 private:
  std::shared_ptr<State> state_;
};

template <class T>
Task<T> resolved(T value) {
  Deferred<T> d;
  d.resolve(std::move(value));
  return d.task();
}

inline Task<void> resolved() {
  Deferred<void> d;
  d.resolve();
  return d.task();
}

}  // namespace tw
