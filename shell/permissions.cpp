/*
 * Authorizes one page call. The operation is looked up by name in the table, and then some grant
 * for the calling window must list that operation's permission.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <string>

namespace tw::shell {

Result<const Operation*> authorize(std::string_view window, std::string_view op, std::span<const WindowGrant> grants,
                                   std::span<const Operation> operations) {
  // An unknown name fails before any grant is checked, so it reports "not found" even for a window
  // that holds no grants.
  const auto entry = std::find_if(operations.begin(), operations.end(), [&](const Operation& o) { return o.op == op; });
  if (entry == operations.end()) return Error{"command " + std::string(op) + " not found"};
  const bool granted = std::any_of(grants.begin(), grants.end(), [&](const WindowGrant& g) {
    return g.window == window &&
           std::find(g.permissions.begin(), g.permissions.end(), entry->permission) != g.permissions.end();
  });
  if (!granted) {
    return Error{"command " + std::string(op) + " not allowed on window " + std::string(window) + " (it needs " +
                 std::string(entry->permission) + ")"};
  }
  return &*entry;
}

}  // namespace tw::shell
