#pragma once
// Route paths: sources such as "(screens)/edit-transaction/[id]" name a route; hrefs such as
// "/(tabs)/report" or "/edit-transaction/tx_1?x=1" are what navigation asks for. Segments in
// parentheses are groups: they may be named in an href but never show in the visible path.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::nav {

using Params = std::map<std::string, std::string>;

struct Href {
  std::string path;  // as written (still percent-encoded), without query or fragment
  Params query;
};

Href parseHref(std::string_view href);
std::vector<std::string> splitSegments(std::string_view path);

struct RouteMatch {
  std::size_t index = 0;  // into the route list
  Params params;          // dynamic segments
};

// The best route for `path`: fewest groups left implicit, then fewest dynamic segments.
// Routes whose source starts with "+" (the not-found screen) are never matched.
std::optional<RouteMatch> matchRoute(std::span<const std::string_view> sources, std::string_view path);

// "/(tabs)/report" -> "/report"; "(screens)/edit-transaction/[id]" with id -> "/edit-transaction/<id>".
std::string visiblePath(std::string_view source, const Params& params);
std::string stripGroups(std::string_view path);
std::string withQuery(const std::string& path, const Params& query);

// The route's segments as layouts see them: "(tabs)/index" -> {"(tabs)"}.
std::vector<std::string> routeSegments(std::string_view source);

}  // namespace tw::nav
