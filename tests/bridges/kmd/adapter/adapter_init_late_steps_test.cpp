// The late steps of the adapter initialisation, driven through a start of
// the graphics-kernel stand-in on a board of each test's own: the registry
// switches read at the end, the video stream table and bookkeeping reset,
// the display-path and per-chip words, the spin-lock allocation failure and
// the device polling thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/driver_entry.h"
#include "adapter/power_management.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

// Collects the text messages of the debug print.
std::string g_messages;
void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_messages += message->Text;
}
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

uint32_t occurrences(const std::string& text, const std::string& what) {
  uint32_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AdapterInitLateSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    biosResetBoard();
    ZtgmStubLogReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    base_ = ntosPoolBlocks(ZTGM_POOL_TAG);
    g_messages.clear();
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
  }
  void TearDown() override {
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    dxgkUnloadDriver();
    ntosFailPoolAllocation(0);
    if (hw_) adapterDestroy(hw_);
  }

  // Adds an adapter on a board of this test (it owns the host bridge).
  DxgkAdapter* add(const AdapterBoard& board = adapterDefaultBoard()) {
    if (hw_) adapterDestroy(hw_);
    hw_ = adapterCreate(board);
    EXPECT_NE(hw_, nullptr);
    DxgkAdapter* a = nullptr;
    EXPECT_EQ(dxgkAddAdapter(hw_, &a), STATUS_SUCCESS);
    return a;
  }
  static AdapterContext* ctx(DxgkAdapter* a) { return static_cast<AdapterContext*>(dxgkMiniportContext(a)); }
  uint32_t leftover() const { return ntosPoolBlocks(ZTGM_POOL_TAG) - base_; }
  void removeCleanly(DxgkAdapter* a) {
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(leftover(), 0u);
  }

  DRIVER_OBJECT driver_{};
  uint32_t base_ = 0;
  ZtAdapter* hw_ = nullptr;
};

// Each switch: absent, 0 and 1, and the word it leaves in the record.
TEST_F(AdapterInitLateSteps, RegistrySwitchesTakeTheirDefaultsAndValues) {
  constexpr uint32_t kAbsent = 0xFFFFFFFFu;
  struct Case {
    const char* value;
    uint32_t set;  // kAbsent: not written
    uint32_t AdapterContext::*field;
    uint32_t expected;
  };
  const Case cases[] = {
      {"DEVICEHOTPLUG", kAbsent, &AdapterContext::deviceHotPlug, 1},
      {"DEVICEHOTPLUG", 0, &AdapterContext::deviceHotPlug, 0},
      {"DEVICEHOTPLUG", 1, &AdapterContext::deviceHotPlug, 1},
      {"DEVICEHOTPLUG", 5, &AdapterContext::deviceHotPlug, 1},
      {"SerethTiledDisplayEnable", kAbsent, &AdapterContext::tiledDisplayEnable, 1},
      {"SerethTiledDisplayEnable", 0, &AdapterContext::tiledDisplayEnable, 0},
      {"SerethTiledDisplayEnable", 1, &AdapterContext::tiledDisplayEnable, 1},
      {"ZTGDW_VIPEnabledChip", kAbsent, &AdapterContext::vipEnabledChip, 0},
      {"ZTGDW_VIPEnabledChip", 0, &AdapterContext::vipEnabledChip, 0},
      {"ZTGDW_VIPEnabledChip", 1, &AdapterContext::vipEnabledChip, 1},
      {"useFakedEDID", kAbsent, &AdapterContext::useFakedEdid, 0},
      {"useFakedEDID", 0, &AdapterContext::useFakedEdid, 0},
      {"useFakedEDID", 1, &AdapterContext::useFakedEdid, 1},
      {"HotplugDelayDuration", kAbsent, &AdapterContext::hotplugDelayDuration, 500000},
      {"HotplugDelayDuration", 0, &AdapterContext::hotplugDelayDuration, 0},
      {"HotplugDelayDuration", 1, &AdapterContext::hotplugDelayDuration, 1},
      {"ZTGDW_VIDEO_FileDefaultICLKForMeridal3GT", kAbsent, &AdapterContext::videoFileDefaultIclk, 0},
      {"ZTGDW_VIDEO_FileDefaultICLKForMeridal3GT", 0, &AdapterContext::videoFileDefaultIclk, 0},
      {"ZTGDW_VIDEO_FileDefaultICLKForMeridal3GT", 1, &AdapterContext::videoFileDefaultIclk, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.value) + "=" + (k.set == kAbsent ? "absent" : std::to_string(k.set)));
    DxgkAdapter* a = add();
    if (k.set != kAbsent) regSetDword(dxgkRegistryPath(a), k.value, k.set);
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(ctx(a)->*k.field, k.expected);
    removeCleanly(a);
  }
}

// The HD-audio driver value is read only behind a host bridge of vendor
// 0x1D0B.
TEST_F(AdapterInitLateSteps, HdAudioValueOnlyBehindTheOwnHostBridge) {
  struct Case {
    uint16_t hostVendor;
    uint32_t value;
    uint32_t installed;
  };
  const Case cases[] = {{0x1D0B, 1, 1}, {0x1D0B, 0, 0}, {0x7A5A, 1, 0}, {0x8086, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hostVendor * 10 + k.value);
    AdapterBoard board = adapterDefaultBoard();
    board.hostBridgeVendorId = k.hostVendor;
    DxgkAdapter* a = add(board);
    regSetDword(dxgkRegistryPath(a), "HDAudioDriverInstalled", k.value);
    ZtgmStubLogReset();
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(ctx(a)->hdAudioDriverInstalled, k.installed);
    removeCleanly(a);
  }
}

// Faked EDIDs go to the library for the connected outputs that have one.
TEST_F(AdapterInitLateSteps, FakedEdidsReachTheLibraryForConnectedOutputs) {
  struct Case {
    uint32_t useFaked;
    uint32_t stored;  // faked EDIDs kept: 0 none, 1 the CRT's, 2 the CRT's and the DVI's
    uint32_t handed;
  };
  // The default board has CRT and DVI connected (HDMI supported, no monitor).
  const std::string machineKey = "\\Registry\\Machine\\Software\\Zt\\FakedEDID";
  const std::vector<uint8_t> edid(256, 0x5A);
  const Case cases[] = {{0, 2, 0}, {1, 0, 0}, {1, 1, 1}, {1, 2, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.useFaked * 10 + k.stored);
    regDeleteKey(machineKey);
    regCreateKey(machineKey);
    if (k.stored >= 1) regSetValue(machineKey, "CRTEDID", REG_BINARY, edid.data(), 256);
    if (k.stored >= 2) regSetValue(machineKey, "DVIEDID", REG_BINARY, edid.data(), 128);
    DxgkAdapter* a = add();
    regSetDword(dxgkRegistryPath(a), "useFakedEDID", k.useFaked);
    ZtgmStubLogReset();
    ztplat::biosClearCallLog();
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(ztplat::biosCallCount("CBiosSetEdid"), k.handed);
    if (k.handed) EXPECT_EQ(ztplat::biosInstalledEdid(0x1, 1), std::vector<uint8_t>(128, 0x5A));
    removeCleanly(a);
  }
  regDeleteKey(machineKey);
}

// The display-path words follow the family; the per-chip flag the chip, its
// revision and the host bridge.
TEST_F(AdapterInitLateSteps, DisplayPathWordsAndPerChipFlag) {
  struct Case {
    uint16_t deviceId;
    uint8_t revision;
    uint16_t hostVendor;
    uint32_t pathWord;
    uint32_t chipFlag;
  };
  const Case cases[] = {
      {0x9045, 1, 0x8086, 1, 1},  // chip 13 with a revision behind a 0x8086 host bridge
      {0x9045, 1, 0x7A5A, 1, 0},  // chip 13 behind another host bridge
      {0x9065, 1, 0x7A5A, 1, 1},  // chip 16
      {0x6122, 1, 0x8086, 1, 0},  // chip 14 (integrated)
      {0x110F, 1, 0x7A5A, 0, 1},  // chip 17, family 5
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.deviceId);
    AdapterBoard board = adapterDefaultBoard();
    board.deviceId = k.deviceId;
    board.revision = k.revision;
    board.hostBridgeVendorId = k.hostVendor;
    DxgkAdapter* a = add(board);
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    const AdapterContext* c = ctx(a);
    EXPECT_EQ(c->displayPathWords[0], k.pathWord);
    EXPECT_EQ(c->displayPathWords[1], k.pathWord);
    EXPECT_EQ(c->perChipLinkFlag, k.chipFlag);
    removeCleanly(a);
  }
}

// Every video stream slot starts empty with its three unset words at -1, and
// the bookkeeping of an earlier life of the record is cleared.
TEST_F(AdapterInitLateSteps, VideoStreamTableAndBookkeepingAreReset) {
  DxgkAdapter* a = add();
  AdapterContext* c = ctx(a);
  c->videoStreams[31][14] = 7;
  c->controllerTriples[2][1] = 9;
  c->clockFrozen = 1;
  c->poweredDown = 1;
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  for (uint32_t slot = 0; slot < kVideoStreamSlots; ++slot) {
    for (uint32_t word = 0; word < kVideoStreamWords; ++word) {
      const uint32_t expected = (word >= 11 && word <= 13) ? 0xFFFFFFFFu : 0u;
      EXPECT_EQ(c->videoStreams[slot][word], expected) << slot << ":" << word;
    }
  }
  EXPECT_EQ(c->controllerTriples[2][1], 0u);
  EXPECT_EQ(c->clockFrozen, 0u);
  EXPECT_EQ(c->poweredDown, 0u);
  EXPECT_NE(c->spinLockBlock, nullptr);
  removeCleanly(a);
}

// Without memory for the spin lock the initialisation says so and goes on:
// the start still succeeds and removal leaves nothing behind.
TEST_F(AdapterInitLateSteps, SpinLockAllocationFailureIsReportedAndSkipped) {
  const std::string message = "ZtgmInitialize: not enough memory for SpinLock!\n";
  // Every start runs past the first boot (a failed read of the marker makes
  // a start a first boot, and its writes would shift the next start's
  // allocations), and after one start that leaves the display values a later
  // start reads.
  auto notFirstBoot = [](DxgkAdapter* a) { regSetDword(dxgkRegistryPath(a), "bFirstBootAfterInstall", 0); };
  DxgkAdapter* first = add();
  notFirstBoot(first);
  ASSERT_EQ(dxgkStartAdapter(first), STATUS_SUCCESS);
  removeCleanly(first);
  DxgkAdapter* probe = add();
  notFirstBoot(probe);
  const uint64_t before = ntosPoolAllocationCount();
  ASSERT_EQ(dxgkStartAdapter(probe), STATUS_SUCCESS);
  const uint64_t allocations = ntosPoolAllocationCount() - before;
  removeCleanly(probe);

  uint32_t hits = 0;
  for (uint32_t nth = 1; nth <= allocations; ++nth) {
    DxgkAdapter* a = add();
    notFirstBoot(a);
    g_messages.clear();
    ntosFailPoolAllocation(nth);
    const NTSTATUS st = dxgkStartAdapter(a);
    ntosFailPoolAllocation(0);
    const std::string text = g_messages;
    if (text.find(message) != std::string::npos) {
      ++hits;
      SCOPED_TRACE(nth);
      EXPECT_EQ(st, STATUS_SUCCESS);
      EXPECT_EQ(ctx(a)->spinLockBlock, nullptr);
      // One debug-print line (the trace file is the other copy).
      EXPECT_EQ(occurrences(text, message), 1u);
    }
    removeCleanly(a);
  }
  EXPECT_EQ(hits, 1u);
}

// Polling: the CRT outputs that the board supports go to polling state 2 and
// one thread polls them, unless polling is off or simultaneous devices are on.
TEST_F(AdapterInitLateSteps, PollingThreadFollowsTheCrtStates) {
  struct Case {
    const char* name;
    uint32_t polling;       // ZTGDW_DEVICE_POLLING_SUPPORT
    uint32_t simultaneous;  // ZTGDW_Simultaneous_Enable
    uint32_t supported;     // the board's outputs
    uint32_t crtState;      // 0: no context
    uint32_t crt2State;
    bool thread;
  };
  const uint32_t kCrt = CBIOS_DEVICE_CRT, kCrt2 = CBIOS_DEVICE_CRT2, kDvi = CBIOS_DEVICE_DVI;
  const Case cases[] = {
      {"polling off", 0, 0, kCrt | kDvi, 1, 0, false},
      {"CRT only", 1, 0, kCrt | kDvi, 2, 0, true},
      {"CRT and CRT2", 1, 0, kCrt | kCrt2 | kDvi, 2, 2, true},
      {"CRT2 only", 1, 0, kCrt2 | kDvi, 0, 2, true},
      {"no CRT output", 1, 0, kDvi, 0, 0, false},
      {"simultaneous devices", 1, 1, kCrt | kCrt2 | kDvi, 1, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    biosResetBoard();
    biosBoard().supportedDevices = k.supported;
    DxgkAdapter* a = add();
    regSetDword(dxgkRegistryPath(a), "ZTGDW_DEVICE_POLLING_SUPPORT", k.polling);
    regSetDword(dxgkRegistryPath(a), "ZTGDW_Simultaneous_Enable", k.simultaneous);
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    AdapterContext* c = ctx(a);
    const uint32_t devices[] = {kCrt, kCrt2};
    const uint32_t states[] = {k.crtState, k.crt2State};
    for (int i = 0; i < 2; ++i) {
      DeviceContext* dc = (k.supported & devices[i]) ? ZtgmGetDeviceContextFromDeviceType(c, devices[i]) : nullptr;
      EXPECT_EQ(dc ? dc->hpdAwareness : 0u, states[i]) << devices[i];
    }
    EXPECT_EQ(c->pollingThreadRunning, k.thread ? 1u : 0u);
    EXPECT_EQ(c->pollingThread != nullptr, k.thread);
    EXPECT_EQ(c->pollingEvent != nullptr, k.thread);
    ZtgmStubLogReset();
    ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
    // The stop ends the thread and drops its reference.
    EXPECT_EQ(c->pollingThreadRunning, 0u);
    EXPECT_EQ(c->pollingThread, nullptr);
    EXPECT_EQ(c->pollingEvent, nullptr);
    removeCleanly(a);
    EXPECT_TRUE(ntosWaitSystemThreadsIdle());
  }
}

// When the thread cannot be set up the initialisation says so and puts the
// polled outputs back to the normal state.
TEST_F(AdapterInitLateSteps, PollingThreadFailureRestoresTheStates) {
  const std::string message = "Fail to create Non-Interrupt device polling thread !\n";
  biosBoard().supportedDevices = CBIOS_DEVICE_CRT | CBIOS_DEVICE_CRT2 | CBIOS_DEVICE_DVI;
  DxgkAdapter* probe = add();
  regSetDword(dxgkRegistryPath(probe), "ZTGDW_DEVICE_POLLING_SUPPORT", 1);
  const uint64_t before = ntosPoolAllocationCount();
  ASSERT_EQ(dxgkStartAdapter(probe), STATUS_SUCCESS);
  const uint64_t allocations = ntosPoolAllocationCount() - before;
  removeCleanly(probe);

  const std::string threadMessage = "ZtgmNonInterruptDevicePollingThread: fail to allocate memory. \n";
  uint32_t hits = 0;
  for (uint32_t nth = 1; nth <= allocations; ++nth) {
    DxgkAdapter* a = add();
    regSetDword(dxgkRegistryPath(a), "ZTGDW_DEVICE_POLLING_SUPPORT", 1);
    g_messages.clear();
    ntosFailPoolAllocation(nth);
    const NTSTATUS st = dxgkStartAdapter(a);
    ntosFailPoolAllocation(0);
    ASSERT_TRUE(ntosWaitSystemThreadsIdle());
    // The thread whose own block failed has ended; it may have ended before
    // the start went on, and then no mark may say it still runs (a pause
    // would wait for it for ever). Which start fails the thread's block
    // depends on how the two threads interleave.
    if (g_messages.find(threadMessage) != std::string::npos) {
      SCOPED_TRACE(nth);
      EXPECT_EQ(ctx(a)->pollingThreadRunning, 0u);
      ZtgmPauseDevicePollingThread(ctx(a));
      ZtgmResumeDevicePollingThread(ctx(a));
    }
    if (g_messages.find(message) != std::string::npos) {
      ++hits;
      SCOPED_TRACE(nth);
      EXPECT_EQ(st, STATUS_SUCCESS);
      AdapterContext* c = ctx(a);
      EXPECT_EQ(c->pollingThreadRunning, 0u);
      EXPECT_EQ(c->pollingThread, nullptr);
      EXPECT_EQ(c->pollingEvent, nullptr);
      for (uint32_t device : {uint32_t{CBIOS_DEVICE_CRT}, uint32_t{CBIOS_DEVICE_CRT2}}) {
        DeviceContext* dc = ZtgmGetDeviceContextFromDeviceType(c, device);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->hpdAwareness, 1u);
      }
    }
    removeCleanly(a);
  }
  EXPECT_EQ(hits, 1u);
  EXPECT_TRUE(ntosWaitSystemThreadsIdle());
}

}  // namespace
