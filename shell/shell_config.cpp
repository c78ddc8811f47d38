/*
 * Builds the fixed shell configuration around the embedded assets, and fails unless the entry page
 * exists and reads back and the build's API bases form a valid scope for the bridge.
 */
#include "shell/shell_config.h"

#include "shell/api_scope.h"
#include "shell/content_policy.h"
#include "shell/path_resolver.h"

namespace tw::shell {

Result<ShellConfig> buildShellConfig(AssetTable assets) {
  const AssetEntry* entry = assets.find(kEntryPageKey);
  if (!entry) return Error{"the embedded front end has no " + std::string(kEntryPageKey)};
  // Only the read's success is used and the page bytes are dropped, so a damaged entry page also
  // stops start-up.
  if (auto page = assets.read(*entry); !page) return page.error();

  // The bridge reaches exactly the bases the front end tries.
  auto scope = HttpScope::fromPatterns(apiAllowList(kApiUrl, kApiFallbackUrl));
  if (!scope) return Error{"the API bases of this build make no valid scope: " + scope.error().message};

  auto hashes = assets.scriptHashes();
  return ShellConfig{Identity{}, WindowConfig{}, contentSecurityPolicy(hashes), assets, std::move(scope).value()};
}

}  // namespace tw::shell
