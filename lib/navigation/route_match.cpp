/*
 * Matches an href's path against route sources by a recursive search. In that search a group may
 * be named in the path or skipped, a trailing "index" consumes nothing, and a bracketed segment
 * captures one path segment. Each complete match is scored, and matchRoute keeps the lowest score
 * over all sources. The other functions build paths the other way, from a source and its
 * parameters.
 */
#include "lib/navigation/route_match.h"

#include "lib/core/percent_encoding.h"

#include <cctype>
#include <cstdio>

namespace tw::nav {

namespace {

// Both need a character between the brackets, so "()" and "[]" are plain segments.
bool isGroup(std::string_view s) { return s.size() > 2 && s.front() == '(' && s.back() == ')'; }
bool isDynamic(std::string_view s) { return s.size() > 2 && s.front() == '[' && s.back() == ']'; }

struct Score {
  int implicitGroups = 0;
  int dynamics = 0;
  // Fewer skipped groups wins first, then fewer dynamic segments: "(tabs)/report" scores {1,0} for
  // "/report" but {0,0} for "/(tabs)/report".
  bool operator<(const Score& o) const {
    return implicitGroups != o.implicitGroups ? implicitGroups < o.implicitGroups : dynamics < o.dynamics;
  }
};

bool match(const std::vector<std::string>& route, std::size_t ri, const std::vector<std::string>& path, std::size_t pi,
           Score score, Params params, std::optional<Score>& best, Params& bestParams) {
  if (ri == route.size()) {
    if (pi != path.size()) return false;
    if (!best || score < *best) {
      best = score;
      bestParams = std::move(params);
    }
    return true;
  }
  const std::string& seg = route[ri];
  bool any = false;
  // Both branches are tried: consuming the path segment when it names the group, and skipping the
  // group at a cost of one point.
  if (isGroup(seg)) {
    if (pi < path.size() && path[pi] == seg) any |= match(route, ri + 1, path, pi + 1, score, params, best, bestParams);
    Score implicit = score;
    ++implicit.implicitGroups;
    any |= match(route, ri + 1, path, pi, implicit, params, best, bestParams);
    return any;
  }
  // A trailing "index" matches the end of the path, so for "/" the source "index" scores {0,0},
  // ahead of "(tabs)/index" at {1,0}.
  if (seg == "index" && ri + 1 == route.size()) {
    return match(route, ri + 1, path, pi, score, params, best, bestParams);
  }
  if (pi >= path.size()) return false;
  if (isDynamic(seg)) {
    // The bracketed name keys the already decoded segment: "[id]" against "tx_1" sets id to
    // "tx_1".
    params[seg.substr(1, seg.size() - 2)] = path[pi];
    ++score.dynamics;
    return match(route, ri + 1, path, pi + 1, score, std::move(params), best, bestParams);
  }
  return seg == path[pi] && match(route, ri + 1, path, pi + 1, score, std::move(params), best, bestParams);
}

}  // namespace

std::vector<std::string> splitSegments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Empty pieces are dropped, so "/settings/" and "settings" both give {"settings"}; the loop runs
  // past the last slash to take the final piece.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

Href parseHref(std::string_view href) {
  Href out;
  if (auto hash = href.find('#'); hash != std::string_view::npos) href = href.substr(0, hash);
  std::string_view query;
  if (auto q = href.find('?'); q != std::string_view::npos) {
    query = href.substr(q + 1);
    href = href.substr(0, q);
  }
  // The path stays encoded: an encoded slash inside a segment must not split it. Segments are
  // decoded one by one when matched.
  std::string path;
  // Rebuilding from segments drops empty ones: "/settings/" becomes "/settings" and an empty path
  // becomes "/".
  for (const auto& seg : splitSegments(href)) path += "/" + seg;
  out.path = path.empty() ? "/" : path;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const auto pair = query.substr(start, end - start);
    // Pairs left empty by "&&" are skipped, and a name without "=" gets an empty value.
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      auto decode = [](std::string_view s) { return percentDecode(s, true); };
      // A repeated name keeps its first value, as URLSearchParams.get answers.
      out.query.try_emplace(decode(pair.substr(0, eq)),
                            eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

std::optional<RouteMatch> matchRoute(std::span<const std::string_view> sources, std::string_view path) {
  auto wanted = splitSegments(path);
  // Decoding after the split keeps "a%2Fb" one segment, read as "a/b".
  for (auto& seg : wanted) seg = percentDecode(seg);
  std::optional<RouteMatch> result;
  std::optional<Score> bestScore;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].starts_with("+")) continue;
    std::optional<Score> best;
    Params params;
    if (!match(splitSegments(sources[i]), 0, wanted, 0, {}, {}, best, params)) continue;
    // The strict comparison keeps the earlier source when scores are equal.
    if (!bestScore || *best < *bestScore) {
      bestScore = best;
      result = RouteMatch{i, std::move(params)};
    }
  }
  return result;
}

std::string stripGroups(std::string_view path) {
  std::string out;
  for (const auto& seg : splitSegments(path)) {
    if (!isGroup(seg)) out += "/" + seg;
  }
  return out.empty() ? "/" : out;
}

std::string visiblePath(std::string_view source, const Params& params) {
  std::string out;
  const auto segments = splitSegments(source);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& seg = segments[i];
    if (isGroup(seg) || (seg == "index" && i + 1 == segments.size())) continue;
    if (isDynamic(seg)) {
      auto it = params.find(seg.substr(1, seg.size() - 2));
      // A missing parameter leaves an empty segment; values are encoded, so "a/b" shows as
      // "a%2Fb".
      out += "/" + percentEncode(it == params.end() ? std::string() : it->second);
    } else {
      out += "/" + seg;
    }
  }
  return out.empty() ? "/" : out;
}

std::string withQuery(const std::string& path, const Params& query) {
  std::string out = path;
  char sep = '?';
  // Names come out in the map's sorted order after a leading "?", so an empty query adds nothing.
  for (const auto& [k, v] : query) {
    out += sep + percentEncode(k) + "=" + percentEncode(v);
    sep = '&';
  }
  return out;
}

std::vector<std::string> routeSegments(std::string_view source) {
  auto segments = splitSegments(source);
  if (!segments.empty() && segments.back() == "index") segments.pop_back();
  return segments;
}

}  // namespace tw::nav
