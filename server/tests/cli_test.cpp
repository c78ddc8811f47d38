// The command line: where the public address of the e-mail links comes from.

#include <gtest/gtest.h>

#include "server/src/cli.h"

namespace tw::server {
namespace {

TEST(CommandLine, ThePublicAddressIsGivenOrFollowsALoopbackListener) {
  struct Case {
    std::vector<std::string> args;
    const char* publicUrl;  // nullptr: refused
  };
  const Case cases[] = {
      {{}, "http://localhost:8787"},
      {{"--port", "9000"}, "http://localhost:9000"},
      {{"--listen", "localhost", "--port", "9000"}, "http://localhost:9000"},
      {{"--listen", "127.0.0.2"}, "http://127.0.0.2:8787"},
      {{"--listen", "::1"}, "http://[::1]:8787"},
      {{"--public-url", "https://ledger.example.org/"}, "https://ledger.example.org"},
      {{"--listen", "0.0.0.0", "--public-url=https://ledger.example.org"}, "https://ledger.example.org"},
      {{"--listen", "0.0.0.0"}, nullptr},
      {{"--listen", "::"}, nullptr},
      {{"--listen", "192.0.2.10"}, nullptr},
      {{"--public-url", "ledger.example.org"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    auto parsed = parseCommandLine(c.args);
    if (!c.publicUrl) {
      ASSERT_FALSE(parsed);
      EXPECT_NE(parsed.error().find("--public-url"), std::string::npos) << parsed.error();
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().app.publicUrl, c.publicUrl);
  }
}

}  // namespace
}  // namespace tw::server
