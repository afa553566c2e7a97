// The start and stop sequences by value: the stop's register writes and MMIO
// clears, the source count with packed-pixel support, the chip-14 engine
// branch, AddDevice's allocation failure and the rotation-support bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "command_window_control.h"
#include "dxgkrnl_control.h"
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

class AdapterValues : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    // No board is left from an earlier case (the default one stays until
    // it is destroyed): each case plugs in its own.
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    biosResetBoard();
    ZtgmStubLogReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
  }
  void TearDown() override {
    dxgkUnloadDriver();
    ntosFailPoolAllocation(0);
    for (ZtAdapter* b : boards_) adapterDestroy(b);
  }
  DxgkAdapter* add(ZtAdapter* hw = nullptr) {
    DxgkAdapter* a = nullptr;
    EXPECT_EQ(dxgkAddAdapter(hw, &a), STATUS_SUCCESS);
    return a;
  }
  static AdapterContext* ctx(DxgkAdapter* a) { return static_cast<AdapterContext*>(dxgkMiniportContext(a)); }

  DRIVER_OBJECT driver_{};
  std::vector<ZtAdapter*> boards_;
};

std::vector<std::pair<uint32_t, uint32_t>> g_mmioWrites;
uint32_t recordWrite(void*, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t, uint32_t value) {
  g_mmioWrites.emplace_back(offset, value);
  return value;
}

// Stop: the video-BIOS registers (type, index) keep only the bits of their
// keep-masks: (0, 0x65) 0xFC, (0, 0x67) 0xF1, (0x0A, 0x67) 0xF1, (1, 0x19)
// 0x3F, then (0, 0xC3) 0x7F; between them 0 goes to MMIO 0x81C0, 0x81C8,
// 0x81B0 and 0x81B8, in this order.
TEST_F(AdapterValues, StopWritesTheRegistersByValue) {
  DxgkAdapter* a = add();
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  struct Register {
    uint8_t type, index, after;
  };
  const Register registers[] = {{0, 0x65, 0xFC}, {0, 0x67, 0xF1}, {0x0A, 0x67, 0xF1}, {1, 0x19, 0x3F}, {0, 0xC3, 0x7F}};
  for (const Register& r : registers) biosSetRegister(r.type, r.index, 0xFF);
  ZtAdapter* board = dxgkAdapterHardware(a);
  biosClearCallLog();
  g_mmioWrites.clear();
  const uint32_t hook = adapterAddHook(board, kAdapterMmio, 0x81B0, 0x20, nullptr, recordWrite, nullptr);
  ASSERT_NE(hook, 0u);
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  adapterRemoveHook(board, hook);
  for (const Register& r : registers) {
    EXPECT_EQ(biosRegister(r.type, r.index), r.after) << "type " << int{r.type} << " index " << int{r.index};
  }
  // Without packed-pixel support nothing is synchronised with the video BIOS.
  EXPECT_EQ(biosCallCount("CBiosSyncDataWithVbios"), 0u);
  const std::vector<std::pair<uint32_t, uint32_t>> clears = {{0x81C0, 0}, {0x81C8, 0}, {0x81B0, 0}, {0x81B8, 0}};
  auto at = g_mmioWrites.begin();
  for (const auto& clear : clears) {
    at = std::find(at, g_mmioWrites.end(), clear);
    ASSERT_NE(at, g_mmioWrites.end()) << "0 to " << std::hex << clear.first;
    ++at;
  }
}

// Sources: one with at most one child, else two, or three with packed-pixel
// support (CRT, DVI and HDMI make three children on the default board).
TEST_F(AdapterValues, PackedPixelSupportGivesThreeSources) {
  const std::string host = sandboxMapPath("\\SystemRoot\\System32\\kasmo_xyz.ini");
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary)
        << "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=COLOR24\r\n";
  struct Case {
    const char* name;
    bool packed;
    ULONG sources;
  };
  for (const Case& k : {Case{"packed-pixel support", true, 3}, Case{"none", false, 2}}) {
    SCOPED_TRACE(k.name);
    DxgkAdapter* a = add();
    if (k.packed) {
      regSetDword(dxgkRegistryPath(a), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
      regSetDword(dxgkRegistryPath(a), "ZTGDW_ForcePackedPixelSupport", 1);
    }
    ZtgmStubLogReset();
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ((ctx(a)->featureByte & kFeaturePackedPixel) != 0, k.packed);
    EXPECT_EQ(dxgkChildCount(a), 3u);
    EXPECT_EQ(dxgkSourceCount(a), k.sources);
    EXPECT_EQ(ctx(a)->sourceCount, k.sources);
    // The stop synchronises with the video BIOS ({8, 1}) only with
    // packed-pixel support.
    biosClearCallLog();
    ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ(biosCallCount("CBiosSyncDataWithVbios"), k.packed ? 1u : 0u);
    regDeleteValue(dxgkRegistryPath(a), "ZTGDW_PACKED_PIXEL_SUPPORT");
    regDeleteValue(dxgkRegistryPath(a), "ZTGDW_ForcePackedPixelSupport");
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  }
  std::filesystem::remove(host);
}

// Chip 14 builds the second engine's context and writes the initialisation
// table a second time; the other chips write it once.
// A monitor file that builds no table leaves the adapter without
// packed-pixel support; one that does keeps it and its table.
TEST_F(AdapterValues, BrokenMonitorFileDropsPackedPixelSupport) {
  const std::string host = sandboxMapPath("\\SystemRoot\\System32\\kasmo_xyz.ini");
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  struct Case {
    const char* name;
    const char* text;
    bool packed;
    uint32_t entries;
  };
  const Case cases[] = {
      {"good", "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=COLOR24\r\n", true,
       1},
      {"no lines", "[Monitors]\r\n[P1]\r\n", false, 0},
      {"dropped mode", "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=DUALLINK_2X_COLOR24\r\n",
       false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << k.text;
    DxgkAdapter* a = add();
    regSetDword(dxgkRegistryPath(a), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
    regSetDword(dxgkRegistryPath(a), "ZTGDW_ForcePackedPixelSupport", 1);
    ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
    EXPECT_EQ((ctx(a)->featureByte & kFeaturePackedPixel) != 0, k.packed);
    EXPECT_EQ(ctx(a)->monitorConfigCount, k.entries);
    ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
    regDeleteValue(dxgkRegistryPath(a), "ZTGDW_PACKED_PIXEL_SUPPORT");
    regDeleteValue(dxgkRegistryPath(a), "ZTGDW_ForcePackedPixelSupport");
    ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  }
  std::filesystem::remove(host);
}

TEST_F(AdapterValues, Chip14WritesTheEngineTableTwice) {
  AdapterBoard board = adapterDefaultBoard();
  board.deviceId = 0x6122;
  boards_.push_back(adapterCreate(board));
  ASSERT_NE(boards_.back(), nullptr);
  DxgkAdapter* a = add(boards_.back());
  ASSERT_NE(a, nullptr);
  ZtgmStubLogReset();
  adapterRegPoke(boards_.back(), kAdapterMmio, 0x8AB4, 4, 0x11111111);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  ASSERT_EQ(ctx(a)->genericChipId, 14u);
  // Each table run goes through the ring and ends in the fence handshake,
  // which nothing answers here: two runs, two handshakes given up, the
  // second engine's warm-up between them (its last pulse leaves 0 in MMIO
  // 0x8AB4-0x8AB7).
  std::vector<std::string> log = stubLog();
  EXPECT_EQ(adapterRegPeek(boards_.back(), kAdapterMmio, 0x8AB4, 4), 0u);
  EXPECT_EQ(ctx(a)->engineInit.fencePollTimeouts, 2u);
  EXPECT_EQ(ctx(a)->gpu.ring.base[16], 0x241A0078u) << "the layout at the ring's first command";
  EXPECT_TRUE(adapterCommandWindowValues(boards_.back()).empty()) << "no command-window writes on chip 14";
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
  adapterDestroy(boards_.back());
  boards_.clear();

  DxgkAdapter* other = add();  // the default board: chip 13
  ZtgmStubLogReset();
  adapterRegPoke(adapterDefault(), kAdapterMmio, 0x8AB4, 4, 0x11111111);
  ASSERT_EQ(dxgkStartAdapter(other), STATUS_SUCCESS);
  ASSERT_EQ(ctx(other)->genericChipId, 13u);
  log = stubLog();
  EXPECT_EQ(ctx(other)->engineInit.fencePollTimeouts, 0u) << "the command window, not the ring";
  EXPECT_EQ(adapterRegPeek(adapterDefault(), kAdapterMmio, 0x8AB4, 4), 0x11111111u) << "no warm-up";
  // One default-state load through the command window.
  const std::vector<uint32_t> words = adapterCommandWindowValues(adapterDefault());
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x25000003u), 1);
}

// AddDevice's one failure: the 2,400,264-byte record cannot be allocated.
// Nothing is taken then: no list slot, no count, no registration.
TEST_F(AdapterValues, AddDeviceWithoutItsRecordFailsCleanly) {
  const uint32_t blocks = ntosPoolBlocks(ZTGM_POOL_TAG);
  ntosFailPoolAllocation(1, ZTGM_POOL_TAG);
  PVOID context = reinterpret_cast<PVOID>(1);
  DEVICE_OBJECT pdo{};
  ZtgmStubLogReset();
  EXPECT_EQ(ZtGAddDevice_mrd(&pdo, &context), static_cast<NTSTATUS>(0xC000009A));
  ntosFailPoolAllocation(0);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(AdapterList.count, 0u);
  for (AdapterContext* slot : AdapterList.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks);
  EXPECT_TRUE(stubLog().empty());

  // The record is 2,400,264 bytes and the adapter takes the first free slot.
  const uint64_t bytes = ntosPoolBytes(ZTGM_POOL_TAG);
  DxgkAdapter* a = add();
  EXPECT_EQ(ntosPoolBlocks(ZTGM_POOL_TAG), blocks + 1);
  EXPECT_EQ(ntosPoolBytes(ZTGM_POOL_TAG) - bytes, 2400264u);
  EXPECT_EQ(ctx(a)->listSlot, 0u);
}

// Rotation support: SupportRotation_180, _90 and _270 under the adapter key
// give bits 1, 2 and 4, each only for a value of exactly 1. The start stores
// what the values say.
TEST_F(AdapterValues, RotationSupportBits) {
  struct Case {
    ULONG r180, r90, r270;  // 0: absent
    uint32_t bits;
  } cases[] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 4}, {1, 1, 1, 7}, {0, 0, 2, 0}, {0, 0, 0, 0}};
  DxgkAdapter* a = add();
  const std::string key = dxgkRegistryPath(a);
  regSetDword(key, "SupportRotation_90", 1);
  regSetDword(key, "SupportRotation_270", 1);
  ASSERT_EQ(dxgkStartAdapter(a), STATUS_SUCCESS);
  EXPECT_EQ(ctx(a)->rotationSupport, 6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r180 << " " << c.r90 << " " << c.r270);
    const std::pair<const char*, ULONG> values[] = {
        {"SupportRotation_180", c.r180}, {"SupportRotation_90", c.r90}, {"SupportRotation_270", c.r270}};
    for (const auto& [name, value] : values) {
      if (value) {
        regSetDword(key, name, value);
      } else {
        regDeleteValue(key, name);
      }
    }
    EXPECT_EQ(ZtgmReadRotationSupport(ctx(a)), c.bits);
  }
  ASSERT_EQ(dxgkStopAdapter(a), STATUS_SUCCESS);
  ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
}

}  // namespace
