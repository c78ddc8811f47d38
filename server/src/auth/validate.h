#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw::server::auth {

constexpr std::size_t kMinPasswordChars = 8;
constexpr std::size_t kMaxPasswordBytes = 1024;

// The address trimmed and lower-cased, when it looks deliverable: one "@", a non-empty local
// part, a dotted domain, no spaces or control characters, at most 254 bytes.
std::optional<std::string> normalizeEmail(std::string_view raw);

bool acceptablePassword(std::string_view password);

}  // namespace tw::server::auth
