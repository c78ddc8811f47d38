#include <gtest/gtest.h>

#include "server/src/auth/password.h"
#include "server/src/auth/rate_limiter.h"
#include "server/src/auth/validate.h"
#include "server/src/core/crypto.h"
#include "server/src/core/text.h"

namespace tw::server {
namespace {

TEST(Text, HeaderValuesAreUtf8OrElseLatin1) {
  EXPECT_EQ(headerValueText("Chrome \xC2\xB7 Linux"), "Chrome \xC2\xB7 Linux");
  EXPECT_EQ(headerValueText("Chrome \xB7 Linux"), "Chrome \xC2\xB7 Linux");  // as browsers send it
  EXPECT_EQ(headerValueText("plain"), "plain");
}

TEST(Validate, NormalizesEmails) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  const Case cases[] = {
      {"  Alice@Example.COM ", "alice@example.com"},
      {"a@b.co", "a@b.co"},
      {"no-at.example.com", nullptr},
      {"two@@example.com", nullptr},
      {"@example.com", nullptr},
      {"a@localhost", nullptr},
      {"a@.com", nullptr},
      {"a@b..com", nullptr},
      {"a b@c.com", nullptr},
      {"a@b.com\r\nBcc: x@y.z", nullptr},
      {"<a@b.com>", nullptr},
      {"", nullptr},
      // Characters that reorder or hide text.
      {"\u202Eadmin@example.com", nullptr},
      {"ad\u200Bmin@example.com", nullptr},
      {"admin@example.com\u2066", nullptr},
      {"\uFEFFadmin@example.com", nullptr},
      {"admin\u00A0@example.com", nullptr},
      {"admin\u2028@example.com", nullptr},
      {"a\xFF@example.com", nullptr},
      // One address however it was composed or whichever width it was typed in.
      {"Jose\u0301@example.com", "jos\u00E9@example.com"},
      {"jos\u00E9@example.com", "jos\u00E9@example.com"},
      {"\uFF21dmin\uFF20example.com", "admin@example.com"},
      {"\uFB01le@example.com", "file@example.com"},
      {"\uFE64a@b.com\uFE65", nullptr},  // small angle brackets become real ones
  };
  for (const auto& c : cases) {
    auto got = auth::normalizeEmail(c.in);
    if (c.out) {
      EXPECT_EQ(got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got) << c.in;
    }
  }
  EXPECT_FALSE(auth::normalizeEmail(std::string(250, 'a') + "@b.com"));
}

TEST(Validate, PasswordsNeedEightCharactersNotBytes) {
  EXPECT_FALSE(auth::acceptablePassword("1234567"));
  EXPECT_TRUE(auth::acceptablePassword("12345678"));
  // Four two-byte characters are eight bytes but only four characters.
  EXPECT_FALSE(auth::acceptablePassword("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
  EXPECT_FALSE(auth::acceptablePassword(std::string(2000, 'a')));
}

TEST(PasswordHasher, UsesArgon2idAtTheOwaspMinimumAndVerifies) {
  auth::PasswordHasher hasher;
  std::string hash = hasher.hash("correct horse");
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
  EXPECT_TRUE(hasher.verify(hash, "correct horse"));
  EXPECT_FALSE(hasher.verify(hash, "correct horsE"));
  EXPECT_FALSE(hasher.verify("not a hash", "x"));
  EXPECT_NE(hasher.hash("correct horse"), hash);  // fresh salt
}

TEST(RateLimiter, CountsPerKeyWithinAWindow) {
  auth::RateLimiter limiter;
  auth::RateRule rule{2, 1000};
  EXPECT_EQ(limiter.hit("k", rule, 0), 0);
  EXPECT_EQ(limiter.hit("k", rule, 10), 0);
  EXPECT_EQ(limiter.hit("k", rule, 20), 1);  // seconds to wait
  EXPECT_EQ(limiter.hit("other", rule, 20), 0);
  EXPECT_EQ(limiter.hit("k", rule, 1000), 0);                     // new window
  EXPECT_EQ(limiter.hit("k", rule, 1001, 5), 1);                  // a batch larger than what is left
  EXPECT_EQ(limiter.hit("k", auth::RateRule{0, 1000}, 1002), 0);  // rule switched off
}

TEST(Crypto, TokensAreUrlSafeAndLongEnough) {
  std::string t = randomToken(32);
  EXPECT_EQ(t.size(), 43u);
  EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_NE(randomToken(32), t);
  EXPECT_EQ(base64url("\xfb\xff"), "-_8");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tw::server
