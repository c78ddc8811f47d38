// tallywise: the desktop shell. Reads no command line, environment or configuration file: all of
// its configuration, the front end included, is compiled in.
#include "shell/application.h"
#include "shell/startup.h"

using namespace tw;
using namespace tw::shell;

int main() {
  StartupHooks hooks;
  hooks.build_config = [] { return build_shell_config(embedded_asset_table()); };
  hooks.run_application = [](const ShellConfig& config) { return run_application(config, ApplicationOptions{}); };
  return run_startup(hooks);
}
