// Base64: how bodies cross the channel.
#include <gtest/gtest.h>

#include "lib/core/base64.h"

namespace tw::shell {
namespace {

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Lengths 0, 37, 74, ... 222; since 37 leaves remainder 1 modulo 3, the lengths cover every
  // padding case.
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
  // Missing padding, padding in the middle or in excess, two padded groups, a space, non-zero
  // unused bits ("YWJ="), characters outside the alphabet and a trailing newline must all fail.
  for (const char* text : {"YWI", "YW=I", "Y===", "YWI=YWI=", "YW I=", "YWJ=", "%%%%", "YWI=\n"}) {
    EXPECT_FALSE(tw::base64Decode(text)) << text;
  }
}

}  // namespace
}  // namespace tw::shell
