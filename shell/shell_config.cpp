#include "shell/shell_config.h"

#include "shell/api_scope.h"
#include "shell/content_policy.h"
#include "shell/path_resolver.h"

namespace tw::shell {

Result<ShellConfig> build_shell_config(AssetTable assets) {
  const AssetEntry* entry = assets.find(kEntryPageKey);
  if (!entry) return Error{"the embedded front end has no " + std::string(kEntryPageKey)};
  if (auto page = assets.read(*entry); !page) return page.error();

  // The bridge reaches exactly the bases the front end tries.
  auto scope = HttpScope::from_patterns(api_allow_list(kApiUrl, kApiFallbackUrl));
  if (!scope) return Error{"the API bases of this build make no valid scope: " + scope.error().message};

  auto hashes = assets.script_hashes();
  return ShellConfig{Identity{}, WindowConfig{}, content_security_policy(hashes), assets, std::move(scope).value()};
}

}  // namespace tw::shell
