// The main function of every test program. Each test case runs as its own
// process, and many run at once (ctest -j): a process whose environment names
// no ZT_ROOT gets a file-system root of its own, an empty directory made for
// it and removed when it ends, so that no two tests ever share the files of
// the Windows file system. The stand-ins read ZT_ROOT at their first use of
// the sandbox, which comes after this.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string g_ownRoot;
pid_t g_rootOwner = 0;  // a forked child that exits leaves the root alone

void removeOwnRoot() {
  if (g_ownRoot.empty() || getpid() != g_rootOwner) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_ownRoot, ignored);
  g_ownRoot.clear();
}

void giveProcessItsOwnRoot() {
  const char* named = std::getenv("ZT_ROOT");
  if (named != nullptr && *named != '\0') return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zt_root.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(("zt_test_main: cannot make " + pattern + ", using the default root").c_str());
    return;
  }
  g_ownRoot = pattern;
  g_rootOwner = getpid();
  setenv("ZT_ROOT", g_ownRoot.c_str(), 1);
  // Also when a test ends the process with exit().
  std::atexit(removeOwnRoot);
}

}  // namespace

int main(int argc, char** argv) {
  giveProcessItsOwnRoot();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  removeOwnRoot();
  return result;
}
