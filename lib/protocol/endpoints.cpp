/*
 * Fills the ":name" segments of a route pattern with percent-encoded values, walking the pattern
 * one slash-led segment at a time.
 */
#include "lib/protocol/endpoints.h"

#include "lib/core/percent_encoding.h"

namespace tw::protocol {

std::string fillPath(std::string_view pattern, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(pattern.size());
  auto value = values.begin();
  while (!pattern.empty()) {
    // Searching from index 1 skips the segment's own leading slash, so "/users/:id/x" splits into
    // "/users", "/:id" and "/x".
    const std::size_t slash = pattern.find('/', 1);
    const std::string_view segment = pattern.substr(0, slash);
    // A placeholder that has no value left is kept as written; values beyond the placeholders are
    // ignored.
    if (segment.starts_with("/:") && value != values.end()) {
      out += '/';
      out += percentEncode(*value++);
    } else {
      out += segment;
    }
    pattern.remove_prefix(slash == std::string_view::npos ? pattern.size() : slash);
  }
  return out;
}

}  // namespace tw::protocol
