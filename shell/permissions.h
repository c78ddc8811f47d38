// What the page may ask of the shell: every operation of the message channel, the service that
// answers it, and the permission that grants it; and which window holds which permissions.
// Only the window `main` holds any.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "lib/core/result.h"
#include "lib/protocol/native.h"

namespace tw::shell {

// The operations come from the one table the page's typed calls are generated from.
using Operation = protocol::NativeOperationInfo;
inline constexpr const auto& kOperations = protocol::kNativeOperations;

inline constexpr std::string_view kHttpPermission = "http:default";
inline constexpr std::string_view kDialogPermission = "dialog:allow-message";
inline constexpr std::string_view kKeychainPermission = "allow-session-keychain";

// A permission in the table that no window could be granted would be a typo in one or the other.
static_assert(std::all_of(kOperations.begin(), kOperations.end(), [](const Operation& operation) {
  return operation.permission == kHttpPermission || operation.permission == kDialogPermission ||
         operation.permission == kKeychainPermission;
}));

struct WindowGrant {
  std::string_view window;
  std::span<const std::string_view> permissions;
};

inline constexpr std::array<std::string_view, 3> kMainWindowPermissions{kHttpPermission, kDialogPermission,
                                                                        kKeychainPermission};
inline constexpr std::array kWindowGrants{WindowGrant{"main", kMainWindowPermissions}};

// The operation when `window` may call it. Otherwise "command <op> not found" for a name that
// is not in `operations`, or "command <op> not allowed on window <window>" for one not granted.
[[nodiscard]] Result<const Operation*> authorize(std::string_view window, std::string_view op,
                                                 std::span<const WindowGrant> grants = kWindowGrants,
                                                 std::span<const Operation> operations = kOperations);

}  // namespace tw::shell
