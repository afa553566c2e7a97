// Steps of the add, start and stop sequences beyond the call log: the
// display library's interface copy with the bridge on, a secondary
// adapter's memory decoding, the ACPI display outputs in the child count,
// the lid word, the hardware information's memory size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acpi_control.h"
#include "adapter/adapter_context.h"
#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

const char* const kMammKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MAMMControl";

class AdapterStartSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    acpiReset();
    ZtgmStubLogReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
  }
  void TearDown() override {
    dxgkUnloadDriver();
    acpiReset();
    for (ZtAdapter* b : boards_) adapterDestroy(b);
  }

  DxgkAdapter* add(ZtAdapter* hw = nullptr) {
    DxgkAdapter* a = nullptr;
    EXPECT_EQ(dxgkAddAdapter(hw, &a), STATUS_SUCCESS);
    return a;
  }
  static AdapterContext* ctx(DxgkAdapter* a) { return static_cast<AdapterContext*>(dxgkMiniportContext(a)); }

  ZtAdapter* secondaryBoard() {
    AdapterBoard board = adapterDefaultBoard();
    board.bus = 3;
    board.rootPortDevice = 3;
    board.mmioBase = 0xFC000000u;
    board.videoMemoryBase = 0xD0000000u;
    board.memorySize = 64ull << 20;
    board.primary = false;
    board.interruptVector = 21;
    boards_.push_back(adapterCreate(board));
    return boards_.back();
  }

  static uint16_t command(ZtAdapter* board) {
    uint16_t value = 0;
    adapterPciConfigRead(board, 4, &value, sizeof(value));
    return value;
  }

  DRIVER_OBJECT driver_{};
  std::vector<ZtAdapter*> boards_;
};

// With the bridge switch on, the start copies the graphics kernel's
// interface into the display library's own copy; with it off, it does not.
TEST_F(AdapterStartSteps, BridgeModeHandsTheInterfaceToTheDisplayLibrary) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "bridge on" : "bridge off");
    std::memset(&DlDxgkrnlInterface, 0, sizeof(DlDxgkrnlInterface));
    if (on) regSetDword(kMammKey, "bMAMM", 1929);
    DxgkAdapter* a = add();
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    const DXGKRNL_INTERFACE* iface = dxgkAdapterInterface(a);
    if (on) {
      EXPECT_EQ(std::memcmp(&DlDxgkrnlInterface, iface, sizeof(DXGKRNL_INTERFACE)), 0);
    } else {
      EXPECT_EQ(DlDxgkrnlInterface.DeviceHandle, nullptr);
      EXPECT_EQ(DlDxgkrnlInterface.DxgkCbGetDeviceInformation, nullptr);
    }
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  }
}

// The start switches a secondary adapter's memory decoding on; the stop
// switches it off again. The primary adapter's stays as the system set it.
TEST_F(AdapterStartSteps, SecondaryAdapterDecodingIsSwitchedOffAtStop) {
  DxgkAdapter* primary = add();
  ASSERT_EQ(dxgkStartAdapter(primary), STATUS_SUCCESS);
  ZtAdapter* primaryBoard = dxgkAdapterHardware(primary);
  ASSERT_EQ(ctx(primary)->primaryAdapter, 1u);
  ASSERT_EQ(dxgkStopAdapter(primary), STATUS_SUCCESS);
  EXPECT_EQ(command(primaryBoard) & 0x2, 0x2);

  ZtAdapter* board = secondaryBoard();
  const uint16_t off = static_cast<uint16_t>(command(board) & ~0x2u);
  adapterPciConfigWrite(board, 4, &off, sizeof(off));
  DxgkAdapter* a = add(board);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  ASSERT_EQ(ctx(a)->primaryAdapter, 0u);
  EXPECT_EQ(command(board) & 0x2, 0x2);
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(command(board) & 0x2, 0);
  EXPECT_EQ(ctx(a)->flags & kAdapterFlagAperturesMapped, 0u);
}

// The _DOD outputs whose identifier has bit 17 count as children besides
// the supported devices (CRT, DVI and HDMI on the default board).
TEST_F(AdapterStartSteps, AcpiDisplayOutputsCountAsChildren) {
  acpiSetIntegers("_DOD", {0x80000100, 0x00020110, 0x80020200, 0x00010400});
  DxgkAdapter* a = add();
  ctx(a)->vidPnTopologyWord = 7;
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(ctx(a)->vidPnTopologyWord, 0u);  // cleared with the display-output step
  EXPECT_EQ(ctx(a)->acpiOutputCount, 4u);
  EXPECT_EQ(dxgkChildCount(a), 3u + 2u);
  EXPECT_EQ(dxgkSourceCount(a), 2u);
  std::vector<std::string> methods;
  for (const AcpiCall& call : acpiCallLog()) methods.push_back(call.method);
  EXPECT_EQ(methods, (std::vector<std::string>{"ZtDK", "ZtLD", "ZtPR", "_DOD", "_DOS"}));
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
}

// The lid word: 1 (open) when the platform has no lid method, else the
// status the start's refresh read.
TEST_F(AdapterStartSteps, LidWordComesFromTheStatusRefresh) {
  struct Case {
    const char* name;
    bool answered;
    uint32_t status;
    uint32_t lid;
  };
  const Case cases[] = {{"no lid method", false, 0, 1}, {"lid closed", true, 0, 0}, {"lid open", true, 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    acpiReset();
    DxgkAdapter* a = add();
    if (k.answered)
      acpiSetIntegers("ZtLD", {k.status});
    else
      acpiRemoveMethod("ZtLD");
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(ctx(a)->lidState, k.lid);
    EXPECT_EQ(ctx(a)->acpi.statusMask & 0x2u, k.answered ? 0x2u : 0u);
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  }
}

// "HardwareInformation.MemorySize" written with the hardware information
// holds the video memory size known at that moment, not the aperture.
TEST_F(AdapterStartSteps, HardwareInformationMemorySizeIsTheKnownVideoMemory) {
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  AdapterContext* c = ctx(a);
  RegValue value;
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(a), "HardwareInformation.MemorySize", &value));
  uint32_t started = 0;
  std::memcpy(&started, value.data.data(), sizeof(started));
  EXPECT_EQ(started, (256u << 20) + (c->gartMemoryMb << 20));

  c->videoMemorySize = 0x1234000;
  ASSERT_NE(c->apertureLength, 0x1234000u);
  EXPECT_EQ(ZtgmWriteHardwareInformation(c), 1u);
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(a), "HardwareInformation.MemorySize", &value));
  uint32_t written = 0;
  std::memcpy(&written, value.data.data(), sizeof(written));
  EXPECT_EQ(written, 0x1234000u);
}

// A secondary adapter without "GammaLUTMode" prepares the gamma ramps of
// every device bit up to the connected set known at that step (the boot
// devices are chosen after it: here the set a test left in the record); the
// primary one prepares only the outputs detection sets up. A prepared
// device holds the 10-bit identity ramp (mode 2): entry 1 is 0x401004.
TEST_F(AdapterStartSteps, SecondaryAdapterPreparesGammaNames) {
  auto prepared = [](AdapterContext* a, uint32_t bit) {
    return ZtgmGetDeviceContextFromDeviceType(a, bit)->gammaRamp32[1] == 0x401004u;
  };
  DxgkAdapter* primary = add();
  ctx(primary)->connectedDevices = 0x5;
  ASSERT_EQ(dxgkStartAdapter(primary), STATUS_SUCCESS);
  EXPECT_EQ(ctx(primary)->gammaLutMode, 2u);
  for (uint32_t bit : {0x1u, 0x2u, 0x4u}) {
    EXPECT_EQ(prepared(ctx(primary), bit), (ctx(primary)->litDevices & bit) != 0) << bit;
  }

  DxgkAdapter* secondary = add(secondaryBoard());
  ctx(secondary)->connectedDevices = 0x5;  // bits 0x1, 0x2 and 0x4 lie up to it
  ASSERT_EQ(dxgkStartAdapter(secondary), STATUS_SUCCESS);
  ASSERT_EQ(ctx(secondary)->primaryAdapter, 0u);
  for (uint32_t bit : {0x1u, 0x2u, 0x4u}) EXPECT_TRUE(prepared(ctx(secondary), bit)) << bit;
  EXPECT_EQ(ctx(secondary)->gammaLutMode, 2u);
}

}  // namespace
