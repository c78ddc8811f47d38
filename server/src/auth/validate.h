#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw::server::auth {

constexpr std::size_t kMinPasswordChars = 8;
constexpr std::size_t kMaxPasswordBytes = 1024;

// The address trimmed, in Unicode normal form NFKC and lower-cased (ASCII letters), when it looks
// deliverable: one "@", a non-empty local part, a dotted domain, no spaces, no control, format
// or bidirectional characters, at most 254 bytes.
std::optional<std::string> normalizeEmail(std::string_view raw);

bool acceptablePassword(std::string_view password);

}  // namespace tw::server::auth
