// The links that the desktop hands to the shell: `tallywise://verify-email?token=…` and
// `tallywise://reset-password?token=…`, registered as the handler of x-scheme-handler/tallywise,
// arrive on the command line (a second launch passes them to the running instance). Each becomes
// the page's address at the front end's route, the way a reload of any route loads the entry page
// there; anything else is refused, since whoever can make a browser open a link can make one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::shell {

// "tallywise://app/verify-email?token=…" for a valid link; nothing for anything else.
[[nodiscard]] std::optional<std::string> pageUriForLink(std::string_view link);

}  // namespace tw::shell
