// The cached session user: what counts as a stored record, that it reads back as written, and
// that storage trouble never stops a sign-in.
#include "lib/auth/session_user.h"

#include <gtest/gtest.h>

#include "lib/auth/session_cache.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

TEST(CachedSessionUser, CountsOnlyWithAStringUidAndEmail) {
  struct Case {
    const char* stored;
    std::optional<SessionUser> user;
  };
  const Case cases[] = {
      {R"({"uid":"u1","email":"a@b.c"})", SessionUser{"u1", "a@b.c", std::nullopt, std::nullopt}},
      {R"({"uid":"u1","email":"a@b.c","isAdmin":true,"plan":"pro"})", SessionUser{"u1", "a@b.c", true, std::nullopt}},
      {R"({"uid":"local-demo:d","email":"demo","isLocalDemo":true})",
       SessionUser{"local-demo:d", "demo", std::nullopt, true}},
      {R"({"uid":"u1"})", std::nullopt},
      {R"({"uid":"u1","email":7})", std::nullopt},
      {R"({"email":"a@b.c"})", std::nullopt},
      {R"({"uid":5,"email":"a@b.c"})", std::nullopt},
      {R"(["u1"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCachedSessionUser(c.stored), c.user) << c.stored;
}

TEST(CachedSessionUser, ReadsBackAsWritten) {
  for (const SessionUser& user :
       {SessionUser{"u1", "a@b.c", std::nullopt, std::nullopt}, SessionUser{"u2", "x@y.z", false, std::nullopt},
        SessionUser{"local-demo:d", "demo", std::nullopt, true}}) {
    EXPECT_EQ(parseCachedSessionUser(serializeSessionUser(user)), user) << serializeSessionUser(user);
  }
}

TEST(CachedSessionUser, StorageTroubleIsLoggedAndReadsAsNone) {
  FakePlatform platform;
  platform.failStorageWrites(true);
  auth::cacheSessionUser(platform, SessionUser{"u1", "a@b.c", std::nullopt, std::nullopt});
  EXPECT_TRUE(platform.logged("[Tallywise:sessionCache.cache]"));
  EXPECT_FALSE(auth::loadCachedSessionUser(platform).has_value());

  platform.storage()[keys::kCachedSessionUser] = "{broken";
  EXPECT_FALSE(auth::loadCachedSessionUser(platform).has_value());
  EXPECT_TRUE(platform.logged("[Tallywise:sessionCache.load]"));
}

}  // namespace
}  // namespace tw
