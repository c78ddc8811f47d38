// The API bases, their IPv4 twins and the order in which they are tried: one rule for the front
// end's requests and the shell's allow list.
#include "lib/core/api_bases.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

constexpr const char* kPrimary = "https://api.tallywise.test/api";
constexpr const char* kFallback = "https://203.0.113.7/api";
constexpr const char* kTwin = "https://203.0.113.7.sslip.io/api";

TEST(IpHostTwin, MapsAnIpv4HostToItsWildcardDnsName) {
  struct Case {
    const char* url;
    const char* twin;  // nullptr: none
  };
  const Case cases[] = {
      {"https://203.0.113.7/api", "https://203.0.113.7.sslip.io/api"},
      {"http://127.0.0.1:8787/api", "http://127.0.0.1.sslip.io:8787/api"},
      {"https://203.0.113.7/", "https://203.0.113.7.sslip.io"},
      {"https://203.0.113.7", "https://203.0.113.7.sslip.io"},
      {"203.0.113.7/api", "https://203.0.113.7.sslip.io/api"},  // no scheme: https
      {"203.0.113.7/api/", "https://203.0.113.7.sslip.io/api"},
      {" https://203.0.113.7/api ", "https://203.0.113.7.sslip.io/api"},
      {"https://10.0.0.255:9443/api/v1?x=1", "https://10.0.0.255.sslip.io:9443/api/v1?x=1"},
      {"https://api.example.com/api", nullptr},
      {"http://localhost:8787/api", nullptr},
      {"https://203.0.113/api", nullptr},
      {"https://203.0.113.7.8/api", nullptr},
      {"https://256.0.0.1/api", nullptr},
      {"https://1.2.3.256/api", nullptr},
      {"https://1234.0.0.1/api", nullptr},
      {"https://1.2.3.1234/api", nullptr},
      {"https://[::1]/api", nullptr},
      {"https://203.0.113.7x/api", nullptr},
      // Credentials never go to another host name.
      {"https://user@1.2.3.4/api", nullptr},
      {"http://user@10.0.0.1:8787/api", nullptr},
      {"http://user:secret@10.0.0.1/api", nullptr},
      {"http://10.0.0.1@example.com/api", nullptr},
      {"://10.0.0.1/api", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto twin = ipHostTwinUrl(c.url);
    if (c.twin) {
      ASSERT_TRUE(twin) << c.url;
      EXPECT_EQ(*twin, c.twin) << c.url;
    } else {
      EXPECT_FALSE(twin) << c.url << " -> " << *twin;
    }
  }
}

TEST(ApiBases, PrimaryThenTwinThenFallbackWithoutDuplicates) {
  struct Case {
    const char* primary;
    const char* fallback;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {kPrimary, kFallback, {kPrimary, kTwin, kFallback}},
      {" https://a.test/api/ ", "https://a.test/api", {"https://a.test/api"}},
      {kPrimary, "https://fallback.test/api", {kPrimary, "https://fallback.test/api"}},
      {kPrimary, "", {kPrimary}},
      {"/api", kFallback, {"/api"}},  // a relative primary: the page's own origin, no fallback
      {"", kFallback, {kTwin, kFallback}},
      {kPrimary, "http://user@10.0.0.1:8787/api", {kPrimary, "http://user@10.0.0.1:8787/api"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.primary) + " | " + c.fallback);
    EXPECT_EQ(makeApiBases(c.primary, c.fallback).allCandidates(), c.candidates);
  }
  EXPECT_EQ(makeApiBases(kPrimary, kFallback).fallbackCandidates(), (std::vector<std::string>{kTwin, kFallback}));
  EXPECT_EQ(joinUrl("https://a/api/", "/health"), "https://a/api/health");
}

}  // namespace
}  // namespace tw
