/*
 * Looks fields up by name without regard to case, scanning in insertion order: get answers the
 * value of the first match, and set overwrites the first match or else appends a new field.
 */
#include "lib/core/http_headers.h"

#include "lib/core/ascii.h"

namespace tw {

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (equalsIgnoringCase(field, name)) return std::string_view(value);
  }
  return std::nullopt;
}

void HttpHeaders::set(std::string name, std::string value) {
  for (auto& [field, old] : fields_) {
    if (equalsIgnoringCase(field, name)) {
      old = std::move(value);
      return;
    }
  }
  fields_.emplace_back(std::move(name), std::move(value));
}

}  // namespace tw
