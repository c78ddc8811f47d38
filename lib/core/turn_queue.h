#pragma once
// Asynchronous steps that must not interleave at their waits take turns: each waits until every
// step that asked before it has ended. A turn lasts as long as the token it hands out is held,
// and ends however the step ends (a value, an error or an exception).
//
//   auto turn = co_await queue.wait();
//   ... reads and writes that no other turn may split ...
#include <memory>

#include "lib/core/task.h"

namespace tw {

class TurnQueue {
 public:
  using Turn = std::shared_ptr<void>;

  Task<Turn> wait() {
    Task<void> previous = last_;
    Deferred<void> ended;
    last_ = ended.task();
    co_await previous;
    co_return Turn(nullptr, [ended](void*) { ended.resolve(); });
  }

  // Whether no turn is held or waited for.
  bool idle() const { return last_.done(); }

 private:
  Task<void> last_ = resolved();
};

}  // namespace tw
