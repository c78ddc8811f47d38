#pragma once
// What the server records about the device a session was created on.
#include <string>
#include <string_view>

namespace tw::api {

inline constexpr std::size_t kDeviceLabelMax = 120;

// "Chrome · Linux" from the web view's user agent; "Web" without one.
std::string deviceLabel(std::string_view userAgent);
inline constexpr const char* kDevicePlatform = "web";

}  // namespace tw::api
