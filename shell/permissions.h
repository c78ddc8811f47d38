// What the page may ask of the shell: every operation of the message channel, the service that
// answers it, and the permission that grants it; and which window holds which permissions.
// Only the window `main` holds any.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "lib/core/result.h"

namespace tw::shell {

struct Operation {
  std::string_view op;          // as the page names it
  std::string_view service;     // the NativeService that answers it
  std::string_view permission;  // what a window must be granted to call it
  std::string_view command;     // the native command behind it
};

inline constexpr std::string_view kHttpPermission = "http:default";
inline constexpr std::string_view kDialogPermission = "dialog:allow-message";
inline constexpr std::string_view kKeychainPermission = "allow-session-keychain";

inline constexpr std::array kOperations{
    Operation{"http.start", "http", kHttpPermission, "start a request"},
    Operation{"http.send", "http", kHttpPermission, "send it and receive the response head"},
    Operation{"http.read", "http", kHttpPermission, "read the response body"},
    Operation{"http.cancel", "http", kHttpPermission, "cancel the request"},
    Operation{"http.release", "http", kHttpPermission, "release the response body"},
    Operation{"dialog.message", "dialog", kDialogPermission, "show a message dialog"},
    Operation{"keychain.read", "app", kKeychainPermission, "read_refresh_token"},
    Operation{"keychain.write", "app", kKeychainPermission, "write_refresh_token"},
};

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
