// Which navigations of the page stay in the window, go to the desktop, or go nowhere.
#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::shell {
namespace {

TEST(NavigationPolicy, TheWindowKeepsTheApplicationAndHandsWebAndMailLinksToTheDesktop) {
  using V = NavigationVerdict;
  struct Case {
    std::string uri;
    bool newWindow;
    V verdict;
  };
  const Case cases[] = {
      {"tallywise://app/", false, V::Load},
      {"tallywise://app/login?next=x", false, V::Load},
      {"TALLYWISE://APP/welcome", false, V::Load},
      {"about:blank", false, V::Load},
      // The application never opens a second window of itself.
      {"tallywise://app/login", true, V::Refuse},
      {"about:blank", true, V::Refuse},
      // Legal pages and help links, whether followed in place or in a new window.
      {"https://tallywise.example/privacy", true, V::OpenOutside},
      {"https://tallywise.example/terms", false, V::OpenOutside},
      {"http://localhost:8080/verify-email?token=abc", true, V::OpenOutside},
      {"mailto:support@tallywise.example", true, V::OpenOutside},
      // Another host of the application's scheme, the desktop links themselves, and whatever could
      // reach local files or run script.
      {"tallywise://apps/", false, V::Refuse},
      {"tallywise://app.evil/", false, V::Refuse},
      {"tallywise://verify-email?token=abc", true, V::Refuse},
      {"file:///etc/passwd", true, V::Refuse},
      {"javascript:alert(1)", true, V::Refuse},
      {"data:text/html,<b>x</b>", false, V::Refuse},
      {"blob:tallywise://app/1234", true, V::Refuse},
      {"ftp://example.org/", true, V::Refuse},
      {"https://user:secret@example.org/", true, V::Refuse},
      {"mailto:", true, V::Refuse},
      {"mailto:a@b.example\n-x", true, V::Refuse},
      {"", false, V::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideNavigation(c.uri, c.newWindow), c.verdict) << c.uri << (c.newWindow ? " (new window)" : "");
  }
}

}  // namespace
}  // namespace tw::shell
