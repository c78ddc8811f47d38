// The media type of a response: by the requested path's extension, else by the content's
// signature, so that a route path that fell back to the entry page is still served as HTML.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tw::shell {

[[nodiscard]] std::string_view mediaTypeFor(std::string_view requestPath, std::span<const std::uint8_t> content);

}  // namespace tw::shell
