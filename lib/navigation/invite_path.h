#pragma once
// The path of an invitation to a shared ledger. The session remembers one opened without a session
// and first-run setup never interrupts one, so the shape lives here, below both.
#include <string_view>

namespace tw::nav {

// "/joint-invite/<token>", the token of letters, digits, "_" and "-" only.
bool isJointInvitePath(std::string_view path);

}  // namespace tw::nav
