// The root comes from ZT_ROOT at first use; this program holds only that
// case so that nothing reads the root before the variable is set.
#include <base/sandbox.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

TEST(BaseSandboxEnvironment, RootComesFromZtRootMadeAbsolute) {
  std::filesystem::create_directories("sandbox_env_root");
  setenv("ZT_ROOT", "sandbox_env_root", 1);
  EXPECT_EQ(ztplat::sandboxRoot(), std::filesystem::current_path().string() + "/sandbox_env_root");
  EXPECT_EQ(ztplat::sandboxMapPath("\\SystemRoot\\System32\\f"),
            std::filesystem::current_path().string() + "/sandbox_env_root/C/Windows/System32/f");
}
