#include "shell_config.h"

#include "api_scope.h"
#include "content_policy.h"
#include "path_resolver.h"

namespace tallywise::shell {

Result<ShellConfig> build_shell_config(AssetTable assets) {
  const AssetEntry* entry = assets.find(kEntryPageKey);
  if (!entry) return Error{"the embedded front end has no " + std::string(kEntryPageKey)};
  if (auto page = assets.read(*entry); !page) return page.error();

  auto scope = HttpScope::from_patterns(std::vector<std::string>(std::begin(kApiAllowList), std::end(kApiAllowList)));
  if (!scope) return Error{"the API bases of this build make no valid scope: " + scope.error().message};

  auto hashes = assets.script_hashes();
  return ShellConfig{Identity{}, WindowConfig{}, content_security_policy(hashes), assets, std::move(scope).value()};
}

}  // namespace tallywise::shell
