/*
 * Tests StaticSite, which maps a GET path to a file under a web root, and the full test server
 * when its webRoot points at that same directory. The fixture builds a fresh tree in a random
 * temporary directory for each test: an index page, a nested docs index, a wasm module, a script,
 * and a symlink inside the root pointing to a secret file outside it; TearDown removes the whole
 * tree. get serves a bare GET request with a new StaticSite each time, so files a test writes
 * after SetUp are seen. The cases cover content types, fallback to index.html, cache lifetimes,
 * refused escapes and dotfiles, and precompressed copies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/src/api/static_site.h"
#include "server/src/core/crypto.h"
#include "server/tests/support/test_server.h"

namespace tw::server::api {
namespace {
namespace fs = std::filesystem;

class StaticSiteTest : public ::testing::Test {
 protected:
  // secret.txt sits in base, outside root, so any body containing SECRET shows that a request got
  // out of the root.
  void SetUp() override {
    base = fs::temp_directory_path() / ("tallywise-site-" + randomToken(6));
    root = base / "dist";
    fs::create_directories(root / "docs");
    write(root / "index.html", "INDEX");
    write(root / "about.html", "ABOUT");
    write(root / "docs" / "index.html", "DOCS");
    write(root / "app.wasm", "WASM");
    write(root / "main.js", "JS");
    write(base / "secret.txt", "SECRET");
    fs::create_symlink(base / "secret.txt", root / "leak.txt");
  }
  void TearDown() override { fs::remove_all(base); }

  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before the next step reads it.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  http::Response get(const std::string& path) const {
    http::Request r;
    r.method = "GET";
    r.path = path;
    return StaticSite(root).serve(r);
  }
  // Matches the exact, case-sensitive name and returns the first value; an absent header gives "",
  // which the tests compare against for "not sent".
  static std::string header(const http::Response& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
      if (k == name) return v;
    }
    return "";
  }

  fs::path base;
  fs::path root;
};

// The cases show the lookup order: an exact file, then the name plus ".html" ("/about" gives
// about.html), then a directory's index.html ("/docs"), and otherwise the application's index page
// for any unknown path, the symlink out of the root included.
TEST_F(StaticSiteTest, ResolvesFilesThenFallsBackToTheApplication) {
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/", "INDEX", "text/html; charset=utf-8"},
      {"/main.js", "JS", "text/javascript; charset=utf-8"},
      {"/app.wasm", "WASM", "application/wasm"},
      {"/about", "ABOUT", "text/html; charset=utf-8"},
      {"/docs", "DOCS", "text/html; charset=utf-8"},
      {"/verify-email", "INDEX", "text/html; charset=utf-8"},
      {"/joint-invite/abc", "INDEX", "text/html; charset=utf-8"},
      {"/leak.txt", "INDEX", "text/html; charset=utf-8"},  // a link out of the root is not followed
  };
  for (const auto& c : cases) {
    http::Response r = get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.path;
  }
}

// Only HTML carries the Content-Security-Policy and X-Frame-Options, while nosniff goes on every
// type; the checks on the constant's text make sure it keeps frame-ancestors 'none' and allows
// wasm compilation from its own origin.
TEST_F(StaticSiteTest, HtmlCarriesThePolicyAndOtherFilesDoNot) {
  EXPECT_EQ(header(get("/"), "Content-Security-Policy"), kContentSecurityPolicy);
  EXPECT_NE(std::string(kContentSecurityPolicy).find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(header(get("/"), "X-Frame-Options"), "DENY");
  for (const char* path : {"/", "/main.js", "/app.wasm"}) {
    EXPECT_EQ(header(get(path), "X-Content-Type-Options"), "nosniff") << path;
  }
  EXPECT_NE(std::string(kContentSecurityPolicy).find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
  EXPECT_EQ(header(get("/main.js"), "Content-Security-Policy"), "");
}

// Only a name with a dash and exactly 32 lowercase hex digits counts as content-named: the
// uppercase variant and the 31-digit one get the 300-second lifetime like any other file, and the
// index page gets no-cache; 31536000 seconds is 365 days.
TEST_F(StaticSiteTest, FilesNamedByTheirContentAreCachedForGood) {
  fs::create_directories(root / "static" / "js");
  write(root / "static" / "js" / "common-0123456789abcdef0123456789abcdef.js", "HASHED");
  write(root / "static" / "js" / "common-0123456789ABCDEF0123456789abcdef.js", "UPPER");
  write(root / "static" / "js" / "common-123456789abcdef0123456789abcdef.js", "SHORT");
  struct Case {
    const char* path;
    const char* cacheControl;
  };
  const Case cases[] = {
      {"/static/js/common-0123456789abcdef0123456789abcdef.js", "public, max-age=31536000, immutable"},
      {"/static/js/common-0123456789ABCDEF0123456789abcdef.js", "public, max-age=300"},
      {"/static/js/common-123456789abcdef0123456789abcdef.js", "public, max-age=300"},
      {"/main.js", "public, max-age=300"},
      {"/", "no-cache"},
      // A hashed name that is not there is the application's page, which is never kept.
      {"/static/js/common-ffffffffffffffffffffffffffffffff.js", "no-cache"},
  };
  for (const auto& k : cases) EXPECT_EQ(header(get(k.path), "Cache-Control"), k.cacheControl) << k.path;
}

// Dot segments are refused whether literal or percent-encoded, as are an encoded NUL and an
// invalid escape; each gets 400 rather than the index fallback, and never the secret.
TEST_F(StaticSiteTest, RefusesEscapesFromTheRoot) {
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/docs/..%2F..%2Fsecret.txt", "/a%00b", "/%zz"}) {
    http::Response r = get(path);
    EXPECT_EQ(r.status, 400) << path;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << path;
  }
}

// A segment starting with a dot is refused in literal or encoded form and after a ".." step; the
// test requires only a non-200 status and no secret in the body.
TEST_F(StaticSiteTest, DotfilesAreNeverServed) {
  write(root / ".env", "SECRET");
  fs::create_directories(root / ".git");
  write(root / ".git" / "config", "SECRET");
  for (const char* path : {"/.env", "/%2eenv", "/.git/config", "/docs/../.env", "/.git"}) {
    http::Response r = get(path);
    EXPECT_NE(r.status, 200) << path;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << path;
  }
}

// The fallback to the application's page needs index.html; without it an unknown path is 404.
TEST_F(StaticSiteTest, WithoutIndexUnknownPathsAre404) {
  fs::remove(root / "index.html");
  EXPECT_EQ(get("/nowhere").status, 404);
}

// Runs through TestServer with webRoot set, so routing is checked end to end: front-end routes
// with a query still get the index page with no-referrer, unknown /api paths get the API's JSON
// 404 instead of the page, POST with a body gets 413 and DELETE gets 405.
TEST_F(StaticSiteTest, TheServerSendsApiPathsToTheApiAndTheRestToTheSite) {
  testing::TestServerOptions options;
  options.configure = [this](AppConfig& c) { c.webRoot = root.string(); };
  testing::TestServer server(options);
  auto c = server.client();
  // The e-mail links are the front end's own routes: its page, whose address keeps the query.
  for (const char* link : {"/reset-password?token=abc", "/verify-email?token=abc"}) {
    auto page = c.get(link);
    EXPECT_EQ(page.status, 200) << link;
    EXPECT_EQ(page.body, "INDEX") << link;
    EXPECT_EQ(page.header("referrer-policy"), "no-referrer") << link;
  }
  auto api = c.get("/api/nothing-here");
  EXPECT_EQ(api.status, 404);
  EXPECT_EQ(api.code(), "NOT_FOUND");
  EXPECT_EQ(c.request("POST", "/", "x", {{"Content-Type", "text/plain"}}).status, 413);
  EXPECT_EQ(c.request("DELETE", "/").status, 405);
}

// The build leaves brotli and gzip copies beside the module; the server hands each client the
// copy it takes, brotli first, and says that the answer varies with what the client takes.
TEST_F(StaticSiteTest, TheBuildsCompressedCopiesGoToTheClientsThatTakeThem) {
  // 4096 bytes of 'w' keep the plain body distinct from the contents of the .br and .gz files, so
  // each answer shows which copy was sent.
  const std::string module = "static/wasm/common-0123456789abcdef0123456789abcdef.wasm";
  const std::string plain(4096, 'w');
  fs::create_directories(root / "static" / "wasm");
  write(root / module, plain);
  write(root / (module + ".br"), "BROTLI");
  write(root / (module + ".gz"), "GZIP");
  // A copy that leads out of the web root is never read.
  fs::create_symlink(base / "secret.txt", root / "main.js.br");
  testing::TestServerOptions options;
  options.configure = [this](AppConfig& c) { c.webRoot = root.string(); };
  testing::TestServer server(options);
  auto c = server.client();
  struct Case {
    const char* acceptEncoding;  // none: the header is not sent
    const char* body;
    const char* contentEncoding;
  };
  // Brotli wins whenever the client takes it at a non-zero q, even below gzip's (0.1 against 0.9);
  // q=0 rules it out, "*" takes it, and identity or no header gets the uncompressed file. Every
  // variant carries Vary: Accept-Encoding and the original file's type and cache lifetime.
  const Case cases[] = {
      {"gzip, deflate, br", "BROTLI", "br"},
      {"br;q=0.1, gzip;q=0.9", "BROTLI", "br"},
      {"gzip", "GZIP", "gzip"},
      {"br;q=0, gzip", "GZIP", "gzip"},
      {"*", "BROTLI", "br"},
      {"identity", plain.c_str(), ""},
      {nullptr, plain.c_str(), ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.acceptEncoding ? k.acceptEncoding : "(none)");
    testing::Headers headers;
    if (k.acceptEncoding) headers.emplace_back("Accept-Encoding", k.acceptEncoding);
    auto r = c.get("/" + module, headers);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, k.body);
    EXPECT_EQ(r.header("content-encoding"), k.contentEncoding);
    EXPECT_EQ(r.header("vary"), "Accept-Encoding");
    EXPECT_EQ(r.header("content-type"), "application/wasm");
    EXPECT_EQ(r.header("cache-control"), "public, max-age=31536000, immutable");
  }
  auto outside = c.get("/main.js", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(outside.body, "JS");
  EXPECT_EQ(outside.header("content-encoding"), "");
}

}  // namespace
}  // namespace tw::server::api
