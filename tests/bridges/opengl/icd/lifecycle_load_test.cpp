// The driver as the loader sees it: LoadLibraryA runs the process attach,
// threads created afterwards are attached and detached by the loader's
// notifications, and FreeLibrary runs the process detach.
#include <gtest/gtest.h>

#include "lifecycle_support.h"

namespace {

TEST(DriverLoadTest, LoaderNotificationsGiveEveryThreadTheDummyContext) {
  zticd_test::SandboxDirectory sandbox;
  zticd_test::resetProcessEnvironment();
  ASSERT_EQ(ztCurrentTeb.glContext, nullptr);

  HMODULE driver = LoadLibraryA("ZtIcd.dll");
  ASSERT_NE(driver, nullptr) << "libZtIcd.so must be built next to the tests' libraries";
  void* dummy = ztCurrentTeb.glContext;
  ASSERT_NE(dummy, nullptr);

  for (int i = 0; i < 3; ++i) {
    zticd_test::runOnNewThread([&] { EXPECT_EQ(ztCurrentTeb.glContext, dummy); });
  }

  EXPECT_TRUE(FreeLibrary(driver));
  EXPECT_EQ(ztCurrentTeb.glContext, nullptr);

  // A second load in the same process starts over.
  driver = LoadLibraryA("ZtIcd.dll");
  ASSERT_NE(driver, nullptr);
  void* second = ztCurrentTeb.glContext;
  ASSERT_NE(second, nullptr);
  zticd_test::runOnNewThread([&] { EXPECT_EQ(ztCurrentTeb.glContext, second); });
  EXPECT_TRUE(FreeLibrary(driver));
}

TEST(DriverLoadTest, FailedStartUpRefusesTheLoad) {
  zticd_test::SandboxDirectory sandbox;
  zticd_test::resetProcessEnvironment();
  ztplat::win32FailGetVersion(true);
  EXPECT_EQ(LoadLibraryA("ZtIcd.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(ztCurrentTeb.glContext, nullptr);
  zticd_test::resetProcessEnvironment();
}

}  // namespace
