// Standard base64 (RFC 4648, with padding), as the page's btoa/atob speak it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallywise::shell {

[[nodiscard]] std::string base64_encode(std::string_view bytes);
// Nothing for text that is not canonical padded base64 (whitespace included).
[[nodiscard]] std::optional<std::string> base64_decode(std::string_view text);
// How many bytes `base64_decode` would give for text of this length, at most.
[[nodiscard]] constexpr std::size_t base64_decoded_size_bound(std::size_t text_length) {
  return text_length / 4 * 3 + 3;
}

}  // namespace tallywise::shell
