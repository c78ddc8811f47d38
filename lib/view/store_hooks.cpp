/*
 * Keeps one TaskScope per component in a hook slot, created on first use and dropped on unmount,
 * logging its failures under "unhandledrejection".
 */
#include "lib/view/store_hooks.h"

namespace tw::view {

namespace {

struct TaskScopeSlot : HookSlot {
  std::unique_ptr<TaskScope> scope;
  void unmount() override { scope.reset(); }
};

}  // namespace

TaskScope& useTaskScope() {
  Platform& platform = usePlatform();
  auto& slot = detail::hookSlot<TaskScopeSlot>();
  if (!slot.scope) {
    slot.scope =
        std::make_unique<TaskScope>([&platform](std::exception_ptr e) { logError(platform, "unhandledrejection", e); });
  }
  return *slot.scope;
}

}  // namespace tw::view
