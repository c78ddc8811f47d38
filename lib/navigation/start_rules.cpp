/*
 * Waits for the session, then sends signed-in users to the app and everyone else to sign-in.
 */
#include "lib/navigation/start_rules.h"

namespace tw::nav {

IndexDestination resolveIndexDestination(bool sessionReady, bool signedIn, std::string_view) {
  if (!sessionReady) return IndexDestination::Pending;
  return signedIn ? IndexDestination::App : IndexDestination::Auth;
}

}  // namespace tw::nav
