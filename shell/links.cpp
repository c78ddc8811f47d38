/*
 * Turns a desktop link into the page's address: the route the protocol library accepts, placed
 * under the asset scheme and host.
 */
#include "shell/links.h"

#include "lib/protocol/email_links.h"
#include "shell/shell_config.h"

namespace tw::shell {

std::optional<std::string> pageUriForLink(std::string_view link) {
  auto route = protocol::routeForAppLink(link);
  if (!route) return std::nullopt;
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost) + *route;
}

}  // namespace tw::shell
