// tallywise: the desktop shell. Reads no configuration file: all of its configuration, the front
// end included, is compiled in. Its command line holds only links from the desktop
// (tallywise://verify-email?token=…, shell/links.h). Of the environment it reads only the
// desktop's conventions (XDG directories, display, session bus).
#include "shell/application.h"
#include "shell/startup.h"

using namespace tw;
using namespace tw::shell;

int main(int argc, char** argv) {
  ApplicationOptions options;
  options.arguments.assign(argv, argv + argc);
  StartupHooks hooks;
  hooks.buildConfig = [] { return buildShellConfig(embeddedAssetTable()); };
  hooks.runApplication = [&options](const ShellConfig& config) { return runApplication(config, options); };
  return runStartup(hooks);
}
