// Coroutines and their owners: work stops at its next await once whoever started it is gone.
#include "lib/core/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lib/core/task_scope.h"

namespace tw {
namespace {

// Counts the destruction of a coroutine's locals, to see that an abandoned frame is freed.
struct Local {
  int* destroyed;
  explicit Local(int* d) : destroyed(d) {}
  Local(const Local&) = delete;
  ~Local() { ++*destroyed; }
};

// A long-lived object whose member coroutines end with it.
class Store {
 public:
  explicit Store(std::vector<std::string>& writes) : writes_(writes) {}

  // Store is a TaskOwner, so the promise binds this coroutine to the store's lifetime through the
  // object argument. If the store is gone when `answer` settles, the frame is destroyed instead of
  // resumed.
  Task<int> fetch(Task<int> answer, int* localsDestroyed) {
    Local local(localsDestroyed);
    const int value = co_await answer;
    writes_.push_back("fetched " + std::to_string(value));
    co_return value;
  }
  LifetimeToken taskLifetime() const { return lifetime_.token(); }

 private:
  std::vector<std::string>& writes_;
  // Declared last, so it is torn down first and ends the coroutines' lifetime before writes_ goes.
  Lifetime lifetime_;
};

static_assert(TaskOwner<Store>);

// A component's work: a free coroutine with no owner of its own, spawned in the component's scope.
Task<void> submit(Task<int> answer, std::vector<std::string>& writes, int* localsDestroyed) {
  Local local(localsDestroyed);
  const int value = co_await answer;
  writes.push_back("submitted " + std::to_string(value));
}

bool abandoned(const Task<int>& task) {
  try {
    (void)task.result();
  } catch (const TaskAbandoned&) {
    return true;
  }
  return false;
}

TEST(TaskOwners, AMemberCoroutineStopsAtItsNextAwaitOnceItsObjectIsGone) {
  std::vector<std::string> writes;
  int destroyed = 0;
  Deferred<int> kept, dropped;
  auto store = std::make_unique<Store>(writes);
  Task<int> finished = store->fetch(kept.task(), &destroyed);
  Task<int> stopped = store->fetch(dropped.task(), &destroyed);
  kept.resolve(1);
  // Ending the store kills its Lifetime while `stopped` still waits. Resolving `dropped` then
  // finds the ownership abandoned, destroys the frame, and fails the task with TaskAbandoned.
  store.reset();
  dropped.resolve(2);

  EXPECT_EQ(writes, (std::vector<std::string>{"fetched 1"}));
  EXPECT_EQ(finished.result(), 1);
  ASSERT_TRUE(stopped.done()) << "an awaiter of the stopped task hears of it";
  EXPECT_TRUE(abandoned(stopped));
  // One Local is destroyed when `finished` returns normally, and one when the abandoned frame is
  // destroyed.
  EXPECT_EQ(destroyed, 2) << "the stopped frame's locals are destroyed, not leaked";
}

TEST(TaskOwners, SpawnedWorkWithoutAnOwnerBelongsToTheScope) {
  std::vector<std::string> writes;
  int destroyed = 0;
  Deferred<int> answer;
  {
    // With a null failure handler, spawn's onSettled callback returns at once.
    TaskScope scope(nullptr);
    // submit has no TaskOwner argument, so the scope's token binds it. The scope ends before
    // `answer` resolves, so nothing is written and only the Local's destructor runs.
    scope.spawn(submit(answer.task(), writes, &destroyed));
  }
  answer.resolve(7);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(destroyed, 1);
}

TEST(TaskOwners, AStoreKeepsItsWorkWhenTheScopeOfAScreenThatStartedItEnds) {
  std::vector<std::string> writes;
  int destroyed = 0;
  Store store(writes);
  Deferred<int> answer;
  {
    TaskScope screen(nullptr);
    // fetch was already bound to the store when it was created, and bindOwner keeps the first
    // owner, so the screen's end leaves it running.
    screen.spawn(store.fetch(answer.task(), &destroyed));
  }
  answer.resolve(3);
  EXPECT_EQ(writes, (std::vector<std::string>{"fetched 3"}));
}

TEST(TaskOwners, CancellingAScopeStopsOnlyWhatWasStartedBefore) {
  std::vector<std::string> writes;
  int destroyed = 0;
  Deferred<int> early, late;
  TaskScope scope(nullptr);
  scope.spawn(submit(early.task(), writes, &destroyed));
  // renew() kills the token held by the early task; the late task is bound to the new lifetime.
  scope.cancelAll();
  scope.spawn(submit(late.task(), writes, &destroyed));
  early.resolve(1);
  late.resolve(2);
  EXPECT_EQ(writes, (std::vector<std::string>{"submitted 2"}));
}

TEST(TaskOwners, WorkThatNeverWaitsFinishesBeforeItCanBeStopped) {
  std::vector<std::string> writes;
  int destroyed = 0;
  auto store = std::make_unique<Store>(writes);
  // resolved(5) is already done, so await_ready is true and the coroutine runs to the end before
  // reset, with no await at which to stop.
  Task<int> task = store->fetch(resolved(5), &destroyed);
  store.reset();
  EXPECT_EQ(task.result(), 5);
  EXPECT_EQ(writes, (std::vector<std::string>{"fetched 5"}));
}

}  // namespace
}  // namespace tw
