#include "shell/log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace tw::shell;

TEST(Log, OneLineInTheFrontEndsFormWhateverTheMessageHolds) {
  struct Case {
    const char* what;
    std::string scope;
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {"plain", "shell.startup", "failed to run Tallywise: cannot open a display",
       "[Tallywise:shell.startup] failed to run Tallywise: cannot open a display"},
      {"line breaks of a library's error text", "shell.storage", "cannot create /x:\nPermission denied\r\n",
       "[Tallywise:shell.storage] cannot create /x:\\nPermission denied\\r\\n"},
      {"a terminal escape and NUL from a requested path", "shell.assets", std::string("no asset /a\x1b[2J\0.js", 19),
       "[Tallywise:shell.assets] no asset /a\\x1b[2J\\x00.js"},
      {"DEL", "shell.assets", "a\x7f", "[Tallywise:shell.assets] a\\x7f"},
      {"tabs and UTF-8 stay as they are", "shell.webview", "caf\xC3\xA9\tok",
       "[Tallywise:shell.webview] caf\xC3\xA9\tok"},
      {"empty message", "shell.bridge", "", "[Tallywise:shell.bridge] "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatLogLine(c.scope, c.message), c.line) << c.what;
    std::ostringstream out;
    logFailure(out, c.scope, c.message);
    EXPECT_EQ(out.str(), c.line + "\n") << c.what;
  }
}
