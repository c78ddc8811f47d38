// ASCII case rules, byte comparison, header lists and C handles: the small pieces the front end,
// the shell and the server all lean on.
#include <gtest/gtest.h>

#include "lib/core/ascii.h"
#include "lib/core/c_handle.h"
#include "lib/core/http_headers.h"
#include "lib/core/same_bytes.h"

namespace tw {
namespace {

TEST(Ascii, ComparesAndLowersOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"BEARER", "bearer", true},
      {"", "", true},
      {"a", "ab", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII, compared as bytes
      {"[", "{", false},                // 0x5B and 0x7B differ by the case bit but are no letters
      {"@", "`", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
  EXPECT_EQ(toLowerAscii("MiXeD-Case_1\xC3\x89"), "mixed-case_1\xC3\x89");
  EXPECT_TRUE(startsWithIgnoringCase("Bearer abc", "bearer "));
  EXPECT_FALSE(startsWithIgnoringCase("Bear", "bearer"));
  EXPECT_EQ(trimAscii(" \t value \r\n"), "value");
  EXPECT_EQ(trimAscii(" \t "), "");
}

// Every length up to past two words, at every offset from alignment, with one byte changed at
// every place: the word loop, the half word and the tail each decide alone.
TEST(SameBytes, FindsADifferenceAnywhereAtAnyAlignment) {
  const std::string text = "glyphicon glyphicon-remove";
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      const std::string a = std::string(offset, '.') + text.substr(0, length);
      const std::string_view view(a.data() + offset, length);
      std::string b = text.substr(0, length);
      EXPECT_TRUE(sameBytes(view, b)) << length << " at " << offset;
      for (std::size_t at = 0; at < length; ++at) {
        b[at] ^= 0x20;
        EXPECT_FALSE(sameBytes(view, b)) << length << " at " << offset << ", byte " << at;
        b[at] ^= 0x20;
      }
    }
    if (length > 0) {
      EXPECT_FALSE(sameBytes(text.substr(0, length), text.substr(0, length - 1)));
    }
  }
}

TEST(HttpHeaders, LooksUpWithoutRegardToCaseAndKeepsOrder) {
  HttpHeaders h{{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1"}};
  EXPECT_EQ(h.get("content-type"), "text/plain");
  EXPECT_EQ(h.get("CONTENT-TYPE"), "text/plain");
  EXPECT_FALSE(h.get("content-length"));
  h.add("set-cookie", "b=2");
  EXPECT_EQ(h.get("Set-Cookie"), "a=1") << "the first of repeated fields";
  h.set("CONTENT-TYPE", "application/json");
  EXPECT_EQ(h, (HttpHeaders{{"Content-Type", "application/json"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}}))
      << "set replaces in place and keeps the name as first written";
  h.set("X-New", "1");
  EXPECT_EQ(h.size(), 4u);
  EXPECT_TRUE(h.has("x-new"));
}

int released = 0;
void releaseCounter(int* p) {
  ++released;
  delete p;
}

TEST(CHandle, ReleasesOnceAndNeverANullPointer) {
  released = 0;
  { CHandle<int, releaseCounter> none; }
  EXPECT_EQ(released, 0);
  {
    CHandle<int, releaseCounter> owner(new int(1));
    auto moved = std::move(owner);
  }
  EXPECT_EQ(released, 1);
  CHandle<int, releaseCounter> reset(new int(2));
  reset.reset(new int(3));
  EXPECT_EQ(released, 2);
  reset.reset();
  EXPECT_EQ(released, 3);
}

}  // namespace
}  // namespace tw
