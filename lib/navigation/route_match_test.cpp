/*
 * Resolves hrefs against the application's route table and checks that each routable source is
 * reached from both its grouped href and its visible path. Also covers query parsing and encoding,
 * and the start rule for the index route.
 */
#include "lib/navigation/route_match.h"

#include <gtest/gtest.h>

#include "lib/navigation/start_rules.h"
#include "routes/route_table.h"

namespace tw::nav {
namespace {

TEST(RouteMatch, HrefsResolveToTheirRoutes) {
  struct Case {
    const char* href;
    const char* source;  // empty: no route (the not-found screen)
    Params params;
  };
  // "/edit-transaction" lacks the segment its dynamic id needs, and "/report/extra" has one left
  // over. "/+not-found" finds nothing because "+" sources are skipped.
  const Case cases[] = {
      {"/", "index", {}},
      {"/(tabs)", "(tabs)/index", {}},
      {"/(tabs)/report", "(tabs)/report", {}},
      {"/report", "(tabs)/report", {}},
      {"/settings/", "(tabs)/settings", {}},
      {"/(auth)/welcome", "(auth)/welcome", {}},
      {"/welcome?from=x", "(auth)/welcome", {}},
      {"/edit-transaction/tx_1", "(screens)/edit-transaction/[id]", {{"id", "tx_1"}}},
      {"/edit-transaction/a%20b", "(screens)/edit-transaction/[id]", {{"id", "a b"}}},
      {"/edit-transaction/a%2Fb", "(screens)/edit-transaction/[id]", {{"id", "a/b"}}},
      {"/joint-invite/abc-DEF_1", "(screens)/joint-invite/[token]", {{"token", "abc-DEF_1"}}},
      {"/(admin)", "(admin)/index", {}},
      {"/users", "(admin)/users/index", {}},
      {"/users/u1", "(admin)/users/[uid]", {{"uid", "u1"}}},
      {"/audit", "(admin)/audit", {}},
      {"/nope", "", {}},
      {"/edit-transaction", "", {}},
      {"/report/extra", "", {}},
      {"/+not-found", "", {}},
  };
  const auto sources = routes::routeSources();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    // Only the path is matched; the query plays no part.
    const auto m = matchRoute(sources, parseHref(c.href).path);
    if (std::string(c.source).empty()) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(sources[m->index], c.source);
    EXPECT_EQ(m->params, c.params);
  }
}

TEST(RouteMatch, EveryRouteIsReachableByItsPath) {
  const auto sources = routes::routeSources();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].starts_with("+")) continue;
    SCOPED_TRACE(std::string(sources[i]));
    // The href a navigation target would use: groups named, dynamic segments filled in.
    Params params;
    std::string grouped;
    // routeSegments drops a trailing "index", so "(tabs)/index" is asked for as "/(tabs)" and
    // "index" as "/".
    for (const auto& seg : routeSegments(sources[i])) {
      const bool dynamic = seg.front() == '[';
      if (dynamic) params[seg.substr(1, seg.size() - 2)] = "x1";
      grouped += "/" + (dynamic ? std::string("x1") : seg);
    }
    // Naming every group skips none, so the source itself must score lowest.
    const auto viaGrouped = matchRoute(sources, grouped.empty() ? "/" : grouped);
    ASSERT_TRUE(viaGrouped.has_value());
    EXPECT_EQ(viaGrouped->index, i);
    // What the address bar shows (and a reload asks for). "/" is the start route, which sends
    // the user on to the right index route.
    const std::string path = visiblePath(sources[i], params);
    const auto viaVisible = matchRoute(sources, path);
    ASSERT_TRUE(viaVisible.has_value());
    // Where the visible path is "/", "index" wins with no skipped groups over any grouped index
    // route.
    EXPECT_EQ(sources[viaVisible->index], path == "/" ? "index" : sources[i]);
  }
}

TEST(RouteMatch, QueryAndEncoding) {
  const Href href = parseHref("/report?period=2026-03&q=caf%C3%A9+bar#frag");
  EXPECT_EQ(href.path, "/report");
  EXPECT_EQ(href.query.at("period"), "2026-03");
  // "+" in the query decodes to a space and each percent escape to its byte.
  EXPECT_EQ(href.query.at("q"), "caf\xC3\xA9 bar");
  EXPECT_EQ(parseHref("/reset-password?token=first&token=second").query.at("token"), "first");
  EXPECT_EQ(visiblePath("(screens)/edit-transaction/[id]", {{"id", "a/b"}}), "/edit-transaction/a%2Fb");
  EXPECT_EQ(withQuery("/", {{"q", "a b"}}), "/?q=a%20b");
  EXPECT_EQ(stripGroups("/(tabs)/report"), "/report");
  EXPECT_EQ(stripGroups("/(tabs)"), "/");
}

TEST(StartRules, IndexDestination) {
  // While the first argument is false the answer is Pending whatever the second; once it is true,
  // the second picks App or Auth.
  EXPECT_EQ(resolveIndexDestination(false, true), IndexDestination::Pending);
  EXPECT_EQ(resolveIndexDestination(false, false), IndexDestination::Pending);
  EXPECT_EQ(resolveIndexDestination(true, true), IndexDestination::App);
  EXPECT_EQ(resolveIndexDestination(true, false), IndexDestination::Auth);
}

}  // namespace
}  // namespace tw::nav
