#pragma once
// The on-device demo identity: a user who never reaches the server, whose ledger stays on this
// device. Other features use isLocalDemoUid / isLocalDemoUser to keep the demo user's data local
// (no server sync, no backups, no shared ledgers).
#include <optional>
#include <string>
#include <string_view>

#include "lib/auth/session_user.h"
#include "lib/core/result.h"
#include "lib/platform/platform.h"

namespace tw::auth {

inline constexpr std::string_view kLocalDemoUidPrefix = "local-demo:";
// A placeholder under a reserved domain: nothing can ever be delivered to it.
inline constexpr std::string_view kLocalDemoEmail = "demo@tallywise.invalid";

// The demo uid of this device: the prefix and the device id, which is created (a random UUID)
// and stored the first time it is needed.
std::string localDemoUidForDevice(Platform& platform);
SessionUser buildLocalDemoUser(std::string uid);
bool isLocalDemoUid(std::string_view uid);
bool isLocalDemoUser(const std::optional<SessionUser>& user);
bool isLocalDemoUser(const SessionUser& user);
// The desktop build offers demo mode on the sign-in screen.
inline constexpr bool isLocalDemoLoginAvailable() { return true; }

// Stores `uid` as the demo session to resume at the next start; refuses a uid that is no demo uid.
Result<void> activateLocalDemoSession(Storage& storage, const std::string& uid);
// The stored demo session's uid, if it is one.
std::optional<std::string> storedLocalDemoUid(Storage& storage);
void clearLocalDemoSession(Storage& storage);

}  // namespace tw::auth
