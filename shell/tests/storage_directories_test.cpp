/*
 * Tests how data and cache directories are found: storageDirectoriesFor applies the XDG rules to
 * an environment of data home, cache home and home, and storageDirectoriesUnder puts both under a
 * test root. makePrivateDirectory is checked on a real file system, inside a fresh temporary
 * directory that the fixture creates before each test and removes after it.
 */
#include "shell/storage_directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace tw;
using namespace tw::shell;

TEST(StorageDirectories, FollowTheXdgRules) {
  struct Case {
    const char* what;
    UserDirectoryEnvironment environment;
    std::string data;
    std::string cache;
  };
  // For example, home "/home/ann" with both variables empty yields "/home/ann/.local/share" +
  // "/tallywise/webkit"; a relative variable falls back to home in the same way, and a root of "/"
  // or "//" does not double the slash.
  const Case cases[] = {
      {"defaults under the home directory",
       {"", "", "/home/ann"},
       "/home/ann/.local/share/tallywise/webkit",
       "/home/ann/.cache/tallywise/webkit"},
      {"the variables win over the home directory",
       {"/data", "/var/cache/ann", "/home/ann"},
       "/data/tallywise/webkit",
       "/var/cache/ann/tallywise/webkit"},
      {"each variable on its own",
       {"/data", "", "/home/ann"},
       "/data/tallywise/webkit",
       "/home/ann/.cache/tallywise/webkit"},
      {"a relative variable is ignored",
       {"share", "cache/", "/home/ann"},
       "/home/ann/.local/share/tallywise/webkit",
       "/home/ann/.cache/tallywise/webkit"},
      {"trailing slashes", {"/data/", "/cache//", "/home/ann/"}, "/data/tallywise/webkit", "/cache/tallywise/webkit"},
      {"no home, both variables", {"/data", "/cache", ""}, "/data/tallywise/webkit", "/cache/tallywise/webkit"},
      {"the root directory as home", {"", "", "/"}, "/.local/share/tallywise/webkit", "/.cache/tallywise/webkit"},
      {"the root directory as a variable", {"/", "//", ""}, "/tallywise/webkit", "/tallywise/webkit"},
  };
  for (const auto& c : cases) {
    auto dirs = storageDirectoriesFor(c.environment);
    ASSERT_TRUE(dirs) << c.what << ": " << dirs.error().message;
    EXPECT_EQ(dirs->data, c.data) << c.what;
    EXPECT_EQ(dirs->cache, c.cache) << c.what;
  }
}

TEST(StorageDirectories, NoPlaceWithoutAnAbsoluteHomeOrVariables) {
  // No usable data home, no usable cache home, or a relative home; the message names XDG_DATA_HOME
  // in every case, including the one where only the cache location is missing.
  const UserDirectoryEnvironment places[] = {{"", "", ""}, {"/data", "", ""}, {"", "/cache", "relative/home"}};
  for (const auto& environment : places) {
    auto dirs = storageDirectoriesFor(environment);
    ASSERT_FALSE(dirs) << environment.xdgDataHome << "|" << environment.xdgCacheHome << "|" << environment.home;
    EXPECT_NE(dirs.error().message.find("XDG_DATA_HOME"), std::string::npos);
  }
}

TEST(StorageDirectories, ATestRootHoldsBoth) {
  // The trailing slash of the root is not doubled in either path.
  auto dirs = storageDirectoriesUnder("/tmp/probe-1/");
  EXPECT_EQ(dirs.data, "/tmp/probe-1/data");
  EXPECT_EQ(dirs.cache, "/tmp/probe-1/cache");
}

namespace {

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so `pattern` then holds the created path; a failed ASSERT
    // in SetUp skips the test body.
    char pattern[] = "/tmp/tallywise-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  static unsigned modeOf(const std::string& path) {
    struct stat info {};
    // 0xFFFF lies outside what the 07777 mask can give, so a failed stat never matches an expected
    // mode.
    if (stat(path.c_str(), &info) != 0) return 0xFFFF;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return info.st_mode & 07777;
  }

  std::string root;
};

}  // namespace

TEST_F(PrivateDirectory, EveryDirectoryItMakesIsOwnerOnly) {
  const std::string path = root + "/share/tallywise/webkit";
  ASSERT_TRUE(makePrivateDirectory(path));
  // Every level the call creates must be 0700, not just the last one.
  for (const std::string& made : {root + "/share", root + "/share/tallywise", path}) {
    EXPECT_EQ(modeOf(made), 0700u) << made;
  }
  // A second start finds everything in place.
  EXPECT_TRUE(makePrivateDirectory(path));
}

TEST_F(PrivateDirectory, NarrowsItsOwnDirectoryButLeavesSharedParentsAlone) {
  const std::string parent = root + "/tallywise";
  const std::string path = parent + "/webkit";
  // mkdir's mode is reduced by the umask, so chmod sets the exact starting modes.
  ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
  ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // The leaf starts group-writable; the call must narrow it to 0700 while the parent, which
  // already existed, keeps 0755.
  ASSERT_EQ(chmod(path.c_str(), 0775), 0);
  ASSERT_TRUE(makePrivateDirectory(path));
  EXPECT_EQ(modeOf(path), 0700u);
  EXPECT_EQ(modeOf(parent), 0755u);
}

TEST_F(PrivateDirectory, FailsNamingThePlaceWhenAFileIsInTheWay) {
  const std::string file = root + "/data";
  // The temporary stream writes and closes at the end of this statement, leaving a regular file
  // where a directory is expected.
  std::ofstream(file) << "not a directory";
  struct Case {
    std::string path;
    std::string message;
  };
  // The message names the first path that cannot be made (here the directory under the file), and
  // a relative path is refused with its own reason.
  const Case cases[] = {
      {file + "/tallywise/webkit", "cannot create " + file + "/tallywise: Not a directory"},
      {file, "cannot create " + file + ": Not a directory"},
      {"relative/tallywise", "cannot create relative/tallywise: not an absolute path"},
  };
  for (const auto& c : cases) {
    auto made = makePrivateDirectory(c.path);
    ASSERT_FALSE(made) << c.path;
    EXPECT_EQ(made.error().message, c.message);
  }
}
