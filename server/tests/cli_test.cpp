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
    // Joins the arguments into one line for SCOPED_TRACE, so a failure names its case.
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

// --max-ledger-bytes takes either form of the flag. Empty, negative, suffixed, out-of-range and
// too-small values ("10" is refused while 2048 passes) fail with an error naming the flag.
TEST(CommandLine, TheLedgerLimitHasADefaultAndRefusesNonsense) {
  EXPECT_EQ(parseCommandLine({}).value().app.maxLedgerBody, protocol::kDefaultMaxLedgerBytes);
  EXPECT_EQ(parseCommandLine({"--max-ledger-bytes", "50000000"}).value().app.maxLedgerBody, 50'000'000u);
  EXPECT_EQ(parseCommandLine({"--max-ledger-bytes=2048"}).value().app.maxLedgerBody, 2048u);
  for (const char* bad : {"", "-1", "12MB", "10", "99999999999999"}) {
    auto parsed = parseCommandLine({"--max-ledger-bytes", bad});
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(parsed.error().find("--max-ledger-bytes"), std::string::npos) << parsed.error();
  }
}

// The total in-flight body budget is at least twice the ledger limit, and each address gets half
// of it. For example, memory 2048 with ledger 4096 is raised to 8192, and per address 4096, one
// full ledger.
TEST(CommandLine, BodyMemoryAlwaysHoldsTwoLedgersOfTheLargestSize) {
  struct Case {
    std::vector<std::string> args;
    std::size_t total;
  };
  const Case cases[] = {
      {{}, std::size_t{1} << 30},
      {{"--max-body-memory", "4294967296"}, std::size_t{4} << 30},
      {{"--max-ledger-bytes", "1073741824"}, std::size_t{2} << 30},
      {{"--max-body-memory", "2048", "--max-ledger-bytes", "4096"}, 8192},
  };
  for (const auto& k : cases) {
    auto parsed = parseCommandLine(k.args);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->http.maxBodyBytesInFlight, k.total);
    EXPECT_EQ(parsed->http.maxBodyBytesPerAddress, k.total / 2);
  }
  // A size with a unit suffix is refused; only plain byte counts parse.
  EXPECT_FALSE(parseCommandLine({"--max-body-memory", "1MB"}));
}

}  // namespace
}  // namespace tw::server
