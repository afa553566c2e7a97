// The output records: lookup from a device bit, the number tables in both
// directions, the ACPI display ids, the priority orders, the first-time
// set-up of each class of output and the per-device registry values.
#include <cstring>
#include <string>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

class DeviceContexts : public BareAdapter {
 protected:
  void TearDown() override {
    if (adapter) ZtgmFreeAcpiChildIdTable(adapter);
    BareAdapter::TearDown();
  }
  // Builds the default board with the given supported outputs and binds the
  // library.
  void Boot(uint32_t supported) {
    ztplat::biosBoard().supportedDevices = supported;
    Build(ztplat::adapterDefaultBoard());
    adapter->supportedDeviceMask = supported;
    ASSERT_TRUE(Bind());
    ZtgmInitSupportedDeviceContexts(adapter);
  }
  uint32_t Stored(const char16_t* name) {
    ULONG value = 0xDEAD;
    ULONG length = 0;
    if (ZtgmRegQueryBuffer(adapter, reinterpret_cast<PCWSTR>(name), REG_BINARY, &value, sizeof(value), &length) != 0)
      return 0xDEAD;
    return value;
  }
  size_t Count(const std::string& text) const {
    const std::string all = Printed();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
};

// One row per output: every numbering the outputs are named in.
struct OutputRow {
  uint32_t bit;
  uint32_t index;
  const char16_t* name;
  uint32_t biosId;
  uint32_t acpiIndex;
  uint32_t utilityBit;
  uint32_t olderUtilityBit;
};
const OutputRow kOutputs[] = {
    {0x4, 0, u"TV", 5, 5, 0x4, 32},           {0x8, 1, u"HDTV", 6, 6, 0x40, 64},
    {0x1000, 2, u"HDMI1", 11, 16, 0x800, 0},  {0x2000, 3, u"HDMI2", 12, 15, 0x8000, 0},
    {0x200, 4, u"HDMI3", 8, 7, 0x10000, 0},   {0x4000, 5, u"HDMI4", 13, 9, 0x20000, 0},
    {0x2, 6, u"LCD", 2, 1, 0x2, 1},           {0x100, 7, u"LCD2", 7, 17, 0x400, 0},
    {0x1, 8, u"CRT", 0, 4, 0x1, 2},           {0x40, 9, u"CRT2", 3, 11, 0x20, 16},
    {0x20, 10, u"DVI", 1, 3, 0x10, 8},        {0x10, 11, u"DVI2", 4, 2, 0x200, 4},
    {0x400, 12, u"DVI3", 9, 8, 0x1000, 0},    {0x800, 13, u"DVI4", 10, 10, 0x2000, 0},
    {0x8000, 14, u"DP5", 14, 18, 0x100000, 0}, {0x10000, 15, u"DP6", 15, 19, 0x200000, 0},
};

TEST_F(DeviceContexts, EveryNumberingOfTheSixteenOutputs) {
  Boot(0x1FF7F);
  uint32_t allUtility = 0;
  for (const OutputRow& r : kOutputs) {
    SCOPED_TRACE(r.bit);
    EXPECT_EQ(ZtgmDeviceBitToDeviceIndex(r.bit), r.index);
    EXPECT_EQ(ZtgmDeviceIndexToDeviceBit(r.index), r.bit);
    EXPECT_EQ(ZtgmDeviceBitToBiosDeviceId(r.bit), r.biosId);
    EXPECT_EQ(ZtgmDeviceBitToAcpiIndex(r.bit), r.acpiIndex);
    EXPECT_EQ(ZtgmAcpiIndexToDeviceBit(r.acpiIndex), r.bit);
    EXPECT_EQ(ZtgmToUtilityDeviceBits(r.bit), r.utilityBit);
    EXPECT_EQ(ZtgmFromUtilityDeviceBits(r.utilityBit), r.bit);
    EXPECT_EQ(ZtgmDeviceBitToUtilityBit(r.bit), r.olderUtilityBit);
    allUtility |= r.utilityBit;
    // The context of the bit is its own, named by its index.
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, r.bit);
    EXPECT_EQ(c->deviceType, r.bit);
    EXPECT_EQ(c->deviceIndex, r.index);
    WCHAR name[32] = {};
    ZtgmStringCopyW(name, sizeof(name), ZT_WSTR("VirtualModeTBL"));
    ZtgmBuildDeviceValueName(adapter, c, name, 32);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"VirtualModeTBL" + std::u16string(r.name));
  }
  // Sets convert bit by bit; bits outside the table are dropped.
  EXPECT_EQ(ZtgmToUtilityDeviceBits(0x1FF7F), allUtility);
  EXPECT_EQ(ZtgmFromUtilityDeviceBits(allUtility), 0x1FF7Fu);
  EXPECT_EQ(ZtgmToUtilityDeviceBits(0x20000), 0u);  // a split-channel target bit
  EXPECT_EQ(ZtgmFromUtilityDeviceBits(0x8 | 0x80 | 0x100 | 0x4000 | 0x40000 | 0x80000), 0u);
  // Defaults outside the tables.
  EXPECT_EQ(ZtgmDeviceBitToDeviceIndex(0x80), 0u);
  EXPECT_EQ(ZtgmDeviceIndexToDeviceBit(16), 0u);
  EXPECT_EQ(ZtgmDeviceBitToBiosDeviceId(0x80), 0u);
  EXPECT_EQ(ZtgmDeviceBitToBiosDeviceId(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(ZtgmDeviceBitToAcpiIndex(0x3), 0u);
  EXPECT_EQ(ZtgmAcpiIndexToDeviceBit(12), 0u);
  EXPECT_EQ(ZtgmDeviceBitToUtilityBit(0x1000), 0u);
}

TEST_F(DeviceContexts, ABadDeviceValueYieldsTheCrtContextAndOneMessage) {
  Boot(0x23);
  const std::string message = "ZtgmGetDeviceContextFromDeviceType: could not find corresponding DeviceContext \n";
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, 0x1);
  ASSERT_EQ(Count(message), 0u);
  for (uint32_t bad : {0x80u, 0x3u, 0x0u, 0x20000u, 0x80000000u}) {
    SCOPED_TRACE(bad);
    ClearPrinted();
    EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter, bad), crt);
    EXPECT_EQ(Count(message), 1u);
  }
}

TEST_F(DeviceContexts, DviBitsSwapOnlyWithPackedPixelSupport) {
  Boot(0x31);
  EXPECT_EQ(ZtgmTranslateDviDeviceBit(adapter, 0x20), 0x20u);
  EXPECT_EQ(ZtgmTranslateDviDeviceBit(adapter, 0x10), 0x10u);
  adapter->featureByte |= kFeaturePackedPixel;
  EXPECT_EQ(ZtgmTranslateDviDeviceBit(adapter, 0x20), 0x10u);
  EXPECT_EQ(ZtgmTranslateDviDeviceBit(adapter, 0x10), 0x20u);
  EXPECT_EQ(ZtgmTranslateDviDeviceBit(adapter, 0x1), 0x1u);
}

TEST_F(DeviceContexts, AcpiIdTablesOfTheBoards) {
  struct Case {
    const char* what;
    uint16_t deviceId, subsystemVendor;
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // id, device
  } cases[] = {
      {"default", 0x9045, 0x5A74, 16,
       {{0x100, 0x1}, {0x140, 0x40}, {0x110, 0x2}, {0x220, 0x100}, {0x200, 0x4}, {0x210, 0x8}, {0x120, 0x20},
        {0x160, 0x10}, {0x180, 0x400}, {0x300, 0x400}, {0x260, 0x1000}, {0x280, 0x2000}, {0x240, 0x200},
        {0x310, 0x4000}, {0x320, 0x8000}, {0x340, 0x10000}}},
      {"device 0x6122", 0x6122, 0x5A74, 8,
       {{0x100, 0x1}, {0x110, 0x2}, {0x120, 0x20}, {0x240, 0x1000}, {0x200, 0x4}, {0x210, 0x8}, {0x280, 0x8000},
        {0x2A0, 0x10000}}},
      {"board 0x1B35", 0x9045, 0x1B35, 3, {{0x100, 0x1}, {0x110, 0x2}, {0x310, 0x1000}}},
      {"board 0x1100", 0x9045, 0x1100, 3, {{0x100, 0x1}, {0x110, 0x2}, {0x310, 0x1000}}},
  };
  Build(ztplat::adapterDefaultBoard());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->deviceId = c.deviceId;
    adapter->subsystemVendorId = c.subsystemVendor;
    adapter->acpiIdSwitch = 0;
    ASSERT_EQ(ZtgmInitAcpiChildIdTable(adapter), 1u);
    ASSERT_EQ(adapter->acpiIdCount, c.count);
    // Until a child is named by its ACPI id the lookups answer nothing.
    EXPECT_EQ(ZtgmLookupAcpiChildId(adapter, 0x100), 0u);
    EXPECT_EQ(ZtgmLookupAcpiIdOfDevice(adapter, 0x1), 0u);
    adapter->acpiIdSwitch = 1;
    for (uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(adapter->acpiIdTable[2 * i], c.pairs[i].first) << i;
      EXPECT_EQ(adapter->acpiIdTable[2 * i + 1], c.pairs[i].second) << i;
    }
  }
  // The default table: 0x300 is a second id of DVI3, DVI4 has none, and the
  // first pair of a device answers.
  adapter->deviceId = 0x9045;
  adapter->subsystemVendorId = 0x5A74;
  ASSERT_EQ(ZtgmInitAcpiChildIdTable(adapter), 1u);
  EXPECT_EQ(ZtgmLookupAcpiChildId(adapter, 0x300), 0x400u);
  EXPECT_EQ(ZtgmLookupAcpiIdOfDevice(adapter, 0x400), 0x180u);
  EXPECT_EQ(ZtgmLookupAcpiIdOfDevice(adapter, 0x800), 0u);
  EXPECT_EQ(ZtgmLookupAcpiChildId(adapter, 0x999), 0u);
  // Without pool the table stays empty and the lookups answer 0.
  ZtgmFreeAcpiChildIdTable(adapter);
  ztplat::ntosFailPoolAllocation(1);
  EXPECT_EQ(ZtgmInitAcpiChildIdTable(adapter), 0u);
  ztplat::ntosFailPoolAllocation(0);
  EXPECT_EQ(adapter->acpiIdTable, nullptr);
  EXPECT_EQ(ZtgmLookupAcpiChildId(adapter, 0x100), 0u);
}

TEST_F(DeviceContexts, PriorityOrdersAndTheirSkips) {
  Boot(0x1FF7F);
  // Walking the whole set: each pick excluded from the next gives the order.
  auto walk = [&] {
    std::vector<uint32_t> order;
    uint32_t excluded = 0;
    for (uint32_t d; (d = ZtgmPickDeviceByPriority(adapter, 0x1FF7F, excluded)) != 0; excluded |= d) order.push_back(d);
    return order;
  };
  const std::vector<uint32_t> orderA = {0x2,  0x100, 0x20,   0x10,   0x400,  0x800,  0x1,    0x40,
                                        0x4,  0x8,   0x200,  0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
  EXPECT_EQ(walk(), orderA);
  EXPECT_EQ(ZtgmFirstDeviceByPriority(0x1 | 0x20 | 0x8000), 0x20u);
  EXPECT_EQ(ZtgmFirstDeviceByPriority(0x80), 0u);
  // Without packed-pixel support, {CRT2, LCD} with CRT excluded gives LCD by order A.
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x40 | 0x2, 0x1), 0x2u);

  adapter->featureByte |= kFeaturePackedPixel;
  for (uint32_t bit : {0x8000u, 0x10000u}) ZtgmGetDeviceContextFromDeviceType(adapter, bit)->monitorType = 0x40;
  // Order B. The DisplayPort outputs carry DisplayPort monitors and are not
  // skipped; CRT2 gives way whenever CRT is excluded, so the walk never
  // reaches it.
  const std::vector<uint32_t> orderB = {0x1,    0x8000, 0x10000, 0x20,   0x10,   0x400,  0x800,  0x2,
                                        0x100,  0x4,    0x8,     0x200,  0x1000, 0x2000, 0x4000};
  EXPECT_EQ(walk(), orderB);
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x1FF7F, 0), 0x1u);
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x40 | 0x2, 0x1), 0x2u);  // CRT2 gives way when CRT is excluded
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x40 | 0x2, 0), 0x40u);
  // DP5 carrying a DVI monitor gives way to DVI while CRT2 is excluded; alone it is picked.
  ZtgmGetDeviceContextFromDeviceType(adapter, 0x8000)->monitorType = 0x10;
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x8000 | 0x20, 0x40), 0x20u);
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x8000, 0x40), 0x8000u);
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x8000 | 0x20, 0), 0x8000u);  // no analogue output excluded
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x8000 | 0x20, 0x40 | 0x20), 0x8000u);  // nothing else left
  EXPECT_EQ(ZtgmPickDeviceByPriority(adapter, 0x2, 0x2), 0u);
}

// First-time set-up of each class of output, through detection's set-up
// routines, with the library's device information of the board.
TEST_F(DeviceContexts, FirstSetUpOfEachClass) {
  ztplat::BiosBoard& board = ztplat::biosBoard();
  Boot(0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x1000 | 0x8000);
  board.outputs.push_back({});
  board.outputs.back().device = 0x2;
  board.outputs.back().i2cPort = 0x31;
  board.outputs.back().nativeWidth = 1366;
  board.outputs.back().nativeHeight = 768;

  DeviceContext* lcd = ZtgmGetDeviceContextFromDeviceType(adapter, 0x2);
  ZtgmInitDeviceContext(adapter, lcd, 0x2);
  EXPECT_EQ(lcd->scalingCaps, 0x64u);
  EXPECT_EQ(lcd->refreshRate, 6000u);
  EXPECT_EQ(lcd->registryRefresh, 6000u);
  EXPECT_EQ(lcd->nativeSize, 0x5560300u);  // 1366 << 16 | 768
  EXPECT_EQ(lcd->defaultSize, 0x5560300u);
  EXPECT_EQ(lcd->i2cPort, 0x31u);

  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, 0x1);
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(crt->scalingCaps, 12u);
  EXPECT_EQ(crt->refreshRate, 6000u);
  adapter->analogOptionByte = 0x4;
  adapter->initialisedDevices &= ~0x1u;
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(crt->scalingCaps, 9u);

  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, 0x20);
  ZtgmInitDigitalDeviceContext(adapter, dvi, 0x20);
  EXPECT_EQ(dvi->scalingCaps, 0x44u);
  EXPECT_EQ(dvi->refreshRate, 6000u);
  EXPECT_EQ(dvi->registryRefresh, 6000u);
  DeviceContext* dp = ZtgmGetDeviceContextFromDeviceType(adapter, 0x8000);
  dp->monitorType = 0x40;
  ZtgmInitDigitalDeviceContext(adapter, dp, 0x8000);
  EXPECT_EQ(dp->scalingCaps, 0x844u);

  adapter->featureFlags |= 0x10000;  // custom modes
  DeviceContext* hdmi = ZtgmGetDeviceContextFromDeviceType(adapter, 0x1000);
  ZtgmInitHdmiDeviceContext(adapter, hdmi, 0x1000);
  EXPECT_EQ(hdmi->scalingCaps, 0x2C4u);
  EXPECT_EQ(hdmi->customModesEnabled, 1u);

  ClearPrinted();
  ZtgmInitTV(adapter, 0x4);
  DeviceContext* tv = ZtgmGetDeviceContextFromDeviceType(adapter, 0x4);
  EXPECT_NE(Printed().find("ZT: Entering ZtgmInitTV.\n"), std::string::npos);
  EXPECT_EQ(tv->deviceIndex, 0u);
  EXPECT_EQ(tv->nativeSize, 0x4000300u);
  EXPECT_EQ(tv->defaultSize, 0x4000300u);
  EXPECT_EQ(tv->refreshRate, 6000u);
  EXPECT_EQ(tv->tvWords[0], 6000u);
  EXPECT_EQ(tv->tvFormat, 4u);
  EXPECT_EQ(tv->scalingCaps, 0x32u);
  const uint32_t tvDefaults[5] = {0x103, 3, 1, 0x8007, 0x8007};
  EXPECT_EQ(std::memcmp(tv->tail.tvDefaults, tvDefaults, sizeof(tvDefaults)), 0);
  EXPECT_EQ(tv->tail.tvByteTable[0], 0u);
  EXPECT_EQ(tv->tail.tvByteTable[200], 200u);
  EXPECT_EQ(tv->tail.tvByteTable[255], 255u);

  // The first-time values are set once: a later set-up keeps what mode
  // setting changed since.
  const uint32_t all = 0x1 | 0x2 | 0x4 | 0x20 | 0x1000;
  EXPECT_EQ(adapter->initialisedDevices, all | 0x8000);
  for (DeviceContext* c : {lcd, crt, dvi, hdmi, tv}) c->scalingCaps = 0x1;
  tv->tvFormat = 7;
  ZtgmInitDeviceContext(adapter, lcd, 0x2);
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  ZtgmInitDigitalDeviceContext(adapter, dvi, 0x20);
  ZtgmInitHdmiDeviceContext(adapter, hdmi, 0x1000);
  ZtgmInitTV(adapter, 0x4);
  for (DeviceContext* c : {lcd, crt, dvi, hdmi, tv}) EXPECT_EQ(c->scalingCaps, 0x1u) << c->deviceType;
  EXPECT_EQ(tv->tvFormat, 7u);
  // Other bits do nothing in the TV set-up.
  const uint32_t before = adapter->initialisedDevices;
  ZtgmInitTV(adapter, 0x20);
  EXPECT_EQ(adapter->initialisedDevices, before);
}

TEST_F(DeviceContexts, HdtvFormatGivesItsSize) {
  struct Case {
    bool present;
    uint32_t code;
    uint32_t format, size;
    bool wrong;
  } cases[] = {
      {false, 0, 32, 0x50002D0, false},  {true, 0, 0, 0x7800438, false},   {true, 16, 16, 0x7800438, false},
      {true, 128, 128, 0x7800438, false}, {true, 144, 144, 0x7800438, false}, {true, 160, 160, 0x50002D0, false},
      {true, 48, 48, 0x2D001E0, false},  {true, 64, 64, 0x2D001E0, false},  {true, 176, 176, 0x2D00240, false},
      {true, 192, 192, 0x2D00240, false}, {true, 99, 99, 0x2D001E0, true},
  };
  Boot(0x1 | 0x8);
  adapter->featureFlags |= 0x10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.present) SetDword(u"HDTVTechnology", c.code);
    ClearPrinted();
    ZtgmInitTV(adapter, 0x8);
    const DeviceContext* hdtv = ZtgmGetDeviceContextFromDeviceType(adapter, 0x8);
    EXPECT_EQ(hdtv->deviceIndex, 1u);
    EXPECT_EQ(hdtv->tvFormat, c.format);
    EXPECT_EQ(hdtv->nativeSize, c.size);
    EXPECT_EQ(hdtv->defaultSize, c.size);
    EXPECT_EQ(hdtv->scalingCaps, 0x44u);
    EXPECT_EQ(hdtv->monitorAttributes, 1u);
    EXPECT_EQ(hdtv->customModesEnabled, 1u);
    EXPECT_EQ(hdtv->tvWords[1], 6000u);
    EXPECT_EQ(hdtv->tail.hdtvWords[3], 1u);
    EXPECT_EQ(Printed().find("ZT: Wrong HDTV Technology.\n") != std::string::npos, c.wrong);
  }
}

TEST_F(DeviceContexts, CrtRefreshValues) {
  Boot(0x1 | 0x40);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, 0x1);
  DeviceContext* crt2 = ZtgmGetDeviceContextFromDeviceType(adapter, 0x40);
  // Absent and none held: the pending-refresh flag is cleared, nothing written.
  adapter->pendingRefreshFlag = 1;
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(adapter->pendingRefreshFlag, 0u);
  EXPECT_EQ(crt->registryRefresh, 6000u);
  EXPECT_EQ(Stored(u"CrtRefresh"), 0xDEADu);
  // A stored value becomes the refresh to use (at the first set-up only).
  adapter->initialisedDevices = 0;
  SetDword(u"CrtRefresh", 7500);
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(crt->storedRefresh, 7500u);
  EXPECT_EQ(crt->registryRefresh, 7500u);
  SetDword(u"CrtRefresh", 8000);
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(crt->storedRefresh, 7500u);
  // Absent with a refresh already held: written back under the output's name.
  adapter->pendingRefreshFlag = 1;
  crt2->storedRefresh = 8500;
  ZtgmReadCrtRefreshRates(adapter, crt2, 0x40);
  EXPECT_EQ(Stored(u"Crt2Refresh"), 8500u);
  EXPECT_EQ(crt2->registryRefresh, 8500u);
  EXPECT_EQ(adapter->pendingRefreshFlag, 1u);
  // Once a mode is set, a CRT without EDID keeps the refresh to use.
  adapter->firstModeSetDone = 1;
  crt2->registryRefresh = 7000;
  crt2->storedRefresh = 0;
  ZtgmReadCrtRefreshRates(adapter, crt2, 0x40);
  EXPECT_EQ(crt2->registryRefresh, 7000u);
  // With a valid EDID, the CRT option and a library of version 2 the CRT
  // starts expanded.
  crt->edidValid = 1;
  adapter->crtLcdMonitorEnable = 1;
  adapter->cbiosVersion = 1;
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(crt->centerExpandMode, 0u);
  adapter->cbiosVersion = 2;
  ZtgmReadCrtRefreshRates(adapter, crt, 0x1);
  EXPECT_EQ(crt->centerExpandMode, 2u);
  EXPECT_EQ(crt->scalingCaps, 0x444u);  // 12 with 0x444 set and 0x8 cleared
}

TEST_F(DeviceContexts, CenterExpandValues) {
  Boot(0x1FF7F);
  struct Case {
    uint32_t bit;
    const char16_t* name;
  } names[] = {{0x2, u"PanelCenterExpandMode"},  {0x100, u"Panel2CenterExpandMode"}, {0x4, u"TVCenterExpandMode"},
               {0x8, u"HDTVCenterExpandMode"},   {0x20, u"DVICenterExpandMode"},     {0x10, u"DVI2CenterExpandMode"},
               {0x400, u"DVI3CenterExpandMode"}, {0x800, u"DVI4CenterExpandMode"},   {0x1000, u"HDMI1CenterExpandMode"},
               {0x2000, u"HDMI2CenterExpandMode"}, {0x200, u"HDMI3CenterExpandMode"}, {0x4000, u"HDMI4CenterExpandMode"},
               {0x8000, u"DP5CenterExpandMode"}, {0x10000, u"DP6CenterExpandMode"}};
  for (const Case& n : names) {
    SCOPED_TRACE(n.bit);
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, n.bit);
    c->centerExpandMode = 0x48;  // bits 3 and 6 keep their value
    SetDword(n.name, 0x1FF);     // only bits 0, 1, 2, 4, 5, 7 are read...
    EXPECT_EQ(ZtgmReadCenterExpandMode(adapter, n.bit), 1u);
    EXPECT_EQ(c->centerExpandMode, 0x48u);  // ...and 0x1FF has bits 0 and 1 set: ignored
    SetDword(n.name, 0x1F6);
    ZtgmReadCenterExpandMode(adapter, n.bit);
    EXPECT_EQ(c->centerExpandMode, 0x48u | 0xB6u);
    c->centerExpandMode = 2;
    EXPECT_EQ(ZtgmWriteCenterExpandMode(adapter, n.bit), STATUS_SUCCESS);
    EXPECT_EQ(Stored(n.name), 2u);
  }
  // A value of 3 leaves the mode unchanged; CRT and CRT2 have no value.
  DeviceContext* lcd = ZtgmGetDeviceContextFromDeviceType(adapter, 0x2);
  lcd->centerExpandMode = 0;
  SetDword(u"PanelCenterExpandMode", 3);
  ZtgmReadCenterExpandMode(adapter, 0x2);
  EXPECT_EQ(lcd->centerExpandMode, 0u);
  for (uint32_t bit : {0x1u, 0x40u, 0x80u}) {
    EXPECT_EQ(ZtgmReadCenterExpandMode(adapter, bit), 1u);
    EXPECT_EQ(ZtgmWriteCenterExpandMode(adapter, bit), STATUS_UNSUCCESSFUL);
  }
  // From Windows 7 on nothing is read.
  adapter->osVersion = 0x601;
  SetDword(u"PanelCenterExpandMode", 2);
  ZtgmReadCenterExpandMode(adapter, 0x2);
  EXPECT_EQ(lcd->centerExpandMode, 0u);
  // Expansion and centring.
  lcd->scalingCaps = 0x64;
  ZtgmSetDeviceExpandState(adapter, lcd, 1);
  EXPECT_EQ(lcd->centerExpandMode, 2u);
  EXPECT_EQ(lcd->scalingCaps, 0x464u);
  ZtgmSetDeviceExpandState(adapter, lcd, 0);
  EXPECT_EQ(lcd->centerExpandMode, 0u);
  EXPECT_EQ(lcd->scalingCaps, 0x28u);
}

TEST_F(DeviceContexts, DefaultMonitorTypeOfEachOutput) {
  Boot(0x1FF7F);
  const std::pair<uint32_t, uint32_t> types[] = {
      {0x1, 0x1},     {0x40, 0x1},    {0x2, 0x8},     {0x100, 0x8},  {0x4, 0x2},     {0x8, 0x4},
      {0x20, 0x10},   {0x10, 0x10},   {0x400, 0x10},  {0x800, 0x10}, {0x1000, 0x20}, {0x2000, 0x20},
      {0x200, 0x20},  {0x4000, 0x20}, {0x8000, 0x40}, {0x10000, 0x40}};
  for (auto [bit, type] : types) {
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    c->monitorType = 0;
    ZtgmSetDefaultMonitorType(c);
    EXPECT_EQ(c->monitorType, type) << bit;
  }
}

TEST_F(DeviceContexts, PreferredModeWithoutAModeList) {
  Boot(0x1 | 0x2 | 0x20);
  uint32_t out[3] = {7, 7, 7};
  ZtgmGetDevicePreferredMode(adapter, 0, out);  // empty set: nothing written
  EXPECT_EQ(out[0], 7u);
  for (uint32_t bit : {0x1u, 0x2u, 0x20u}) ZtgmGetDeviceContextFromDeviceType(adapter, bit)->edidValid = 1;
  ZtgmGetDevicePreferredMode(adapter, 0x1 | 0x20, out);  // two devices: 800x600 even with EDIDs
  EXPECT_EQ((std::vector<uint32_t>{out[0], out[1], out[2]}), (std::vector<uint32_t>{800, 600, 6000}));
  // EdidValid other than exactly 1: the native size, else 1024x768.
  DeviceContext* lcd = ZtgmGetDeviceContextFromDeviceType(adapter, 0x2);
  lcd->edidValid = 2;
  lcd->nativeSize = 1280u << 16 | 800u;
  ZtgmGetDevicePreferredMode(adapter, 0x2, out);
  EXPECT_EQ((std::vector<uint32_t>{out[0], out[1], out[2]}), (std::vector<uint32_t>{1280, 800, 6000}));
  lcd->nativeSize = 0;
  ZtgmGetDevicePreferredMode(adapter, 0x2, out);
  EXPECT_EQ((std::vector<uint32_t>{out[0], out[1], out[2]}), (std::vector<uint32_t>{1024, 768, 6000}));
  // With an EDID but no mode list yet nothing is written.
  out[0] = 7;
  ZtgmGetDevicePreferredMode(adapter, 0x1, out);
  EXPECT_EQ(out[0], 7u);
}

TEST_F(DeviceContexts, RefreshFromATiming) {
  Boot(0x1);
  struct Case {
    MonitorConfigTiming timing;
    uint32_t result, refresh;
  } cases[] = {
      {{0, 148500, 1920, 280, 1080, 45}, 1, 60},
      {{2, 0, 0, 0, 0, 0}, 1, 60},                 // STANDARD: 60 whatever the timing
      {{0, 25175, 640, 160, 480, 45}, 1, 60},      // 59.94: rounds up
      {{0, 31500, 640, 200, 480, 40}, 1, 72},      // 72.11: rounds down
      {{0, 65000, 9, 0, 10, 1}, 0, 99},            // total 99: broken
  };
  for (const Case& c : cases) {
    uint32_t refresh = 99;
    ClearPrinted();
    EXPECT_EQ(ZtgmCalRefreshrateFromTmg(adapter, 0x1, &c.timing, &refresh), c.result);
    EXPECT_EQ(refresh, c.refresh);
    EXPECT_EQ(Printed().find("ZtgmCalRefreshrateFromTmg: Input DeviceTmg is wrong!\n") != std::string::npos,
              c.result == 0);
  }
}

TEST_F(DeviceContexts, SmallHelpers) {
  Boot(0x1 | 0x20 | 0x2);
  uint32_t words[2] = {0, 0};
  EXPECT_EQ(ZtgmSetBitInArray(words, 2, 33, 1), 1u);
  EXPECT_EQ(words[1], 0x2u);
  EXPECT_EQ(ZtgmSetBitInArray(words, 2, 64, 1), 0u);  // past the array: nothing written
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(ZtgmSetBitInArray(words, 2, 33, 0), 1u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(ZtgmHexStringToValue("1A9F", 4), 0x1A9Fu);
  EXPECT_EQ(ZtgmHexStringToValue("1a", 2), 0x10u);  // lower case is no digit
  EXPECT_EQ(ZtgmHexStringToValue("ABCDEF", 3), 0xABCu);
  const uint32_t list[3] = {5, 9, 12};
  EXPECT_EQ(ZtgmIsValueInList(12, 3, list), 1u);
  EXPECT_EQ(ZtgmIsValueInList(12, 2, list), 0u);
  EXPECT_EQ(ZtgmCountDeviceBits(0x1FF7F), 16u);
  adapter->igaCurrentDevices[0] = 0x1;
  adapter->igaCurrentDevices[1] = 0x20;
  EXPECT_EQ(ZtgmGetIgaOfDevices(adapter, 0x21), 0u);
  EXPECT_EQ(ZtgmGetIgaOfDevices(adapter, 0x20), 1u);
  EXPECT_EQ(ZtgmGetIgaOfDevices(adapter, 0x2), 2u);
  adapter->osVersion = 0x600;
  EXPECT_EQ(ZtgmMapTvStandardIndex(adapter, 2), 1u);
  EXPECT_EQ(ZtgmMapTvStandardIndex(adapter, 4), 3u);
  EXPECT_EQ(ZtgmMapTvStandardIndex(adapter, 5), 0u);
  adapter->osVersion = 0x502;
  EXPECT_EQ(ZtgmMapTvStandardIndex(adapter, 5), 5u);
  ZtgmIncSuspendCount(adapter);
  ZtgmDecSuspendCount(adapter);
  ZtgmDecSuspendCount(adapter);
  EXPECT_EQ(adapter->suspendCount, 0u);
  ZtgmIncSuspendCount(adapter);
  EXPECT_EQ(adapter->suspendCount, 1u);
}

}  // namespace
}  // namespace k3_test
