// The real client driver loaded through the runtime over the built kernel
// driver: its process attach opens the default adapter through the kernel
// (adapter, device and the adapter's kernel context exist in the graphics
// kernel), and unloading it closes every kernel object again. Without a
// kernel driver the attach opens no adapter and contexts fail cleanly.
#include <windows.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "base/sandbox.h"
#include "d3dkmt_boot_fixture.h"
#include "driver_symbols.h"
#include "hw/device/hw_driver.h"
#include "device_profile_fixture.h"
#include "profile_fixture.h"
#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace {

class RuntimeDriverAdapters : public RuntimeTest {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zt_runtime_adapters_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ztplat::sandboxSetRoot(root_.string());
    ASSERT_TRUE(d3dkmtBootDriver());
    RuntimeTest::SetUp();
    // The adapter's chip-interface device reads its encrypted profile with
    // the key under the adapter's registry key.
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey,
                                 ztplat::sandboxMapPath("C:\\Windows\\System32"));
    baseHandles_ = d3dkmtLiveHandles();
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    d3dkmtShutDownDriver();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root_;
  uint32_t baseHandles_ = 0;
};

TEST_F(RuntimeDriverAdapters, AttachOpensTheDefaultAdapterThroughTheKernelAndUnloadClosesIt) {
  ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
  auto** adapters = static_cast<zticd::AdapterRecord**>(driverSymbol("_ZN5zticd14hwOpenAdaptersE"));
  ASSERT_NE(adapters, nullptr);
  const zticd::AdapterRecord* adapter = adapters[0];
  ASSERT_NE(adapter, nullptr);
  EXPECT_NE(adapter->kernel.hAdapter, 0u);
  EXPECT_NE(adapter->kernel.hDevice, 0u);
  ASSERT_NE(adapter->info, nullptr);
  EXPECT_EQ(adapter->info->chipClass, 13u);
  ASSERT_NE(adapter->info->adapterCmContext, nullptr);
  EXPECT_NE(adapter->info->adapterCmContext->engines[0].kernelContext, 0u);
  ASSERT_NE(adapter->displays[0], nullptr);
  EXPECT_STREQ(adapter->displays[0]->deviceName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(adapters[1], nullptr);
  EXPECT_GT(d3dkmtLiveHandles(), baseHandles_);

  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
}

// No kernel driver runs: the graphics kernel names no adapter for any
// display, so the driver loads with no adapter open, adds no pixel format to
// the system's and refuses every context without touching a missing adapter.
TEST_F(RuntimeTest, WithoutAKernelDriverNoAdapterOpensAndContextCreationFailsCleanly) {
  ztplat::user32Reset();
  ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
  auto** adapters = static_cast<zticd::AdapterRecord**>(driverSymbol("_ZN5zticd14hwOpenAdaptersE"));
  ASSERT_NE(adapters, nullptr);
  for (int i = 0; i < zticd::kMaxOpenAdapters; ++i) EXPECT_EQ(adapters[i], nullptr) << "adapter " << i;

  // GDI chooses and sets one of the system's four generic formats, the only
  // ones listed.
  HWND window = nullptr;
  HDC hdc = nullptr;
  makeGlWindow("ZtNoKernelDriver", 200, 100, 0, &window, &hdc);
  EXPECT_EQ(DescribePixelFormat(hdc, 1, 0, nullptr), 4);
  PIXELFORMATDESCRIPTOR described = {};
  ASSERT_EQ(DescribePixelFormat(hdc, GetPixelFormat(hdc), sizeof described, &described), 4);
  EXPECT_NE(described.dwFlags & PFD_GENERIC_FORMAT, 0u);

  // Neither that DC nor the screen's, which has no pixel format, gets a
  // context from the driver.
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(hdc), nullptr);
  EXPECT_EQ(GetLastError(), 0xC00707D0u);  // ERROR_INVALID_PIXEL_FORMAT as a system error
  HDC screen = GetDC(nullptr);
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(screen), nullptr);
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
}

}  // namespace
