/*
 * Splits a request path into separately decoded segments and looks up one query parameter, both
 * through strict percent-decoding.
 */
#include "server/src/http/url.h"

#include "lib/core/percent_encoding.h"

namespace tw::server::http {
// The leading slash is required and dropped, then every slash splits, so "/" gives one empty
// segment and "/a%2Fb//c" gives "a/b", "", "c".
std::optional<std::vector<std::string>> decodePathSegments(std::string_view path) {
  std::vector<std::string> segments;
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    auto raw = path.substr(0, slash);
    auto decoded = percentDecodeStrict(raw);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    segments.push_back(std::move(*decoded));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

std::optional<std::string> queryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    auto key = percentDecodeStrict(pair.substr(0, eq), true);
    if (key && *key == name) {
      // A key with no "=" matches with an empty value.
      if (eq == std::string_view::npos) return std::string();
      auto value = percentDecodeStrict(pair.substr(eq + 1), true);
      // A matching pair whose value fails to decode is skipped and the search goes on to later
      // pairs.
      if (value) return value;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace tw::server::http
