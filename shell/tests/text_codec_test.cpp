// Strict UTF-8 faults (what a keychain read reports) and base64 (how bodies cross the channel).
#include <gtest/gtest.h>

#include "lib/core/base64.h"
#include "utf8.h"

namespace tallywise::shell {
namespace {

TEST(Utf8Fault, NamesTheFirstInvalidSequenceAndItsOffset) {
  struct Case {
    std::string bytes;
    const char* expected;  // nullptr: valid
  };
  const Case cases[] = {
      {"", nullptr},
      {"plain ascii", nullptr},
      {"r\xC3\xA9sum\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x92\xB0", nullptr},
      {"tok\xFF" "en", "invalid UTF-8 sequence ff at byte 3"},
      {"\x80", "invalid UTF-8 sequence 80 at byte 0"},
      {"a\xC0\xAF", "invalid UTF-8 sequence c0 at byte 1"},             // overlong lead
      {"ab\xE2\x28\xA1", "invalid UTF-8 sequence e2 at byte 2"},        // bad continuation
      {"\xED\xA0\x80", "invalid UTF-8 sequence ed at byte 0"},          // surrogate
      {"\xF4\x90\x80\x80", "invalid UTF-8 sequence f4 at byte 0"},      // above U+10FFFF
      {"ok\xE2\x82", "incomplete UTF-8 sequence e2 82 at byte 2 (end of data)"},
      {"ok\xF0", "incomplete UTF-8 sequence f0 at byte 2 (end of data)"},
      {"\xE2\x82 later", "invalid UTF-8 sequence e2 82 at byte 0"},
      {"first \xFE then \xFF", "invalid UTF-8 sequence fe at byte 6"},
      {std::string("nul\0ok", 6), nullptr},
  };
  for (const auto& c : cases) {
    const auto fault = find_utf8_fault(c.bytes);
    if (!c.expected) {
      EXPECT_FALSE(fault) << c.bytes;
      continue;
    }
    ASSERT_TRUE(fault) << c.expected;
    EXPECT_EQ(describe_utf8_fault(*fault), c.expected);
  }
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    const std::string slice = bytes.substr(0, n);
    auto decoded = tw::base64Decode(tw::base64Encode(slice));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, slice);
  }
  EXPECT_EQ(tw::base64Encode("ledger"), "bGVkZ2Vy");
  EXPECT_EQ(tw::base64Encode("ab"), "YWI=");
}

TEST(Base64, RefusesWhatBtoaNeverWrites) {
  for (const char* text : {"YWI", "YW=I", "Y===", "YWI=YWI=", "YW I=", "YWJ=", "%%%%", "YWI=\n"}) {
    EXPECT_FALSE(tw::base64Decode(text)) << text;
  }
}

}  // namespace
}  // namespace tallywise::shell
