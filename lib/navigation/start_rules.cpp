#include "lib/navigation/start_rules.h"

#include <cctype>

namespace tw::nav {

IndexDestination resolveIndexDestination(bool sessionReady, bool signedIn, std::string_view) {
  if (!sessionReady) return IndexDestination::Pending;
  return signedIn ? IndexDestination::App : IndexDestination::Auth;
}

bool isJointInvitePath(std::string_view path) {
  constexpr std::string_view kPrefix = "/joint-invite/";
  if (!path.starts_with(kPrefix) || path.size() == kPrefix.size()) return false;
  for (char c : path.substr(kPrefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace tw::nav
