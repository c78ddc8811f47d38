// tallywise: the desktop shell. Reads no command line or configuration file: all of its
// configuration, the front end included, is compiled in. Of the environment it reads only the
// desktop's conventions (XDG directories, display, session bus).
#include "shell/application.h"
#include "shell/startup.h"

using namespace tw;
using namespace tw::shell;

int main() {
  StartupHooks hooks;
  hooks.buildConfig = [] { return buildShellConfig(embeddedAssetTable()); };
  hooks.runApplication = [](const ShellConfig& config) { return runApplication(config, ApplicationOptions{}); };
  return runStartup(hooks);
}
