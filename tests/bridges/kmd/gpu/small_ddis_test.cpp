// The small adapter DDIs: the linked-set value, LinkDevice's defaults, the
// reset sequence before a halt, the event-logging switches and the monitor
// I2C interface.
#include <cstring>
#include <vector>

#include "adapter/device_context.h"
#include "adapter_control.h"
#include "gpu_fixture.h"
#include "ztbios_control.h"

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

// The I2C interface answers only the query of its own size and version 1;
// writes go to 0x6E and reads come from 0x6F on the target's I2C port (0
// for an output without a data channel), and the library's answers become
// the interface's statuses.
TEST_F(SmallDdis, TheMonitorI2CInterface) {
  static const GUID kI2c = {0x2564AA4F, 0xDDDB, 0x4495, {0xB4, 0x97, 0x6A, 0xD4, 0xA8, 0x41, 0x63, 0xD7}};
  DXGK_I2C_INTERFACE i2c{};
  QUERY_INTERFACE query{&kI2c, sizeof(DXGK_I2C_INTERFACE), 2, reinterpret_cast<PINTERFACE>(&i2c), nullptr};
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiQueryInterface(adapter(), &query), STATUS_NOT_SUPPORTED);
  query.Version = 1;
  query.Size = sizeof(DXGK_I2C_INTERFACE) - 8;
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiQueryInterface(adapter(), &query), STATUS_NOT_SUPPORTED);
  query.Size = sizeof(DXGK_I2C_INTERFACE);
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiQueryInterface(adapter(), &query), STATUS_SUCCESS);
  EXPECT_EQ(i2c.Size, sizeof(DXGK_I2C_INTERFACE));
  EXPECT_EQ(i2c.Version, 1u);
  EXPECT_EQ(i2c.Context, nullptr);
  ASSERT_NE(i2c.InterfaceReference, nullptr);
  ASSERT_NE(i2c.InterfaceDereference, nullptr);
  ASSERT_NE(i2c.DxgkDdiI2CTransmitDataToDisplay, nullptr);
  ASSERT_NE(i2c.DxgkDdiI2CReceiveDataFromDisplay, nullptr);

  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt)->i2cPort = 0x1202;
  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevLcd)->i2cPort = 0x0003;
  EXPECT_EQ(ZtgmGetI2CPortOfTarget(kDevCrt, adapter()), 0x02);
  EXPECT_EQ(ZtgmGetI2CPortOfTarget(kDevLcd, adapter()), 0x00);

  uint8_t out[4] = {0x51, 0x82, 0x01, 0x10};
  struct Send {
    ULONG address;
    NTSTATUS status;
    uint32_t calls;
  } sends[] = {{0x6E, STATUS_SUCCESS, 1}, {0x6F, STATUS_GRAPHICS_I2C_DEVICE_DOES_NOT_EXIST, 0},
               {0x37, STATUS_GRAPHICS_I2C_DEVICE_DOES_NOT_EXIST, 0}};
  for (const Send& k : sends) {
    SCOPED_TRACE(k.address);
    biosClearCallLog();
    EXPECT_EQ(i2c.DxgkDdiI2CTransmitDataToDisplay(adapter(), kDevCrt, k.address, 4, out), k.status);
    uint32_t calls = 0;
    for (const BiosCall& c : biosCallLog())
      if (c.name == "CBiosI2CDataWrite") calls += c.arg0 == 0x02 && c.arg1 == 0x6E;
    EXPECT_EQ(calls, k.calls);
  }
  // A request the library refuses (data missing) fails the transfer.
  EXPECT_EQ(i2c.DxgkDdiI2CTransmitDataToDisplay(adapter(), kDevCrt, 0x6E, 4, nullptr),
            STATUS_GRAPHICS_I2C_ERROR_TRANSMITTING_DATA);

  biosBoard().i2cReadData = {0x6E, 0x83, 0x02, 0x00, 0x10};
  struct Receive {
    ULONG address, flags, length;
    NTSTATUS status;
  } receives[] = {
      {0x6F, 0, 8, STATUS_SUCCESS},
      {0x6F, 1, 3, STATUS_BUFFER_TOO_SMALL},
      {0x6F, 0, 3, STATUS_GRAPHICS_I2C_ERROR_RECEIVING_DATA},
      {0x6E, 0, 8, STATUS_GRAPHICS_I2C_DEVICE_DOES_NOT_EXIST},
  };
  for (const Receive& k : receives) {
    SCOPED_TRACE(k.length * 100 + k.flags);
    uint8_t in[8] = {};
    biosClearCallLog();
    EXPECT_EQ(i2c.DxgkDdiI2CReceiveDataFromDisplay(adapter(), kDevCrt, k.address, k.flags, k.length, in), k.status);
    if (k.status == STATUS_SUCCESS) {
      const uint8_t expected[8] = {0x6E, 0x83, 0x02, 0x00, 0x10, 0, 0, 0};
      EXPECT_EQ(std::memcmp(in, expected, 8), 0);
    }
    if (k.status == STATUS_BUFFER_TOO_SMALL) EXPECT_EQ(in[0], 0x6E) << "the monitor's length byte";
    uint32_t reads = 0;
    for (const BiosCall& c : biosCallLog())
      if (c.name == "CBiosI2CDataRead") reads += c.arg0 == 0x02 && c.arg1 == 0x6F;
    EXPECT_EQ(reads, k.address == 0x6F ? 1u : 0u);
  }
  biosBoard().i2cReadData.clear();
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
