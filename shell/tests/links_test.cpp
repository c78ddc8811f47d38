// Which addresses from the desktop reach the page, and where.
#include "shell/links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tw::shell {
namespace {

TEST(Links, OnlyTheTwoEmailLinksWithAWellFormedTokenReachThePage) {
  const std::string longest(256, 'a');
  struct Case {
    std::string link;
    std::optional<std::string> page;  // nothing: refused
  };
  const Case cases[] = {
      {"tallywise://verify-email?token=abc", "tallywise://app/verify-email?token=abc"},
      {"tallywise://reset-password?token=Zx-9_Q", "tallywise://app/reset-password?token=Zx-9_Q"},
      {"tallywise://verify-email/?token=abc", "tallywise://app/verify-email?token=abc"},
      {"TallyWise://verify-email?token=abc", "tallywise://app/verify-email?token=abc"},
      {"tallywise://verify-email?token=" + longest, "tallywise://app/verify-email?token=" + longest},
      {"tallywise://verify-email?token=" + longest + "a", std::nullopt},
      // Only the two names, exactly.
      {"tallywise://app/verify-email?token=abc", std::nullopt},
      {"tallywise://Verify-Email?token=abc", std::nullopt},
      {"tallywise://verify-email/extra?token=abc", std::nullopt},
      {"tallywise://joint-invite?token=abc", std::nullopt},
      {"tallywise://user@verify-email?token=abc", std::nullopt},
      {"tallywise://verify-email:80?token=abc", std::nullopt},
      {"tallywise:verify-email?token=abc", std::nullopt},
      {"https://ledger.example.org/verify-email?token=abc", std::nullopt},
      {"verify-email?token=abc", std::nullopt},
      // Only one parameter, `token`, of the token alphabet.
      {"tallywise://verify-email", std::nullopt},
      {"tallywise://verify-email?", std::nullopt},
      {"tallywise://verify-email?token=", std::nullopt},
      {"tallywise://verify-email?Token=abc", std::nullopt},
      {"tallywise://verify-email?token=abc&next=/settings", std::nullopt},
      {"tallywise://verify-email?next=/settings&token=abc", std::nullopt},
      {"tallywise://verify-email?token=abc#fragment", std::nullopt},
      {"tallywise://verify-email?token=a%2Fb", std::nullopt},
      {"tallywise://verify-email?token=a.b", std::nullopt},
      {"tallywise://verify-email?token=a b", std::nullopt},
      {"tallywise://verify-email?token=abc\n", std::nullopt},
      {std::string("tallywise://verify-email?token=ab\0c", 35), std::nullopt},
      {"tallywise://verify-email?token=\xC3\xA9", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    auto page = pageUriForLink(c.link);
    EXPECT_EQ(page, c.page);
  }
}

}  // namespace
}  // namespace tw::shell
