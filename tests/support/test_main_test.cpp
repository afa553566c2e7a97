// The test main gives every test process a root of its own: ZT_ROOT names
// an empty directory made for this process, and the sandbox maps into it.
#include <base/sandbox.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(TestMain, EachProcessHasAnEmptyRootOfItsOwn) {
  const char* root = std::getenv("ZT_ROOT");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path path = root;
  EXPECT_TRUE(path.is_absolute()) << root;
  EXPECT_EQ(path.filename().string().rfind("zt_root.", 0), 0u) << root;
  ASSERT_TRUE(std::filesystem::is_directory(path)) << root;
  EXPECT_TRUE(std::filesystem::is_empty(path)) << root;
  EXPECT_EQ(ztplat::sandboxRoot(), path.string());
  EXPECT_EQ(ztplat::sandboxMapPath("C:\\Windows\\x.ini"), path.string() + "/C/Windows/x.ini");
}
