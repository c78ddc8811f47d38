#pragma once
// Work that a component starts on demand, such as a form's submission.
//
//   const Action<Credentials> signIn = useAction([auth, router](Credentials c) -> Task<void> {
//     const auto outcome = co_await auth->signIn(c.email, c.password);
//     if (outcome) router->replace("/(tabs)");
//   });
//   ... onSubmit([signIn, fields] { signIn(fields.get()); }) ... signIn.pending() ...
//
// One run at a time: a second start while one is pending is ignored, decided the moment the first
// starts rather than at the next render, so that Enter in a field and a click on the button in
// the same instant send one request. A run belongs to the component: once the component is gone
// it stops at its next await (see lib/core/task.h), so nothing it does after an await can write
// the state or navigate from a screen that is no longer shown. The function's captures stay alive
// until its run has ended, even when a later render hands the hook a new function.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "lib/core/task_scope.h"
#include "lib/logging/log.h"
#include "lib/view/device_hooks.h"
#include "lib/view/hooks.h"

namespace tw::view {

// What a component shows of its action.
struct ActionStatus {
  bool pending = false;
  std::optional<std::string> error;  // the last run's failure, described; cleared by the next run
  bool operator==(const ActionStatus&) const = default;
};

namespace detail {

template <class... Args>
struct ActionCore {
  std::function<Task<void>(Args...)> latest;
  std::unique_ptr<TaskScope> scope;  // gone once the component is
  bool running = false;
  std::optional<State<ActionStatus>> status;
};

template <class... Args>
struct ActionSlot : HookSlot {
  std::shared_ptr<ActionCore<Args...>> core = std::make_shared<ActionCore<Args...>>();
  void unmount() override { core->scope.reset(); }
};

template <class Fn>
struct ActionSignature : ActionSignature<decltype(&Fn::operator())> {};
template <class C, class... Args>
struct ActionSignature<Task<void> (C::*)(Args...) const> {
  template <template <class...> class To>
  using Apply = To<std::decay_t<Args>...>;
};
template <class C, class... Args>
struct ActionSignature<Task<void> (C::*)(Args...)> : ActionSignature<Task<void> (C::*)(Args...) const> {};

}  // namespace detail

template <class... Args>
class Action {
 public:
  explicit Action(std::shared_ptr<detail::ActionCore<Args...>> core) : core_(std::move(core)) {}

  bool pending() const { return core_->status->get().pending; }
  const std::optional<std::string>& error() const { return core_->status->get().error; }

  // Starts a run; answers false (doing nothing) while one is pending or after the component is gone.
  bool operator()(Args... args) const {
    auto core = core_;
    if (core->running || !core->scope) return false;
    core->running = true;
    core->status->set(ActionStatus{true, std::nullopt});
    auto run = std::make_shared<std::function<Task<void>(Args...)>>(core->latest);
    Task<void> task = (*run)(std::move(args)...);
    core->scope->spawn(task);
    task.onSettled([core, run](const Task<void>& done) {
      if (!core->scope) return;
      core->running = false;
      ActionStatus settled;
      try {
        done.result();
      } catch (...) {
        settled.error = describeError(std::current_exception());
      }
      core->status->set(std::move(settled));
    });
    return true;
  }

  bool operator==(const Action& other) const { return core_ == other.core_; }

 private:
  std::shared_ptr<detail::ActionCore<Args...>> core_;
};

namespace detail {

template <class... Args, class Fn>
Action<Args...> useActionOf(Fn fn, std::type_identity<Action<Args...>>) {
  const Logger log = useLogger();
  const State<ActionStatus> status = useState(ActionStatus{});
  auto& slot = hookSlot<ActionSlot<Args...>>();
  auto& core = *slot.core;
  if (!core.status) {
    core.status = status;
    core.scope =
        std::make_unique<TaskScope>([log](std::exception_ptr e) { log.error("view.action", describeError(e)); });
  }
  core.latest = std::move(fn);
  return Action<Args...>(slot.core);
}

}  // namespace detail

// The component's action running `fn` (a function answering a Task<void>, whose parameters are
// the action's); a run starts the function of the latest render.
template <class Fn>
auto useAction(Fn fn) {
  using A = typename detail::ActionSignature<Fn>::template Apply<Action>;
  return detail::useActionOf(std::move(fn), std::type_identity<A>{});
}

}  // namespace tw::view
