// A started adapter of the graphics-kernel stand-in for the power and clock
// tests: the driver registered, the default board's adapter added and
// started, the driver's messages collected, the IRQL model in record mode.
// The execution core's buffers that the power code saves (share buffer and
// its save area, the live GART, the sequencer GART buffer) belong to the
// test until that core allocates them itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/debug_print.h"
#include "adapter/driver_entry.h"
#include "adapter/power_management.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace power_test {

using namespace ztplat;

inline std::string& messages() {
  static std::string text;
  return text;
}
inline void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) messages() += message->Text;
}
inline const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

inline uint32_t stubCount(const char* name) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) n += std::string(ZtgmStubLogEntry(i)) == name;
  return n;
}

inline bool contains(const std::vector<uint8_t>& codes, uint8_t code) {
  for (uint8_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

class PoweredAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    biosResetBoard();
    ZtgmStubLogReset();
    ntosSetViolationMode(NtosViolationMode::kRecord);
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    messages().clear();
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
  }
  void TearDown() override {
    if (c_) {
      c_->shareBuffer = nullptr;
      c_->shareSaveBlock = nullptr;
      c_->gartEntries = nullptr;
    }
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    dxgkUnloadDriver();
    if (hw_) adapterDestroy(hw_);
    EXPECT_EQ(ntosViolationCount(), 0u) << (ntosViolations().empty() ? "" : ntosViolations()[0]);
    ntosSetViolationMode(NtosViolationMode::kAbort);
  }

  // Adds and starts an adapter on the board; the buffers of the execution
  // core are the test's.
  AdapterContext* start(const AdapterBoard& board = adapterDefaultBoard()) {
    if (a_) dxgkRemoveAdapter(a_);
    if (hw_) adapterDestroy(hw_);
    hw_ = adapterCreate(board);
    EXPECT_NE(hw_, nullptr);
    EXPECT_EQ(dxgkAddAdapter(hw_, &a_), STATUS_SUCCESS);
    EXPECT_EQ(dxgkStartAdapter(a_), STATUS_SUCCESS);
    c_ = static_cast<AdapterContext*>(dxgkMiniportContext(a_));
    share_.assign(kShareSaveBytes + 64, 0);
    shareSave_.assign(kShareSaveBytes, 0);
    gart_.assign(64, 0);
    c_->shareBuffer = share_.data();
    c_->shareSaveBlock = shareSave_.data();
    c_->gartEntries = gart_.data();
    c_->gartPageCount = static_cast<uint32_t>(gart_.size());
    return c_;
  }

  NTSTATUS power(ULONG uid, DEVICE_POWER_STATE state, POWER_ACTION action = PowerActionNone) {
    return dxgkSetPowerState(a_, uid, state, action);
  }

  uint8_t seq(uint8_t index) { return static_cast<uint8_t>(adapterRegPeek(hw_, kAdapterVgaSeq, index, 1)); }
  uint8_t crtc(uint8_t index) { return static_cast<uint8_t>(adapterRegPeek(hw_, kAdapterVgaCrtc, index, 1)); }
  uint32_t mmio32(uint32_t offset) { return adapterRegPeek(hw_, kAdapterMmio, offset, 4); }

  // The 30-bit address held in four sequencer registers (family 0x900F).
  uint32_t seqAddress(const uint8_t regs[4]) {
    const uint32_t r0 = seq(regs[0]), r1 = seq(regs[1]), r2 = seq(regs[2]), r3 = seq(regs[3]);
    return ((r0 >> 5) & 7u) << 25 | ((r1 >> 4) & 0xFu) << 5 | r2 << 9 | r3 << 17 | (r1 & 3u) << 28;
  }

  uint32_t regDword(const char* name) {
    RegValue v;
    if (!regGetValue(dxgkRegistryPath(a_), name, &v) || v.data.size() < 4) return 0;
    return v.data[0] | v.data[1] << 8 | v.data[2] << 16 | uint32_t(v.data[3]) << 24;
  }

  DRIVER_OBJECT driver_{};
  ZtAdapter* hw_ = nullptr;
  DxgkAdapter* a_ = nullptr;
  AdapterContext* c_ = nullptr;
  std::vector<uint8_t> share_;
  std::vector<uint8_t> shareSave_;
  std::vector<uint32_t> gart_;
};

}  // namespace power_test
