/*
 * Tests that the asset server answers every path it cannot serve as a file with the entry page,
 * status 200 and the policy. Assets keep their own media type and carry no policy, and missingFile
 * tells file-like misses apart from routes. Also tests that buildShellConfig refuses a front end
 * without a readable entry page, and that it builds its policy from the table's script hashes.
 */
#include "shell/asset_server.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/content_policy.h"
#include "shell/shell_config.h"
#include "shell/tests/test_assets.h"

using namespace tw;
using namespace tw::shell;
using tw::shell::testing::TestAssets;

namespace {

const std::string kEntry = "<!DOCTYPE html><html lang=\"en\"><div id=\"root\"></div></html>";
// The bytes contain NULs, so the length is passed explicitly; constructing from the literal alone
// would stop at the first NUL.
const std::string kFont("\x00\x01\x00\x00\x00\x0F\x00\x80glyphs", 14);

TestAssets frontEnd() {
  return TestAssets({{"/index.html", kEntry},
                     {"/static/js/entry-0123.js", "start();"},
                     {"/static/js/[id]-4567.js", "record();"},
                     {"/assets/fonts/MaterialIcons-Regular.ttf", kFont},
                     {"/metadata.json", "{}"}});
}

std::string text(const Bytes& body) { return std::string(body.begin(), body.end()); }

}  // namespace

TEST(AssetServer, EveryUnknownPathGetsTheEntryPageWithThePolicyNeverNotFound) {
  auto assets = frontEnd();
  AssetServer server(assets.table(), "policy");
  // The list includes invalid percent escapes and an encoded parent-directory path; each must
  // still yield the entry page rather than an error.
  for (std::string path : {"/", "", "/settings", "/settings/", "/joint-invite/abc", "/no/such/thing.png", "/%FF%FE",
                           "/%2e%2e/etc/passwd", "/index.html"}) {
    auto response = server.serve(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.servedKey, "/index.html") << path;
    EXPECT_EQ(text(response.body), kEntry) << path;
    EXPECT_EQ(response.contentSecurityPolicy, "policy") << path;
  }
}

TEST(AssetServer, OnlyHtmlCarriesThePolicyAndEachAssetItsMediaType) {
  auto assets = frontEnd();
  AssetServer server(assets.table(), "policy");
  struct Case {
    std::string path;
    std::string mediaType;
    std::string body;
    bool policy;
  };
  // The [id] script is requested percent-encoded, so the server has to decode the path before it
  // looks up the key.
  const Case cases[] = {
      {"/", "text/html", kEntry, true},
      {"/settings", "text/html", kEntry, true},
      {"/static/js/entry-0123.js", "text/javascript", "start();", false},
      {"/static/js/%5Bid%5D-4567.js", "text/javascript", "record();", false},
      {"/assets/fonts/MaterialIcons-Regular.ttf", "application/font-sfnt", kFont, false},
      {"/metadata.json", "application/json", "{}", false},
      // Fallbacks are labelled by what is served, not by what was asked for.
      {"/static/js/missing-89ab.js", "text/html", kEntry, true},
      {"/static/css/missing.css", "text/html", kEntry, true},
      {"/assets/images/gone.png", "text/html", kEntry, true},
  };
  for (const auto& c : cases) {
    auto response = server.serve(c.path);
    EXPECT_EQ(response.mediaType, c.mediaType) << c.path;
    EXPECT_EQ(text(response.body), c.body) << c.path;
    EXPECT_EQ(response.contentSecurityPolicy.has_value(), c.policy) << c.path;
  }
}

TEST(AssetServer, AFileThatFellBackToTheEntryPageIsMissingARouteIsNot) {
  auto assets = frontEnd();
  AssetServer server(assets.table(), "policy");
  struct Case {
    std::string path;
    bool missing;
  };
  // By these rows, misses such as /privacy.html and /static/js/missing-89ab.js count as missing
  // files, while /index, /settings/, /.well-known and /trailing. count as routes.
  const Case cases[] = {
      {"/static/js/missing-89ab.js", true},
      {"/assets/images/gone.png", true},
      {"/static/js/%5Bid%5D-0000.js", true},
      {"/privacy.html", true},
      {"/", false},
      {"/index.html", false},
      {"/index", false},
      {"/settings/", false},
      {"/joint-invite/k2h4j9", false},
      {"/.well-known", false},
      {"/trailing.", false},
      {"/static/js/entry-0123.js", false},
      {"/metadata.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(server.serve(c.path).missingFile, c.missing) << c.path;
}

TEST(AssetServer, HtmlIsServedAsValidUtf8) {
  TestAssets assets({{"/index.html", "<!DOCTYPE html><p>caf\xE9</p>"}});
  auto response = AssetServer(assets.table(), "policy").serve("/");
  // The invalid byte \xE9 is replaced by U+FFFD, whose UTF-8 encoding is EF BF BD.
  EXPECT_EQ(text(response.body), "<!DOCTYPE html><p>caf\xEF\xBF\xBD</p>");
}

TEST(ShellConfig, RefusesAFrontEndWithoutAReadableEntryPage) {
  TestAssets noEntry({{"/static/js/entry-0123.js", "start();"}});
  auto missing = buildShellConfig(noEntry.table());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("no /index.html"), std::string::npos);

  auto damaged = frontEnd();
  // The entry is present but damaged here, so the failure comes from reading the page rather than
  // from finding it.
  damaged.corrupt("/index.html");
  auto corrupt = buildShellConfig(damaged.table());
  ASSERT_FALSE(corrupt);
}

TEST(ShellConfig, PolicyListsTheTablesScripts) {
  auto assets = frontEnd();
  auto config = buildShellConfig(assets.table());
  ASSERT_TRUE(config) << config.error().message;
  // Each test script's hash is named after its path. The expected list puts [id] before entry,
  // which matches the byte order of the keys.
  std::vector<std::string_view> hashes{"hash-of-/static/js/[id]-4567.js", "hash-of-/static/js/entry-0123.js"};
  EXPECT_EQ(config.value().contentSecurityPolicy, contentSecurityPolicy(hashes));
  // These are the WindowConfig defaults.
  EXPECT_EQ(config.value().window.width, 1200);
  EXPECT_EQ(config.value().window.minWidth, 640);
}
