// Chip identification by device id, and the PCI identity checks of the
// hardware discovery as a start sees them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapter/adapter_lifecycle.h"
#include "adapter/chip_id.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// Collects the text messages of the debug print.
std::string g_messages;
// Text accumulates across calls, so a test clears g_messages just before the call whose output it
// checks. Messages without text are skipped, because appending a null pointer to a std::string is
// undefined.
void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_messages += message->Text;
}
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

// Starts the trace provider before attaching the collector and detaches it before the stop, so
// each test begins with an empty g_messages and a listening collector.
class ChipId : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
  }
  void TearDown() override {
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
  }
};

TEST_F(ChipId, DeviceIdsToChipClassAndMessage) {
  struct Case {
    uint16_t deviceId;
    // The family fields are filled even when the chip is not identified: 0x9080 returns 0 with
    // chip 0, yet keeps family 2 and family id 0x900F. Only an id outside the known families, such
    // as 0x7045, leaves them all zero.
    uint32_t identified, family, familyDeviceId, chip;
    const char* message;
  };
  const Case cases[] = {
      {0x9045, 1, 2, 0x900F, 13, "ZtgmInitChipID: Meridal 904X/905X product\n"},
      {0x9050, 1, 2, 0x900F, 13, "ZtgmInitChipID: Meridal 904X/905X product\n"},
      {0x9065, 1, 2, 0x900F, 16, "ZtgmInitChipID: Meridal 906X/907X product\n"},
      {0x907F, 1, 2, 0x900F, 16, "ZtgmInitChipID: Meridal 906X/907X product\n"},
      {0x9035, 0, 2, 0x900F, 0, "ZtgmInitChipID: !!!!Unknown Meridal Chip\n"},
      {0x9080, 0, 2, 0x900F, 0, "ZtgmInitChipID: !!!!Unknown Meridal Chip\n"},
      {0x6122, 1, 2, 0x6122, 14, "ZtgmInitChipID: Meridal Korvu product\n"},
      {0x6123, 0, 2, 0x6122, 0, "ZtgmInitChipID: !!!!Unknown Korvu Chip\n"},
      {0x110F, 1, 5, 0x110F, 17, "ZtgmInitChipID: Gavrel1 1100-111F product\n"},
      {0x111F, 0, 5, 0x110F, 0, "ZtgmInitChipID: !!!!Unknown Gavrel Chip\n"},
      {0x812F, 1, 5, 0x110F, 18, "ZtgmInitChipID: Tessik2 #8122 product\n"},
      {0x8122, 0, 5, 0x110F, 0, "ZtgmInitChipID: !!!!Unknown Tessik2 Chip\n"},
      {0x7045, 0, 0, 0, 0, "ZtgmInitChipID: !!!!Unknown Chip Family\n"},
      {0x0000, 0, 0, 0, 0, "ZtgmInitChipID: !!!!Unknown Chip Family\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.deviceId);
    // A fresh context for each row keeps one row's results from satisfying the next.
    auto adapter = std::make_unique<AdapterContext>();
    adapter->deviceId = k.deviceId;
    // The comparison below is for equality, so each identification must print exactly one message.
    g_messages.clear();
    EXPECT_EQ(ZtgmInitChipID(adapter.get()), k.identified);
    EXPECT_EQ(adapter->chipFamily, k.family);
    EXPECT_EQ(adapter->familyDeviceId, k.familyDeviceId);
    EXPECT_EQ(adapter->genericChipId, k.chip);
    EXPECT_EQ(g_messages, k.message);
  }
}

// The hardware discovery refuses functions that are not our display
// controllers; the start goes on and reports the refusal.
TEST_F(ChipId, StartRefusesForeignFunctions) {
  struct Case {
    uint16_t vendor, device;
    uint32_t classCode;
    const char* message;
    uint32_t family;
  };
  // The first row fails on the class code alone and the second on the vendor alone; both leave the
  // family 0. The third passes the PCI checks but has an unknown chip, so its family is still 2.
  // The last shows a second accepted vendor id.
  const Case cases[] = {
      {0x5A74, 0x9045, 0x020000, "ZtgmGetPciCfgInfo: Not a ZTG Video Chip\n", 0},
      {0x1234, 0x9045, 0x030000, "ZtgmGetPciCfgInfo: Not a ZTG Video Chip\n", 0},
      {0x5A74, 0x9035, 0x030000, "ZtgmInitChipID: !!!!Unknown Meridal Chip\n", 2},
      {0x1D0B, 0x6122, 0x030000, "ZtgmInitChipID: Meridal Korvu product\n", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    // The driver from an earlier row or test is unloaded before the registry and kernel state
    // under it are reset.
    dxgkUnloadDriver();
    regReset();
    ntosReset();
    // RtlInitUnicodeString stores a pointer to this buffer rather than a copy, so the array must
    // outlive registryPath.
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    DRIVER_OBJECT driver{};
    ASSERT_EQ(ZtgDriverEntry(&driver, &registryPath), STATUS_SUCCESS);
    AdapterBoard board = adapterDefaultBoard();
    board.vendorId = k.vendor;
    board.deviceId = k.device;
    board.classCode = k.classCode;
    board.bus = 7;
    board.rootPortDevice = 7;
    board.mmioBase = 0xFB000000u;
    board.videoMemoryBase = 0xB0000000u;
    board.primary = false;
    ZtAdapter* hw = adapterCreate(board);
    ASSERT_NE(hw, nullptr);
    DxgkAdapter* a = nullptr;
    ASSERT_EQ(dxgkAddAdapter(hw, &a), STATUS_SUCCESS);
    // Unloading the previous driver stopped the trace provider.
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
    // Drops text from before the start, so a match below can only come from dxgkStartAdapter.
    g_messages.clear();
    dxgkStartAdapter(a);
    // A substring search, since a start may print other messages too.
    EXPECT_NE(g_messages.find(k.message), std::string::npos);
    EXPECT_EQ(static_cast<AdapterContext*>(dxgkMiniportContext(a))->chipFamily, k.family);
    // The context is read before this unload, and the board is destroyed only after it.
    dxgkUnloadDriver();
    adapterDestroy(hw);
  }
}

}  // namespace
