// GL contexts of the real client driver through the runtime over the built
// kernel driver: wglCreateContext gives the context its hardware context,
// whose chip-interface device makes its objects in the kernel driver;
// wglDeleteContext destroys them; a failure at any step of the creation
// fails wglCreateContext and leaves no kernel object and no hardware
// context behind.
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
#include "hw/hw_driver.h"
#include "profile_fixture.h"
#include "runtime_test_support.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace {

class RuntimeHwContexts : public RuntimeTest {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zt_runtime_hw_contexts_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ztplat::sandboxSetRoot(root_.string());
    ASSERT_TRUE(d3dkmtBootDriver());
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetValue(key, "ZTGBIN_ProfileKey", REG_BINARY, zttest::kTestKey, 32);
    const std::vector<uint8_t> image = zttest::packedImageFromText(zttest::kSampleText);
    const std::filesystem::path path = ztplat::sandboxMapPath("C:\\Windows\\System32\\ZtDApp.cfg");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
    auto** adapters = static_cast<zticd::AdapterRecord**>(driverSymbol("_ZN5zticd14hwOpenAdaptersE"));
    ASSERT_NE(adapters, nullptr);
    adapter_ = adapters[0];
    ASSERT_NE(adapter_, nullptr);
    ASSERT_NE(adapter_->info, nullptr);
    makeGlWindow("RuntimeHwContexts", 320, 240, 24, &window_, &dc_);
    loadedHandles_ = d3dkmtLiveHandles();
  }
  void TearDown() override {
    ztplat::win32FailHeapAlloc(0);
    if (window_) ReleaseDC(window_, dc_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
    d3dkmtShutDownDriver();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root_;
  const zticd::AdapterRecord* adapter_ = nullptr;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  uint32_t loadedHandles_ = 0;
};

TEST_F(RuntimeHwContexts, CreatingAContextMakesItsKernelObjectsAndDeletingItDestroysThem) {
  HGLRC first = wglCreateContext(dc_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(adapter_->info->liveContexts, 1);
  const uint32_t withOne = d3dkmtLiveHandles();
  EXPECT_GT(withOne, loadedHandles_);
  HGLRC second = wglCreateContext(dc_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(adapter_->info->liveContexts, 2);
  EXPECT_GT(d3dkmtLiveHandles(), withOne);

  EXPECT_TRUE(wglDeleteContext(second));
  EXPECT_EQ(adapter_->info->liveContexts, 1);
  EXPECT_EQ(d3dkmtLiveHandles(), withOne);
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_EQ(adapter_->info->liveContexts, 0);
  EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_);
  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
}

TEST_F(RuntimeHwContexts, AFailureAtAnyStepOfCreationFailsTheCallAndLeavesNothing) {
  uint32_t failures = 0;
  for (uint32_t n = 1; n < 400; ++n) {
    SCOPED_TRACE(n);
    ztplat::win32FailHeapAlloc(n);
    HGLRC context = wglCreateContext(dc_);
    ztplat::win32FailHeapAlloc(0);
    if (context) {
      EXPECT_EQ(adapter_->info->liveContexts, 1);
      EXPECT_TRUE(wglDeleteContext(context));
      break;
    }
    ++failures;
    EXPECT_EQ(adapter_->info->liveContexts, 0);
    EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_);
  }
  EXPECT_GT(failures, 0u);
  EXPECT_EQ(adapter_->info->liveContexts, 0);
  EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_);
  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
}

}  // namespace
