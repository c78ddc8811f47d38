// tallywise: the desktop shell. Reads no command line, environment or configuration file: all of
// its configuration, the front end included, is compiled in.
#include "application.h"
#include "startup.h"

using namespace tallywise::shell;

int main() {
  StartupHooks hooks;
  hooks.build_config = [] { return build_shell_config(embedded_asset_table()); };
  hooks.run_application = [](const ShellConfig& config) { return run_application(config, ApplicationOptions{}); };
  return run_startup(hooks);
}
