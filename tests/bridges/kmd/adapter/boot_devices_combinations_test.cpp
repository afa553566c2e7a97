// Device combinations and display options on a started adapter of the
// default board (CRT and DVI with monitors, HDMI1): the split over the two
// display controllers, the combinations the control utility may offer with
// the list's capacity, the connected ids, a source's targets, the lit
// outputs, the light-on records in the registry, the display options read
// at start, the path register 0x67 and the format codes and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_combinations.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/display_options.h"
#include "adapter/driver_entry.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

constexpr uint32_t CRT = 0x1, LCD = 0x2, TV = 0x4, HDTV = 0x8, DVI = 0x20, HDMI1 = 0x1000, DP6 = 0x10000;

std::string g_messages;
void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_messages += message->Text;
}
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

class Combinations : public ::testing::Test {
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
  }
  void TearDown() override {
    ntosFailPoolAllocation(0);
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    dxgkUnloadDriver();
  }
  // `before` runs on the added adapter before its start (registry values).
  template <typename F>
  void Start(F before) {
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    before(dxgkRegistryPath(dxgk_));
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    g_messages.clear();
  }
  void Start() {
    Start([](const std::string&) {});
  }
  std::string LightOn(const std::string& record, const std::string& name) {
    RegValue value;
    if (!regGetValue(dxgkRegistryPath(dxgk_) + "\\LightOnSelectionHistory\\" + record, name, &value)) return "<none>";
    if (value.type != 3 || value.data.size() != 4) return "<bad>";
    uint32_t set = 0;
    std::memcpy(&set, value.data.data(), 4);
    return std::to_string(set);
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(Combinations, SplittingOverTheControllersFollowsTheirDevices) {
  Start();
  biosBoard().supportedDevices |= LCD;  // the library can light a panel too
  struct Case {
    const char* what;
    uint32_t set, iga1Now, iga2Now;
    BOOLEAN ok;
    uint32_t iga1, iga2;
  } cases[] = {
      {"the pair meets IGA1's device", CRT | LCD, LCD, 0, TRUE, LCD, CRT},
      {"neither controller drives one: the first by priority on IGA1", CRT | DVI, 0, 0, TRUE, DVI, CRT},
      {"the pair meets IGA1's CRT", CRT | DVI, CRT, 0, TRUE, CRT, DVI},
      {"the pair meets IGA2's device only", CRT | DVI, HDMI1, DVI, TRUE, CRT, DVI},
      {"IGA2 keeps the CRT", CRT | DVI, 0, CRT, TRUE, DVI, CRT},
      {"a controller with two devices: by priority", CRT | DVI, CRT | HDMI1, 0, TRUE, DVI, CRT},
      {"one device on IGA2", HDMI1, 0, HDMI1, TRUE, 0, HDMI1},
      {"three devices", CRT | LCD | DVI, 0, 0, FALSE, 7, 7},
      {"no device", 0, 0, 0, FALSE, 7, 7},
      {"a pair the library cannot light", CRT | TV, 0, 0, FALSE, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->igaCurrentDevices[0] = c.iga1Now;
    adapter->igaCurrentDevices[1] = c.iga2Now;
    uint32_t igas[2] = {7, 7};
    EXPECT_EQ(ZtgmSplitDevicesToIgas(adapter, c.set, igas), c.ok);
    EXPECT_EQ(igas[0], c.iga1);
    EXPECT_EQ(igas[1], c.iga2);
  }
}

// Single outputs first, then the pairs the controllers can drive, as utility
// bits (CRT 0x1, DVI 0x10, HDMI1 0x800); a short list says so and answers
// its capacity plus one.
TEST_F(Combinations, CombinationsKeepToTheListsCapacity) {
  Start();
  uint32_t list[8] = {};
  ASSERT_EQ(ZtgmGetDeviceCombination(adapter, 8, list), 6u);
  EXPECT_EQ(std::vector<uint32_t>(list, list + 7), (std::vector<uint32_t>{0x1, 0x10, 0x800, 0x11, 0x801, 0x810, 0}));
  EXPECT_EQ(g_messages.find("Buffer too small"), std::string::npos);
  EXPECT_EQ(ZtgmGetDeviceCombination(adapter, 6, list), 6u);

  struct Case {
    uint32_t capacity, result;
    std::vector<uint32_t> kept;
  } cases[] = {{5, 6, {0x1, 0x10, 0x800, 0x11, 0x801}}, {4, 5, {0x1, 0x10, 0x800, 0x11}}, {2, 3, {0x1, 0x10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    uint32_t guarded[9];
    std::fill(std::begin(guarded), std::end(guarded), 0xEEEEEEEEu);
    g_messages.clear();
    EXPECT_EQ(ZtgmGetDeviceCombination(adapter, c.capacity, guarded), c.result);
    EXPECT_EQ(std::vector<uint32_t>(guarded, guarded + c.capacity), c.kept);
    EXPECT_EQ(guarded[c.capacity], 0xEEEEEEEEu);  // nothing past the capacity
    EXPECT_EQ(g_messages, "ZtgmGetDeviceCombination: Buffer too small!\n");
  }
  // A pair the library refuses is not offered.
  biosBoard().supportedDevices = CRT | DVI;
  EXPECT_EQ(ZtgmGetDeviceCombination(adapter, 8, list), 4u);
  EXPECT_EQ(list[3], 0x11u);
}

TEST_F(Combinations, ConnectedIdsNeedRoomForEveryId) {
  Start();
  uint32_t ids[4] = {}, count = 9;
  // Targets: exactly 4 bytes reports the count; count x 4 + 1 the ids.
  EXPECT_EQ(ZtMGetConnectedID(adapter, CRT | DVI, kGetIdTarget, 4, ids, &count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 0u);
  count = 9;
  EXPECT_EQ(ZtMGetConnectedID(adapter, CRT | DVI, kGetIdTarget, 8, ids, &count), 0u);
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(g_messages, "ZtMGetConnectedID: GETID_TARGET: buffer too small. \n");
  EXPECT_EQ(ZtMGetConnectedID(adapter, CRT | DVI, kGetIdTarget, 9, ids, &count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], CRT);
  EXPECT_EQ(ids[1], DVI);
  // Sources: two, and count x 4 + 4 bytes for the ids.
  g_messages.clear();
  std::memset(ids, 0xEE, sizeof(ids));
  EXPECT_EQ(ZtMGetConnectedID(adapter, 0, kGetIdSource, 11, ids, &count), 0u);
  EXPECT_EQ(g_messages, "ZtMGetConnectedID: GETID_SOURCE: buffer too small. \n");
  EXPECT_EQ(ids[0], 0xEEEEEEEEu);
  EXPECT_EQ(ZtMGetConnectedID(adapter, 0, kGetIdSource, 12, ids, &count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 1u);
  EXPECT_EQ(ids[2], 0xEEEEEEEEu);
  // Another kind: answered, nothing written.
  count = 9;
  EXPECT_EQ(ZtMGetConnectedID(adapter, CRT, 2, 64, ids, &count), 1u);
  EXPECT_EQ(count, 9u);

  // The cursor walk: at or above the cursor, never above 0x1FF7F.
  uint32_t cursor = 0x10000;
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, DP6, &cursor), DP6);
  cursor = 0x20000;
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, DP6 | 0x20000, &cursor), 0u);
  cursor = 1;
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, CRT | DVI | HDMI1, &cursor), CRT);
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, CRT | DVI | HDMI1, &cursor), DVI);
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, CRT | DVI | HDMI1, &cursor), HDMI1);
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, CRT | DVI | HDMI1, &cursor), 0u);
  EXPECT_EQ(ZtgmNextDeviceBit(adapter, CRT, nullptr), 0u);
}

// A source's targets are its view's non-zero target words; the second view
// only while two views are in use.
TEST_F(Combinations, ActiveTopologyOfEachSource) {
  Start();
  adapter->views[0].pathDevices[0] = DVI;
  adapter->views[0].pathDevices[1] = 0;
  adapter->views[1].pathDevices[0] = CRT;
  adapter->twoIndependentViews = 0;
  uint32_t targets[3] = {}, count = 9;
  EXPECT_EQ(GetActiveTopology(adapter, 0, 4, targets, &count), 1u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(GetActiveTopology(adapter, 0, 7, targets, &count), 0u);
  EXPECT_EQ(g_messages, "GetActiveTopology: buffer too small. \n");
  EXPECT_EQ(GetActiveTopology(adapter, 0, 8, targets, &count), 1u);
  EXPECT_EQ(targets[0], DVI);
  EXPECT_EQ(GetActiveTopology(adapter, 1, 4, targets, &count), 1u);
  EXPECT_EQ(count, 0u);
  adapter->twoIndependentViews = 1;
  EXPECT_EQ(GetActiveTopology(adapter, 1, 8, targets, &count), 1u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(targets[0], CRT);
}

TEST_F(Combinations, LitDevicesAsTheUtilitySeesThem) {
  Start([](const std::string& key) { regSetDword(key, "ZTGDW_EnableBivistaInVGA", 0); });
  const uint32_t active = adapter->activeDevices;
  ASSERT_NE(active, 0u);
  // Nothing saved yet: the active devices.
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, kLitDevicesSaved), active);
  adapter->currentDevices = 0;
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, 0), ZtgmGetDefaultDeviceIfNone(adapter, 0));
  adapter->activeDevices = CRT | HDMI1;
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, kLitDevicesSaved), active);
  adapter->currentDevices = DVI;
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, 0), DVI);
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, kLitDevicesSaved), CRT | HDMI1);
  adapter->twoIndependentViews = 1;
  adapter->views[0].pathDevices[0] = HDMI1;
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, 0), HDMI1);
  adapter->bivistaInVga = 1;
  EXPECT_EQ(ZtgmGetLitDevicesForUtility(adapter, 0), CRT | HDMI1);
}

TEST_F(Combinations, LightOnRecordsPerConnectedSet) {
  Start();
  uint32_t lit = 7;
  EXPECT_EQ(ZtgmGetLightOnDevicesForConnection(adapter, CRT | DVI, &lit), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(lit, 0u);
  EXPECT_EQ(ZtgmSaveLightOnDevicesForConnection(adapter, CRT | DVI, CRT), STATUS_SUCCESS);
  EXPECT_EQ(LightOn("Mode0", "ConnectDevicesCombination"), "33");
  EXPECT_EQ(LightOn("Mode0", "LightOnDevicesCombination"), "1");
  // The same connected set again: the record is overwritten.
  EXPECT_EQ(ZtgmSaveLightOnDevicesForConnection(adapter, CRT | DVI, DVI), STATUS_SUCCESS);
  EXPECT_EQ(LightOn("Mode0", "LightOnDevicesCombination"), "32");
  EXPECT_EQ(LightOn("Mode1", "ConnectDevicesCombination"), "<none>");
  // Another set: a new record, named by the count of records in hexadecimal.
  for (uint32_t set = 2; set < 12; ++set)
    EXPECT_EQ(ZtgmSaveLightOnDevicesForConnection(adapter, set << 12, HDMI1), STATUS_SUCCESS);
  EXPECT_EQ(LightOn("Mode1", "ConnectDevicesCombination"), std::to_string(2u << 12));
  EXPECT_EQ(LightOn("Modea", "ConnectDevicesCombination"), std::to_string(11u << 12))
      << ::testing::PrintToString(regSubKeys(dxgkRegistryPath(dxgk_) + "\\LightOnSelectionHistory"));
  EXPECT_EQ(ZtgmGetLightOnDevicesForConnection(adapter, CRT | DVI, &lit), STATUS_SUCCESS);
  EXPECT_EQ(lit, DVI);
  EXPECT_EQ(ZtgmGetLightOnDevicesForConnection(adapter, 11u << 12, &lit), STATUS_SUCCESS);
  EXPECT_EQ(lit, HDMI1);
  // A record whose value has another length is not a match.
  const uint16_t shortSet = CRT | HDMI1;
  regSetValue(dxgkRegistryPath(dxgk_) + "\\LightOnSelectionHistory\\Mode0", "ConnectDevicesCombination", 3,
              &shortSet, sizeof(shortSet));
  EXPECT_EQ(ZtgmGetLightOnDevicesForConnection(adapter, CRT | HDMI1, &lit), STATUS_UNSUCCESSFUL);
  // Without its work buffer nothing is read or written.
  ntosFailPoolAllocation(1);
  EXPECT_EQ(ZtgmSaveLightOnDevicesForConnection(adapter, LCD, LCD), STATUS_UNSUCCESSFUL);
  ntosFailPoolAllocation(0);
  EXPECT_EQ(regSubKeys(dxgkRegistryPath(dxgk_) + "\\LightOnSelectionHistory").size(), 11u);
}

TEST_F(Combinations, SplitTargetsOfTheDviClassOutputs) {
  Start();
  // Not a packed-pixel adapter: a connected DVI stands for itself, one that
  // is not connected is dropped.
  EXPECT_EQ(ZtgmAddSplitChannelTargets(adapter, CRT | DVI), CRT | DVI);
  EXPECT_EQ(ZtgmAddSplitChannelTargets(adapter, CRT), CRT | DVI);
  adapter->connectedDevices &= ~DVI;
  EXPECT_EQ(ZtgmAddSplitChannelTargets(adapter, CRT | DVI), CRT);
}

// ---------------------------------------------------------------- display options
TEST_F(Combinations, DisplayOptionsAreReadAtStart) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, uint32_t>> values;
    uint32_t setBits, clearBits;
    uint32_t bivista, alwaysShrink, shrinkAdjust, rotate;
  } cases[] = {
      {"absent: the defaults", {}, 0, 0, 0, 0, TV, 0},
      {"switched on",
       {{"SupportAtom", 3}, {"ZTG_NewCBIOS", 1}, {"ZTGDW_DVI_3D_PANEL", 1}, {"ZTGDW_EnableBivistaInVGA", 5},
        {"AlwaysShrinkDevices", HDTV}, {"UseShrinkAdjustSizeDevices", CRT | TV}, {"SupOneDevRotateWhenBivi", 9}},
       0x100000 | 0x2000 | 0x20000, 0, 5, HDTV, CRT | TV, 1},
      {"switched off",
       {{"SupportAtom", 0}, {"ZTG_NewCBIOS", 0}, {"ZTGDW_DVI_3D_PANEL", 0}, {"UseShrinkAdjustSizeDevices", 0},
        {"SupOneDevRotateWhenBivi", 0}},
       0, 0x100000 | 0x2000 | 0x20000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dxgkUnloadDriver();
    regReset();
    biosResetBoard();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    Start([&](const std::string& key) {
      for (const auto& [name, value] : c.values) regSetDword(key, name, value);
    });
    EXPECT_EQ(adapter->featureFlags & c.setBits, c.setBits);
    EXPECT_EQ(adapter->featureFlags & c.clearBits, 0u);
    EXPECT_EQ(adapter->bivistaInVga, c.bivista);
    EXPECT_EQ(adapter->alwaysShrinkDevices, c.alwaysShrink);
    EXPECT_EQ(adapter->shrinkAdjustDevices, c.shrinkAdjust);
    EXPECT_EQ(adapter->rotateInBivista, c.rotate);
  }
}

// Register 0x67 keeps the bits of each write's mask: from 0xA5 and from
// 0x5A the paths leave these bytes; index 2 writes nothing.
TEST_F(Combinations, PathRegisterWritesKeepTheirMasks) {
  Start();
  struct Case {
    const char* what;
    void (*write)(AdapterContext*, uint32_t);
    uint8_t fromA5, from5A;
  } cases[] = {
      {"second channel on", [](AdapterContext* a, uint32_t i) { ZtgmSetIgaCr67Bit2(a, i, TRUE); }, 0xAD, 0x5F},
      {"second channel off", [](AdapterContext* a, uint32_t i) { ZtgmSetIgaCr67Bit2(a, i, FALSE); }, 0xA9, 0x5B},
      {"first channel on", [](AdapterContext* a, uint32_t i) { ZtgmSetIgaCr67Bit1(a, i, TRUE); }, 0xAD, 0x59},
      {"first channel off", [](AdapterContext* a, uint32_t i) { ZtgmSetIgaCr67Bit1(a, i, FALSE); }, 0xAF, 0x5B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint8_t before : {uint8_t{0xA5}, uint8_t{0x5A}}) {
      const uint8_t result = before == 0xA5 ? c.fromA5 : c.from5A;
      for (uint32_t iga = 0; iga < 3; ++iga) {
        biosSetRegister(0, 0x67, before);
        biosSetRegister(10, 0x67, before);
        c.write(adapter, iga);
        EXPECT_EQ(biosRegister(0, 0x67), iga == 0 ? result : before) << iga;
        EXPECT_EQ(biosRegister(10, 0x67), iga == 1 ? result : before) << iga;
      }
    }
  }
  // A view whose output is not split switches the controller's screen by
  // its slot's screen bit; the controller is IGA1 when the set is IGA1's.
  adapter->deviceHistory[1].device = DVI;
  adapter->igaCurrentDevices[0] = CRT;
  biosSetRegister(10, 0x67, 0xA5);
  adapter->screenBits = 0x2;
  uint32_t code = 9;
  ZtgmSetIgaScreenOnOff(adapter, 1, &code, DVI);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(biosRegister(10, 0x67), 0xA8);
  EXPECT_TRUE(biosIgaScreenOn(1));
  adapter->screenBits = 0x1;
  biosSetRegister(0, 0x67, 0xA5);
  ZtgmSetIgaScreenOnOff(adapter, 1, &code, CRT);
  EXPECT_EQ(biosRegister(0, 0x67), 0xA0);
  EXPECT_FALSE(biosIgaScreenOn(0));
  // Routing a channel needs a split output shown in slot 1 or 2.
  PackedPixelIgaPathRequest request = {DVI, 9};
  adapter->deviceHistory[0].device = DVI;
  adapter->screenBits = 0x7;
  for (uint32_t slot : {0u, 1u, 2u, 3u}) EXPECT_EQ(ZtgmSetPackedPixelIgaPath(adapter, slot, &request), 0u) << slot;
  EXPECT_EQ(request.channelCode, 9u);
}

TEST_F(Combinations, FormatCodesAndCustomModeTexts) {
  biosOutput(HDMI1)->connected = true;
  biosOutput(HDMI1)->edid = biosMakeEdid(1920, 1080, 60, true);
  Start();
  DeviceContext tv{}, hdtv{}, other{};
  tv.deviceType = TV;
  hdtv.deviceType = HDTV;
  other.deviceType = HDMI1;
  struct Case {
    const DeviceContext* context;
    uint32_t utility, driver;
  } cases[] = {{&tv, 1, 4},       {&tv, 2, 8},        {&tv, 3, 0},         {&tv, 4, 9},         {&tv, 15, 15},
               {&tv, 5, 255},     {&hdtv, 256, 0},    {&hdtv, 512, 16},    {&hdtv, 768, 32},    {&hdtv, 1024, 48},
               {&hdtv, 1280, 64}, {&hdtv, 1536, 128}, {&hdtv, 1792, 144},  {&hdtv, 2048, 160},  {&hdtv, 2304, 176},
               {&hdtv, 2560, 192}, {&hdtv, 300, 255}, {&other, 0x1F, 0}};
  for (const Case& c : cases) EXPECT_EQ(ZtgmMapTvFormatForDevice(c.context, c.utility), c.driver) << c.utility;
  other.monitorAttributes = 1;
  EXPECT_EQ(ZtgmMapTvFormatForDevice(&other, 0x1F), 0x1Fu);

  const struct {
    const char* text;
    uint32_t code;
  } texts[] = {{"1080P_60HZ", 0},   {"1080I_60HZ", 16}, {"720P_60HZ", 32},   {"480P_60HZ", 48},
               {"480I_60HZ", 64},   {"480I_60HZ;", 64}, {"1080P_50HZ", 128}, {"1080I_50HZ", 144},
               {"720P_50HZ", 160},  {"576P_50HZ", 176}, {"576I_50HZ", 192},  {"xyz", 192},
               {"1080P_60H", 192}};
  for (const auto& t : texts) {
    uint32_t code = 7;
    EXPECT_EQ(ZtgmHdtvModeFromString(adapter, t.text, 0, HDTV, &code), 1u);
    EXPECT_EQ(code, t.code) << t.text;
  }
  char text[kHdtvModeTextBytes];
  for (const auto& t : texts) {
    if (t.text[0] == 'x' || std::strchr(t.text, ';') || std::strcmp(t.text, "1080P_60H") == 0) continue;
    ZtgmHdtvModeToString(adapter, t.code, HDTV, text);
    EXPECT_STREQ(text, t.text);
  }
  ZtgmHdtvModeToString(adapter, 7, HDTV, text);
  EXPECT_STREQ(text, "576I_50HZ");
  // An HDMI sink writes and reads eight hexadecimal digits; other outputs
  // give 0 and an empty text. (Only the lit outputs are set up at boot.)
  ZtgmInitDisplayDevices(adapter, HDMI1);
  ASSERT_NE(ZtgmGetDeviceContextFromDeviceType(adapter, HDMI1)->scalingCaps & 0x200, 0u);
  ZtgmHdtvModeToString(adapter, 0x1F, HDMI1, text);
  EXPECT_STREQ(text, "0000001F");
  uint32_t code = 7;
  ZtgmHdtvModeFromString(adapter, "0000001F", 0, HDMI1, &code);
  EXPECT_EQ(code, 0x1Fu);
  ZtgmHdtvModeFromString(adapter, "1F", 0, HDMI1, &code);
  EXPECT_EQ(code, 0x1Fu);
  ZtgmHdtvModeFromString(adapter, "0000001F", 0, CRT, &code);
  EXPECT_EQ(code, 0u);
  ZtgmHdtvModeToString(adapter, 0x1F, CRT, text);
  EXPECT_STREQ(text, "");
}

}  // namespace
