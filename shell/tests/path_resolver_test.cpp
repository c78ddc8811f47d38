#include "shell/path_resolver.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tw;
using namespace tw::shell;

TEST(PathResolver, ResolvesEveryRequestPathToTheAssetThatAnswersIt) {
  const std::set<std::string, std::less<>> keys{
      "/index.html",           "/about.html",      "/docs/index.html", "/static/js/[id]-abc.js",
      "/static/js/entry-1.js", "/caf\xC3\xA9.txt", "/a+b.js"};
  auto exists = [&](std::string_view key) { return keys.count(key) > 0; };
  const std::string fffd = "\xEF\xBF\xBD";

  struct Case {
    std::string request;
    std::string decoded;
    std::string key;
  };
  const Case cases[] = {
      // The entry page itself, by every spelling.
      {"", "", "/index.html"},
      {"/", "", "/index.html"},
      {"/index.html", "/index.html", "/index.html"},
      {"/index", "/index", "/index.html"},
      {"index.html", "index.html", "/index.html"},
      // Route paths fall back to the entry page, with or without one trailing slash.
      {"/settings", "/settings", "/index.html"},
      {"/settings/", "/settings", "/index.html"},
      {"/transactions/tx_k2h4j9/edit", "/transactions/tx_k2h4j9/edit", "/index.html"},
      // Files, and only one trailing slash is forgiven.
      {"/static/js/entry-1.js", "/static/js/entry-1.js", "/static/js/entry-1.js"},
      {"/static/js/entry-1.js/", "/static/js/entry-1.js", "/static/js/entry-1.js"},
      {"/static/js/entry-1.js//", "/static/js/entry-1.js/", "/index.html"},
      // `.html` and `/index.html` are tried before the entry page.
      {"/about", "/about", "/about.html"},
      {"/docs", "/docs", "/docs/index.html"},
      {"/docs/", "/docs", "/docs/index.html"},
      // Percent-decoding: dynamic-route chunk names, either hex case, non-ASCII, and '+' kept as is.
      {"/static/js/%5Bid%5D-abc.js", "/static/js/[id]-abc.js", "/static/js/[id]-abc.js"},
      {"/static/js/%5bid%5d-abc.js", "/static/js/[id]-abc.js", "/static/js/[id]-abc.js"},
      {"/static/js/[id]-abc.js", "/static/js/[id]-abc.js", "/static/js/[id]-abc.js"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "/caf\xC3\xA9.txt"},
      {"/a+b.js", "/a+b.js", "/a+b.js"},
      // Broken escapes stay literal; invalid UTF-8 becomes the replacement character.
      {"/caf%E9.txt", "/caf" + fffd + ".txt", "/index.html"},
      {"/%zz", "/%zz", "/index.html"},
      {"/static/js/entry-1.js%", "/static/js/entry-1.js%", "/index.html"},
      {"/static/js/entry-1.js%2", "/static/js/entry-1.js%2", "/index.html"},
      {"/%00", std::string("/\0", 2), "/index.html"},
      // An encoded trailing slash is not the trailing slash that is removed.
      {"/docs%2F", "/docs/", "/index.html"},
      // Nothing here reads from disk: traversal is just another unknown key.
      {"/%2e%2e/%2e%2e/etc/passwd", "/../../etc/passwd", "/index.html"},
      {"//", "/", "/index.html"},
      // A missing chunk or image also gets the entry page, never a not-found answer.
      {"/static/js/missing-0000.js", "/static/js/missing-0000.js", "/index.html"},
      {"/assets/images/gone.png", "/assets/images/gone.png", "/index.html"},
  };
  for (const auto& c : cases) {
    auto resolved = resolveAssetPath(c.request, exists);
    EXPECT_EQ(resolved.decoded, c.decoded) << "request " << c.request;
    EXPECT_EQ(resolved.key, c.key) << "request " << c.request;
  }
}
