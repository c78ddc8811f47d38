#include "components/desktop/sign_out_flow.h"

#include <exception>

#include "lib/logging/log.h"

namespace tw {

Task<void> signOutThenLeave(Platform& platform, SignOutBusy busy, std::function<Task<void>()> signOut,
                            std::function<void()> leave) {
  if (*busy) co_return;
  *busy = true;
  std::exception_ptr failure;
  try {
    co_await signOut();
  } catch (...) {
    failure = std::current_exception();
  }
  *busy = false;
  if (failure) {
    logError(platform, "sidebar.signOut", failure);
    co_return;
  }
  leave();
}

}  // namespace tw
