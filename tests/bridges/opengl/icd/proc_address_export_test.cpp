// DrvGetProcAddress as the OpenGL runtime reaches it: exported by the loaded
// driver, and refusing every name on a thread that has no context.
#include <gtest/gtest.h>

#include "lifecycle_support.h"

namespace {

using DrvGetProcAddressFn = FARPROC(WINAPI*)(LPCSTR);

TEST(ProcAddressExportTest, ExportedLookupRefusesAThreadWithoutAContext) {
  zticd_test::SandboxDirectory sandbox;
  zticd_test::resetProcessEnvironment();
  HMODULE driver = LoadLibraryA("ZtIcd.dll");
  ASSERT_NE(driver, nullptr) << "libZtIcd.so must be built next to the tests' libraries";
  auto lookup = reinterpret_cast<DrvGetProcAddressFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(driver, "DrvGetProcAddress")));
  ASSERT_NE(lookup, nullptr);

  // The loading thread holds the dummy context.
  const char* names[] = {"glNewList", "wglGetExtensionsStringARB", "glActiveTextureARB", "gl", ""};
  for (const char* name : names) {
    SetLastError(0);
    EXPECT_EQ(lookup(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), 0xC0070006u) << name;
  }
  zticd_test::runOnNewThread([&] {
    SetLastError(0);
    EXPECT_EQ(lookup("glNewList"), nullptr);
    EXPECT_EQ(GetLastError(), 0xC0070006u);
  });
  EXPECT_TRUE(FreeLibrary(driver));
}

}  // namespace
