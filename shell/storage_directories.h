// Where the web view keeps the page's storage: local storage must outlive the process, since the
// front end keeps its settings and ledger copies there. The directories follow the XDG base
// directory rules and hold nothing another user may read.
#pragma once

#include <string>

#include "lib/core/result.h"

namespace tw::shell {

// The variables the XDG rules read, as the process found them (empty when unset).
struct UserDirectoryEnvironment {
  std::string xdgDataHome;
  std::string xdgCacheHome;
  std::string home;
};

struct StorageDirectories {
  std::string data;   // $XDG_DATA_HOME/tallywise/webkit, by default ~/.local/share/tallywise/webkit
  std::string cache;  // $XDG_CACHE_HOME/tallywise/webkit, by default ~/.cache/tallywise/webkit
};

// Fails when neither the variable nor an absolute home directory names a place. A relative
// XDG_DATA_HOME or XDG_CACHE_HOME is ignored, as the XDG rules require.
[[nodiscard]] Result<StorageDirectories> storageDirectoriesFor(const UserDirectoryEnvironment& environment);

// The storage under a directory of the caller's choosing (test builds): <root>/data, <root>/cache.
[[nodiscard]] StorageDirectories storageDirectoriesUnder(const std::string& root);

// Creates `path` and its missing parents with mode 0700, and narrows `path` itself to 0700 if it
// exists with a wider mode (parents that already exist are left alone: ~/.cache/tallywise may
// be shared with other tools). Fails when a part cannot be created or `path` is not a writable
// directory, naming the path and the reason.
[[nodiscard]] Result<void> makePrivateDirectory(const std::string& path);

}  // namespace tw::shell
