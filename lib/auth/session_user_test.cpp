// The cached session user: what counts as a stored record, and that it reads back as written.
#include "lib/auth/session_user.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tw
