/*
 * Derives the web view's data and cache paths from the XDG variables or the home directory, and
 * creates directories only their owner can use. Deriving the paths touches no files; only
 * makePrivateDirectory calls mkdir, stat, chmod and access.
 */
#include "shell/storage_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::shell {
namespace {

constexpr const char* kProductDirectory = "/tallywise/webkit";

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// "/" stays "/" only where nothing is appended to it.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable when it is usable, else the home directory's default; without a trailing slash.
std::string baseDirectory(const std::string& variable, const std::string& home, const char* homeDefault) {
  if (isAbsolute(variable)) return withoutTrailingSlashes(variable);
  // An empty result is the failure signal that storageDirectoriesFor checks for.
  if (!isAbsolute(home)) return {};
  std::string base = home;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // A home of "/" strips to empty, giving "/.local/share" rather than "//.local/share".
  return base + homeDefault;
}

Error failure(const std::string& path, int error) {
  return Error{"cannot create " + path + ": " + std::strerror(error)};
}

}  // namespace

Result<StorageDirectories> storageDirectoriesFor(const UserDirectoryEnvironment& environment) {
  const std::string data = baseDirectory(environment.xdgDataHome, environment.home, "/.local/share");
  const std::string cache = baseDirectory(environment.xdgCacheHome, environment.home, "/.cache");
  if (data.empty() || cache.empty()) {
    return Error{"no home directory and no absolute XDG_DATA_HOME and XDG_CACHE_HOME"};
  }
  // XDG_DATA_HOME=/ would otherwise give "//tallywise".
  auto under = [](const std::string& base) { return (base == "/" ? "" : base) + kProductDirectory; };
  return StorageDirectories{under(data), under(cache)};
}

StorageDirectories storageDirectoriesUnder(const std::string& root) {
  const std::string base = withoutTrailingSlashes(root);
  return StorageDirectories{base + "/data", base + "/cache"};
}

Result<void> makePrivateDirectory(const std::string& path) {
  if (!isAbsolute(path)) return Error{"cannot create " + path + ": not an absolute path"};
  // Each missing component in turn, so that every directory this makes is private from the start.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // For /a/b/c the loop tries /a, then /a/b, then /a/b/c. The last substr gets npos, which takes
    // the whole path, and that ends the loop.
    const std::string part = path.substr(0, end);
    // EEXIST is accepted, so parents that already exist keep their own mode. Only parts this call
    // creates get 0700, less the umask.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failure(part, errno);
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return failure(path, errno);
  if (!S_ISDIR(info.st_mode)) return failure(path, ENOTDIR);
  // Only the final directory is narrowed, and only when it has group or other bits set.
  if ((info.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0) {
    return Error{"cannot make " + path + " private: " + std::strerror(errno)};
  }
  // The mode checks alone do not show that this process can use the directory; access confirms it
  // may create entries in it and enter it.
  if (access(path.c_str(), W_OK | X_OK) != 0) return failure(path, errno);
  return Ok{};
}

}  // namespace tw::shell
