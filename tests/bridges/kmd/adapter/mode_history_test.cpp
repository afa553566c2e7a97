// The per-combination mode history under the adapter's key, with the
// monitors of the default board's CRT and DVI.
#include <gtest/gtest.h>

#include <string>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_history.h"
#include "adapter/view_mode_lists.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

ZtMode Mode(uint32_t w, uint32_t h, uint32_t refresh) {
  ZtMode m{};
  m.width = w, m.height = h, m.refresh = m.libraryRefresh = refresh, m.scan = 1, m.bytesPerPixel = 4;
  return m;
}

class ModeHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    adapter->primaryDevices = kDevCrt;
    adapter->gpu.sammFlag = adapter->gpu.multiPathFlag = 0;
  }
  void TearDown() override { dxgkUnloadDriver(); }
  std::string Value(uint32_t record, const std::string& name) {
    RegValue value;
    const std::string key = dxgkRegistryPath(dxgk_) + "\\ModeHistory\\Mode" + std::to_string(record);
    if (!regGetValue(key, name, &value)) return "<none>";
    EXPECT_EQ(value.type, 3u);
    return std::string(value.data.begin(), value.data.end());
  }
  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(ModeHistory, RecordsAreUpdatedPerDisplayTypeAndReadBack) {
  const ZtMode a = Mode(1280, 1024, 6000), b = Mode(1920, 1080, 6000), c = Mode(1024, 768, 7500);
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &a, &b), STATUS_SUCCESS);
  EXPECT_EQ(Value(0, "DisplayType"), std::string("Single\0\0\0\0", 10));
  EXPECT_EQ(Value(0, "DevicesCombination"), std::string("21\0\0", 4));
  EXPECT_EQ(Value(0, "PrimaryDeviceEDID").size(), 256u);
  EXPECT_EQ(Value(0, "PriModeInformation").size(), 60u);
  EXPECT_EQ(Value(0, "LastStatus"), std::string("\1\0\0\0", 4));
  // The same combination again updates the one record.
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &c, &b), STATUS_SUCCESS);
  EXPECT_EQ(Value(1, "DisplayType"), "<none>");
  // Another display type adds a record; only it is the last one.
  adapter->gpu.multiPathFlag = 1;
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &a, &a), STATUS_SUCCESS);
  EXPECT_EQ(Value(1, "DisplayType"), std::string("Bivista\0\0\0", 10));
  EXPECT_EQ(Value(0, "LastStatus"), std::string("\0\0\0\0", 4));
  EXPECT_EQ(Value(1, "LastStatus"), std::string("\1\0\0\0", 4));
  EXPECT_EQ(adapter->lastCombination[2], 2u);

  ZtMode out{};
  ASSERT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevCrt, kDevDvi, 1, 1, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1024u);  // the update
  EXPECT_EQ(out.refresh, 7500u);
  ASSERT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevCrt, kDevDvi, 0, 1, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1920u);
  ASSERT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevCrt, kDevDvi, 0, 2, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1280u);
  // No swapped match when reading a mode, and no record of SAMM.
  EXPECT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevDvi, kDevCrt, 1, 1, &out), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevCrt, kDevDvi, 1, 3, &out), STATUS_UNSUCCESSFUL);

  uint32_t type = 9, primary = 9;
  ASSERT_EQ(ZtgmGetDeviceCombinationDisplayType(adapter, kDevCrt | kDevDvi, 0, &type, &primary), STATUS_SUCCESS);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(primary, kDevCrt);
  EXPECT_EQ(ZtgmGetDeviceCombinationDisplayType(adapter, kDevCrt | kDevHdmi1, 0, &type, &primary),
            STATUS_UNSUCCESSFUL);
  EXPECT_EQ(type + primary, 0u);
  // A value of the wrong length counts as missing: the record is skipped.
  const std::string key1 = dxgkRegistryPath(dxgk_) + "\\ModeHistory\\Mode1";
  regSetValue(key1, "DevicesCombination", 3, "21", 2);
  EXPECT_EQ(ZtgmGetDeviceCombinationDisplayType(adapter, kDevCrt | kDevDvi, 0, &type, &primary), STATUS_UNSUCCESSFUL);
  regSetValue(key1, "DevicesCombination", 3, "21\0\0", 4);
  ASSERT_EQ(ZtgmGetDeviceCombinationDisplayType(adapter, kDevCrt | kDevDvi, 0, &type, &primary), STATUS_SUCCESS);
  ASSERT_TRUE(regDeleteValue(key1, "LastStatus"));  // a missing LastStatus is not the last used
  EXPECT_EQ(ZtgmGetDeviceCombinationDisplayType(adapter, kDevCrt | kDevDvi, 0, &type, &primary), STATUS_UNSUCCESSFUL);
  const uint8_t none[1] = {0};
  regSetValue(key1, "LastStatus", 3, none, 1);
  EXPECT_EQ(ZtgmGetDeviceCombinationDisplayType(adapter, kDevCrt | kDevDvi, 0, &type, &primary), STATUS_UNSUCCESSFUL);
}

// A monitor whose EDID differs in 6 of 256 bytes is the same monitor; in
// 7 it is another.
TEST_F(ModeHistory, MonitorsMatchWhen250BytesAgree) {
  const ZtMode a = Mode(1280, 1024, 6000), b = Mode(1920, 1080, 6000);
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &a, &b), STATUS_SUCCESS);
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
  ASSERT_EQ(dvi->edidValid, 1u);
  for (int i = 0; i < 6; ++i) dvi->edid[200 + i] ^= 0xFF;
  ZtMode out{};
  EXPECT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevCrt, kDevDvi, 0, 1, &out), STATUS_SUCCESS);
  dvi->edid[206] ^= 0xFF;
  EXPECT_EQ(ZtgmGetDeviceCombinationMode(adapter, kDevCrt, kDevDvi, 0, 1, &out), STATUS_UNSUCCESSFUL);
  // Storing again with the other monitor makes a second record.
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &a, &b), STATUS_SUCCESS);
  EXPECT_EQ(Value(1, "DisplayType"), std::string("Single\0\0\0\0", 10));
}

// The primary device of a set that is not the active one comes from the
// set's last-used record: here the DVI, where the current primary CRT would
// otherwise be chosen; not for the active set, and not on a linked adapter.
TEST_F(ModeHistory, ThePrimaryOfASetComesFromItsLastRecord) {
  const ZtMode a = Mode(1280, 1024, 6000), b = Mode(1920, 1080, 6000);
  // Stored in SAMM: a record of any display type names the primary.
  adapter->primaryDevices = kDevDvi;
  adapter->gpu.sammFlag = 1;
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &a, &b), STATUS_SUCCESS);
  adapter->gpu.sammFlag = 0;
  ASSERT_EQ(Value(0, "DisplayType"), std::string("SAMM\0\0\0\0\0\0", 10));
  adapter->primaryDevices = kDevCrt;
  struct Row {
    const char* name;
    uint32_t active, linked, set, primary;
  } rows[] = {
      {"another set is active", kDevCrt, 1, kDevCrt | kDevDvi, kDevDvi},
      {"the set is the active one", kDevCrt | kDevDvi, 1, kDevCrt | kDevDvi, kDevCrt},
      {"an adapter of a linked set", kDevCrt, 2, kDevCrt | kDevDvi, kDevCrt},
      {"a set without a record", kDevDvi, 1, kDevCrt | kDevHdmi1, kDevCrt},
  };
  const uint32_t active = adapter->activeDevices, linked = adapter->linkedCount;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapter->activeDevices = r.active;
    adapter->linkedCount = r.linked;
    EXPECT_EQ(ZtgmGetPrimaryDeviceOfSet(adapter, r.set), r.primary);
  }
  adapter->activeDevices = active;
  adapter->linkedCount = linked;
}

TEST_F(ModeHistory, AFiveDigitSetKeepsItsFirstFourDigits) {
  const ZtMode a = Mode(800, 600, 6000);
  ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, 0x10001, &a, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(Value(0, "DevicesCombination"), "1000");
  EXPECT_EQ(Value(0, "SecModeInformation"), std::string(60, '\0'));
  EXPECT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, 0x1, nullptr, nullptr), STATUS_UNSUCCESSFUL);
}

}  // namespace

// The mode to show on a device of the CRT and DVI pair: the stored one
// while it still fits (the view list, and for one source on two targets
// both native sizes: the CRT's is 1280 x 1024), else one chosen anew from
// the view lists (1280 x 1024 at 60 Hz here). A combination stored last
// with the other device as primary is read under its own roles.
TEST_F(ModeHistory, TheModeOfACombinationIsTheStoredOneWhileItFits) {
  adapter->activeDevices = kDevCrt | kDevDvi;
  struct Case {
    const char* name;
    uint32_t samm, multiPath;
    ZtMode primaryMode, secondaryMode;  // stored with the CRT as primary
    uint32_t a, b, aIsPrimary, type;
    uint32_t width, height;
  } cases[] = {
      {"single: the primary's stored mode", 0, 0, Mode(1024, 768, 6000), Mode(1920, 1080, 6000), kDevCrt, kDevDvi, 1,
       1, 1024, 768},
      {"single: a stored mode the view list lacks", 0, 0, Mode(1000, 700, 6000), Mode(1920, 1080, 6000), kDevCrt,
       kDevDvi, 1, 1, 1280, 1024},
      {"one source per target, stored last: read as the primary", 1, 0, Mode(1024, 768, 6000),
       Mode(1920, 1080, 6000), kDevDvi, kDevCrt, 0, 3, 1024, 768},
      {"one source per target, stored last: read as the secondary", 1, 0, Mode(1024, 768, 6000),
       Mode(1920, 1080, 6000), kDevDvi, kDevCrt, 1, 3, 1920, 1080},
      {"one source per target, a stored mode the other's list lacks: the other's chosen", 1, 0,
       Mode(1024, 768, 6000), Mode(1000, 700, 6000), kDevCrt, kDevDvi, 0, 3, 1920, 1080},
      {"one source on two targets, within both native sizes", 0, 1, Mode(1024, 768, 6000), Mode(1024, 768, 6000),
       kDevDvi, kDevCrt, 0, 2, 1024, 768},
      {"one source on two targets, beyond the CRT's native size", 0, 1, Mode(1920, 1080, 6000),
       Mode(1920, 1080, 6000), kDevDvi, kDevCrt, 0, 2, 1280, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    adapter->gpu.sammFlag = c.samm, adapter->gpu.multiPathFlag = c.multiPath;
    ASSERT_EQ(ZtgmUpdateDeviceCombinationModeInfo(adapter, kDevCrt | kDevDvi, &c.primaryMode, &c.secondaryMode),
              STATUS_SUCCESS);
    ViewInfo pair[2] = {};
    if (c.type == 3) {
      ZtgmGenerateViewModeList(adapter, pair, 1, 0, 0, kDevCrt, kDevCrt);
      ZtgmGenerateViewModeList(adapter, pair, 1, 0, 1, kDevDvi, kDevDvi);
    } else if (c.type == 2) {
      ZtgmGenerateViewModeList(adapter, pair, 0, 1, 0, kDevCrt | kDevDvi, kDevCrt);
    } else {
      ZtgmGenerateViewModeList(adapter, pair, 0, 0, 0, c.a, c.a);
    }
    ZtMode out{};
    EXPECT_EQ(ZtgmGetLastCombinationMode(adapter, pair, 1, &out, c.a, c.b, c.aIsPrimary, c.type), STATUS_SUCCESS);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(out.refresh, 6000u);
    ZtgmFreeModeLists(pair, 2);
  }
  ZtMode out = Mode(1, 2, 3);
  EXPECT_EQ(ZtgmGetLastCombinationMode(adapter, adapter->views, 0, &out, kDevCrt, kDevDvi, 1, 1),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(out.width, 1u);
}
