// Shared support of the extension and GetProcAddress tests: the process-wide
// extension tables are saved before each test and put back after it, the DLL
// heap exists, and the calling thread holds a real GL context (or the dummy
// one, or none) as a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "dispatch/gl_extension_table.h"
#include "icd/icd_context.h"
#include "icd/icd_process.h"
#include "icd/wgl_extension_table.h"
#include "icd/wgl_registry.h"

namespace zticd_test {

// The adapter-information word the fake back end reports.
inline uint32_t fakeAdapterInfo = 0;

inline void fakeGetAdapterInfo(zticd::GlContext*, void* out) { static_cast<uint32_t*>(out)[0] = fakeAdapterInfo; }

class ExtensionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memcpy(savedGl_, zticd::gcExtensionTable, sizeof(savedGl_));
    memcpy(savedWgl_, zticd::icdWglExtensionTable, sizeof(savedWgl_));
    memcpy(savedProcs_, zticd::icdWglProcTable, sizeof(savedProcs_));
    if (!zticd::osDllHeap) {
      zticd::OsHeapRequest request = {1, 0x40000, 0, nullptr};
      ASSERT_EQ(zticd::osCreateHeap(&request), zticd::kOsMemOk);
      createdHeap_ = true;
    }
    savedDummy_ = zticd::dummyGlContext;
    savedCurrent_ = ztCurrentTeb.glContext;

    real_ = std::make_unique<zticd::GlContext>();
    dummy_ = std::make_unique<zticd::GlContext>();
    real_->procs.getAdapterInfo = fakeGetAdapterInfo;
    icdContext_.glContext = real_.get();
    zticd::dummyGlContext = dummy_.get();
    ztCurrentTeb.glContext = real_.get();
    fakeAdapterInfo = 0;
  }

  void TearDown() override {
    zticd::icdFreeWglExtensionString();
    memcpy(zticd::gcExtensionTable, savedGl_, sizeof(savedGl_));
    memcpy(zticd::icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    memcpy(zticd::icdWglProcTable, savedProcs_, sizeof(savedProcs_));
    zticd::dummyGlContext = savedDummy_;
    ztCurrentTeb.glContext = savedCurrent_;
    if (createdHeap_) zticd::osDestroyHeap();
  }

  // The first context creation of the process: the back end's enables, then
  // the WGL extension string.
  void createFirstContext(uint32_t adapterInfo, zticd::HwExtensionCaps caps = {}) {
    fakeAdapterInfo = adapterInfo;
    zticd::hwEnableExtensions(&caps);
    zticd::icdBuildWglExtensionString(&icdContext_);
  }

  static void fakeAdapterInfoFor(uint32_t adapterInfo) { fakeAdapterInfo = adapterInfo; }
  static void setGlEnabled(int32_t id, uint8_t enabled) { zticd::gcExtensionTable[id].enabled = enabled; }

  zticd::GlExtensionRecord savedGl_[zticd::kGlExtensionCount + 1];
  zticd::WglExtensionRecord savedWgl_[zticd::kWglExtensionCount + 1];
  zticd::WglProcRecord savedProcs_[zticd::kWglProcCount + 1];
  bool createdHeap_ = false;
  zticd::GlContext* savedDummy_ = nullptr;
  void* savedCurrent_ = nullptr;
  std::unique_ptr<zticd::GlContext> real_;
  std::unique_ptr<zticd::GlContext> dummy_;
  zticd::IcdContext icdContext_ = {};
};

// A copy of a name in a heap block of exactly its size, so that AddressSanitizer
// catches any read past its terminator.
inline std::unique_ptr<char[]> exactName(const char* name) {
  size_t n = strlen(name) + 1;
  std::unique_ptr<char[]> copy(new char[n]);
  memcpy(copy.get(), name, n);
  return copy;
}

}  // namespace zticd_test
