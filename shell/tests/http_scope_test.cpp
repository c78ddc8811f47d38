// The bridge's scope: which URLs pass, what is sent for them, and the fallback's twin.
#include <gtest/gtest.h>

#include "shell/api_scope.h"
#include "shell/http_scope.h"

namespace tw::shell {
namespace {

const std::vector<std::string> kPatterns = {"http://localhost:8787/api/*", "https://203.0.113.7.sslip.io/api/*",
                                            "https://203.0.113.7/api/*"};

TEST(HttpScope, AdmitsOnlyUrlsUnderTheBases) {
  auto scope = HttpScope::fromPatterns(kPatterns);
  ASSERT_TRUE(scope) << scope.error().message;
  struct Case {
    const char* url;
    const char* sent;  // nullptr: refused
  };
  const Case cases[] = {
      {"http://localhost:8787/api/health", "http://localhost:8787/api/health"},
      {"http://localhost:8787/api/ledger?since=3", "http://localhost:8787/api/ledger?since=3"},
      {"http://localhost:8787/api/", "http://localhost:8787/api/"},
      {"https://203.0.113.7.sslip.io/api/auth/refresh", "https://203.0.113.7.sslip.io/api/auth/refresh"},
      {"https://203.0.113.7/api/health", "https://203.0.113.7/api/health"},
      {"https://203.0.113.7:443/api/health",
       "https://203.0.113.7:443/api/health"},  // the default port is the same port
      // Scheme and host are case-insensitive; the path is not.
      {"HTTP://LOCALHOST:8787/api/health", "http://LOCALHOST:8787/api/health"},
      {"http://localhost:8787/API/health", nullptr},
      // The fragment stays in the client.
      {"http://localhost:8787/api/health#top", "http://localhost:8787/api/health"},
      // Dot segments are resolved before the check, as the request will be.
      {"http://localhost:8787/api/x/../health", "http://localhost:8787/api/health"},
      {"http://localhost:8787/api/../admin", nullptr},
      // Prefix tricks.
      {"http://localhost:8787/api", nullptr},
      {"http://localhost:8787/apix", nullptr},
      {"http://localhost:8787/api-evil/x", nullptr},
      {"http://localhost:8787/other/api/x", nullptr},
      {"http://localhost:87870/api/x", nullptr},
      {"http://localhost.evil.com:8787/api/x", nullptr},
      {"http://evil.com/http://localhost:8787/api/x", nullptr},
      // User information: a host in disguise, or credentials nobody asked for.
      {"http://localhost:8787@evil.com/api/", nullptr},
      {"http://evil.com@localhost:8787/api/x", nullptr},
      {"http://user:pass@localhost:8787/api/x", nullptr},
      // Encodings a server might undo after the check.
      {"http://localhost:8787/api/%2e%2e/admin", nullptr},
      {"http://localhost:8787/api/%2E%2e/admin", nullptr},
      {"http://localhost:8787/api/.%2e/admin", nullptr},
      {"http://localhost:8787/api/%2e/health", nullptr},
      {"http://localhost:8787/api/..%2fadmin", nullptr},
      {"http://localhost:8787/api%2f..%2fadmin", nullptr},
      {"http://localhost:8787/api/..%5cadmin", nullptr},
      {"http://localhost:8787/api/file%2ejson", "http://localhost:8787/api/file%2ejson"},
      // Other schemes, ports and hosts.
      {"https://localhost:8787/api/health", nullptr},
      {"http://203.0.113.7/api/health", nullptr},
      {"ftp://localhost:8787/api/x", nullptr},
      {"file:///api/x", nullptr},
      {"ws://localhost:8787/api/x", nullptr},
      {"//localhost:8787/api/x", nullptr},
      {"localhost:8787/api/x", nullptr},
      {"/api/health", nullptr},
      {"", nullptr},
      {"http://localhost:8787/api/a b", nullptr},
      {"http://localhost:8787/api/\r\nX: y", nullptr},
      {"http://[::1]:8787/api/x", nullptr},
  };
  for (const auto& c : cases) {
    auto admitted = scope.value().admit(c.url);
    if (c.sent) {
      ASSERT_TRUE(admitted) << c.url << ": " << admitted.error().message;
      EXPECT_EQ(admitted.value(), c.sent) << c.url;
    } else {
      ASSERT_FALSE(admitted) << c.url << " was admitted as " << admitted.value();
      EXPECT_EQ(admitted.error().message, std::string("url not allowed on the configured scope: ") + c.url);
    }
  }
}

TEST(HttpScope, RefusesPatternsThatAreNotHttpBases) {
  for (const char* pattern : {"http://localhost:8787/api", "ftp://host/api/*", "not a url/*", "http://u@host/api/*",
                              "http://host/api/?x=1/*"}) {
    EXPECT_FALSE(HttpScope::fromPatterns({pattern})) << pattern;
  }
  auto empty = HttpScope::fromPatterns({});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty.value().admit("http://localhost:8787/api/health"));
}

TEST(ApiAllowList, IsPrimaryTwinFallbackWithoutDuplicates) {
  using List = std::vector<std::string>;
  EXPECT_EQ(apiAllowList("https://api.example.com/api", "https://203.0.113.7/api"),
            (List{"https://api.example.com/api/*", "https://203.0.113.7.sslip.io/api/*", "https://203.0.113.7/api/*"}));
  // Trimmed, one trailing slash dropped; a host-name fallback has no twin.
  EXPECT_EQ(apiAllowList("  https://api.example.com/api/ ", "https://backup.example.com/api"),
            (List{"https://api.example.com/api/*", "https://backup.example.com/api/*"}));
  EXPECT_EQ(apiAllowList("https://api.example.com/api", "https://api.example.com/api/"),
            (List{"https://api.example.com/api/*"}));
  EXPECT_EQ(apiAllowList("https://api.example.com/api", ""), (List{"https://api.example.com/api/*"}));
  // A fallback with user information has no twin, as the front end tries none.
  EXPECT_EQ(apiAllowList("https://api.example.com/api", "http://user@10.0.0.1:8787/api"),
            (List{"https://api.example.com/api/*", "http://user@10.0.0.1:8787/api/*"}));
}

TEST(ApiAllowList, TheBasesOfThisBuildMakeAValidScope) {
  const auto patterns = apiAllowList(kApiUrl, kApiFallbackUrl);
  ASSERT_FALSE(patterns.empty());
  auto scope = HttpScope::fromPatterns(patterns);
  ASSERT_TRUE(scope);
  EXPECT_TRUE(scope.value().admit(std::string(kApiUrl) + "/health"));
}

}  // namespace
}  // namespace tw::shell
