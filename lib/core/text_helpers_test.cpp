// ASCII case rules, header lists and C handles: the small pieces the front end, the shell and the
// server all lean on.
#include <gtest/gtest.h>

#include "lib/core/ascii.h"
#include "lib/core/c_handle.h"
#include "lib/core/http_headers.h"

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
