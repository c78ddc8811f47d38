/*
 * Runs both decoders over well-formed, truncated and non-hex escapes: strict fails exactly where
 * lenient copies the text unchanged. Then checks that '+' becomes a space only on request, and
 * what encoding keeps and escapes.
 */
#include "lib/core/percent_encoding.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(PercentEncoding, StrictLenientAndEncoding) {
  struct Case {
    const char* text;
    std::optional<std::string> strict;
    std::string lenient;
  };
  const Case cases[] = {
      {"a%2Fb%20c", "a/b c", "a/b c"}, {"%E2%82%AC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"100%", std::nullopt, "100%"},  {"%4", std::nullopt, "%4"},
      {"%zz1", std::nullopt, "%zz1"},  {"a+b", "a+b", "a+b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percentDecodeStrict(c.text), c.strict);
    EXPECT_EQ(percentDecode(c.text), c.lenient);
  }
  EXPECT_EQ(percentDecode("a+b", true), "a b");
  EXPECT_EQ(percentEncode("a b/~\xC3\xA9"), "a%20b%2F~%C3%A9");
}

}  // namespace
}  // namespace tw
