// Display-settings records on a started adapter of the default board: the
// values a selection writes, the view keys under the current hardware
// profile (created with their parent, subkeys written too, the monitor
// subkey on old systems), the defaults of a view from the device's
// preferred mode and the boot defaults with "SAMMEnabled".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/display_settings.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

constexpr uint32_t CRT = 0x1, DVI = 0x20;
constexpr const char* kProfileVideo =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Control"
    "\\VIDEO";

std::string g_messages;
void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_messages += message->Text;
}
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

class DisplaySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    biosResetBoard();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ZtgmWppStart();
    ZtgmWppAttachController(&kCollector);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    // The operating system's key of the views; the start's own writes go.
    regDeleteKey(kProfileVideo);
    regCreateKey(kProfileVideo);
    const std::string own = dxgkRegistryPath(dxgk_);
    own_ = own.substr(own.find("Video") + 5);
    g_messages.clear();
  }
  void TearDown() override {
    ntosFailPoolAllocation(0);
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    dxgkUnloadDriver();
  }
  std::string View(uint32_t view) {
    std::string key = std::string(kProfileVideo) + own_;
    key.back() = static_cast<char>('0' + view);
    return key;
  }
  // name=value of each value under the key, in name order.
  static std::string Values(const std::string& key) {
    std::string out;
    for (const std::string& name : regValueNames(key)) {
      RegValue v;
      if (!regGetValue(key, name, &v)) continue;
      uint32_t word = 0xEEEEEEEE;
      if (v.type == 4 && v.data.size() == 4) std::memcpy(&word, v.data.data(), 4);
      out += name + "=" + std::to_string(word) + " ";
    }
    return out;
  }
  MonitorSettingsRecord Record(uint32_t selection) {
    MonitorSettingsRecord r{};
    r.selection = selection;
    r.relativeX = 1, r.relativeY = 2, r.toDesktop = 3, r.bitsPerPel = 4, r.fixedOutput = 5, r.flags = 6;
    r.orientation = 7, r.refresh = 8, r.reserved16 = 9, r.xResolution = 10, r.reserved18 = 11, r.yResolution = 12;
    return r;
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
  std::string own_;
};

TEST_F(DisplaySettings, SelectionBitsChooseTheValues) {
  const std::string key = View(0);
  regCreateKey(key);
  std::u16string wide(key.begin(), key.end());
  const PCWSTR path = reinterpret_cast<PCWSTR>(wide.c_str());
  MonitorSettingsRecord r = Record(kSettingsRefreshAndSize);
  EXPECT_EQ(ZtgmWriteRegmodeKey(path, &r), 1u);
  EXPECT_EQ(Values(key), "DefaultSettings.VRefresh=8 DefaultSettings.XResolution=10 DefaultSettings.YResolution=12 ");
  EXPECT_EQ(g_messages,
            "ZtgmWriteRegmodeKey: DefaultSettings.VRefresh = 8 successed.\n"
            "ZtgmWriteRegmodeKey: DefaultSettings.XResolution = 10 successed.\n"
            "ZtgmWriteRegmodeKey: DefaultSettings.YResolution = 12 successed.\n");
  regDeleteKey(key);
  regCreateKey(key);
  r = Record(kSettingsAll);
  EXPECT_EQ(ZtgmWriteRegmodeKey(path, &r), 1u);
  EXPECT_EQ(Values(key),
            "Attach.RelativeX=1 Attach.RelativeY=2 Attach.ToDesktop=3 DefaultSettings.BitsPerPel=4 "
            "DefaultSettings.FixedOutput=5 DefaultSettings.Flags=6 DefaultSettings.Orientation=7 "
            "DefaultSettings.VRefresh=8 DefaultSettings.XResolution=10 DefaultSettings.YResolution=12 ");
  // One bit, one value.
  for (const auto& [bit, name] : std::vector<std::pair<uint32_t, std::string>>{
           {0x1, "Attach.RelativeX=1 "}, {0x40, "DefaultSettings.Orientation=7 "}, {0x100, ""}, {0x400, ""}}) {
    regDeleteKey(key);
    regCreateKey(key);
    r = Record(bit);
    EXPECT_EQ(ZtgmWriteRegmodeKey(path, &r), 1u);
    EXPECT_EQ(Values(key), name) << bit;
  }
  // A key whose parent is not there: the first value fails and the writing stops.
  regDeleteKey(key);
  g_messages.clear();
  r = Record(kSettingsAll);
  const std::u16string deeper = wide + u"\\Missing\\Key";
  EXPECT_EQ(ZtgmWriteRegmodeKey(reinterpret_cast<PCWSTR>(deeper.c_str()), &r), 0u);
  EXPECT_EQ(g_messages, "ZtgmWriteRegmodeKey: failed\n");
}

TEST_F(DisplaySettings, ViewDefaultsFromThePreferredModeReachEveryKey) {
  // View 1's key does not exist: it is made with its parent.
  regDeleteKey(kProfileVideo);
  regCreateKey(kProfileVideo);
  ZtgmWriteViewMonitorDefaults(adapter, CRT, 1);
  EXPECT_EQ(Values(View(1)),
            "Attach.RelativeX=0 Attach.RelativeY=0 Attach.ToDesktop=1 DefaultSettings.BitsPerPel=32 "
            "DefaultSettings.FixedOutput=0 DefaultSettings.Flags=0 DefaultSettings.Orientation=0 "
            "DefaultSettings.VRefresh=60 DefaultSettings.XResolution=1280 DefaultSettings.YResolution=1024 ");
  EXPECT_FALSE(regKeyExists(View(0)));
  // An existing key passes the values on to its subkeys.
  regCreateKey(View(0) + "\\Mon12345678");
  ZtgmWriteMonitorRegistryDefaults(adapter, CRT, 0, 800, 600);
  const std::string expected = "DefaultSettings.VRefresh=60 DefaultSettings.XResolution=800 DefaultSettings.YResolution=600 ";
  EXPECT_EQ(Values(View(0)), expected);
  EXPECT_EQ(Values(View(0) + "\\Mon12345678"), expected);
  // Up to 0x501 the monitor subkey of the output's ACPI display id too (the
  // id lookup stays off until the graphics kernel asks for a child by its
  // ACPI id: 0).
  adapter->osVersion = 0x501;
  ZtgmWriteViewMonitorDefaults(adapter, CRT, 2);
  EXPECT_NE(Values(View(2)).find("DefaultSettings.XResolution=1280 "), std::string::npos);
  EXPECT_NE(Values(View(2) + "\\Mon00000000").find("DefaultSettings.XResolution=1280 "), std::string::npos);
  EXPECT_EQ(regSubKeys(View(2)).size(), 1u);
  // Without the record's pool blocks nothing is written.
  regDeleteKey(View(1));
  ntosFailPoolAllocation(1);
  ZtgmWriteViewMonitorDefaults(adapter, CRT, 1);
  ntosFailPoolAllocation(0);
  EXPECT_FALSE(regKeyExists(View(1)));
}

TEST_F(DisplaySettings, BootDefaultsDetachTheSecondViewOfASingleDevice) {
  adapter->currentDevices = CRT;
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 1);
  ZtgmWriteBootMonitorDefaults(adapter, CRT | DVI);
  EXPECT_EQ(Values(View(1)), "Attach.ToDesktop=0 ");
  EXPECT_NE(Values(View(0)).find("DefaultSettings.XResolution=1280 DefaultSettings.YResolution=1024 "),
            std::string::npos);
  // Another SAMM value with a single device: no view is detached.
  regDeleteKey(View(0));
  regDeleteKey(View(1));
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 2);
  ZtgmWriteBootMonitorDefaults(adapter, CRT | DVI);
  EXPECT_FALSE(regKeyExists(View(1)));
  EXPECT_TRUE(regKeyExists(View(0)));
  // SAMM with two current devices: each view from its own device.
  regDeleteKey(View(0));
  regDeleteKey(View(1));
  adapter->currentDevices = CRT | DVI;
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 2);
  ZtgmWriteBootMonitorDefaults(adapter, CRT | DVI);
  EXPECT_NE(Values(View(1)).find("Attach.ToDesktop=1 "), std::string::npos);
  EXPECT_TRUE(regKeyExists(View(0)));
  // Without SAMM only view 0, from the primary.
  regDeleteKey(View(0));
  regDeleteKey(View(1));
  regSetDword(dxgkRegistryPath(dxgk_), "SAMMEnabled", 0);
  ZtgmWriteBootMonitorDefaults(adapter, CRT | DVI);
  EXPECT_TRUE(regKeyExists(View(0)));
  EXPECT_FALSE(regKeyExists(View(1)));
}

// A preferred refresh of 59.94 Hz is written in whole hertz: 59.
TEST_F(DisplaySettings, AFractionalRefreshIsCutToWholeHertz) {
  dxgkUnloadDriver();
  regReset();
  biosResetBoard();
  for (CBiosModeEntry& m : biosOutput(CRT)->modes)
    if (m.Preferred) m.Refresh = 5994;
  static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
  UNICODE_STRING registryPath;
  RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
  ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
  ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
  adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
  regCreateKey(kProfileVideo);
  uint32_t mode[3] = {};
  ZtgmGetDevicePreferredMode(adapter, CRT, mode);
  ASSERT_EQ(mode[2], 5994u);
  ZtgmWriteViewMonitorDefaults(adapter, CRT, 0);
  EXPECT_NE(Values(View(0)).find("DefaultSettings.VRefresh=59 "), std::string::npos) << Values(View(0));
}

}  // namespace
