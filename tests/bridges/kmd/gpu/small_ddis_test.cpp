// The small adapter DDIs: the linked-set value, LinkDevice's defaults, the
// reset sequence before a halt, and the event-logging switches.
#include "adapter_control.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

class SmallDdis : public GpuAdapterTest {};

TEST_F(SmallDdis, ChainValueDecoding) {
  struct Case {
    ULONG value;
    ULONG chainId, count, index;
    BOOLEAN lead;
    uint32_t linked;
  } cases[] = {
      {0x00020003, 1, 2, 0, TRUE, 1},   // lead of a two-adapter set, chain 1
      {0x01020002, 1, 2, 1, FALSE, 1},  // the second adapter of chain 1
      {0x03040008, 4, 4, 3, FALSE, 1},
      {0x05010001, 0, 1, 0, TRUE, 0},   // a lead takes index 0 whatever bits 24-31 say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DXGKARG_LINKDEVICE linked{};
    ZtgmDecodeChainInfo(adapter(), c.value, &linked);
    EXPECT_EQ(linked.ChainUid, c.chainId);
    EXPECT_EQ(linked.NumberOfLinksInChain, c.count);
    EXPECT_EQ(linked.LeadLink, c.lead);
    EXPECT_EQ(adapter()->chainGroupId, c.chainId);
    EXPECT_EQ(adapter()->chainIndex, c.index);
    EXPECT_EQ(adapter()->linkedCount, c.count);
    EXPECT_EQ(adapter()->linked, c.linked);
    EXPECT_EQ(adapter()->gpu.chainLead, c.lead ? 1u : 0u);
  }
}

TEST_F(SmallDdis, LinkDeviceWithoutAValueIsStandAlone) {
  DXGKARG_LINKDEVICE first{}, second{};
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiLinkDevice(nullptr, adapter(), &first), STATUS_SUCCESS);
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiLinkDevice(nullptr, adapter(), &second), STATUS_SUCCESS);
  EXPECT_EQ(second.ChainUid, first.ChainUid + 1);
  EXPECT_EQ(second.NumberOfLinksInChain, 1u);
  EXPECT_EQ(second.LeadLink, TRUE);
  EXPECT_EQ(adapter()->chainGroupId, second.ChainUid);
  EXPECT_EQ(adapter()->linkedCount, 1u);
  EXPECT_EQ(adapter()->chainIndex, 0u);
  EXPECT_EQ(ZtgmLinkedAdapterCount(adapter()), 1u);
}

std::vector<uint32_t> g_resetWrites;
uint32_t RecordReset(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  g_resetWrites.push_back(value);
  return value;
}

TEST_F(SmallDdis, ResetDeviceSequence) {
  ZtAdapter* hw = dxgkAdapterHardware(dxgk_);
  g_resetWrites.clear();
  const uint32_t hook = adapterAddHook(hw, kAdapterMmio, 0x8524, 4, nullptr, RecordReset, nullptr);
  adapterRegPoke(hw, kAdapterVgaCrtc, 0x67, 1, 0xFF);
  adapterRegPoke(hw, kAdapterMmio, 0x81B8, 4, 0x1234);
  g_gpuPrinted.clear();
  dxgkDriverTable()->DxgkDdiResetDevice(adapter());
  adapterRemoveHook(hw, hook);
  EXPECT_EQ(g_resetWrites, (std::vector<uint32_t>{0x20, 0, 0x800, 0}));
  EXPECT_EQ(adapterRegPeek(hw, kAdapterVgaCrtc, 0x67, 1), 0x07u);
  EXPECT_NE(g_gpuPrinted.find("ZtGResetDevice_mrd() entered.\n"), std::string::npos);
  EXPECT_NE(g_gpuPrinted.find("Engine status(3009c): 0  \n"), std::string::npos);
  // The display registers are cleared only on the 0x900F and 0x6122 families.
  const uint32_t expected = adapter()->familyDeviceId == 0x900F ? 0u : 0x1234u;
  EXPECT_EQ(adapterRegPeek(hw, kAdapterMmio, 0x81B8, 4), expected);
  dxgkDriverTable()->DxgkDdiResetDevice(nullptr);  // returns at once
}

TEST_F(SmallDdis, EventLoggingSwitchesAreKept) {
  dxgkDriverTable()->DxgkDdiControlEtwLogging(TRUE, 0x30, 4);
  BOOLEAN enable = FALSE;
  ULONG flags = 0;
  UCHAR level = 0;
  ZtgmEtwSwitches(&enable, &flags, &level);
  EXPECT_EQ(enable, TRUE);
  EXPECT_EQ(flags, 0x30u);
  EXPECT_EQ(level, 4u);
}

TEST_F(SmallDdis, StopCaptureAndCloseAllocationOnlySucceed) {
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiStopCapture(adapter(), nullptr), STATUS_SUCCESS);
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiCloseAllocation(nullptr, nullptr), STATUS_SUCCESS);
  EXPECT_NE(g_gpuPrinted.find("ZtGStopCapture_mrd() entered.\n"), std::string::npos);
}

}  // namespace
