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

}  // namespace
}  // namespace tw
