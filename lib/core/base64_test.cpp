#include "lib/core/base64.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Base64, RoundTripsAndRejectsMalformedText) {
  const std::pair<std::string, std::string> known[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& [plain, encoded] : known) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain);
  }
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9", "Zh==", "Zm9=", "Zm 9v"})
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  EXPECT_EQ(base64Encode("\xfb\xff", Base64Alphabet::UrlSafe, false), "-_8");
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
}

// Every length across the whole groups and each kind of tail, over every byte value.
TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>((i * 167 + 13) & 0xFF);
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    const std::string_view plain = std::string_view(bytes).substr(0, size);
    const std::string encoded = base64Encode(plain);
    EXPECT_EQ(encoded.size(), (size + 2) / 3 * 4) << size;
    EXPECT_EQ(base64Decode(encoded), std::string(plain)) << size;
    EXPECT_EQ(base64Encode(plain, Base64Alphabet::UrlSafe, false).size(), (size * 4 + 2) / 3) << size;
  }
}

// Written in pieces of whole groups behind a prefix, then any tail: the same text as at once.
TEST(Base64, AppendedPiecesReadAsTheirConcatenation) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>((i * 71 + 5) & 0xFF);
  for (std::size_t piece : {3u, 6u, 33u, 99u}) {
    for (std::size_t size : {0u, 1u, 2u, 3u, 50u, 100u}) {
      const std::string_view plain = std::string_view(bytes).substr(0, size);
      std::string out = "enc:";
      for (std::size_t at = 0; at < plain.size(); at += piece) appendBase64(out, plain.substr(at, piece));
      EXPECT_EQ(out, "enc:" + base64Encode(plain)) << piece << " " << size;
    }
  }
}

// Decoded behind what the buffer holds; text that is not Base64 leaves the buffer as it was.
TEST(Base64, DecodedBytesAppendOrLeaveTheBufferAlone) {
  std::string out = "head";
  EXPECT_TRUE(appendBase64Decoded(out, "Zm9vYmFy"));
  EXPECT_TRUE(appendBase64Decoded(out, ""));
  EXPECT_EQ(out, "headfoobar");
  for (const char* bad : {"Zg=", "Zm9vZm9*", "Zh=="}) {
    EXPECT_FALSE(appendBase64Decoded(out, bad)) << bad;
    EXPECT_EQ(out, "headfoobar") << bad;
  }
}

}  // namespace
}  // namespace tw
