/*
 * Turns a sign-out task into a bool: a throw from starting or awaiting it is caught, logged as an
 * error, and answered false.
 */
#include "components/desktop/sign_out_flow.h"

#include <exception>

#include "lib/logging/log.h"

namespace tw {

Task<bool> signOutOrLog(Logger log, std::function<Task<void>()> signOut) {
  std::exception_ptr failure;
  try {
    Task<void> signingOut = signOut();
    co_await signingOut;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  log.error("sidebar.signOut", describeError(failure));
  co_return false;
}

}  // namespace tw
