/*
 * Checks for the invite prefix followed by a non-empty token of letters, digits, "_" and "-".
 */
#include "lib/navigation/invite_path.h"

#include <cctype>

namespace tw::nav {

bool isJointInvitePath(std::string_view path) {
  constexpr std::string_view kPrefix = "/joint-invite/";
  if (!path.starts_with(kPrefix) || path.size() == kPrefix.size()) return false;
  for (char c : path.substr(kPrefix.size())) {
    // The cast keeps isalnum defined for bytes above 127.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace tw::nav
