// Adapter start and stop driven through the graphics-kernel stand-in: the
// call sequence of the neighbour services, port-80 progress, the failure
// paths, allocation failures, the adapter list and the chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/driver_entry.h"
#include "gpu/engine_2d.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "sandbox.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

std::vector<std::string> stubLog() {
  std::vector<std::string> log;
  for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) log.push_back(ZtgmStubLogEntry(i));
  return log;
}

class AdapterLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    // No board is left from an earlier case (the default one stays until
    // it is destroyed): each case plugs in its own.
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    ZtgmStubLogReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    base_ = ntosPoolBlocks(ZTGM_POOL_TAG);
  }
  void TearDown() override {
    dxgkUnloadDriver();
    ntosFailPoolAllocation(0);
    ntosFailContiguousAllocation(0);
  }

  DxgkAdapter* add(ZtAdapter* hw = nullptr) {
    DxgkAdapter* a = nullptr;
    EXPECT_EQ(dxgkAddAdapter(hw, &a), STATUS_SUCCESS);
    return a;
  }
  static AdapterContext* ctx(DxgkAdapter* a) { return static_cast<AdapterContext*>(dxgkMiniportContext(a)); }

  // Pool blocks of the driver's tag beyond what the driver keeps for itself
  // (the service path copy).
  uint32_t leftover() const { return ntosPoolBlocks(ZTGM_POOL_TAG) - base_; }

  DRIVER_OBJECT driver_{};
  uint32_t base_ = 0;
};

// Add, start, stop and removal reach the neighbour services in this order;
// the steps of code not built yet go through named stand-ins (the power,
// clock, ACPI and thermal steps are real and tested with their code).
TEST_F(AdapterLifecycle, StartStopFollowTheGoldenCallLog) {
  ZtgmStubLogReset();
  DxgkAdapter* a = add();
  EXPECT_EQ(stubLog(), std::vector<std::string>{});
  regSetDword(dxgkRegistryPath(a), "ZTGDW_EnablePort80Output", 1);
  ZtgmStubLogReset();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  const std::vector<std::string> start = {
      // hardware discovery
      // (mode lists and tables and the no-EDID resolution tables are real)
      // boot display devices (detection and the boot choice are real: the
      // CRT's set-up, the monitor history asked for the CRT's monitor and the
      // lit output's gamma names are their neighbours; mode lists and the
      // custom-mode tables are real)
      // bridge fix-up and bus-link state
      "ZtgmFixupBridge9060", "ZtgmSetBusLinkState",
      // EDID check, GART aperture
      "EDIDCheck",
      // (the HDMI port operations and the hot-plug switch are real)
      // engine start
      "ZtgmMapRegisterApertures"};
  EXPECT_EQ(stubLog(), start);
  // 0x40 and 0x41: the engine initialisation; 24 and 25 the child relations,
  // 26 and 27 each child's status, 28 and 29 a connected child's EDID;
  // 44 and 45 the modes recommended for each arrived monitor.
  const std::vector<uint8_t> started = {16, 0x40, 0x41, 18, 24, 25, 26, 27, 28, 29, 26, 27, 28, 29, 26, 27,
                                        44, 45, 44, 45};
  EXPECT_EQ(ntosPort80Codes(), started);

  ZtgmStubLogReset();
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(stubLog(), std::vector<std::string>{});
  std::vector<uint8_t> stopped = started;
  stopped.insert(stopped.end(), {19, 20});
  EXPECT_EQ(ntosPort80Codes(), stopped);

  ZtgmStubLogReset();
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(stubLog(), std::vector<std::string>{});
}

// The start binds the video-BIOS library before anything asks it, measures
// and lays out video memory from its answers, keeps the PCI configuration
// and chooses the boot devices; the stop unloads the library.
TEST_F(AdapterLifecycle, StartBindsTheLibraryAndLaysOutVideoMemory) {
  DxgkAdapter* a = add();
  biosResetBoard();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);

  // Library calls of the start in order (the BIOS-style calls by function
  // and sub-function).
  std::vector<std::string> calls;
  for (const BiosCall& call : biosCallLog()) {
    std::string name = call.name;
    if (name == "CBiosInt10") name += ":" + std::to_string(call.arg0) + "/" + std::to_string(call.arg1);
    if (name == "CBiosReadReg" || name == "CBiosWriteReg") continue;
    calls.push_back(name);
  }
  const std::vector<std::string> expected = {
      "CBiosSetCallBackFunctions", "CBiosGetExtensionSize", "CBiosInit", "CBiosGetVersion",
      "CBiosGetProcAddress:CBiosGetTunnelToVBIOS", "CBiosGetTunnelToVBIOS",
      "CBiosInt10:20244/0",                                          // 0x4F14/0: video memory size
      "CBiosGetAdapterModeListBufferSize", "CBiosGetAdapterModeList",  // the adapter mode list
      "CBiosSyncDataWithVbios",                                      // boot devices on the primary adapter
      "CBiosGetProcAddress:CBiosGetVBiosInfo", "CBiosGetVBiosInfo",  // BIOS information
      "CBiosInt10:20376/0", "CBiosInt10:20376/0", "CBiosInt10:20376/0",  // 0x4F98 per supported output
      "CBiosGetDeviceModeListBufferSize", "CBiosGetDeviceModeList",  // the CRT's first set-up: its mode list
      "CBiosInt10:20244/4",                                          // device detection
      "CBiosGetEdid", "CBiosGetEdid",                                // the EDIDs of the CRT and the DVI
      "CBiosInt10:20369/0",                                          // 0x4F91: active devices
      "CBiosGetProcAddress:CBiosQueryConnectedMonitorAttribute",     // the lit output's monitor
      "CBiosQueryConnectedMonitorAttribute",                         // and its mode list and EDID
      "CBiosGetDeviceModeListBufferSize", "CBiosGetDeviceModeList", "CBiosGetEdid",
      "CBiosGetProcAddress:CBiosGetAlwaysOnDevice", "CBiosGetAlwaysOnDevice",  // the boot choice
      "CBiosGetDefaultClockFromVCP", "CBiosGetDefaultClockFromVCP",  // maxima of MCLK, ECLK
      "CBiosGetDefaultClockFromVCP",                                 // and ICLK
      "CBiosInt10:20244/261", "CBiosInt10:20244/261",                // 0x4F14/0x105: clocks running now
      "CBiosInt10:20244/261",
      "CBiosInt10:20244/0",                                          // dynamic clocking: voltage support
      "CBiosGetDefaultClockFromVCP", "CBiosGetDefaultClockFromVCP",  // and ECLK of the high and low states
      // The graphics kernel asks for each child's connection (0x4F14/4; a
      // connected monitor's EDID is compared with the one kept) and for the
      // connected monitors' EDIDs.
      "CBiosInt10:20244/4", "CBiosGetEdid", "CBiosGetEdid",          // CRT
      "CBiosInt10:20244/4", "CBiosGetEdid", "CBiosGetEdid",          // DVI
      "CBiosInt10:20244/4",                                          // HDMI1, no monitor
      // Each arrived monitor's output is set up again and its EDID-backed
      // modes become monitor modes: the CRT's one; the DVI's six and the
      // 3000 x 3000 mode.
      "CBiosGetProcAddress:CBiosQueryConnectedMonitorAttribute", "CBiosQueryConnectedMonitorAttribute",
      "CBiosGetDeviceModeListBufferSize", "CBiosGetDeviceModeList", "CBiosGetEdid",
      "CBiosGetProcAddress:CBiosGetModeTiming", "CBiosGetModeTiming",
      "CBiosGetProcAddress:CBiosQueryConnectedMonitorAttribute", "CBiosQueryConnectedMonitorAttribute",
      "CBiosGetDeviceModeListBufferSize", "CBiosGetDeviceModeList", "CBiosGetEdid",
      "CBiosGetProcAddress:CBiosGetModeTiming", "CBiosGetModeTiming", "CBiosGetProcAddress:CBiosGetModeTiming",
      "CBiosGetModeTiming", "CBiosGetProcAddress:CBiosGetModeTiming", "CBiosGetModeTiming",
      "CBiosGetProcAddress:CBiosGetModeTiming", "CBiosGetModeTiming", "CBiosGetProcAddress:CBiosGetModeTiming",
      "CBiosGetModeTiming", "CBiosGetProcAddress:CBiosGetModeTiming", "CBiosGetModeTiming",
      "CBiosGetProcAddress:CBiosGetModeTiming", "CBiosGetModeTiming"};
  EXPECT_EQ(calls, expected);
  ASSERT_NE(c->cbiosExtension, nullptr);
  const CBiosInitParams* params = biosInitParams(c->cbiosExtension);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->FamilyDeviceId, 0x900Fu);
  EXPECT_EQ(params->GenericChipId, 13u);
  EXPECT_EQ(params->MmioBase, c->mmioBase);
  EXPECT_EQ(c->cbiosVersion, 0x00010003u);

  // 256 MB, the BIOS's own 256 KB at the top, a 2 GB machine's GART table.
  EXPECT_EQ(c->videoMemorySize, 256u << 20);
  EXPECT_EQ(c->reservedTop, 0x40000u);
  EXPECT_EQ(c->gartTableSize, 768u * 1024);
  EXPECT_EQ(c->gartTableOffset % c->gartTableSize, 0u);
  EXPECT_LT(c->cursorBase, c->gartTableOffset);
  EXPECT_LT(c->availableMemory, c->region4KOffset + 1);
  EXPECT_GT(c->availableMemory, 200u << 20);
  // The share block keeps the size before the engine's default-state slots
  // and shader area (0x76000 bytes) were taken from the top.
  EXPECT_EQ(c->shareInfo[14], c->availableMemory + 0x76000u);
  EXPECT_EQ(c->shareInfo[11], 0x80000000u);

  // The configuration space at start and the root port above the adapter.
  EXPECT_EQ(c->ownPciConfig[0], 0x74);
  EXPECT_EQ(c->ownPciConfig[1], 0x5A);
  EXPECT_EQ(c->rootPortKnown, 1);
  EXPECT_EQ(c->pcieLaneCount, 16u);

  // CRT and DVI have monitors; the BIOS lit the CRT.
  EXPECT_EQ(c->supportedDeviceMask, CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI | CBIOS_DEVICE_HDMI1);
  EXPECT_EQ(c->connectedDevices, CBIOS_DEVICE_CRT | CBIOS_DEVICE_DVI);
  EXPECT_EQ(c->litDevices, CBIOS_DEVICE_CRT);
  EXPECT_EQ(c->primaryDevices, CBIOS_DEVICE_CRT);

  biosClearCallLog();
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(c->cbiosExtension, nullptr);
  EXPECT_EQ(biosLiveExtensions(), 0u);
  EXPECT_EQ(biosCallCount("CBiosD2D3LinebufferSharing"), 2u);
  EXPECT_EQ(biosCallCount("CBiosUnload"), 1u);
  EXPECT_EQ(biosRegister(0, 0xC3) & 0x80, 0);
}

TEST_F(AdapterLifecycle, StartIdentifiesTheBoardAndReportsCounts) {
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  EXPECT_EQ(c->vendorId, 0x5A74);
  EXPECT_EQ(c->deviceId, 0x9045);
  EXPECT_EQ(c->genericChipId, 13u);
  EXPECT_EQ(c->familyDeviceId, 0x900Fu);
  EXPECT_EQ(c->primaryAdapter, 1u);
  EXPECT_NE(c->mmioBase, nullptr);
  EXPECT_NE(c->flags & kAdapterFlagAperturesMapped, 0u);
  EXPECT_NE(c->flags2 & kAdapterFlag2Chained, 0u);
  EXPECT_EQ(c->self, c);
  EXPECT_EQ(c->fenceRecords[5].words[0], 0xDEADBEEFu);
  // The board's video BIOS reports CRT, DVI and HDMI: three children, two
  // sources.
  EXPECT_EQ(dxgkChildCount(a), 3u);
  EXPECT_EQ(dxgkSourceCount(a), 2u);
  EXPECT_EQ(g_ztCurrentAdapter, c);
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(g_ztCurrentAdapter, nullptr);
  EXPECT_EQ(c->mmioBase, nullptr);
  EXPECT_EQ(dxgkLiveMappings(a), 0u);
}

// A failed register mapping: 0xFFFFFFFF, no engine steps, the process
// notification still registered; removal releases everything.
TEST_F(AdapterLifecycle, MappingFailureStillRegistersProcessNotification) {
  DxgkAdapter* a = add();
  ZtgmStubLogReset();
  ZtgmStubSetResult("ZtgmMapRegisterApertures", 0);
  EXPECT_EQ(dxgkStartAdapter(a), static_cast<NTSTATUS>(0xFFFFFFFFu));
  const std::vector<std::string> log = stubLog();
  EXPECT_EQ(log.back(), "ZtgmMapRegisterApertures");
  AdapterContext* c = ctx(a);
  uint32_t id = 4242;
  ASSERT_GE(ZtgmAddProcessId(c, &id), 0);
  c->processTable.count = 1;
  ntosNotifyProcess(0, 4242, false);
  EXPECT_EQ(c->processTable.count, 0u);
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(leftover(), 0u);
  EXPECT_EQ(ntosContiguousBytes(), 0u);
}

TEST_F(AdapterLifecycle, EngineFailuresReturnTheirStatus) {
  // The nth page allocation of the start fails: the second is the first
  // GART buffer; on chip 14 with its ring in system memory the sixth is
  // that ring, allocated by the engine initialisation.
  struct Case {
    const char* name;
    uint16_t deviceId;
    uint32_t failContiguous;
    NTSTATUS status;
    bool port80Failure;
  };
  const Case cases[] = {{"GART buffer", 0x9045, 2, STATUS_INSUFFICIENT_RESOURCES, false},
                        {"chip 14 system-memory ring", 0x6122, 6, STATUS_INSUFFICIENT_RESOURCES, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ntosReset();
    AdapterBoard board = adapterDefaultBoard();
    board.deviceId = k.deviceId;
    ZtAdapter* hw = adapterCreate(board);
    ASSERT_NE(hw, nullptr);
    DxgkAdapter* a = add(hw);
    regSetDword(dxgkRegistryPath(a), "ZTGDW_EnablePort80Output", 1);
    regSetDword(dxgkRegistryPath(a), "ZTGDW_AllocateRingBufferInPCIEMemory", 1);
    ZtgmStubLogReset();
    ntosFailContiguousAllocation(k.failContiguous);
    EXPECT_EQ(dxgkStartAdapter(a), k.status);
    ntosFailContiguousAllocation(0);
    const std::vector<uint8_t> codes = ntosPort80Codes();
    EXPECT_EQ(!codes.empty() && codes.back() == 17, k.port80Failure);
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(leftover(), 0u);
    EXPECT_EQ(ntosContiguousBytes(), 0u);
    EXPECT_EQ(AdapterChain.head, nullptr);
    adapterDestroy(hw);
  }
}

// Every allocation of the start may fail: the start then either goes on
// without the optional block or fails, and removal leaves nothing behind.
TEST_F(AdapterLifecycle, AllocationFailureAtEachStepLeavesNothing) {
  DxgkAdapter* probe = add();
  const uint64_t before = ntosPoolAllocationCount();
  ASSERT_EQ(dxgkStartAdapter(probe), STATUS_SUCCESS);
  const uint64_t startAllocations = ntosPoolAllocationCount() - before;
  ASSERT_EQ(dxgkRemoveAdapter(probe), STATUS_SUCCESS);
  base_ = ntosPoolBlocks(ZTGM_POOL_TAG);
  ASSERT_GT(startAllocations, 10u);

  for (uint32_t nth = 1; nth <= startAllocations + 1; ++nth) {
    SCOPED_TRACE(nth);
    DxgkAdapter* a = add();
    ntosFailPoolAllocation(nth);
    const NTSTATUS st = dxgkStartAdapter(a);
    ntosFailPoolAllocation(0);
    if (st == STATUS_INSUFFICIENT_RESOURCES) {
      // Only the record of AddDevice remains.
      EXPECT_EQ(leftover(), 1u);
      EXPECT_EQ(ntosContiguousBytes(), 0u);
      EXPECT_EQ(AdapterChain.head, nullptr);
    }
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(leftover(), 0u);
    EXPECT_EQ(ntosContiguousBytes(), 0u);
  }
  // The share block is physically contiguous memory.
  DxgkAdapter* a = add();
  ntosFailContiguousAllocation(1);
  EXPECT_EQ(dxgkStartAdapter(a), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(leftover(), 1u);
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(leftover(), 0u);
}

// Stop cancels the clock-policy timer and dequeues the DPCs before it frees
// the blocks they use.
TEST_F(AdapterLifecycle, StopCancelsTimerAndDpcsFirst) {
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  LARGE_INTEGER due;
  due.QuadPart = -50LL * 10000;
  KeSetTimerEx(c->clockPolicyTimer, due, 50, c->clockPolicyDpc);
  KeInsertQueueDpc(c->hotPlugDpc, nullptr, nullptr);
  KeInsertQueueDpc(c->videoFlipDpc, nullptr, nullptr);
  ntosSetViolationMode(NtosViolationMode::kRecord);
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(ntosViolationCount(), 0u);
  EXPECT_EQ(ntosSetTimerCount(), 0u);
  EXPECT_EQ(ntosQueuedDpcCount(), 0u);
  ntosSetViolationMode(NtosViolationMode::kAbort);
}

// A board on its own bus and windows; `primary`: the one granted the
// legacy VGA resources.
ZtAdapter* makeBoard(uint8_t index, bool primary = false) {
  AdapterBoard board = adapterDefaultBoard();
  board.bus = static_cast<uint8_t>(2 + index);
  board.rootPortDevice = static_cast<uint8_t>(2 + index);
  board.mmioBase = 0xFC000000u + index * 0x100000u;
  board.videoMemoryBase = 0xD0000000u + index * 0x4000000u;
  board.memorySize = 64ull << 20;
  board.primary = primary;
  board.interruptVector = 20 + index;
  return adapterCreate(board);
}

TEST_F(AdapterLifecycle, SixthAdapterIsRefusedCleanly) {
  std::vector<ZtAdapter*> boards;
  for (uint8_t i = 0; i < 6; ++i) {
    boards.push_back(makeBoard(i));
    ASSERT_NE(boards.back(), nullptr);
  }
  for (uint8_t i = 0; i < 5; ++i) add(boards[i]);
  EXPECT_EQ(AdapterList.count, 5u);
  const uint32_t blocks = ntosPoolBlocks(ZTGM_POOL_TAG);
  DxgkAdapter* sixth = nullptr;
  EXPECT_EQ(dxgkAddAdapter(boards[5], &sixth), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(sixth, nullptr);
  EXPECT_EQ(AdapterList.count, 5u);
  EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks);
  dxgkUnloadDriver();
  EXPECT_EQ(AdapterList.count, 0u);
  for (ZtAdapter* b : boards) adapterDestroy(b);
}

// The graphics kernel asks each adapter for its place in a linked set right
// after AddDevice; the driver answers from the link value under the
// adapter's class key. Without a value, or with 0, an adapter stands alone
// with a chain id of its own; both kinds start.
TEST_F(AdapterLifecycle, TheLinkValuesUnderTheClassKeysMakeTheLinkedSetAtAddDevice) {
  ZtAdapter* b0 = makeBoard(0);
  ZtAdapter* b1 = makeBoard(1);
  struct Side {
    int64_t value;  // -1: no value
    ULONG chainUid, links;
    BOOLEAN lead;
    uint32_t index, linked;
  };
  struct Case {
    const char* name;
    Side first, second;
  } cases[] = {
      {"a pair of chain 1", {0x00020003, 1, 2, TRUE, 0, 1}, {0x01020002, 1, 2, FALSE, 1, 1}},
      {"the second of chain 0x7FFF alone", {-1, 0, 1, TRUE, 0, 0}, {0x0102FFFE, 0x7FFF, 2, FALSE, 1, 1}},
      {"no values", {-1, 0, 1, TRUE, 0, 0}, {0, 0, 1, TRUE, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Side* sides[2] = {&c.first, &c.second};
    ZtAdapter* boards[2] = {b0, b1};
    for (int i = 0; i < 2; ++i) {
      if (sides[i]->value < 0) regDeleteValue(dxgkClassKeyOf(boards[i]), "ZTGDW_VISTA_CHAIN_INFO");
      else regSetDword(dxgkClassKeyOf(boards[i]), "ZTGDW_VISTA_CHAIN_INFO", static_cast<uint32_t>(sides[i]->value));
    }
    dxgkClearPnpLog();
    DxgkAdapter* added[2] = {add(b0), add(b1)};
    ASSERT_NE(added[0], nullptr);
    ASSERT_NE(added[1], nullptr);
    EXPECT_EQ(dxgkPnpLog(), (std::vector<std::string>{"AddDevice", "LinkDevice", "AddDevice", "LinkDevice"}));
    ULONG standAlone = 0;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const LINKED_DEVICE& linked = dxgkLinkedDevice(added[i]);
      AdapterContext* c = ctx(added[i]);
      if (sides[i]->chainUid) {
        EXPECT_EQ(linked.ChainUid, sides[i]->chainUid);
      } else {
        // Stand-alone adapters take the next ids of the driver's counter.
        if (standAlone) EXPECT_EQ(linked.ChainUid, standAlone + 1);
        standAlone = linked.ChainUid;
      }
      EXPECT_EQ(linked.NumberOfLinksInChain, sides[i]->links);
      EXPECT_EQ(linked.LeadLink, sides[i]->lead);
      EXPECT_EQ(c->chainGroupId, linked.ChainUid);
      EXPECT_EQ(c->chainIndex, sides[i]->index);
      EXPECT_EQ(c->linkedCount, sides[i]->links);
      EXPECT_EQ(c->linked, sides[i]->linked);
    }
    // The start that follows reads the set (the lead after the others);
    // once started, the lead finds its partner by index only within its
    // own set.
    EXPECT_EQ(dxgkStartAdapter(added[1]), STATUS_SUCCESS);
    EXPECT_EQ(dxgkStartAdapter(added[0]), STATUS_SUCCESS);
    AdapterContext* c0 = ctx(added[0]);
    AdapterContext* c1 = ctx(added[1]);
    EXPECT_EQ(ZtgmFindAdapterByIndex(c0, 1), c.first.chainUid == c.second.chainUid && c.first.chainUid ? c1 : c0);
    for (DxgkAdapter* a : added) ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  }
  dxgkUnloadDriver();
  adapterDestroy(b0);
  adapterDestroy(b1);
}

// Of a linked pair, the adapter granted the legacy VGA resources is the
// primary one: its flag is mirrored in its key, and on Vista, before its
// first mode set, its IsSupportedVidPn refuses a path to an output that is
// not lit ("Rejected NOT PREFERRED path"); the other adapter takes it.
TEST_F(AdapterLifecycle, TheAdapterGrantedTheVgaResourcesIsThePrimaryOfItsSet) {
  ZtAdapter* boards[2] = {makeBoard(0, true), makeBoard(1)};
  ASSERT_NE(boards[0], nullptr);
  regSetDword(dxgkClassKeyOf(boards[0]), "ZTGDW_VISTA_CHAIN_INFO", 0x00020003);
  regSetDword(dxgkClassKeyOf(boards[1]), "ZTGDW_VISTA_CHAIN_INFO", 0x01020002);
  NtosOsVersion vista;
  vista.minor = 0, vista.build = 6002, vista.servicePackMajor = 2;
  ntosSetOsVersion(vista);
  DxgkAdapter* added[2] = {add(boards[0]), add(boards[1])};
  ASSERT_EQ(dxgkStartAdapter(added[1]), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(added[0]), STATUS_SUCCESS);
  const uint32_t expected[2] = {1, 0};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    AdapterContext* c = ctx(added[i]);
    EXPECT_EQ(c->primaryAdapter, expected[i]);
    RegValue mirrored;
    ASSERT_TRUE(regGetValue(dxgkRegistryPath(added[i]), "ZTGDW_BMAMM_PRIMARY_ADAPTER", &mirrored));
    ASSERT_EQ(mirrored.data.size(), 4u);
    EXPECT_EQ(mirrored.data[0], expected[i]);
    ASSERT_EQ(c->firstModeSetDone, 0u);
    ASSERT_EQ(c->osVersion, 0x600u);
    const uint32_t unlit = (c->connectedDevices & ~c->currentDevices) & (0u - (c->connectedDevices & ~c->currentDevices));
    ASSERT_NE(unlit, 0u) << "a connected output that start left dark";
    D3DKMDT_HVIDPN vidPn = dxgkVidPnCreate();
    ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, unlit), STATUS_SUCCESS);
    DXGKARG_ISSUPPORTEDVIDPN args{};
    args.hDesiredVidPn = vidPn;
    ASSERT_EQ(dxgkDriverTable()->DxgkDdiIsSupportedVidPn(c, &args), STATUS_SUCCESS);
    EXPECT_EQ(args.IsVidPnSupported, expected[i] ? FALSE : TRUE);
    dxgkVidPnDestroy(vidPn);
  }
  dxgkUnloadDriver();
  ntosSetOsVersion(NtosOsVersion{});
  for (ZtAdapter* b : boards) adapterDestroy(b);
}

// A surround desktop asked for on a linked set of two or three, the lead
// (the adapter granted the VGA resources) started after the others as the
// graphics kernel starts a set: the lead and the adapter of index 1 take
// the views of their connected outputs (two each), and only the lead's
// source modes span them, each width four times the other adapter's.
TEST_F(AdapterLifecycle, ThePrimaryOfASurroundSetListsTheSpannedWidths) {
  struct Case {
    uint32_t adapters;
    std::vector<uint32_t> links;
  } const cases[] = {
      {2, {0x00020003, 0x01020002}},
      {3, {0x00030003, 0x01030002, 0x02030002}},
  };
  // The source modes the graphics kernel's enumeration of a path from
  // source 0 to the CRT offers.
  auto sourceSizes = [](AdapterContext* c) {
    D3DKMDT_HVIDPN vidPn = dxgkVidPnCreate();
    EXPECT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x1), STATUS_SUCCESS);
    DXGKARG_ENUMVIDPNCOFUNCMODALITY args{};
    args.hConstrainingVidPn = vidPn;
    args.EnumPivotType = D3DKMDT_EPT_NOPIVOT;
    EXPECT_EQ(dxgkDriverTable()->DxgkDdiEnumVidPnCofuncModality(c, &args), STATUS_SUCCESS);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const auto& m : dxgkVidPnSourceModes(vidPn, 0))
      sizes.emplace_back(m.Format.Graphics.PrimSurfSize.cx, m.Format.Graphics.PrimSurfSize.cy);
    dxgkVidPnDestroy(vidPn);
    return sizes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapters);
    std::vector<ZtAdapter*> boards;
    for (uint32_t i = 0; i < c.adapters; ++i) {
      boards.push_back(makeBoard(static_cast<uint8_t>(i), i == 0));
      ASSERT_NE(boards.back(), nullptr);
    }
    std::vector<DxgkAdapter*> added;
    for (uint32_t i = 0; i < c.adapters; ++i) {
      regSetDword(dxgkClassKeyOf(boards[i]), "ZTGDW_VISTA_CHAIN_INFO", c.links[i]);
      added.push_back(add(boards[i]));
      ASSERT_NE(added.back(), nullptr);
      regSetDword(dxgkRegistryPath(added.back()), "ZTGDW_SurroundingModes", 1);
      regSetDword(dxgkRegistryPath(added.back()), "ZTGDW_NumberOfSurroundingView", 3);
    }
    for (uint32_t i = 1; i < c.adapters; ++i) ASSERT_EQ(dxgkStartAdapter(added[i]), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(added[0]), STATUS_SUCCESS);
    AdapterContext* lead = ctx(added[0]);
    AdapterContext* other = ctx(added[1]);
    ASSERT_EQ(lead->connectedDevices, 0x21u);
    ASSERT_EQ(other->connectedDevices, 0x21u);
    for (AdapterContext* a : {lead, other}) {
      EXPECT_EQ(a->surroundingViewOn, 1u);
      EXPECT_EQ(a->surroundingViewCount, 4u);
    }
    const auto spanned = sourceSizes(lead);
    const auto plain = sourceSizes(other);
    ASSERT_EQ(spanned.size(), plain.size());
    ASSERT_FALSE(plain.empty());
    for (size_t i = 0; i < plain.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(spanned[i].first, plain[i].first * 4);
      EXPECT_EQ(spanned[i].second, plain[i].second);
    }
    for (DxgkAdapter* a : added) ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    for (ZtAdapter* b : boards) adapterDestroy(b);
  }
}

// Surround view over a linked pair (the link values under the two class
// keys make the first the lead of chain 1 and the second its index 1): the
// requested count from the first adapter's key against the outputs
// connected on both.
TEST_F(AdapterLifecycle, SurroundViewNeedsEnoughConnectedOutputsOnBothAdapters) {
  ZtAdapter* b0 = makeBoard(0);
  ZtAdapter* b1 = makeBoard(1);
  regSetDword(dxgkClassKeyOf(b0), "ZTGDW_VISTA_CHAIN_INFO", 0x00020003);
  regSetDword(dxgkClassKeyOf(b1), "ZTGDW_VISTA_CHAIN_INFO", 0x01020002);
  DxgkAdapter* first = add(b0);
  DxgkAdapter* second = add(b1);
  ASSERT_EQ(dxgkStartAdapter(first), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(second), STATUS_SUCCESS);
  AdapterContext* c0 = ctx(first);
  AdapterContext* c1 = ctx(second);
  ASSERT_EQ(c1->chainIndex, 1u);
  ASSERT_EQ(c1->chainGroupId, c0->chainGroupId);
  struct Case {
    int32_t requested;  // -1: no value
    uint32_t connected0, connected1, linked, option;
    uint32_t result, views;
  } const cases[] = {
      {3, 0x1 | 0x2, 0x1000, 2, 0x80000, 1, 3},  {2, 0x1 | 0x2 | 0x20, 0x1, 2, 0x80000, 1, 4},
      {4, 0x1 | 0x2, 0x1000, 2, 0x80000, 0, 0},  {2, 0x1, 0x1 | 0x2, 2, 0x80000, 0, 0},
      {2, 0x1 | 0x2, 0, 2, 0x80000, 0, 0},       {3, 0x1 | 0x2, 0x1000, 1, 0x80000, 0, 0},
      {1, 0x1 | 0x2, 0x1000, 2, 0x80000, 0, 1},  {-1, 0x1 | 0x2, 0x1000, 2, 0x80000, 0, 0},
      {3, 0x1 | 0x2, 0x1000, 2, 0, 0, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.requested);
    if (k.requested >= 0) regSetDword(dxgkRegistryPath(first), "ZTGDW_NumberOfSurroundingView", k.requested);
    else regDeleteValue(dxgkRegistryPath(first), "ZTGDW_NumberOfSurroundingView");
    for (AdapterContext* c : {c0, c1}) {
      c->linkedCount = k.linked;
      c->featureFlags = (c->featureFlags & ~0x80000u) | k.option;
      c->surroundingViewOn = 1, c->surroundingViewCount = 7, c->gpu.present.surround = 1;
    }
    c0->connectedDevices = k.connected0;
    c1->connectedDevices = k.connected1;
    EXPECT_EQ(ZtgmInitSurroundingViewCount(c0), k.result);
    const uint32_t on = k.option ? k.result : 1;
    EXPECT_EQ(c0->surroundingViewOn, on);
    EXPECT_EQ(c0->surroundingViewCount, k.views);
    // A count of 0 or 1 clears only the mark.
    EXPECT_EQ(c0->gpu.present.surround, k.option && k.requested > 1 ? k.result : 1u);
    if (k.option && k.requested > 1) {
      EXPECT_EQ(c1->surroundingViewOn, k.result);
      EXPECT_EQ(c1->surroundingViewCount, k.views);
      EXPECT_EQ(c1->gpu.present.surround, k.result);
    }
  }
  // The second adapter of the pair decides nothing itself.
  c1->surroundingViewOn = 0, c1->surroundingViewCount = 5;
  c1->featureFlags |= 0x80000;
  EXPECT_EQ(ZtgmInitSurroundingViewCount(c1), 1u);
  EXPECT_EQ(c1->surroundingViewOn, 0u);
  EXPECT_EQ(c1->surroundingViewCount, 5u);
  dxgkUnloadDriver();
  adapterDestroy(b0);
  adapterDestroy(b1);
}

TEST_F(AdapterLifecycle, ChainHeadMovesWhenTheFirstStops) {
  ZtAdapter* b0 = makeBoard(0);
  ZtAdapter* b1 = makeBoard(1);
  DxgkAdapter* first = add(b0);
  DxgkAdapter* second = add(b1);
  ASSERT_EQ(dxgkStartAdapter(first), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(second), STATUS_SUCCESS);
  AdapterContext* c0 = ctx(first);
  AdapterContext* c1 = ctx(second);
  EXPECT_EQ(AdapterChain.head, c0);
  EXPECT_EQ(c0->chainNext, c1);
  EXPECT_EQ(c0->chainHead, c0);
  EXPECT_EQ(c1->chainHead, c0);
  ASSERT_EQ(dxgkStopAdapter(first), STATUS_SUCCESS);
  EXPECT_EQ(AdapterChain.head, c1);
  EXPECT_EQ(c1->chainHead, c1);
  EXPECT_EQ(c1->chainNext, nullptr);
  dxgkUnloadDriver();
  EXPECT_EQ(AdapterChain.head, nullptr);
  adapterDestroy(b0);
  adapterDestroy(b1);
}

TEST_F(AdapterLifecycle, OsVersionCode) {
  struct Case {
    uint32_t major, minor, expected;
  };
  const Case cases[] = {{6, 0, 0x600}, {6, 1, 0x601}, {5, 1, 0x601}, {10, 0, 0x601}};
  for (const Case& k : cases) {
    NtosOsVersion v;
    v.major = k.major;
    v.minor = k.minor;
    ntosSetOsVersion(v);
    DxgkAdapter* a = add();
    EXPECT_EQ(ctx(a)->osVersion, k.expected) << k.major << "." << k.minor;
    dxgkRemoveAdapter(a);
  }
  ntosSetOsVersion(NtosOsVersion{});
}

TEST_F(AdapterLifecycle, ProcessTableAndExitNotification) {
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  for (uint32_t id = 100; id < 116; ++id) {
    ASSERT_EQ(ZtgmAddProcessId(c, &id), static_cast<LONG>(id - 100));
    ++c->processTable.count;
  }
  uint32_t again = 105;
  uint32_t extra = 999;
  EXPECT_EQ(ZtgmAddProcessId(c, &again), -1);  // already counted
  EXPECT_EQ(ZtgmAddProcessId(c, &extra), -1);  // table full
  ntosNotifyProcess(0, 777, true);              // creations do not count
  ntosNotifyProcess(0, 777, false);             // never counted
  EXPECT_EQ(c->processTable.count, 16u);
  ntosNotifyProcess(101, 102, false);           // child and its counted parent
  EXPECT_EQ(c->processTable.count, 14u);
  EXPECT_EQ(ZtgmRemoveProcessId(c, 101), -1);
  EXPECT_EQ(ZtgmRemoveProcessId(c, 103), 3);
}

TEST_F(AdapterLifecycle, ChildCount) {
  struct Case {
    uint32_t supported, packedMask;
    bool packed;
    std::vector<uint32_t> acpiIds;
    ULONG expected;
  };
  const Case cases[] = {{0, 0, false, {}, 0},
                        {0x3, 0, false, {}, 2},
                        {0x3, 0x1, true, {}, 3},
                        {0x3, 0x1, false, {}, 2},
                        {0x1, 0, false, {0x20000, 0x100, 0x20001}, 3}};
  auto* c = static_cast<AdapterContext*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(AdapterContext), ZTGM_POOL_TAG));
  ASSERT_NE(c, nullptr);
  for (const Case& k : cases) {
    // The kept _DOD answer: one 8-byte result per output id.
    ZtgmAcpiOutput dod{};
    for (uint32_t i = 0; i < k.acpiIds.size(); ++i) dod.results[i].Argument = k.acpiIds[i];
    c->supportedDeviceMask = k.supported;
    c->packedPixelDeviceMask = k.packedMask;
    c->featureByte = k.packed ? kFeaturePackedPixel : 0;
    c->acpiOutputList = k.acpiIds.empty() ? nullptr : &dod;
    c->acpiOutputCount = static_cast<uint32_t>(k.acpiIds.size());
    ULONG count = 99;
    EXPECT_EQ(ZtgmCountChildDevices(c, &count), STATUS_SUCCESS);
    EXPECT_EQ(count, k.expected);
  }
  c->acpiOutputList = nullptr;
  EXPECT_EQ(ZtgmCountChildDevices(c, nullptr), STATUS_INVALID_PARAMETER);
  ZtgmFreePool(c);
}

// With packed-pixel support the monitor selection history under the display
// class key is removed with its sub-keys, except on the first boot after an
// install.
TEST_F(AdapterLifecycle, PackedPixelStartRemovesClassMonitorHistory) {
  const std::string history =
      "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
      "\\0000\\PackedPixelMonitorSelectHistory";
  const char* const files[] = {"\\SystemRoot\\System32\\kasmo_xyz.ini",
                               "\\SystemRoot\\System32\\ZtPelmarMoniorEdid.ini"};
  for (const char* file : files) {
    const std::string host = sandboxMapPath(file);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary)
        << "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=COLOR24\r\n";
  }
  struct Case {
    const char* name;
    bool firstBoot;
    bool historyKept;
  };
  const Case cases[] = {{"later boot", false, false}, {"first boot after install", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ntosReset();
    regCreateKey(history + "\\Monitor0");
    regSetDword(history + "\\Monitor0", "Mode", 2);
    regSetDword(history, "Count", 1);
    DxgkAdapter* a = add();
    regSetDword(dxgkRegistryPath(a), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
    if (k.firstBoot) regSetDword(dxgkRegistryPath(a), "bFirstBootAfterInstall", 1);
    ZtgmStubLogReset();
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(regKeyExists(history), k.historyKept);
    EXPECT_EQ(regKeyExists(history + "\\Monitor0"), k.historyKept);
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(leftover(), 0u);
  }
  for (const char* file : files) std::filesystem::remove(sandboxMapPath(file));
}

}  // namespace

namespace {

// On a packed-pixel adapter the software cursor is on from the adapter's
// initialisation; "ZTGDW_EnableFakeHwCursor" replaces that only when the
// value is there. Without packed-pixel support the value is not read.
TEST_F(AdapterLifecycle, PackedPixelStartRunsTheSoftwareCursorUnlessTheValueTurnsItOff) {
  // Packed-pixel support: the switch, the monitor configuration file, and
  // the forcing value for a board outside the listed subsystem ids.
  const std::string file = sandboxMapPath("\\SystemRoot\\System32\\kasmo_xyz.ini");
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary)
      << "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=COLOR24\r\n";
  struct Case {
    const char* what;
    bool packed;
    int32_t value;  // -1: absent
    uint32_t enabled;
    BOOLEAN active;
  };
  const Case cases[] = {
      {"packed pixel, no value", true, -1, 1, TRUE},
      {"packed pixel, value 0", true, 0, 0, FALSE},
      {"packed pixel, value 1", true, 1, 1, TRUE},
      {"no packed pixel, value 1", false, 1, 0, FALSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DxgkAdapter* a = add();
    const std::string key = dxgkRegistryPath(a);
    regSetDword(key, "ZTGDW_PACKED_PIXEL_SUPPORT", k.packed ? 1 : 0);
    regSetDword(key, "ZTGDW_ForcePackedPixelSupport", k.packed ? 1 : 0);
    regDeleteValue(key, "ZTGDW_EnableFakeHwCursor");
    if (k.value >= 0) regSetDword(key, "ZTGDW_EnableFakeHwCursor", static_cast<uint32_t>(k.value));
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(ctx(a)->featureByte & kFeaturePackedPixel, k.packed ? kFeaturePackedPixel : 0);
    EXPECT_EQ(ctx(a)->softwareCursorEnabled, k.enabled);
    EXPECT_EQ(ZtgmSoftwareCursorActive(ctx(a)), k.active);
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(leftover(), 0u);
  }
  std::filesystem::remove(file);
}

}  // namespace
