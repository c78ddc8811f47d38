/*
 * Checks the Content-Security-Policy header that contentSecurityPolicy builds for several sets of
 * script hashes. A local parser splits the header into directive names and their sources. Each
 * fixed directive must then match exactly, and script-src must be the base sources followed by one
 * 'sha256-' source per given hash, in the order given.
 */
#include "shell/content_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tw;
using namespace tw::shell;

namespace {

// Directive name -> sources, as a user agent splits the header.
std::map<std::string, std::vector<std::string>> parse(const std::string& header) {
  std::map<std::string, std::vector<std::string>> directives;
  std::stringstream policy(header);
  std::string directive;
  // Directives are split on ';'. In each one the first whitespace-separated token is the name and
  // the rest are its sources.
  while (std::getline(policy, directive, ';')) {
    std::stringstream tokens(directive);
    std::string name, source;
    // A segment with no token, such as the empty one after a trailing ';', is skipped rather than
    // read as a directive.
    if (!(tokens >> name)) continue;
    // A repeated directive name fails the test here instead of being merged or overwritten.
    EXPECT_FALSE(directives.count(name)) << "directive given twice: " << name;
    auto& sources = directives[name];
    while (tokens >> source) sources.push_back(source);
  }
  return directives;
}

}  // namespace

TEST(ContentPolicy, HasExactlyTheFixedDirectivesPlusWasmAndOneHashPerScript) {
  const std::vector<std::string> baseScriptSrc{"'self'", "'sha256-2l/Ffntz56IbTtf+gUp1J+xK/osRA45b7gVf8eJwbSM='",
                                               "https://api.mapbox.com/mapbox-gl-js/v3.9.4/mapbox-gl.js",
                                               "'wasm-unsafe-eval'"};
  const std::map<std::string, std::vector<std::string>> fixed{
      {"default-src", {"'self'"}},
      {"base-uri", {"'self'"}},
      {"object-src", {"'none'"}},
      {"style-src", {"'self'", "'unsafe-inline'", "https://api.mapbox.com/mapbox-gl-js/v3.9.4/mapbox-gl.css"}},
      {"connect-src", {"'self'", "tallywise-ipc:", "tallywise-ipc://localhost", "https:"}},
      {"img-src", {"'self'", "data:", "blob:", "https:"}},
      {"font-src", {"'self'", "data:"}},
      {"frame-src", {"'self'", "blob:"}},
      {"worker-src", {"'self'", "blob:"}},
  };

  // Zero, one and three hashes. The strings are not checked as hashes: "AAAA" must come out as
  // 'sha256-AAAA'.
  const std::vector<std::vector<std::string_view>> scriptSets{
      {},
      {"n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="},
      {"AAAA", "BBBB", "CCCC"},
  };
  for (const auto& scripts : scriptSets) {
    auto directives = parse(contentSecurityPolicy(scripts));
    // Exactly the fixed directives plus script-src, so the policy can add no directive that the
    // map does not list.
    ASSERT_EQ(directives.size(), fixed.size() + 1) << "scripts: " << scripts.size();
    for (const auto& [name, sources] : fixed) {
      // style-src in particular: a hash there would silently disable its 'unsafe-inline'.
      EXPECT_EQ(directives[name], sources) << name;
    }
    std::vector<std::string> expectedScriptSrc = baseScriptSrc;
    // Each hash is appended after 'wasm-unsafe-eval', so the base sources always lead and keep
    // their order.
    for (auto hash : scripts) expectedScriptSrc.push_back("'sha256-" + std::string(hash) + "'");
    EXPECT_EQ(directives["script-src"], expectedScriptSrc) << "scripts: " << scripts.size();
  }
}
