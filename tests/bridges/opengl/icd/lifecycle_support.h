// Shared support of the process- and thread-life tests: a fresh file sandbox
// and registry, no error-log variable, and a process attached through the
// DLL entry that detaches cleanly at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/registry_store.h"
#include "base/sandbox.h"
#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "win32/win32_control.h"
#ifdef ZT_TEST_BOOT_KERNEL
#include <fstream>
#include <vector>
#include "d3dkmt_boot_fixture.h"
#include "kernel_submission_probe.h"
#include "device_profile_fixture.h"
#include "profile_fixture.h"
#include "user32_control.h"
#endif

namespace zticd_test {

inline HMODULE fakeModule() {
  static int anchor;
  return reinterpret_cast<HMODULE>(&anchor);
}

// A private sandbox root per test, removed afterwards.
class SandboxDirectory {
 public:
  SandboxDirectory() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zt_icd_") + std::to_string(getpid()) + "_" + (info ? info->name() : "case");
    for (char& c : name)
      if (c == '/') c = '_';
    root_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ztplat::sandboxSetRoot(root_.string());
    // The current directory of a fresh process, where relative names land.
    std::filesystem::create_directories(ztplat::sandboxMapPath(ztplat::sandboxCurrentDirectory()));
  }
  ~SandboxDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path hostPath(const char* windowsPath) const { return ztplat::sandboxMapPath(windowsPath); }

 private:
  std::filesystem::path root_;
};

// Closes the log file a previous test of the same process may have opened,
// so that each test starts as a fresh process would.
inline void closeErrorLog() {
  if (HANDLE file = zticd::icdErrorLogFile.exchange(nullptr)) CloseHandle(file);
}

inline void resetProcessEnvironment() {
  ztplat::win32Reset();
  ztplat::regReset();
  unsetenv("__GL_ERROR_LOG");
  zticd::hwInitializeDriverFailure = 0;
  closeErrorLog();
}

// A test with the process attached through the DLL entry.
class AttachedProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessEnvironment();
#ifdef ZT_TEST_BOOT_KERNEL
    // The kernel driver runs behind the graphics kernel, and the adapter's
    // chip-interface device reads its encrypted profile with the key under
    // the adapter's registry key.
    ASSERT_TRUE(probeBootDriver());
    booted_ = true;
    if (chipAtGart_) probePointChipAtGart();
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey,
                                 sandbox_.hostPath("C:\\Windows\\System32"));
#endif
    ASSERT_TRUE(zticd::icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
    attached_ = true;
#ifdef ZT_TEST_BOOT_KERNEL
    ASSERT_NE(zticd::hwOpenAdapters[0], nullptr);
    ASSERT_NE(zticd::hwOpenAdapters[0]->kernel.hAdapter, 0u) << "the adapter was not opened through the kernel";
#endif
  }
  void TearDown() override {
    if (attached_) {
      EXPECT_TRUE(zticd::icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    }
    closeErrorLog();
#ifdef ZT_TEST_BOOT_KERNEL
    if (booted_) d3dkmtShutDownDriver();
#endif
  }
  bool booted_ = false;
  // Tests that run the chip on what the context submits point it at the
  // kernel driver's GART before the process attaches.
  bool chipAtGart_ = false;
  // For tests that detach on their own.
  void markDetached() { attached_ = false; }

  SandboxDirectory sandbox_;
  bool attached_ = false;
};

inline zticd::IcdThreadRecord* currentThreadRecord() {
  return static_cast<zticd::IcdThreadRecord*>(TlsGetValue(zticd::icdThreadRecordTls));
}

inline bool threadListContains(const zticd::IcdThreadRecord* record) {
  for (zticd::IcdThreadRecord* r = zticd::icdThreadListHead; r && r != &zticd::icdThreadListEnd; r = r->next)
    if (r == record) return true;
  return false;
}

// Runs fn on a new thread made with CreateThread and waits for it.
template <typename Fn>
void runOnNewThread(Fn fn) {
  struct Box {
    Fn* fn;
    static DWORD WINAPI start(LPVOID p) {
      (*static_cast<Box*>(p)->fn)();
      return 0;
    }
  } box{&fn};
  HANDLE thread = CreateThread(nullptr, 0, &Box::start, &box, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace zticd_test
