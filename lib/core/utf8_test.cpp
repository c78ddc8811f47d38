// Strict UTF-8: the faults a keychain read reports, lossy decoding as browsers do it, and the
// sanitising and cutting of text that arrives from outside.
#include "lib/core/utf8.h"

#include <gtest/gtest.h>

namespace tw {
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
      {"tok\xFF"
       "en",
       "invalid UTF-8 sequence ff at byte 3"},
      {"\x80", "invalid UTF-8 sequence 80 at byte 0"},
      {"a\xC0\xAF", "invalid UTF-8 sequence c0 at byte 1"},         // overlong lead
      {"ab\xE2\x28\xA1", "invalid UTF-8 sequence e2 at byte 2"},    // bad continuation
      {"\xED\xA0\x80", "invalid UTF-8 sequence ed at byte 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid UTF-8 sequence f4 at byte 0"},  // above U+10FFFF
      {"ok\xE2\x82", "incomplete UTF-8 sequence e2 82 at byte 2 (end of data)"},
      {"ok\xF0", "incomplete UTF-8 sequence f0 at byte 2 (end of data)"},
      {"\xE2\x82 later", "invalid UTF-8 sequence e2 82 at byte 0"},
      {"first \xFE then \xFF", "invalid UTF-8 sequence fe at byte 6"},
      {std::string("nul\0ok", 6), nullptr},
      // Long ASCII runs are skipped eight bytes at a time: faults and sequences on either side
      // of such a word, and cut off at the very end.
      {std::string(16, 'a') + "\xC3\xA9" + std::string(13, 'b'), nullptr},
      {std::string(15, 'a') + "\xFF", "invalid UTF-8 sequence ff at byte 15"},
      {std::string(16, 'a') + "\xFF", "invalid UTF-8 sequence ff at byte 16"},
      {std::string(17, 'a') + "\xE2\x9C\x93" + std::string(9, 'c') + "\x80" + std::string(8, 'd'),
       "invalid UTF-8 sequence 80 at byte 29"},
      {std::string(24, 'a') + "\xF0\x9F", "incomplete UTF-8 sequence f0 9f at byte 24 (end of data)"},
  };
  for (const auto& c : cases) {
    const auto fault = findUtf8Fault(c.bytes);
    if (!c.expected) {
      EXPECT_FALSE(fault) << c.bytes;
      continue;
    }
    ASSERT_TRUE(fault) << c.expected;
    EXPECT_EQ(describeUtf8Fault(*fault), c.expected);
  }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xB0", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xB0"},  // é € 💰
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF", r + r},  // overlong '/'
      {"\xE2\x82", r},      // truncated at the end
      {"\xE2\x82"
       "x",
       r + "x"},                            // truncated in the middle
      {"\xED\xA0\x80", r + r + r},          // UTF-16 surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x92", r},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8Lossy(c.input), c.expected) << c.input;
}

TEST(Utf8Sanitize, ReplacesInvalidSequencesAndControls) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF", r + r},          // overlong "/"
      {"\xED\xA0\x80", r + r + r},  // surrogate
      {"\xE2\x82"
       "x",
       r + "x"},  // one replacement for the cut-off sequence
      {"a\x01"
       "b",
       "a" + r + "b"},
      {"a\x7F"
       "b",
       "a" + r + "b"},
      {"tab\there", "tab\there"},
      {"line\nnext\r", "line\nnext\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitizeUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(sanitizeUtf8(c.out), c.out) << "sanitising twice changes nothing: " << c.in;
  }
  EXPECT_EQ(sanitizeUtf8("a\nb", false), "a" + r + "b");
}

TEST(Utf8Length, CountsAndCutsAtCharacterBoundaries) {
  EXPECT_EQ(truncateUtf8("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(truncateUtf8("abc", 10), "abc");
  EXPECT_EQ(truncateUtf8("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(truncateUtf8("abc", 0), "");
  EXPECT_EQ(utf8Length("\xF0\x9F\x98\x80x"), 2u);
  EXPECT_EQ(utf8Length("a\xFF"
                       "b"),
            3u);
  EXPECT_TRUE(isValidUtf8("\xC3\xA9"));
  EXPECT_FALSE(isValidUtf8("\xC3"));
}

}  // namespace
}  // namespace tw
