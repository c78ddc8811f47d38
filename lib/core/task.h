#pragma once
// The front end's one asynchronous type. A Task starts running when it is created (like a
// JavaScript async function), keeps going when nobody holds it any more, and hands its value or
// exception to whoever awaits it. Everything runs on the single event loop, so no locking.
//
// A coroutine may have an owner, whose end stops it: it is never resumed again after an await
// that finishes once the owner is gone, its frame is destroyed instead (running its locals'
// destructors), and its task fails with TaskAbandoned. The owner is
//   - the first argument that is a TaskOwner (for a member coroutine, the object itself), or
//   - the TaskScope that the task is spawned in, when it had none (a component's work).
// So no coroutine checks by hand whether the screen or provider that started it is still there.
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "lib/core/coro.h"
#include "lib/core/lifetime.h"

namespace tw {

// The failure of a task whose owner ended while it was waiting.
class TaskAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "the task's owner ended while it was waiting"; }
};

// An object whose coroutines end with it: it answers the token of a Lifetime that it declares as
// its last member, so that the lifetime ends before any other member is torn down (a member's
// destructor may settle work that one of those coroutines awaits).
template <class T>
concept TaskOwner = requires(const T& owner) {
  { owner.taskLifetime() } -> std::same_as<LifetimeToken>;
};

namespace detail {

template <class First, class... Rest>
LifetimeToken ownerToken(const First& first, const Rest&... rest) {
  if constexpr (TaskOwner<First>)
    return first.taskLifetime();
  else if constexpr (sizeof...(Rest) > 0)
    return ownerToken(rest...);
  else
    return {};
}

// One coroutine's bond to its owner.
struct Ownership {
  LifetimeToken owner;
  bool owned = false;
  void bind(LifetimeToken token) {
    if (owned) return;
    owner = std::move(token);
    owned = true;
  }
  bool abandoned() const { return owned && !owner.alive(); }
};

template <class T>
struct TaskState {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::variant<std::monostate, Stored, std::exception_ptr> outcome;
  bool done = false;
  std::vector<std::function<void()>> continuations;
  Ownership ownership;  // of the coroutine that completes this state, if one does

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

template <class Promise>
void resumeUnlessAbandoned(coro::coroutine_handle<Promise> waiter);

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

  // Binds the coroutine behind this task to `owner`, unless it has an owner already.
  void bindOwner(LifetimeToken owner) const { state_->ownership.bind(std::move(owner)); }

  // co_await support.
  bool await_ready() const noexcept { return state_->done; }
  template <class Promise>
  void await_suspend(coro::coroutine_handle<Promise> waiter) const {
    state_->whenDone([waiter]() mutable { detail::resumeUnlessAbandoned(waiter); });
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

  PromiseBase() = default;
  // The compiler hands a coroutine's arguments to its promise: this is how the owner is found.
  template <class... Args>
  explicit PromiseBase(const Args&... args) {
    if (LifetimeToken owner = ownerToken(args...); owner.alive()) state->ownership.bind(std::move(owner));
  }

  // Drops the frame of a coroutine whose owner is gone and fails its task; anyone awaiting the
  // task hears of it.
  static void abandon(coro::coroutine_handle<> frame, std::shared_ptr<TaskState<T>> state) {
    frame.destroy();
    state->outcome.template emplace<2>(std::make_exception_ptr(TaskAbandoned()));
    state->finish();
  }

  coro::suspend_never initial_suspend() noexcept { return {}; }
  coro::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    state->outcome.template emplace<2>(std::current_exception());
    state->finish();
  }
};

template <class Promise>
void resumeUnlessAbandoned(coro::coroutine_handle<Promise> waiter) {
  if constexpr (requires(Promise & p) { p.state->ownership; }) {
    auto& promise = waiter.promise();
    if (promise.state->ownership.abandoned()) return Promise::abandon(waiter, promise.state);
  }
  waiter.resume();
}

}  // namespace detail

template <class T>
struct Task<T>::promise_type : detail::PromiseBase<T> {
  using detail::PromiseBase<T>::PromiseBase;
  Task get_return_object() { return Task(this->state); }
  template <class U>
  void return_value(U&& value) {
    this->state->outcome.template emplace<1>(std::forward<U>(value));
    this->state->finish();
  }
};

template <>
struct Task<void>::promise_type : detail::PromiseBase<void> {
  using detail::PromiseBase<void>::PromiseBase;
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
