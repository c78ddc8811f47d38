#include <argon2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "server/src/auth/hash_pool.h"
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

// Code points that draw as nothing although their category is a letter or a mark, anywhere in
// the address, alone or in company; and the Korean text they must not catch.
TEST(Validate, RefusesWhatDrawsAsNothing) {
  const char* refused[] = {
      "ad\u034Fmin@example.com",      // combining grapheme joiner
      "ad\u115Fmin@example.com",      // Hangul choseong filler
      "ad\u1160min@example.com",      // Hangul jungseong filler
      "ad\u3164min@example.com",      // Hangul filler
      "ad\uFFA0min@example.com",      // halfwidth Hangul filler
      "admin\uFE0F@example.com",      // variation selector 16
      "admin@exam\uFE00ple.com",      // variation selector 1
      "admin@example.com\U000E0100",  // variation selector 17
      "ad\u180Bmin@example.com",      // Mongolian free variation selector
      "ad\u180Fmin@example.com",      // Mongolian free variation selector 4
      "ad\u200Cmin@example.com",      // zero width non-joiner
      "ad\u200Dmin@example.com",      // zero width joiner
      "ad\u200Fmin@example.com",      // right-to-left mark
      "ad\u2060min@example.com",      // word joiner
      "ad\u2064min@example.com",      // invisible plus
      "ad\u206Fmin@example.com",      // nominal digit shapes
      "ad\u17B4min@example.com",      // Khmer inherent vowel
      "ad\u11A8min@example.com",      // a final jamo with nothing to join
      "admin\U000E0001@example.com",  // language tag
      "admin\U000E0041@example.com",  // tag letter A
      "admin@example.com\U000E007F",  // cancel tag
      "admin@example.com\U000E0FFF",  // unassigned, reserved as ignorable
  };
  for (const char* in : refused) EXPECT_FALSE(auth::normalizeEmail(in)) << in;

  struct Case {
    const char* in;
    const char* out;
  };
  const Case accepted[] = {
      {"\uD55C@example.com", "\uD55C@example.com"},              // a precomposed syllable
      {"\u1112\u1161\u11AB@example.com", "\uD55C@example.com"},  // the same syllable as jamo
  };
  for (const auto& c : accepted) EXPECT_EQ(auth::normalizeEmail(c.in), c.out) << c.in;
}

TEST(Validate, PasswordsNeedEightCharactersNotBytes) {
  EXPECT_FALSE(auth::acceptablePassword("1234567"));
  EXPECT_TRUE(auth::acceptablePassword("12345678"));
  // Four two-byte characters are eight bytes but only four characters.
  EXPECT_FALSE(auth::acceptablePassword("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
  EXPECT_FALSE(auth::acceptablePassword(std::string(2000, 'a')));
}

TEST(PasswordHasher, UsesArgon2idAtTheOwaspMinimumAndVerifies) {
  using Verdict = auth::PasswordHasher::Verdict;
  auth::PasswordHasher hasher;
  std::string hash = hasher.hash("correct horse").value();
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
  EXPECT_EQ(hasher.verify(hash, "correct horse"), Verdict::Match);
  EXPECT_EQ(hasher.verify(hash, "correct horsE"), Verdict::Mismatch);
  EXPECT_NE(hasher.hash("correct horse").value(), hash);  // fresh salt
  for (const char* broken : {"not a hash", "$argon2id$v=19$m=19456,t=2,p=1$", "$argon2id$v=19$m=x,t=2,p=1$AAAA$AAAA",
                             "$argon2id$v=19$m=19456,t=2,p=1$AA*A$AAAA", "$argon2i$v=19$m=19456,t=2,p=1$AAAA$AAAA"}) {
    EXPECT_EQ(hasher.verify(broken, "x"), Verdict::Mismatch) << broken;
  }
  // Hashes that read but that argon2 refuses to compute (no memory, no time, a salt or a hash too
  // short): the untouched output must never be taken for a match, whatever the password.
  for (const char* refused :
       {"$argon2id$v=19$m=0,t=2,p=1$AAAAAAAAAAAAAAAAAAAAAA$AAAAAAAAAAAAAAAAAAAAAA",
        "$argon2id$v=19$m=19456,t=0,p=1$AAAAAAAAAAAAAAAAAAAAAA$AAAAAAAAAAAAAAAAAAAAAA",
        "$argon2id$v=19$m=19456,t=2,p=0$AAAAAAAAAAAAAAAAAAAAAA$AAAAAAAAAAAAAAAAAAAAAA",
        "$argon2id$v=19$m=19456,t=2,p=1$AAAA$AAAAAAAAAAAAAAAAAAAAAA", "$argon2id$v=19$m=0,t=2,p=1$AAAA$AAAA"}) {
    for (const char* password : {"", "x", "correct horse"}) {
      EXPECT_EQ(hasher.verify(refused, password), Verdict::Mismatch) << refused << " / " << password;
    }
  }
}

// Hashes written by the reference library (and by earlier versions of this server) still verify,
// and ours read back through it, with a cost other than our own as well.
TEST(PasswordHasher, ReadsAndWritesTheReferenceEncoding) {
  using Verdict = auth::PasswordHasher::Verdict;
  auth::PasswordHasher hasher(auth::Argon2Params{1024, 1, 1});
  for (std::string_view password : {std::string_view("correct horse"), std::string_view("ü\0x", 4)}) {
    for (std::size_t saltLen : {8u, 16u, 17u}) {
      std::string salt(saltLen, 's');
      char encoded[256];
      ASSERT_EQ(argon2id_hash_encoded(2, 2048, 1, password.data(), password.size(), salt.data(), salt.size(), 32,
                                      encoded, sizeof encoded),
                ARGON2_OK);
      EXPECT_EQ(hasher.verify(encoded, password), Verdict::Match) << encoded;
      EXPECT_EQ(hasher.verify(encoded, "other"), Verdict::Mismatch);
    }
    std::string ours = hasher.hash(password).value();
    EXPECT_EQ(argon2id_verify(ours.c_str(), password.data(), password.size()), ARGON2_OK) << ours;
  }
}

// One thread busy and one job waiting fill a pool with a queue of one: the next job is refused
// at once, and runs again once the queue has room.
TEST(HashPool, RefusesBeyondItsQueueAndRunsEachJobOnAThreadBlock) {
  auth::HashPool pool(1, 1, 4096);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  auto holding = std::async(std::launch::async, [&] {
    return pool.run([&] {
      started.set_value();
      released.wait();
    });
  });
  started.get_future().wait();
  std::atomic<bool> queuedRan = false;
  auto queued = std::async(std::launch::async, [&] { return pool.run([&] { queuedRan = true; }); });
  for (int i = 0; i < 5000 && pool.waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool.waiting(), 1u);
  bool refused = pool.waiting() == 1 && !pool.run([] {});
  EXPECT_TRUE(refused);
  EXPECT_FALSE(queuedRan);
  release.set_value();
  EXPECT_TRUE(holding.get());
  EXPECT_TRUE(queued.get());
  EXPECT_TRUE(queuedRan);
  std::size_t blockSize = 0;
  EXPECT_TRUE(pool.run([&] { blockSize = auth::HashPool::threadBlock().size(); }));
  EXPECT_EQ(blockSize, 4096u);
  EXPECT_EQ(auth::HashPool::threadBlock().size(), 0u);  // not on a pool thread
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

TEST(RateLimiter, CountsIpv6ClientsByTheirSlash64) {
  struct Case {
    const char* address;
    const char* key;
  };
  const Case cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},  // an IPv4 client on a dual-stack socket
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:DB8:1:2:0:0:0:FFFF", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"fe80::1", "fe80::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(auth::clientKey(c.address), c.key) << c.address;

  // Two addresses of one /64 spend one budget; the neighbouring /64 has its own.
  auth::RateLimiter limiter;
  auth::RateRule rule{2, 60'000};
  auto hit = [&](const char* address) { return limiter.hit("register:ip:" + auth::clientKey(address), rule, 0); };
  EXPECT_EQ(hit("2001:db8:1:2::1"), 0);
  EXPECT_EQ(hit("2001:db8:1:2::2"), 0);
  EXPECT_GT(hit("2001:db8:1:2:ffff::3"), 0);
  EXPECT_EQ(hit("2001:db8:1:3::1"), 0);
  EXPECT_EQ(hit("192.0.2.1"), 0);
  EXPECT_EQ(hit("::ffff:192.0.2.1"), 0);
  EXPECT_GT(hit("192.0.2.1"), 0);
  EXPECT_EQ(hit("192.0.2.2"), 0);
}

// However many keys the limiter holds, a call looks at no more than a few of them, and the
// windows that ended are still dropped in the end.
TEST(RateLimiter, WorkPerCallDoesNotGrowWithTheKeys) {
  auth::RateLimiter limiter;
  constexpr int kKeys = 150'000;
  const auth::RateRule shortRule{5, 1000};
  const auth::RateRule longRule{5, 3'600'000};
  auto examinedBy = [&](auto call) {
    std::uint64_t before = limiter.stats().examined;
    call();
    return limiter.stats().examined - before;
  };
  std::uint64_t mostPerCall = 0;
  for (int i = 0; i < kKeys; ++i) {
    std::uint64_t examined =
        examinedBy([&] { ASSERT_EQ(limiter.hit("short:" + std::to_string(i), shortRule, i / 1000), 0); });
    ASSERT_LE(examined, 8u) << "with " << i << " keys held";
  }
  ASSERT_EQ(limiter.hit("long", longRule, 200), 0);
  ASSERT_EQ(limiter.stats().keys, static_cast<std::size_t>(kKeys) + 1);

  // Every short window has ended: each call drops a few, and looks at no more than that.
  const std::int64_t now = 10'000;
  const auth::RateRule generous{1'000'000'000, 3'600'000};
  for (int i = 0; limiter.stats().keys > 2 && i < kKeys; ++i) {
    mostPerCall = std::max(mostPerCall, examinedBy([&] { ASSERT_EQ(limiter.hit("caller", generous, now), 0); }));
  }
  EXPECT_LE(mostPerCall, 8u);
  EXPECT_EQ(limiter.stats().keys, 2u);  // "long" and "caller" are still counting

  // With nothing ended, a call looks at one window at most.
  for (int i = 0; i < 100; ++i) {
    EXPECT_LE(examinedBy([&] { limiter.hit("new:" + std::to_string(i), shortRule, now); }), 1u);
  }
  EXPECT_GT(limiter.hit("long", auth::RateRule{1, 3'600'000}, now), 0);  // its window still counts
  EXPECT_EQ(limiter.hit("new:0", shortRule, now + 1000), 0);             // a fresh window
}

TEST(PasswordHasher, HashingLeavesACoreAndHalfTheRequestThreads) {
  struct Case {
    auth::HashingLimits wanted;
    int requestThreads;
    unsigned cores;
    auth::HashingLimits fitted;
  };
  const Case cases[] = {
      {{2, 6}, 16, 8, {2, 6}},  // room for what was asked
      {{8, 6}, 32, 4, {3, 6}},  // one core stays free
      {{2, 6}, 16, 2, {1, 6}},  // two cores: one hashes
      {{2, 6}, 16, 1, {1, 6}},  // a single core still hashes
      {{2, 6}, 16, 0, {1, 6}},  // core count unknown
      {{8, 8}, 8, 16, {4, 0}},  // half the request threads, the queue within that half
      {{4, 6}, 10, 3, {2, 3}},  // both bounds at once
      {{1, 0}, 1, 64, {1, 0}},  // at least one thread
  };
  for (const auto& c : cases) {
    auth::HashingLimits got = auth::fitHashing(c.wanted, c.requestThreads, c.cores);
    EXPECT_EQ(got.threads, c.fitted.threads) << c.wanted.threads << " on " << c.cores << " cores";
    EXPECT_EQ(got.queueBound, c.fitted.queueBound) << c.wanted.queueBound << " beside " << c.requestThreads;
  }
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
