#pragma once
// What the sign-in forms check before anything is sent, with the browser's own string rules:
// white space as String.prototype.trim sees it, lower case as toLowerCase makes it, and a
// password's length in UTF-16 units, as the server counts it.
#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::size_t kMinPasswordLength = 8;

// Nothing but white space.
bool isBlank(std::string_view text);
// The address as the verification screen shows it: trimmed and lower-cased.
std::string normalizedEmail(std::string_view typed);
bool isPasswordTooShort(std::string_view password);

}  // namespace tw
