// Detection of the outputs through the video-BIOS library, the EDID helpers
// of detection, the change test, the first-boot marker, the device history
// and the boot-time choice of outputs.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_detection.h"
#include "adapter/edid_synthesis.h"
#include "adapter/mode_records.h"
#include "adapter/monitor_config.h"
#include "bios_binding_fixture.h"
#include "registry_store.h"

namespace k3_test {
namespace {

constexpr uint32_t CRT = 0x1, LCD = 0x2, TV = 0x4, HDTV = 0x8, DVI2 = 0x10, DVI = 0x20, CRT2 = 0x40, HDMI1 = 0x1000,
                   DP5 = 0x8000;

const std::string kHistoryKey =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
    "\\0000\\PackedPixelMonitorSelectHistory";

// A monitor type in the packed-pixel history of an output's subkey.
void History(const std::string& subkey, const char* value, uint32_t type) {
  const std::string key = kHistoryKey + subkey;
  ztplat::regCreateKey(key);
  ztplat::regSetValue(key, value, REG_BINARY, &type, sizeof(type));
}

ztplat::BiosOutput Output(uint32_t device, bool connected, uint32_t monitorType, std::vector<uint8_t> edid = {}) {
  ztplat::BiosOutput o;
  o.device = device;
  o.connected = connected;
  o.monitorType = monitorType;
  o.edid = std::move(edid);
  return o;
}

class Detection : public BareAdapter {
 protected:
  void TearDown() override {
    if (adapter) ZtgmFreeAcpiChildIdTable(adapter);
    if (adapter) ZtgmFreeEdidTimingTables(adapter);
    ztplat::regDeleteKey(kHistoryKey);  // the registry outlives the case
    BareAdapter::TearDown();
  }
  // A board of the given outputs, bound, its outputs known to their records.
  void Boot(std::vector<ztplat::BiosOutput> outputs, uint32_t osVersion = 0x601) {
    ztplat::BiosBoard& board = ztplat::biosBoard();
    board.outputs = std::move(outputs);
    board.supportedDevices = 0;
    for (const ztplat::BiosOutput& o : board.outputs) board.supportedDevices |= o.device;
    Build(ztplat::adapterDefaultBoard());
    adapter->osVersion = osVersion;
    adapter->supportedDeviceMask = board.supportedDevices;
    ASSERT_TRUE(Bind());
    ZtgmInitSupportedDeviceContexts(adapter);
    ZtgmAllocEdidTimingTables(adapter);
    for (const ztplat::BiosOutput& o : board.outputs)
      if (o.connected) adapter->connectedDevices |= o.device;
    ZtgmStubLogReset();
    ZtgmBuildAdapterKeyPath(adapter);
    ztplat::regCreateKey(kProfileVideo);  // the operating system's key of the views
    for (uint32_t view = 0; view < 3; ++view) ViewSettings(view);
  }
  void Fresh() {
    TearDown();
    adapter = nullptr;
    hardware = nullptr;
    SetUp();
  }
  DeviceContext* Ctx(uint32_t bit) { return ZtgmGetDeviceContextFromDeviceType(adapter, bit); }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
  uint32_t Stored(const char16_t* name) {
    ULONG value = 0xDEAD, length = 0;
    if (ZtgmRegQueryBuffer(adapter, reinterpret_cast<PCWSTR>(name), REG_BINARY, &value, sizeof(value), &length) != 0)
      return 0xDEAD;
    return value;
  }
  void SetRecord(uint32_t slot, const DeviceHistoryRecord& r, uint32_t length = sizeof(DeviceHistoryRecord)) {
    std::u16string name = u"DeviceOld" + std::u16string(1, static_cast<char16_t>(u'0' + slot)) + u"Info";
    ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(name.c_str()), const_cast<DeviceHistoryRecord*>(&r),
                              length),
              STATUS_SUCCESS);
  }
  // The display settings of a view as the operating system finds them: the
  // X resolution written under the view's key of the current hardware
  // profile (kNone when nothing was written); the key goes for the next look.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr const char* kProfileVideo =
      "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet"
      "\\Control\\VIDEO";
  static uint32_t ViewSettings(uint32_t view) {
    const std::string key = std::string(kProfileVideo) + "\\{K3TEST}\\000" + std::to_string(view);
    ztplat::RegValue v;
    uint32_t x = kNone;
    if (ztplat::regGetValue(key, "DefaultSettings.XResolution", &v) && v.data.size() == 4) std::memcpy(&x, v.data.data(), 4);
    ztplat::regDeleteKey(key);
    return x;
  }
  static size_t StubCount(const char* name) {
    size_t n = 0;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) n += std::strcmp(ZtgmStubLogEntry(i), name) == 0;
    return n;
  }
};

DeviceHistoryRecord Record(uint32_t device, uint32_t location, uint32_t connected, const char* id = "") {
  DeviceHistoryRecord r = {};
  r.device = device;
  r.location = location;
  r.connected = connected;
  std::strncpy(r.monitorId, id, sizeof(r.monitorId) - 1);
  return r;
}

std::string Words(const DeviceHistoryRecord& r) {
  return std::to_string(r.device) + "/" + std::to_string(r.location) + "/" + std::to_string(r.connected) + "/" +
         std::string(r.monitorId, strnlen(r.monitorId, sizeof(r.monitorId)));
}

// Failure messages of detection are printed at level 0.
std::string g_levelZero;
void CollectLevelZero(PVOID, const ZtgmWppMessage* message) {
  if (message->Text && message->Level == 0) g_levelZero += message->Text;
}
const ZtgmWppController kLevelZero = {CollectLevelZero, nullptr, 0xFFFFFFFFu, 255};

// ---------------------------------------------------------------- detection
TEST_F(Detection, MonitorsOfTheBoardFillTheirRecords) {
  const std::vector<uint8_t> crtEdid = ztplat::biosMakeEdid(1280, 1024, 60, false);
  const std::vector<uint8_t> dviEdid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  ztplat::BiosOutput hdmi = Output(HDMI1, true, 0x20, ztplat::biosMakeEdid(1280, 720, 60, true));
  hdmi.attributes = 1;
  hdmi.attributeWord5 = 1;
  hdmi.colorDepth[0] = 10;
  ztplat::BiosOutput dvi = Output(DVI, true, 0x10, dviEdid);
  dvi.splitResult = 1;
  dvi.colorDepth[1] = 10;
  Boot({Output(CRT, true, 0x1, crtEdid), dvi, hdmi, Output(TV, false, 0x2)});
  adapter->packedPixelDeviceMask = DVI;  // the DVI output can carry a split monitor

  ZtgmInitDisplayDevices(adapter, CRT | DVI | HDMI1 | TV);
  const DeviceContext* crt = Ctx(CRT);
  EXPECT_EQ(crt->monitorType, 0x1u);
  EXPECT_EQ(crt->scalingCaps, 12u);
  EXPECT_EQ(crt->edidValid, 1u);
  EXPECT_EQ(std::memcmp(crt->edid, crtEdid.data(), 128), 0);
  EXPECT_STREQ(crt->monitorId, "ZTM0000");
  const DeviceContext* d = Ctx(DVI);
  EXPECT_EQ(d->monitorType, 0x10u);
  EXPECT_EQ(d->scalingCaps, 0x44u);
  EXPECT_STREQ(d->monitorId, "ZTM3880");  // product 0x3880 from EDID bytes 10 and 11
  EXPECT_EQ(d->splitChannels, 1u);
  EXPECT_EQ(d->splitPresent, 1u);
  EXPECT_EQ(d->inputSignalType[0], 3u);
  EXPECT_EQ(d->inputSignalType[1], 5u);
  EXPECT_TRUE(Has("  ZtgmInitDisplayDevices: Device 0x00000020 split status 0x00000001!\n"));
  const DeviceContext* h = Ctx(HDMI1);
  EXPECT_EQ(h->monitorType, 0x20u);
  EXPECT_EQ(h->monitorAttributes, 0x11u);  // HDMI sink, and the sixth word non-zero
  EXPECT_EQ(h->scalingCaps, 0x2C4u);
  EXPECT_EQ(h->inputSignalType[0], 5u);    // ten bits on an ordinary adapter
  EXPECT_EQ(h->inputSignalType[1], 3u);
  // The TV has no monitor: its own class and the TV set-up.
  const DeviceContext* tv = Ctx(TV);
  EXPECT_TRUE(Has("ZtgmInitDisplayDevices: CBios query device 0x00000004 fail!\n"));
  EXPECT_EQ(tv->monitorType, 0x2u);
  EXPECT_EQ(tv->scalingCaps, 0x32u);
  EXPECT_EQ(tv->edidValid, 0u);
  EXPECT_EQ(adapter->initialisedDevices, CRT | DVI | HDMI1 | TV);
  // Outputs without EDID get the generic one, which fills their timing
  // record (the TV's four detailed timings); the others none.
  const auto* tvTable = static_cast<const EdidTimingTable*>(tv->edidTimingTable);
  ASSERT_NE(tvTable, nullptr);
  EXPECT_EQ(tvTable->lead & 0xFF, 1u);
  EXPECT_EQ(tvTable->detailed[0].width, 1024u);
  EXPECT_EQ(tvTable->detailed[3].width, 640u);
  EXPECT_EQ(static_cast<const EdidTimingTable*>(Ctx(CRT)->edidTimingTable)->lead, 0u);

  // On a packed-pixel adapter ten bits stay signal type 3.
  adapter->featureByte |= kFeaturePackedPixel;
  ZtgmInitDisplayDevices(adapter, HDMI1);
  EXPECT_EQ(Ctx(HDMI1)->inputSignalType[0], 3u);
}

// A monitor's EDID is read into the output's 256 bytes whatever its length:
// a longer one is cut there, a shorter one leaves zeros behind it.
TEST_F(Detection, EdidOfAnyLengthStaysInsideTheRecord) {
  std::vector<uint8_t> longEdid(384, 0x5A), shortEdid(100, 0xA5);
  Boot({Output(CRT, true, 1, longEdid), Output(DVI, true, 0x10, shortEdid)});
  for (uint32_t bit : {CRT, DVI}) Ctx(bit)->biosModeCount = 0x12345678;
  ZtgmInitDeviceMonitorInfo(adapter, CRT | DVI);
  EXPECT_EQ(Ctx(CRT)->edidValid, 1u);
  EXPECT_EQ(Ctx(CRT)->edid[255], 0x5Au);
  EXPECT_EQ(Ctx(DVI)->edid[99], 0xA5u);
  EXPECT_EQ(Ctx(DVI)->edid[100], 0u);
  EXPECT_EQ(Ctx(DVI)->edid[255], 0u);
  for (uint32_t bit : {CRT, DVI}) EXPECT_EQ(Ctx(bit)->biosModeCount, 0x12345678u);
}

// The monitor history of a channel: its monitor type replaces the one the
// library reported on boards of the first monitor-file kind, and counts the
// channel as in use; the EDID-list boards (PCI subsystem 0x5A74 with 0x6F6,
// 0x6F7 or 0x6F8) learn their own make's DVI monitors instead.
TEST_F(Detection, ChannelHistoriesAndMonitorFileKinds) {
  std::vector<uint8_t> edid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  edid[8] = 0x41;
  edid[9] = 0xD2;
  edid[10] = 0x34;
  edid[11] = 0x12;
  struct Case {
    uint16_t subsystemId;
    uint32_t kind;
  } cases[] = {{0x0001, 1}, {0x06F6, 2}, {0x06F7, 2}, {0x06F8, 2}, {0x06F9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsystemId);
    Fresh();
    ztplat::BiosOutput dvi = Output(DVI, true, 0x10, edid);
    dvi.splitResult = 0;
    Boot({dvi});
    adapter->subsystemVendorId = 0x5A74;
    adapter->subsystemId = c.subsystemId;
    adapter->packedPixelDeviceMask = DVI;
    History("\\DVI1", "MonitorTypeZ", 0x20);
    ZtgmInitDeviceMonitorInfo(adapter, DVI);  // the boot reads the EDIDs before detection
    ZtgmInitDisplayDevices(adapter, DVI);
    EXPECT_TRUE(Has("  ZtgmInitDisplayDevices: Device 0x00000020 has Z channel device history in the registry!!\n"));
    EXPECT_FALSE(Has("has Y channel device history"));
    EXPECT_EQ(Ctx(DVI)->splitChannels, 2u);
    EXPECT_EQ(Ctx(DVI)->splitPresent, 1u);
    // Kind 1: the second channel alone in use gives its history's type to the output.
    EXPECT_EQ(Ctx(DVI)->monitorType, c.kind == 1 ? 0x20u : 0x10u);
    EXPECT_EQ(Ctx(DVI)->secondChannelMonitorType, c.kind == 1 ? 0x20u : 0u);
    // Kind 2 learns the monitor: one entry, its id from EDID bytes 8 to 11.
    ASSERT_EQ(adapter->monitorConfigCount, c.kind == 2 ? 1u : 0u);
    if (c.kind == 2) EXPECT_STREQ(adapter->monitorConfigTable[0].monitorIds[0], "PNR1234");
    ZtgmFreeMonitorConfigTable(adapter);
    ZtgmStubLogReset();
  }
}

TEST_F(Detection, MissingOrFailingLibraryFunctions) {
  ztplat::BiosOutput dvi = Output(DVI, true, 0x10, ztplat::biosMakeEdid(1920, 1080, 60, true));
  Boot({Output(CRT, true, 0x1), dvi});
  adapter->supportedDeviceMask |= DVI2;  // split-capable but not on the board: its query fails
  adapter->packedPixelDeviceMask = DVI | DVI2;
  ZtgmInitDisplayDevices(adapter, DVI2);
  EXPECT_TRUE(Has("ZtgmInitDisplayDevices: CBios query device 0x00000010 detect result per port fail!\n"));
  EXPECT_EQ(Ctx(DVI2)->splitChannels, 3u);
  EXPECT_EQ(Ctx(DVI2)->splitPresent, 1u);
  EXPECT_EQ(Ctx(DVI2)->monitorType, 0x10u);  // its own class

  ClearPrinted();
  ztplat::biosRemoveFunction("CBiosGetDetectResultPerPort");
  ztplat::biosRemoveFunction("CBiosQueryConnectedMonitorAttribute");
  Ctx(DVI)->monitorType = 0;
  ZtgmInitDisplayDevices(adapter, DVI);
  EXPECT_TRUE(Has("ZtgmInitDisplayDevices: CBios NON CBiosGetDetectResultPerPort interface!\n"));
  EXPECT_TRUE(Has("ZtgmInitDisplayDevices: CBios NON query monitor interface!\n"));
  EXPECT_EQ(Ctx(DVI)->monitorType, 0x10u);
  EXPECT_EQ(Ctx(DVI)->monitorId[0], 0);
  EXPECT_EQ(Ctx(DVI)->edidValid, 1u);  // the EDID is still read
  ztplat::biosRestoreFunctions();
}

TEST_F(Detection, EdidAddressOfTheOutput) {
  struct Case {
    bool complete;
    uint32_t device, i2c, address;
    bool unknown;
  } cases[] = {
      {true, CRT, 0, 0xA0, false},  {true, CRT, 1, 0xAA, false},   {true, DVI, 2, 0xC5, false},
      {true, DVI, 3, 0xC6, false},  {true, DVI, 0x26, 0x26, false}, {false, CRT, 5, 0xA0, false},
      {false, DVI, 5, 0xA0, false}, {false, CRT2, 5, 0xAA, false}, {false, DP5, 5, 0xAA, false},
      {false, LCD, 5, 0xA0, true},  {false, TV, 5, 0xA0, true},
  };
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10), Output(CRT2, true, 1), Output(LCD, true, 8),
        Output(TV, true, 2), Output(DP5, true, 0x40)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + " bus " + std::to_string(c.i2c));
    adapter->biosDesktop = c.complete;
    adapter->biosMobile = adapter->biosEmbedded = 0;
    Ctx(c.device)->i2cPort = c.i2c;
    ClearPrinted();
    uint8_t buffer[256];
    GETEDID_OLM(adapter, buffer, sizeof(buffer), c.device);
    EXPECT_EQ(adapter->ddcAddress, c.address);
    EXPECT_EQ(Has("GETEDID_OLM unknown device!!!\n"), c.unknown);
  }
  // With complete information a value that names no output reads nothing.
  adapter->biosDesktop = 1;
  uint8_t buffer[256];
  g_levelZero.clear();
  ZtgmWppAttachController(&kLevelZero);
  EXPECT_FALSE(GETEDID_OLM(adapter, buffer, sizeof(buffer), CRT | DVI));
  adapter->biosDesktop = 0;
  GETEDID_OLM(adapter, buffer, sizeof(buffer), LCD);
  ZtgmWppAttachController(&detail::g_controller);
  EXPECT_EQ(g_levelZero, "GETEDID_OLM unknown device!!!\nGETEDID_OLM unknown device!!!\n");
}

TEST_F(Detection, DviMonitorNameGoesIntoTheThirdDescriptor) {
  Boot({Output(DVI, true, 0x10)});
  std::vector<uint8_t> edid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  // A block that has a name descriptor is left alone.
  std::vector<uint8_t> named = edid;
  EXPECT_EQ(ZtgmAddDviMonitorNameToEdid(adapter, named.data(), 0x10), 1u);
  EXPECT_EQ(named, edid);
  // Without one, only a DVI monitor gets "Generic DVI".
  edid[72 + 3] = 0x10;  // the name descriptor becomes a dummy one
  std::vector<uint8_t> hdmi = edid;
  EXPECT_EQ(ZtgmAddDviMonitorNameToEdid(adapter, hdmi.data(), 0x20), 1u);
  EXPECT_EQ(hdmi, edid);
  // A descriptor whose first byte is not 0 is no name descriptor, even with the tag.
  std::vector<uint8_t> timing = edid;
  timing[108] = 0x01;
  timing[108 + 3] = 0xFC;
  EXPECT_EQ(ZtgmAddDviMonitorNameToEdid(adapter, timing.data(), 0x10), 1u);
  EXPECT_EQ(timing[90 + 3], 0xFCu);
  EXPECT_EQ(ZtgmAddDviMonitorNameToEdid(adapter, edid.data(), 0x10), 1u);
  const uint8_t expected[18] = {0, 0, 0, 0xFC, 0, 'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'D', 'V', 'I', 0x0A, 0x20};
  EXPECT_EQ(std::memcmp(&edid[90], expected, 18), 0);
  uint32_t sum = 0;
  for (int i = 0; i < 128; ++i) sum += edid[i];
  EXPECT_EQ(sum % 256, 0u);
}

TEST_F(Detection, AddingAModeNeedsAValidEdid) {
  Boot({Output(LCD, true, 8, ztplat::biosMakeEdid(1280, 800, 60, true))});
  uint8_t block[128] = {};
  EXPECT_EQ(ZtgmAddEstablishedTimingToEdid(adapter, LCD, nullptr, block, 800u << 16 | 600u, 60), 0u);
  EXPECT_FALSE(Has("Can not Add mode into Established block: failed\n"));
  EXPECT_EQ(ZtgmAddDetailedTimingToEdid(adapter, LCD, nullptr, block, 800u << 16 | 600u, 60), 0u);
  EXPECT_FALSE(Has("Can not Add mode into DetailedTiming block: failed\n"));
  EXPECT_EQ(block[0x23], 0u);
  // With one, a mode without an established bit is reported.
  Ctx(LCD)->edidValid = 1;
  EXPECT_EQ(ZtgmAddEstablishedTimingToEdid(adapter, LCD, nullptr, block, 1280u << 16 | 800u, 60), 0u);
  EXPECT_TRUE(Has("Can not Add mode into Established block: failed\n"));
  EXPECT_EQ(ZtgmAddEstablishedTimingToEdid(adapter, LCD, nullptr, block, 800u << 16 | 600u, 60), 1u);
  EXPECT_EQ(block[0x23], 0x01u);
  // An added mode takes the first free block and leaves a block that sums to 0.
  block[54] = 0x55;
  EXPECT_EQ(ZtgmAddDetailedTimingToEdid(adapter, LCD, nullptr, block, 800u << 16 | 600u, 60), 1u);
  EXPECT_EQ(block[72 + 2], 0x20u);  // 800 = 0x320
  EXPECT_EQ(block[72 + 4] >> 4, 3u);
  uint32_t sum = 0;
  for (uint8_t b : block) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  // The detailed form also runs on a packed-pixel adapter for a listed monitor.
  Ctx(LCD)->edidValid = 0;
  adapter->featureByte |= kFeaturePackedPixel;
  Ctx(LCD)->monitorConfigListed = 1;
  EXPECT_EQ(ZtgmAddDetailedTimingToEdid(adapter, LCD, nullptr, block, 800u << 16 | 600u, 60), 1u);
  // Every block taken: the failure is printed.
  block[108] = 1;
  ClearPrinted();
  EXPECT_EQ(ZtgmAddDetailedTimingToEdid(adapter, LCD, nullptr, block, 640u << 16 | 480u, 60), 0u);
  EXPECT_TRUE(Has("Can not Add mode into DetailedTiming block: failed\n"));
  ZtgmStubLogReset();
}

TEST_F(Detection, ChangeTestOfAnOutput) {
  std::vector<uint8_t> edid = ztplat::biosMakeEdid(1280, 1024, 60, false);
  edid.resize(256, 0);
  Boot({Output(CRT, true, 1, edid), Output(DVI, true, 0x10, edid), Output(TV, true, 2, edid)});
  ZtgmInitDeviceMonitorInfo(adapter, CRT | DVI | TV);
  ASSERT_EQ(Ctx(CRT)->edidValid, 1u);
  struct Case {
    const char* what;
    uint32_t device, oldSet, newSet;
    int changedBytes;        // bytes of the monitor's EDID changed since the stored one
    bool unplugged;          // the read fails now
    bool storedValid;
    uint32_t changed;
  } cases[] = {
      {"plugged in", CRT, 0, CRT, 0, false, true, 1},
      {"plugged out", CRT, CRT, 0, 0, false, true, 1},
      {"neither", CRT, DVI, DVI, 0, false, true, 0},
      {"same monitor", CRT, CRT, CRT, 0, false, true, 0},
      {"six bytes differ", CRT, CRT, CRT, 6, false, true, 0},
      {"seven bytes differ", CRT, CRT, CRT, 7, false, true, 1},
      {"read fails now", CRT, CRT, CRT, 0, true, true, 1},
      {"no EDID before, one now", DVI, DVI, DVI, 0, false, false, 1},
      {"no EDID before, none now", DVI, DVI, DVI, 0, true, false, 0},
      {"TV without stored EDID", TV, TV, TV, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::BiosOutput* o = ztplat::biosOutput(c.device);
    o->edid = edid;
    for (int i = 0; i < c.changedBytes; ++i) o->edid[200 + i] ^= 0xFF;
    o->connected = !c.unplugged;
    DeviceContext* ctx = Ctx(c.device);
    std::memcpy(ctx->edid, edid.data(), 256);
    ctx->edidValid = c.storedValid ? 1 : 0;
    uint32_t changed = 7;
    EXPECT_EQ(ZtgmIsDeviceChanged(adapter, c.device, c.oldSet, c.newSet, &changed), 0);
    EXPECT_EQ(changed, c.changed);
    o->connected = true;
  }
  uint32_t changed = 7;
  EXPECT_EQ(ZtgmIsDeviceChanged(adapter, HDMI1, 0, HDMI1, &changed), 87);
  EXPECT_TRUE(Has("ZtgmIsDeviceChanged: ulDeviceType = 0x1000 is not supported device!\n"));
  EXPECT_EQ(changed, 7u);
  ztplat::ntosFailPoolAllocation(1);
  EXPECT_EQ(ZtgmIsDeviceChanged(adapter, CRT, CRT, CRT, &changed), STATUS_UNSUCCESSFUL);
  ztplat::ntosFailPoolAllocation(0);
  EXPECT_TRUE(Has("ZtgmIsDeviceChanged: fail to allocate memory. \n"));
}

// ---------------------------------------------------------------- first boot and history
TEST_F(Detection, FirstBootMarker) {
  struct Case {
    const char* what;
    bool present;
    uint32_t value, osVersion;
    bool packed;
    std::vector<bool> boots;
    uint32_t after;  // 0xDEAD: absent
  } cases[] = {
      {"absent: two first boots", false, 0, 0x601, false, {true, true, false}, 0},
      {"1: one first boot", true, 1, 0x601, false, {true, false}, 0},
      {"any other value: none", true, 7, 0x601, false, {false, false}, 7},
      {"an older system without packed pixels never reads it", false, 0, 0x501, false, {false}, 0xDEAD},
      {"an older system with packed pixels reads it", false, 0, 0x501, true, {true}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Boot({Output(CRT, true, 1)}, c.osVersion);
    if (c.packed) adapter->featureByte |= kFeaturePackedPixel;
    if (c.present) SetDword(u"bFirstBootAfterInstall", c.value);
    for (bool expected : c.boots) EXPECT_EQ(ZtgmIsFirstBootAfterInstall(adapter) != FALSE, expected);
    EXPECT_EQ(Stored(u"bFirstBootAfterInstall"), c.after);
  }
}

TEST_F(Detection, HistoryRecordsOfTheRegistry) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10)});
  adapter->deviceHistory[1] = adapter->deviceHistoryCopy[1] = Record(CRT, 0, 1, "KEPT");
  DeviceHistoryRecord r = {};
  EXPECT_EQ(ZtgmReadDeviceHistory(adapter, 0, &r), STATUS_UNSUCCESSFUL);  // absent
  SetRecord(0, Record(DVI, 2, 1, "ZTM3880"));
  EXPECT_EQ(ZtgmReadDeviceHistory(adapter, 0, &r), STATUS_SUCCESS);
  EXPECT_EQ(Words(r), "32/2/1/ZTM3880");
  // A value of another length is no record: the slot is cleared in both copies.
  SetRecord(1, Record(DVI, 0, 1), 20);
  r = Record(LCD, 1, 1);
  EXPECT_EQ(ZtgmReadDeviceHistory(adapter, 1, &r), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Words(r), "2/1/1/");
  EXPECT_EQ(Words(adapter->deviceHistory[1]), "0/0/0/");
  EXPECT_EQ(Words(adapter->deviceHistoryCopy[1]), "0/0/0/");
  EXPECT_EQ(ZtgmReadDeviceHistory(adapter, 3, &r), STATUS_INVALID_PARAMETER);
}

TEST_F(Detection, HistoryRecordsFromTheCurrentState) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10), Output(HDMI1, true, 0x20)});
  struct Case {
    const char* what;
    bool packed;
    uint32_t current, connected, splitDvi;  // splitDvi: the DVI output's channels in use (0: not split-capable)
    const char* slots[3];
  } cases[] = {
      {"two outputs lit", false, CRT | DVI, CRT | DVI, 0, {"32/0/1/", "1/0/1/", "32/0/0/"}},
      {"three outputs lit", false, CRT | DVI | HDMI1, CRT | DVI | HDMI1, 0, {"32/0/1/", "1/0/1/", "32/0/0/"}},
      {"one output", false, CRT, CRT, 0, {"1/0/1/", "1/0/0/", "1/0/0/"}},
      {"nothing", false, 0, 0, 0, {"1/0/0/", "1/0/0/", "1/0/0/"}},
      {"packed: the connected set counts", true, 0, CRT | DVI, 0, {"1/0/1/", "32/0/1/", "1/0/0/"}},
      {"packed: a split monitor on both channels", true, 0, DVI, 3, {"32/1/1/", "32/2/1/", "1/2/0/"}},
      {"packed: a split monitor on the second channel", true, 0, DVI, 2, {"32/2/1/", "32/0/0/", "1/0/0/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->featureByte = c.packed ? kFeaturePackedPixel : 0;
    adapter->currentDevices = c.current;
    adapter->connectedDevices = c.connected;
    adapter->packedPixelDeviceMask = c.splitDvi ? DVI : 0;
    Ctx(DVI)->splitChannels = c.splitDvi;
    for (uint32_t slot = 0; slot < 3; ++slot) {
      DeviceHistoryRecord r;
      ZtgmBuildDeviceHistoryRecord(&r, adapter, slot, TRUE);
      EXPECT_EQ(Words(r), c.slots[slot]) << slot;
    }
  }
}

TEST_F(Detection, HistoryRecordsFromTheHistory) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10), Output(HDMI1, true, 0x20)});
  std::memcpy(Ctx(CRT)->monitorId, "CRTMON1", 8);
  std::memcpy(Ctx(DVI)->monitorId, "DVIMON1", 8);
  std::memcpy(Ctx(HDMI1)->monitorId, "HDMMON1", 8);
  struct Case {
    const char* what;
    uint32_t connected;
    DeviceHistoryRecord history[3];
    uint32_t slot;
    const char* rebuilt;
  } cases[] = {
      {"its own monitor is still there", CRT | DVI, {Record(DVI, 0, 1), Record(CRT, 0, 1), {}}, 0, "32/0/1/DVIMON1"},
      {"gone: another connected output not held by the other slots", CRT | HDMI1,
       {Record(DVI, 0, 1), Record(CRT, 0, 1), {}}, 0, "4096/0/1/HDMMON1"},
      {"gone: the only connected output is held by another slot", CRT, {Record(DVI, 0, 1), Record(CRT, 0, 1), {}}, 0,
       "1/0/0/"},
      {"recorded unconnected: picked again", CRT | DVI, {Record(DVI, 0, 0), {}, {}}, 0, "32/0/1/DVIMON1"},
      {"two devices excluded: the first other slot's device", CRT | DVI | HDMI1,
       {Record(0x400, 0, 1), Record(CRT, 0, 1), Record(DVI, 0, 1)}, 0, "1/0/0/"},
  };
  // A split-capable output picked for the slot takes a channel in use, from
  // another slot's record of it when there is one; with none in use the
  // slot is recorded unconnected.
  adapter->packedPixelDeviceMask = DVI;
  struct SplitCase {
    uint32_t channels;
    DeviceHistoryRecord other;
    const char* rebuilt;
  } splitCases[] = {
      {0, Record(CRT, 0, 0), "32/0/0/"},         {1, Record(CRT, 0, 0), "32/1/1/DVIMON1"},
      {2, Record(CRT, 0, 0), "32/2/1/DVIMON1"}, {3, Record(DVI, 2, 1), "32/1/1/DVIMON1"},
      {2, Record(DVI, 2, 1), "32/0/0/"},  // the other slot still holds that channel: excluded
  };
  for (const SplitCase& c : splitCases) {
    SCOPED_TRACE(c.channels);
    adapter->connectedDevices = adapter->currentDevices = DVI;
    Ctx(DVI)->splitChannels = c.channels;
    adapter->deviceHistoryCopy[0] = Record(CRT, 0, 1);
    adapter->deviceHistoryCopy[1] = {};
    adapter->deviceHistoryCopy[2] = c.other;
    DeviceHistoryRecord r;
    ZtgmBuildDeviceHistoryRecord(&r, adapter, 1, FALSE);
    EXPECT_EQ(Words(r), c.rebuilt);
  }
  adapter->packedPixelDeviceMask = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->connectedDevices = adapter->currentDevices = c.connected;
    for (uint32_t s = 0; s < 3; ++s) adapter->deviceHistoryCopy[s] = c.history[s];
    DeviceHistoryRecord r;
    ZtgmBuildDeviceHistoryRecord(&r, adapter, c.slot, FALSE);
    EXPECT_EQ(Words(r), c.rebuilt);
  }
}

TEST_F(Detection, HistoryAnswersForTheControlUtility) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10)});
  struct Case {
    DeviceHistoryRecord slots[3];
    uint32_t kind1, kind2;
  } cases[] = {
      {{Record(CRT, 0, 1), Record(DVI, 0, 1), Record(CRT, 0, 0)}, 1, 0},
      {{Record(CRT, 0, 1), Record(DVI, 0, 1), Record(DVI, 0, 0)}, 1, 1},
      {{Record(DVI, 1, 1), Record(DVI, 2, 1), Record(CRT, 0, 1)}, 0, 1},
      {{Record(DVI, 1, 1), Record(DVI, 2, 1), Record(0x400, 0, 1)}, 0, 1},
      {{Record(DVI, 1, 1), Record(DVI, 2, 1), Record(0x400, 0, 0)}, 0, 2},
  };
  for (const Case& c : cases) {
    for (uint32_t s = 0; s < 3; ++s) adapter->deviceHistoryCopy[s] = c.slots[s];
    EXPECT_EQ(ZtgmGetDeviceHistory(adapter, 1), c.kind1);
    EXPECT_EQ(ZtgmGetDeviceHistory(adapter, 2), c.kind2);
    EXPECT_EQ(ZtgmGetDeviceHistory(adapter, 5), 5u);
  }
  // With forced reboots disabled the records come from the current state.
  adapter->featureByte |= kFeatureForcedRebootDisabled;
  adapter->currentDevices = CRT | DVI;
  EXPECT_EQ(ZtgmGetDeviceHistory(adapter, 1), 1u);  // DVI, then CRT
}

// ---------------------------------------------------------------- boot-time check
TEST_F(Detection, BootCheckOnAPackedPixelAdapter) {
  const std::vector<uint8_t> edid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  auto packedBoard = [&](uint32_t lastConnected) {
    Fresh();
    Boot({Output(CRT, false, 1), Output(DVI, true, 0x10, edid), Output(DP5, true, 0x40, edid)});
    adapter->featureByte |= kFeaturePackedPixel;
    adapter->lastConnectedDevices = lastConnected;
    SetDword(u"bFirstBootAfterInstall", 0);
  };
  // A DisplayPort monitor on DP5 with no type recorded: reset.
  packedBoard(DVI | DP5);
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI | DP5);
  EXPECT_TRUE(Has("  Initialize devices when boot up\n"));
  EXPECT_TRUE(Has("    DP monitor type changed, so need to reset enabled devices!\n"));
  EXPECT_EQ(Stored(u"LastDP5MonitorType"), 0x40u);
  EXPECT_EQ(Words(adapter->deviceHistory[0]), "32768/0/1/ZTM3880");  // rebuilt: DP5 first by order B
  EXPECT_EQ(Words(adapter->deviceHistoryCopy[1]), "32/0/1/ZTM3880");
  EXPECT_EQ(adapter->currentDevices, DVI | DP5);
  EXPECT_EQ(adapter->lastConnectedDevices, DVI | DP5);
  EXPECT_NE(ViewSettings(0), kNone);

  // The same type again and the same monitors: nothing to reset, no defaults written.
  packedBoard(DVI | DP5);
  SetDword(u"LastDP5MonitorType", 0x40);
  SetRecord(0, Record(DP5, 0, 1, "ZTM3880"));
  adapter->deviceHistoryCopy[0] = Record(DP5, 0, 1, "ZTM3880");
  adapter->deviceHistoryCopy[1] = Record(DVI, 0, 1, "ZTM3880");
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI | DP5);
  EXPECT_FALSE(Has("need to reset"));
  EXPECT_EQ(ViewSettings(0), kNone);

  // The connected set changed since the last boot and slot 0 with it: CASE1.
  packedBoard(CRT | DP5);
  SetDword(u"LastDP5MonitorType", 0x40);
  SetRecord(0, Record(CRT, 0, 1, "OLD"));
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI | DP5);
  EXPECT_TRUE(Has("    CASE1: Device connection status and device changed, so need to reset enabled devices!\n"));
  EXPECT_TRUE(Has("    Last connect status: 0x8001!\n"));
  EXPECT_TRUE(Has("    Currentconnect status: 0x8020!\n"));
  EXPECT_TRUE(Has("      Old device information:\n        Device combo type 0x0001 \n        Device location 0 \n"
                  "        Device connect status 1 \n        Device monitorID OLD \n"));
  EXPECT_TRUE(Has("      Current device information:\n        Device combo type 0x8000 \n"));
  EXPECT_NE(ViewSettings(0), kNone);

  // Same connected set, no monitor history, the same output with another
  // monitor: CASE(2) keeps going and stores the new monitor.
  packedBoard(DVI | DP5);
  SetDword(u"LastDP5MonitorType", 0x40);
  SetRecord(0, Record(DP5, 0, 1, "OLDMON"));
  adapter->deviceHistoryCopy[0] = Record(DP5, 0, 1, "OLDMON");
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI | DP5);
  EXPECT_TRUE(Has("    CASE(2):Device connection status and device changed, so need to reset enabled devices!\n"));
  EXPECT_EQ(Words(adapter->deviceHistory[0]), "32768/0/1/ZTM3880");
  EXPECT_NE(ViewSettings(0), kNone);  // the slot's view, for its new monitor
  EXPECT_EQ(ViewSettings(1), kNone);  // no boot defaults

  // The recorded output is gone: CASE(3) resets.
  packedBoard(DVI | DP5);
  SetDword(u"LastDP5MonitorType", 0x40);
  SetRecord(0, Record(CRT, 0, 1, "CRTMON"));
  adapter->deviceHistoryCopy[0] = Record(CRT, 0, 1, "CRTMON");
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI | DP5);
  EXPECT_TRUE(Has("    CASE(3)No device history exists, and device changed, so need to reset enabled devices!\n"));
  EXPECT_NE(ViewSettings(0), kNone);

  // With a packed-pixel monitor history and a changed record: CASE(4).
  packedBoard(DVI | DP5);
  SetDword(u"LastDP5MonitorType", 0x40);
  SetRecord(0, Record(CRT, 0, 1, "CRTMON"));
  adapter->deviceHistoryCopy[0] = Record(CRT, 0, 1, "CRTMON");
  History("\\DVI1", "MonitorType", 0x40);
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI | DP5);
  EXPECT_TRUE(Has("    Packed pixel monitor history exits in the registry!\n"));
  EXPECT_TRUE(Has("    CASE(4): Device history exists, and device changed, so need to reset enabled devices!\n"));
  ZtgmStubLogReset();
}

TEST_F(Detection, FirstBootWritesTheDefaultsOnEveryAdapter) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10)});
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI);
  EXPECT_NE(ViewSettings(0), kNone);
  EXPECT_EQ(adapter->lastConnectedDevices, CRT | DVI);
  EXPECT_FALSE(Has("  Initialize devices when boot up\n"));
  ZtgmStubLogReset();
  // The marker is 1 now: the second start is a first boot too, the third not.
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI);
  EXPECT_NE(ViewSettings(0), kNone);
  ZtgmInitDevicesAtBoot(adapter, CRT | DVI);
  EXPECT_EQ(ViewSettings(0), kNone);
}

// ---------------------------------------------------------------- boot choice
TEST_F(Detection, SelectionRulesOfTheBootChoice) {
  Boot({Output(CRT, true, 1), Output(LCD, true, 8), Output(DVI, true, 0x10), Output(HDMI1, true, 0x20),
        Output(CRT2, true, 1), Output(TV, true, 2), Output(HDTV, true, 4)});
  struct Case {
    const char* what;
    uint32_t candidates, pref, primary, option;
    uint32_t result, newPrimary;
  } cases[] = {
      {"no candidate: the default primary", 0, CRT | DVI, 0, 0, LCD, LCD},
      {"one candidate for two", DVI, CRT | HDMI1, 0, 0, DVI, DVI},
      {"fewer candidates than preferred", CRT | DVI, CRT | DVI | HDMI1, CRT, 0, 0, 0},
      {"one preferred, not a candidate", CRT | DVI, HDMI1, 0, 0, DVI, DVI},
      {"one preferred candidate", CRT | DVI, CRT, 0, 0, CRT, CRT},
      {"CRT2 paired at boot", CRT2 | DVI, CRT2, 0, 1, CRT2 | DVI, CRT2},
      {"CRT2 without the pairing option", CRT2 | DVI, CRT2, 0, 0, CRT2, CRT2},
      {"two preferred, none a candidate", CRT | DVI, HDMI1 | LCD, 0, 0, DVI | CRT, DVI},
      {"two preferred, one a candidate", CRT | DVI, CRT | HDMI1, 0, 0, CRT | DVI, CRT},
      {"two preferred, the other candidate joins", CRT | DVI, DVI | HDMI1, 0, 0, DVI | CRT, DVI},
      {"two preferred candidates keep the primary", CRT | DVI, CRT | DVI, CRT, 0, CRT | DVI, CRT},
      {"two preferred candidates, no primary yet", CRT | DVI, CRT | DVI, 0, 0, CRT | DVI, DVI},
      {"three preferred", CRT | DVI | HDMI1, CRT | DVI | HDMI1, CRT, 0, 0, 0},
      {"nothing preferred", CRT | DVI, 0, 0, 0, DVI, DVI},
      {"nothing preferred, no candidate", 0, 0, 0, 0, LCD, LCD},
      {"TV and HDTV: HDTV dropped", TV | HDTV, TV, 0, 0, TV, TV},
      {"TV and HDTV: TV dropped when HDTV is preferred", TV | HDTV, HDTV, 0, 0, HDTV, HDTV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->primaryDevices = c.primary;
    adapter->displayOptionByte = static_cast<uint8_t>(c.option);
    uint32_t result = 0xDEAD;
    ZtgmChooseBootDevices(adapter, 0, c.candidates, c.pref, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(adapter->primaryDevices, c.newPrimary);
    EXPECT_EQ(Stored(u"ZTGDW_PrimaryDevices"), c.newPrimary);
  }
  // The embedded boards take the preference as it is, with a second device
  // when two views ran and without bit 0x80.
  SetDword(u"ForEmbeddedCustomer", 1);
  uint32_t result = 0;
  adapter->primaryDevices = HDMI1;
  ZtgmChooseBootDevices(adapter, 0, CRT | DVI, 0, &result);
  EXPECT_EQ(result, DVI);
  EXPECT_EQ(adapter->primaryDevices, DVI);
  ZtgmChooseBootDevices(adapter, 0, CRT | HDMI1, HDMI1, &result);
  EXPECT_EQ(result, HDMI1);
  EXPECT_EQ(adapter->primaryDevices, CRT);  // not in the preference: the first candidate by order A
  ZtgmChooseBootDevices(adapter, 1, CRT | DVI, CRT, &result);
  EXPECT_EQ(result, CRT | DVI);
  EXPECT_EQ(adapter->primaryDevices, CRT);  // in the preference: kept
  // Bit 0x80 makes the preference no single device: no second device joins.
  ZtgmChooseBootDevices(adapter, 1, CRT | DVI, CRT | 0x80, &result);
  EXPECT_EQ(result, CRT);
}

TEST_F(Detection, BootPreferenceAndTheChosenSet) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10), Output(HDMI1, true, 0x20)});
  adapter->usableDevices = CRT | DVI;
  adapter->activeDevices = CRT;
  // A boot preference that names no usable device is ignored.
  SetDword(u"BootPreference", HDMI1);
  ZtgmReadBootPreference(adapter);
  EXPECT_FALSE(Has("Boot Preference found in registry!  Overriding default behavior.\n"));
  EXPECT_EQ(adapter->displaysActivePreference, CRT);  // the active devices held
  EXPECT_EQ(adapter->activeDevices, CRT);
  EXPECT_EQ(adapter->currentDevices, CRT);
  EXPECT_EQ(Stored(u"DisplaysActivePreference"), CRT);
  // One that does overrides the choice.
  SetDword(u"BootPreference", DVI | HDMI1);
  ZtgmReadBootPreference(adapter);
  EXPECT_TRUE(Has("Boot Preference found in registry!  Overriding default behavior.\n"));
  EXPECT_EQ(adapter->currentDevices, DVI | HDMI1);
  // The SAMM and display preferences.
  SetDword(u"BootPreference", 0);
  SetDword(u"SAMM_DisplaysActivePreference", CRT | DVI);
  SetDword(u"DisplaysActivePreference", CRT | DVI);
  ZtgmReadBootPreference(adapter);
  EXPECT_EQ(adapter->sammPreference, CRT | DVI);
  EXPECT_EQ(adapter->currentDevices, CRT | DVI);
  // An embedded board adds a second output when the last start ran two
  // independent views.
  SetDword(u"SAMM_DisplaysActivePreference", 0);
  SetDword(u"DisplaysActivePreference", DVI);
  SetDword(u"ForEmbeddedCustomer", 1);
  ZtgmReadBootPreference(adapter);
  EXPECT_EQ(adapter->currentDevices, DVI);
  SetDword(u"LastTimeSAMMStatus", 1);
  ZtgmReadBootPreference(adapter);
  EXPECT_EQ(adapter->currentDevices, DVI | CRT);
  SetDword(u"ForEmbeddedCustomer", 0);
  // On a packed-pixel adapter the first connected output by order B joins.
  adapter->featureByte |= kFeaturePackedPixel;
  adapter->connectedDevices = DVI;
  SetDword(u"DisplaysActivePreference", CRT);
  ZtgmReadBootPreference(adapter);
  EXPECT_EQ(adapter->currentDevices, DVI);
  EXPECT_EQ(adapter->primaryDevices, DVI);
}

TEST_F(Detection, DockedNamesOnOlderSystems) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10)});
  adapter->usableDevices = CRT | DVI;
  adapter->osVersion = 0x502;
  adapter->acpi.dockingStatus = 1;
  SetDword(u"DockingBootPreference", DVI);
  SetDword(u"BootPreference", CRT);
  ZtgmReadBootPreference(adapter);
  EXPECT_EQ(adapter->currentDevices, DVI);
  ZtgmSetPrimaryDevices(adapter, CRT);
  EXPECT_EQ(Stored(u"DockingZTGDW_PrimaryDevices"), CRT);
  // A name that would reach 50 characters keeps its form; later systems never prefix.
  WCHAR name[64];
  const std::u16string at50(43, u'A'), below50(42, u'A');
  ZtgmStringCopyW(name, sizeof(name), reinterpret_cast<PCWSTR>(at50.c_str()));
  ZtgmApplyDockingPrefix(adapter, name, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), at50);
  ZtgmStringCopyW(name, sizeof(name), reinterpret_cast<PCWSTR>(below50.c_str()));
  ZtgmApplyDockingPrefix(adapter, name, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"Docking" + below50);
  adapter->osVersion = 0x600;
  ZtgmStringCopyW(name, sizeof(name), ZT_WSTR("BootPreference"));
  ZtgmApplyDockingPrefix(adapter, name, 64);
  EXPECT_EQ(name[0], 'B');
}

TEST_F(Detection, TheDeviceTheFirmwareKeepsLit) {
  Boot({Output(CRT, true, 1), Output(LCD, true, 8), Output(DVI, true, 0x10)});
  ztplat::BiosBoard& board = ztplat::biosBoard();
  // No always-on device: the set as it was.
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT | DVI), CRT | DVI);
  // The panel with the CRT flag: the first other device by order A, never the CRT;
  // the controllers' split decides between the pair and the library's device
  // (a library that cannot light DVI refuses the pair).
  board.alwaysOnDevice = LCD | 0x80;
  board.supportedDevices = CRT | LCD;
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT | DVI), LCD);
  EXPECT_EQ(adapter->alwaysOnFlag, 1u);
  board.supportedDevices = CRT | LCD | DVI;
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT | DVI), LCD | DVI);
  EXPECT_EQ(adapter->alwaysOnFlag, 1u);
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT), LCD);
  board.alwaysOnDevice = LCD;
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT), LCD | CRT);
  EXPECT_EQ(adapter->alwaysOnFlag, 0u);
  board.alwaysOnDevice = CRT;
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, DVI), CRT | DVI);
  EXPECT_EQ(adapter->alwaysOnFlag, 0u);
  // A pair the library cannot light: reduced to its first device by order A.
  board.alwaysOnDevice = CRT | DVI | LCD;
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT), LCD);
  ZtgmStubLogReset();
  // The library lacking the call: unchanged.
  ztplat::biosRemoveFunction("CBiosGetAlwaysOnDevice");
  EXPECT_EQ(ZtgmBiosGetAlwaysOnDevice(adapter, CRT | DVI), CRT | DVI);
  EXPECT_EQ(ZtgmGetAlwaysOnDeviceOfSet(adapter, CRT | DVI), DVI);
  EXPECT_EQ(ZtgmGetAlwaysOnDeviceOfSet(adapter, 0), 0u);
  ztplat::biosRemoveFunction("CBiosCheckDeviceCombination");
  EXPECT_EQ(ZtgmBiosCheckDeviceCombination(adapter, CRT | DVI | LCD), 1u);
  ztplat::biosRestoreFunctions();
  EXPECT_EQ(ZtgmBiosCheckDeviceCombination(adapter, CRT | DVI | LCD), 0u);
  EXPECT_EQ(ZtgmBiosCheckDeviceCombination(adapter, CRT | DVI), 1u);
  // The embedded board's own preference.
  adapter->embeddedDevicePreference = DVI | CRT;
  EXPECT_EQ(ZtgmPickEmbeddedDefaultDevice(adapter, LCD), LCD);
  SetDword(u"ForEmbeddedCustomer", 1);
  EXPECT_EQ(ZtgmPickEmbeddedDefaultDevice(adapter, LCD), DVI);
  adapter->embeddedDevicePreference = CRT;
  EXPECT_EQ(ZtgmPickEmbeddedDefaultDevice(adapter, LCD), CRT);
  adapter->embeddedDevicePreference = 0;
  EXPECT_EQ(ZtgmPickEmbeddedDefaultDevice(adapter, LCD), 0u);
}

TEST_F(Detection, PrimaryAndDefaultDevices) {
  struct Case {
    uint32_t supported, requested, osVersion, primary;
  } cases[] = {
      {CRT | LCD, LCD, 0x600, LCD},       {CRT | LCD, 0, 0x600, CRT},      {CRT | LCD, 0, 0x601, LCD},
      {CRT | 0x100, 0x100, 0x600, 0x100}, {CRT | 0x100, 0, 0x601, 0x100}, {CRT | LCD, DVI, 0x601, CRT},
      {DVI, 0, 0x601, CRT},
  };
  for (const Case& c : cases) {
    Fresh();
    std::vector<ztplat::BiosOutput> outputs;
    for (uint32_t bit = 1; bit <= 0x1FF7F; bit <<= 1)
      if (c.supported & bit) outputs.push_back(Output(bit, true, 1));
    Boot(outputs, c.osVersion);
    EXPECT_EQ(ZtgmGetDefaultPrimaryDevice(adapter, c.requested), c.primary) << c.supported << " " << c.requested;
  }
  Fresh();
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10), Output(HDMI1, true, 0x20)});
  adapter->defaultPrimaryDevice = CRT;
  adapter->primaryDevices = DVI;
  EXPECT_EQ(ZtgmGetDefaultDeviceIfNone(adapter, 0), CRT);
  EXPECT_EQ(ZtgmGetDefaultDeviceIfNone(adapter, HDMI1), HDMI1);
  EXPECT_EQ(ZtgmGetDefaultDeviceIfNone(adapter, CRT | HDMI1), CRT);  // nobody decides: the default
  EXPECT_EQ(ZtgmGetPrimaryDeviceOfSet(adapter, 0), DVI);
  // The stored primary decides only with bit 1 of the option byte.
  SetDword(u"ZTGDW_PrimaryDevices", HDMI1);
  // Without the stored value the set's own choice decides: the current
  // primary when it is in the set, else the first device by priority.
  EXPECT_EQ(ZtgmGetPrimaryDeviceOfSet(adapter, CRT | HDMI1), CRT);
  adapter->primaryOptionByte = 0x2;
  EXPECT_EQ(ZtgmGetPrimaryDeviceOfSet(adapter, CRT | HDMI1), HDMI1);
  EXPECT_EQ(ZtgmGetPrimaryDeviceOfSet(adapter, CRT | DVI), DVI);
  EXPECT_EQ(ZtgmReadPrimaryDevicesValue(adapter), HDMI1);
  ZtgmStubLogReset();
}

TEST_F(Detection, TopologyAtBoot) {
  Boot({Output(CRT, true, 1), Output(DVI, true, 0x10), Output(HDMI1, true, 0x20)});
  struct Case {
    const char* what;
    uint32_t set, current, active, samm, done;
    uint32_t result;
  } cases[] = {
      {"the SAMM preference before a mode set", CRT | DVI | HDMI1, CRT, CRT, CRT | DVI, 0, CRT | DVI},
      {"two active devices", CRT | DVI | HDMI1, CRT, DVI | HDMI1, CRT | DVI, 1, DVI | HDMI1},
      {"the SAMM preference after a mode set", CRT | DVI | HDMI1, CRT, CRT, CRT | HDMI1, 1, CRT | HDMI1},
      {"one device", DVI, CRT, CRT, 0, 0, 0},
      {"two devices", CRT | DVI, CRT, CRT, 0, 0, CRT | DVI},
      {"three: one active device and the next by priority", CRT | DVI | HDMI1, CRT, CRT, 0, 1, CRT | DVI},
      {"three: the current devices", CRT | DVI | HDMI1, CRT | HDMI1, DVI | CRT | HDMI1, 0, 0, CRT | HDMI1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapter->currentDevices = c.current;
    adapter->activeDevices = c.active;
    adapter->sammPreference = c.samm;
    adapter->firstModeSetDone = c.done;
    EXPECT_EQ(ZtgmChooseBootTopology(adapter, c.set, TRUE), c.result);
  }
  // A pair the library cannot light cannot be split over the controllers.
  ztplat::biosBoard().supportedDevices = CRT | HDMI1;
  EXPECT_EQ(ZtgmChooseBootTopology(adapter, CRT | DVI, TRUE), 0u);
  ztplat::biosBoard().supportedDevices = CRT | DVI | HDMI1;
  // After the first boot: the current source's controller devices.
  adapter->igaCurrentDevices[0] = CRT;
  adapter->igaCurrentDevices[1] = DVI;
  EXPECT_EQ(ZtgmChooseBootTopology(adapter, CRT | HDMI1, FALSE), CRT);
  EXPECT_EQ(ZtgmChooseBootTopology(adapter, HDMI1, FALSE), HDMI1);
  EXPECT_EQ(ZtgmChooseBootTopology(adapter, DVI | HDMI1, FALSE), DVI);
  adapter->currentSourceIndex = 1;
  EXPECT_EQ(ZtgmChooseBootTopology(adapter, CRT | DVI, FALSE), DVI);
  adapter->igaCurrentDevices[0] = adapter->igaCurrentDevices[1] = 0;
  EXPECT_EQ(ZtgmChooseBootTopology(adapter, CRT | HDMI1, FALSE), CRT);
  ZtgmStubLogReset();
}

}  // namespace
}  // namespace k3_test
