#include "shell_config.h"

#include "content_policy.h"
#include "path_resolver.h"

namespace tallywise::shell {

Result<ShellConfig> build_shell_config(AssetTable assets) {
  const AssetEntry* entry = assets.find(kEntryPageKey);
  if (!entry) return Error{"the embedded front end has no " + std::string(kEntryPageKey)};
  if (auto page = assets.read(*entry); !page) return page.error();

  auto hashes = assets.script_hashes();
  return ShellConfig{Identity{}, WindowConfig{}, content_security_policy(hashes), assets};
}

}  // namespace tallywise::shell
