#include "components/auth/credentials_rules.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(CredentialsRules, PasswordLengthCountsAsTheBrowserDoes) {
  struct Case {
    const char* password;
    bool tooShort;
  };
  const Case cases[] = {
      {"", true},
      {"1234567", true},
      {"12345678", false},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},  // seven é: fourteen bytes, seven units
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", false},  // four emoji: eight units
      {"       a", false},  // spaces count: a password is never trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(isPasswordTooShort(c.password), c.tooShort) << c.password;
}

TEST(CredentialsRules, EmailIsTrimmedAsTheBrowserTrims) {
  EXPECT_TRUE(isBlank(" \t\n"));
  EXPECT_TRUE(isBlank("\xC2\xA0\xE3\x80\x80"));  // no-break and ideographic spaces
  EXPECT_FALSE(isBlank(" a "));
  EXPECT_EQ(normalizedEmail("  Ann.Lee@Example.COM\xC2\xA0"), "ann.lee@example.com");
}

}  // namespace
}  // namespace tw
