// Where a navigation of the page may go. The window shows the application and nothing else: a
// page link to the web (the privacy policy, say) or an e-mail address opens in the desktop's own
// handler, and anything else that would replace the application or open a window is refused.
#pragma once

#include <string_view>

namespace tw::shell {

enum class NavigationVerdict {
  Load,         // stays in the window: the application's own origin
  OpenOutside,  // handed to the desktop's default handler for the address
  Refuse,
};

// `newWindow`: the page asked for a new window (a target="_blank" link or window.open), which
// the shell never opens.
[[nodiscard]] NavigationVerdict decideNavigation(std::string_view uri, bool newWindow);

}  // namespace tw::shell
