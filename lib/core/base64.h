#pragma once
// Standard Base64 (RFC 4648, with padding).
#include <optional>
#include <string>
#include <string_view>

namespace tw {

std::string base64Encode(std::string_view bytes);
// Empty optional for text that is not valid Base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace tw
