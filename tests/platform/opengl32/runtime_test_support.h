// Shared helpers of the runtime tests: the registry value that names the
// client driver, and a fixture that leaves the runtime as it found it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "opengl32_control.h"
#ifdef ZT_TEST_BOOT_KERNEL
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <vector>
#include "base/registry_store.h"
#include "base/sandbox.h"
#include "d3dkmt_boot_fixture.h"
#include "device_profile_fixture.h"
#include "profile_fixture.h"
#include "win32/user32_control.h"
#endif

inline void setDriverValue(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ztplat::runtimeDriverKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, ztplat::runtimeDriverValue, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void setDriverName(const std::string& name) {
  setDriverValue(REG_SZ, name.c_str(), static_cast<DWORD>(name.size() + 1));
}

inline void clearDriverName() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ztplat::runtimeDriverKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, ztplat::runtimeDriverValue);
  RegCloseKey(key);
}

// A visible window of its own class whose DC holds a double-buffered RGBA
// pixel format with 32 colour, `depthBits` depth and `stencilBits` stencil bits.
inline void makeGlWindow(const char* className, int width, int height, BYTE depthBits, HWND* window, HDC* hdc,
                         BYTE stencilBits = 0) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  *window = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(*window, nullptr);
  *hdc = GetDC(*window);
  PIXELFORMATDESCRIPTOR request = {};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cDepthBits = depthBits;
  request.cStencilBits = stencilBits;
  const int format = ChoosePixelFormat(*hdc, &request);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(SetPixelFormat(*hdc, format, &request));
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef ZT_TEST_BOOT_KERNEL
    // The kernel driver runs behind the graphics kernel in a private sandbox;
    // the adapter's device reads its profile with the key under the
    // adapter's registry key.
    bootRoot_ = std::filesystem::temp_directory_path() / ("zt_runtime_boot_" + std::to_string(getpid()));
    std::filesystem::remove_all(bootRoot_);
    std::filesystem::create_directories(bootRoot_);
    ztplat::sandboxSetRoot(bootRoot_.string());
    ASSERT_TRUE(d3dkmtBootDriver());
    booted_ = true;
#endif
    ztplat::runtimeReset();
    clearDriverName();
#ifdef ZT_TEST_BOOT_KERNEL
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey,
                                 ztplat::sandboxMapPath("C:\\Windows\\System32"));
#endif
  }
  void TearDown() override {
    ztplat::runtimeReset();
    clearDriverName();
#ifdef ZT_TEST_BOOT_KERNEL
    if (booted_) d3dkmtShutDownDriver();
    std::error_code ignored;
    std::filesystem::remove_all(bootRoot_, ignored);
#endif
  }
#ifdef ZT_TEST_BOOT_KERNEL
  std::filesystem::path bootRoot_;
  bool booted_ = false;
#endif
};
