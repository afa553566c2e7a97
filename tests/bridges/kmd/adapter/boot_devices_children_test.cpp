// The outputs as the graphics kernel's children: the child relations, each
// child's connection, the EDID reported for it, and the hot-plug port
// numbering, through the three child DDIs.
#include <cstring>
#include <string>
#include <vector>

#include <dxgk/dxgkrnl.h>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/child_devices.h"
#include "adapter/ddi_table.h"
#include "adapter/device_detection.h"
#include "adapter/edid_synthesis.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

constexpr uint32_t CRT = 0x1, LCD = 0x2, TV = 0x4, HDTV = 0x8, DVI2 = 0x10, DVI = 0x20, CRT2 = 0x40, LCD2 = 0x100,
                   HDMI3 = 0x200, HDMI1 = 0x1000, DP5 = 0x8000;
constexpr NTSTATUS kNoMoreDescriptorData = static_cast<NTSTATUS>(0xC01D0008L);

ztplat::BiosOutput Output(uint32_t device, bool connected, std::vector<uint8_t> edid = {},
                          uint32_t hpdPort = 0xFFFFFFFFu) {
  ztplat::BiosOutput o;
  o.device = device;
  o.connected = connected;
  o.edid = std::move(edid);
  o.hpdPort = hpdPort;
  return o;
}

class Children : public BareAdapter {
 protected:
  // A board of the given outputs, bound, its outputs' ports read from the
  // library and its connected monitors detected.
  void Boot(std::vector<ztplat::BiosOutput> outputs, uint16_t subsystemId = 0x0001, bool packed = false) {
    ztplat::BiosBoard& board = ztplat::biosBoard();
    board.outputs = std::move(outputs);
    board.supportedDevices = 0;
    for (const ztplat::BiosOutput& o : board.outputs) board.supportedDevices |= o.device;
    ztplat::AdapterBoard hw = ztplat::adapterDefaultBoard();
    hw.subsystemId = subsystemId;
    Build(hw);
    adapter->supportedDeviceMask = board.supportedDevices;
    if (packed) adapter->featureByte |= kFeaturePackedPixel;
    ASSERT_TRUE(Bind());
    adapter->featureFlags |= kFeatureFlagDeviceInfo;
    ZtgmGetSupportedDevicesInfo(adapter);
    // The identity the start reads from the configuration space.
    adapter->subsystemVendorId = hw.subsystemVendorId;
    adapter->subsystemId = hw.subsystemId;
    ULONG found = 0;
    ASSERT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, adapter->supportedDeviceMask, &found, 0), 0u);
    ZtgmInitDisplayDevices(adapter, adapter->supportedDeviceMask);
    ULONG count = 0;
    ASSERT_EQ(ZtgmCountChildDevices(adapter, &count), STATUS_SUCCESS);
    ZtgmStubLogReset();
    ClearPrinted();
  }
  void Fresh() {
    TearDown();
    adapter = nullptr;
    hardware = nullptr;
    SetUp();
  }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
  static size_t StubCount(const char* name) {
    size_t n = 0;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) n += std::strcmp(ZtgmStubLogEntry(i), name) == 0;
    return n;
  }
  NTSTATUS Status(uint32_t uid, BOOLEAN* connected, BOOLEAN nonDestructive = FALSE) {
    DXGK_CHILD_STATUS s{};
    s.Type = StatusConnection;
    s.ChildUid = uid;
    s.HotPlug.Connected = 7;  // untouched unless answered
    const NTSTATUS st = ZtgQueryChildStatus(adapter, &s, nonDestructive);
    *connected = s.HotPlug.Connected;
    return st;
  }
  NTSTATUS Descriptor(uint32_t uid, uint32_t offset, uint32_t length, std::vector<uint8_t>* bytes) {
    bytes->assign(length + 16, 0xEE);  // 16 guard bytes
    DXGK_DEVICE_DESCRIPTOR d{};
    d.DescriptorOffset = offset;
    d.DescriptorLength = length;
    d.DescriptorBuffer = bytes->data();
    return ZtgQueryDeviceDescriptor(adapter, uid, &d);
  }
};

struct ChildRow {
  uint32_t uid;
  int technology;
  int hpd;
  BOOLEAN sdtv;
};

void ExpectChildren(const DXGK_CHILD_DESCRIPTOR* d, const std::vector<ChildRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("child " + std::to_string(i));
    EXPECT_EQ(d[i].ChildDeviceType, TypeVideoOutput);
    EXPECT_EQ(d[i].ChildUid, rows[i].uid);
    EXPECT_EQ(static_cast<int>(d[i].ChildCapabilities.Type.VideoOutput.InterfaceTechnology), rows[i].technology);
    EXPECT_EQ(static_cast<int>(d[i].ChildCapabilities.HpdAwareness), rows[i].hpd);
    EXPECT_EQ(d[i].ChildCapabilities.Type.VideoOutput.SupportsSdtvModes, rows[i].sdtv);
    EXPECT_EQ(static_cast<int>(d[i].ChildCapabilities.Type.VideoOutput.MonitorOrientationAwareness), 1);
    EXPECT_EQ(d[i].AcpiUid, 0u);
  }
}

// ---------------------------------------------------------------- child relations
TEST_F(Children, RelationsDescribeEveryOutputLowestBitFirst) {
  Boot({Output(CRT, true), Output(LCD, true), Output(TV, false), Output(HDTV, false), Output(DVI, true, {}, 1),
        Output(HDMI1, false, {}, 3), Output(DP5, false, {}, 8)});
  ASSERT_EQ(adapter->childCount, 7u);
  std::vector<DXGK_CHILD_DESCRIPTOR> d(8);
  std::memset(d.data(), 0xAB, d.size() * sizeof(d[0]));
  ASSERT_EQ(ZtgQueryChildRelations(adapter, d.data(), 8 * 28), STATUS_SUCCESS);
  ExpectChildren(d.data(), {{CRT, 0, 3, FALSE},
                            {LCD, static_cast<int>(0x80000000u), 3, FALSE},
                            {TV, 1, 3, TRUE},
                            {HDTV, 3, 3, TRUE},
                            {DVI, 4, 4, FALSE},
                            {HDMI1, 5, 4, FALSE},
                            {DP5, 5, 4, FALSE}});
  // The spare descriptor is zero-filled.
  const DXGK_CHILD_DESCRIPTOR zero{};
  EXPECT_EQ(std::memcmp(&d[7], &zero, sizeof(zero)), 0);
  EXPECT_TRUE(Has("ZtgQueryChildRelations() entered.\n"));

  // One descriptor short of the children and the spare: refused, untouched.
  std::memset(d.data(), 0xAB, d.size() * sizeof(d[0]));
  EXPECT_EQ(ZtgQueryChildRelations(adapter, d.data(), 8 * 28 - 28), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(d[0].ChildUid, 0xABABABABu);
  EXPECT_EQ(ZtgQueryChildRelations(adapter, d.data(), 8 * 28 - 1), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(ZtgQueryChildRelations(adapter, nullptr, 8 * 28), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgQueryChildRelations(nullptr, d.data(), 8 * 28), STATUS_INVALID_PARAMETER);
}

// More outputs than the child count of the start (the count is from then):
// the descriptors stop before the spare one.
TEST_F(Children, RelationsNeverRunPastTheChildCountOfTheStart) {
  Boot({Output(CRT, true), Output(DVI, true), Output(HDMI1, false)});
  adapter->childCount = 1;
  std::vector<DXGK_CHILD_DESCRIPTOR> d(3);
  std::memset(d.data(), 0xAB, d.size() * sizeof(d[0]));
  ASSERT_EQ(ZtgQueryChildRelations(adapter, d.data(), 2 * 28), STATUS_SUCCESS);
  EXPECT_EQ(d[0].ChildUid, CRT);
  const DXGK_CHILD_DESCRIPTOR zero{};
  EXPECT_EQ(std::memcmp(&d[1], &zero, sizeof(zero)), 0);
  EXPECT_EQ(d[2].ChildUid, 0xABABABABu);  // past the buffer
}

TEST_F(Children, PackedPixelRelationsTranslateDviAndFollowPriority) {
  // DVI has a hot-plug port, DVI2 none: the descriptors tell them apart.
  Boot({Output(CRT, true), Output(DVI2, false), Output(DVI, true, {}, 1), Output(HDMI1, false, {}, 3)}, 0x0001, true);
  std::vector<DXGK_CHILD_DESCRIPTOR> d(adapter->childCount + 1);
  ASSERT_EQ(ZtgQueryChildRelations(adapter, d.data(), static_cast<ULONG>(d.size() * 28)), STATUS_SUCCESS);
  // CRT reports HDMI technology; the DVI output goes out as 0x10 and comes
  // before the DVI2 output (0x20) by priority.
  ExpectChildren(d.data(), {{CRT, 5, 3, FALSE}, {DVI2, 4, 4, FALSE}, {DVI, 4, 3, FALSE}, {HDMI1, 5, 4, FALSE}});
}

// ---------------------------------------------------------------- child status
TEST_F(Children, StatusAnswersEachOutputsConnection) {
  Boot({Output(CRT, true), Output(DVI, false, {}, 1), Output(HDMI1, true, ztplat::biosMakeEdid(1280, 720, 60, true), 3),
        Output(TV, false)});
  struct Row {
    uint32_t uid;
    BOOLEAN nonDestructive;
    BOOLEAN connected;
  } rows[] = {{CRT, FALSE, TRUE}, {DVI, FALSE, FALSE}, {HDMI1, FALSE, TRUE}, {HDMI1, TRUE, TRUE}, {TV, TRUE, FALSE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.uid);
    BOOLEAN connected = 0;
    EXPECT_EQ(Status(r.uid, &connected, r.nonDestructive), STATUS_SUCCESS);
    EXPECT_EQ(connected, r.connected);
  }
  EXPECT_TRUE(Has("ZtgQueryChildStatus(): Device-0x1000, Method-0x1.\n"));
  EXPECT_FALSE(Has("plug-in"));

  // A monitor the graphics kernel has not heard of yet: the plug-in line.
  ztplat::biosBoard().outputs[1].connected = true;
  ztplat::biosBoard().outputs[1].edid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  BOOLEAN connected = 0;
  EXPECT_EQ(Status(DVI, &connected), STATUS_SUCCESS);
  EXPECT_EQ(connected, TRUE);
  EXPECT_TRUE(Has("ZtgQueryChildStatus(): Device 0x20 is plug-in! \n"));
  EXPECT_EQ(adapter->connectedDevices & DVI, DVI);
  ztplat::biosBoard().outputs[0].connected = false;
  EXPECT_EQ(Status(CRT, &connected), STATUS_SUCCESS);
  EXPECT_EQ(connected, FALSE);
  EXPECT_TRUE(Has("ZtgQueryChildStatus(): Device 0x1 is plug-out! \n"));
  EXPECT_EQ(adapter->connectedDevices & CRT, 0u);
}

TEST_F(Children, StatusRefusesIdsThatNameNoChildAndLeavesOtherRequests) {
  Boot({Output(CRT, true), Output(DVI, true)});
  const uint32_t connectedBefore = adapter->connectedDevices;
  // Unsupported outputs, no output, two outputs, the unused bit, beyond the outputs.
  for (uint32_t uid : {HDMI1, 0u, CRT | DVI, 0x80u, 0x20000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(uid);
    BOOLEAN connected = 0;
    EXPECT_EQ(Status(uid, &connected), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(connected, 7);
  }
  EXPECT_EQ(adapter->connectedDevices, connectedBefore);
  DXGK_CHILD_STATUS rotation{};
  rotation.Type = StatusRotation;
  rotation.ChildUid = CRT;
  rotation.Rotation.Angle = 90;
  EXPECT_EQ(ZtgQueryChildStatus(adapter, &rotation, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(rotation.Rotation.Angle, 90);
  EXPECT_EQ(ZtgQueryChildStatus(adapter, nullptr, FALSE), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgQueryChildStatus(nullptr, &rotation, FALSE), STATUS_INVALID_PARAMETER);

  // QT-driver mode: the CRT alone is connected; other requests go unanswered.
  adapter->featureFlags |= 0x40000;
  BOOLEAN connected = 0;
  EXPECT_EQ(Status(DVI, &connected), STATUS_SUCCESS);
  EXPECT_EQ(connected, 7);
  EXPECT_EQ(adapter->connectedDevices, CRT);
  EXPECT_EQ(Status(CRT, &connected), STATUS_SUCCESS);
  EXPECT_EQ(connected, TRUE);
}

// Simultaneous mode (0x8000000) with the CRT as hidden companion
// (0x10000000): the CRT is reported connected only while it is the one
// connected output, and the change from the connected set is printed;
// without the companion option it is reported as found.
TEST_F(Children, CrtCompanionIsConnectedOnlyAlone) {
  struct Row {
    uint32_t options;
    bool dviPlugged;
    BOOLEAN crt;
  } rows[] = {{0x18000000u, true, FALSE}, {0x8000000u, true, TRUE}, {0x10000000u, true, TRUE},
              {0x18000000u, false, TRUE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options);
    Fresh();
    Boot({Output(CRT, true), Output(DVI, r.dviPlugged, ztplat::biosMakeEdid(1280, 1024, 60, false))});
    adapter->featureFlags |= r.options;
    adapter->connectedDevices = r.dviPlugged ? CRT | DVI : CRT;
    adapter->detectedDevices = adapter->connectedDevices;
    BOOLEAN connected = 0;
    EXPECT_EQ(Status(CRT, &connected), STATUS_SUCCESS);
    EXPECT_EQ(connected, r.crt);
    EXPECT_EQ(Has("ZtgQueryChildStatus(): Device 0x1 is plug-out! \n"), r.crt == FALSE);
    if (r.dviPlugged) {
      EXPECT_EQ(Status(DVI, &connected), STATUS_SUCCESS);
      EXPECT_EQ(connected, TRUE);
    }
  }
}

TEST_F(Children, PanelFollowsTheLid) {
  Boot({Output(LCD, true), Output(CRT, true)});
  struct Row {
    uint32_t os;
    uint32_t lidFollow, marker, lidState;
    int64_t closedAgoMs;  // -1: no time recorded
    uint32_t set;
    BOOLEAN expected;
  } rows[] = {
      {0x601, 0, 0, 0, -1, LCD | CRT, TRUE},   // lid not handled: the set decides
      {0x601, 1, 0, 0, -1, LCD | CRT, TRUE},   // panel powered down since the close
      {0x601, 1, 1, 0, -1, LCD | CRT, FALSE},  // closed, another output: off
      {0x601, 1, 1, 1, -1, CRT, TRUE},         // open: on even outside the set
      {0x601, 1, 1, 0, -1, LCD, TRUE},         // closed, the panel alone
      {0x600, 1, 1, 0, 3999, LCD | CRT, TRUE},  // within 4000 ms of the close
      {0x600, 1, 1, 0, 4000, LCD | CRT, FALSE},
      {0x600, 1, 1, 0, -1, LCD | CRT, FALSE},
      {0x600, 1, 1, 1, -1, CRT, FALSE},        // open: the set decides
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.os) + " lid " + std::to_string(r.lidState) + " ago " + std::to_string(r.closedAgoMs));
    adapter->osVersion = r.os;
    adapter->lidFollow = r.lidFollow;
    adapter->acpi.childPowerMarker = r.marker;
    adapter->lidState = r.lidState;
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    adapter->acpi.lidCloseTime = r.closedAgoMs < 0 ? 0 : now.QuadPart - r.closedAgoMs * 10000;
    EXPECT_EQ(ZtgmIsPanelConnected(adapter, LCD, r.set), r.expected);
    EXPECT_EQ(ZtgmIsPanelConnected(adapter, CRT, r.set), FALSE);
  }
  EXPECT_EQ(adapter->acpi.lidCloseTime, 0);  // the expired time was dropped
}

TEST_F(Children, ReachabilityAndBoardRulesOfPackedPixelTargets) {
  Boot({Output(CRT, true), Output(DVI2, true), Output(DVI, true), Output(DP5, true)}, 0x06F6, true);
  ZtgmGetDeviceContextFromDeviceType(adapter, DP5)->monitorType = 0x40;
  // CRT is picked first, then DP5; with a DisplayPort monitor on DP5 the walk stops.
  EXPECT_TRUE(ZtgmIsChildReachableByPriority(adapter, CRT | DP5, CRT));
  EXPECT_TRUE(ZtgmIsChildReachableByPriority(adapter, CRT | DP5, DP5));
  EXPECT_FALSE(ZtgmIsChildReachableByPriority(adapter, CRT | DP5 | DVI, DVI));
  EXPECT_TRUE(ZtgmIsChildReachableByPriority(adapter, DP5 | DVI, DVI));
  // CRT with both DVI outputs taken.
  EXPECT_TRUE(ZtgmIsChildReachableByPriority(adapter, CRT | DVI | DVI2, DVI2));
  EXPECT_FALSE(ZtgmIsChildReachableByPriority(adapter, CRT | DVI | DVI2 | LCD, LCD));
  EXPECT_FALSE(ZtgmIsChildReachableByPriority(adapter, CRT, DVI));

  struct Row {
    uint16_t subsystemId;
    uint32_t set, device, split;
    BOOLEAN allowed;
  } rows[] = {{0x6F6, CRT, DVI, 0, FALSE},  {0x6F3, CRT | DVI, DVI, 0, FALSE}, {0x6F6, CRT, DVI, 1, TRUE},
              {0x6F6, DVI, DVI, 0, TRUE},   {0x6F6, CRT, DVI2, 0, TRUE},       {0x6F4, CRT, DVI2, 0, FALSE},
              {0x6F8, CRT, DVI2, 0, FALSE}, {0x6F4, CRT, DVI, 0, TRUE},        {0x6F1, CRT, DVI, 0, TRUE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.subsystemId);
    adapter->subsystemId = r.subsystemId;
    EXPECT_EQ(ZtgmIsDeviceAllowedOnPort(adapter, r.set, r.device, r.split), r.allowed);
  }
  adapter->subsystemVendorId = 0x1234;
  adapter->subsystemId = 0x6F6;
  EXPECT_EQ(ZtgmIsDeviceAllowedOnPort(adapter, CRT, DVI, 0), TRUE);
}

// ---------------------------------------------------------------- device descriptor
TEST_F(Children, DescriptorReturnsTheEdidBlocksWithinTheBuffer) {
  std::vector<uint8_t> hdmiEdid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  std::vector<uint8_t> extension(128, 0);
  extension[0] = 0x02;  // a CEA extension block
  extension[1] = 0x03;
  hdmiEdid[126] = 1;
  ZtgmFixEdidChecksum(hdmiEdid.data());
  hdmiEdid.insert(hdmiEdid.end(), extension.begin(), extension.end());
  std::vector<uint8_t> dviEdid = hdmiEdid;
  Boot({Output(CRT, true, ztplat::biosMakeEdid(1280, 1024, 60, false)), Output(DVI, true, dviEdid, 1),
        Output(HDMI1, true, hdmiEdid, 3)});
  static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

  std::vector<uint8_t> b;
  ASSERT_EQ(Descriptor(HDMI1, 0, 128, &b), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(b.data(), kHeader, 8), 0);
  EXPECT_EQ(std::memcmp(b.data(), hdmiEdid.data(), 128), 0);
  EXPECT_EQ(b[128], 0xEE);  // nothing past the buffer
  EXPECT_TRUE(Has("ZtgQueryDeviceDescriptor(): Device-0x1000  DescriptorOffset-0x0  DescriptorLength-0x80\n"));
  EXPECT_TRUE(Has("ZT: GetChildDescriptor.. Index :16 \n "));
  ASSERT_EQ(Descriptor(HDMI1, 128, 128, &b), STATUS_SUCCESS);
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x03);
  EXPECT_EQ(b[128], 0xEE);
  // Offset 0 with room for both blocks copies both, never more than 256.
  ASSERT_EQ(Descriptor(HDMI1, 0, 512, &b), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(b.data(), hdmiEdid.data(), 256), 0);
  EXPECT_EQ(b[256], 0xEE);
  // A short buffer gets its own length.
  ASSERT_EQ(Descriptor(CRT, 0, 16, &b), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(b.data(), kHeader, 8), 0);
  EXPECT_EQ(b[16], 0xEE);

  struct Row {
    uint32_t uid, offset, length;
    NTSTATUS status;
  } rows[] = {
      {DVI, 128, 128, kNoMoreDescriptorData},    // the extension block is only for HDMI outputs
      {HDMI1, 128, 64, kNoMoreDescriptorData},   // only whole blocks
      {HDMI1, 256, 128, kNoMoreDescriptorData},
      {CRT, 64, 64, kNoMoreDescriptorData},
      {HDMI3, 0, 128, STATUS_INVALID_PARAMETER},  // not on this board
      {0x80, 0, 128, STATUS_INVALID_PARAMETER},
      {CRT | DVI, 0, 128, STATUS_INVALID_PARAMETER},
      {0x20000, 128, 128, STATUS_INVALID_PARAMETER},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.uid) + " at " + std::to_string(r.offset));
    EXPECT_EQ(Descriptor(r.uid, r.offset, r.length, &b), r.status);
    EXPECT_EQ(b[0], 0xEE);
  }
  DXGK_DEVICE_DESCRIPTOR empty{};
  empty.DescriptorLength = 128;
  EXPECT_EQ(ZtgQueryDeviceDescriptor(adapter, CRT, &empty), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgQueryDeviceDescriptor(adapter, CRT, nullptr), STATUS_INVALID_PARAMETER);
}

// An output without an EDID reports the generic EDID its no-EDID resolution
// table shapes: the first entry a detailed timing, each later one an
// established, else a standard, else a detailed timing, up to the first
// unusable entry (a side above 2048); the built-in list is not added.
TEST_F(Children, NoEdidResolutionTableShapesTheGenericEdid) {
  Boot({Output(CRT, true, ztplat::biosMakeEdid(1280, 1024, 60, false)), Output(DVI, false)});
  uint32_t table[10][2] = {{1280u << 16 | 800, 60}, {800u << 16 | 600, 60},   {1920u << 16 | 1080, 60},
                           {1366u << 16 | 768, 60}, {2048u << 16 | 1536, 60}, {1600u << 16 | 1200, 123},
                           {2049u << 16 | 1080, 60}, {640u << 16 | 480, 60}};
  ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(u"NoEdidFakeResTBLDVI"), table, sizeof(table)),
            STATUS_SUCCESS);
  ZtgmInitNoEdidFakeResTables(adapter);
  std::vector<uint8_t> b;
  ASSERT_EQ(Descriptor(DVI, 0, 128, &b), STATUS_SUCCESS);
  auto block = [&](int k) {
    const uint8_t* d = b.data() + 54 + 18 * k;
    return static_cast<uint32_t>(d[2] | (d[4] >> 4) << 8) << 16 | static_cast<uint32_t>(d[5] | (d[7] >> 4) << 8);
  };
  EXPECT_EQ(block(0), 1280u << 16 | 800);
  EXPECT_EQ(block(1), 1366u << 16 | 768) << "1366 is no multiple of 8: no standard timing";
  EXPECT_EQ(b[0x23], 0x01) << "800x600 at 60 only; no 640x480";
  EXPECT_EQ(b[0x24], 0x00) << "no built-in 1024x768";
  // Standard timings: 1920x1080 (16:9) at 60, 2048x1536 (4:3) at 60, and
  // 1600x1200 at 123, the highest refresh taken.
  const std::vector<uint8_t> standard = {0xD1, 0xC0, 0xE1, 0x40, 0xA9, 0x7F, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 38, b.begin() + 54), standard);
  // A table whose first size is 0 leaves the built-in list.
  uint32_t empty[10][2] = {{0, 60}, {800u << 16 | 600, 60}};
  ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(u"NoEdidFakeResTBLDVI"), empty, sizeof(empty)),
            STATUS_SUCCESS);
  ZtgmInitNoEdidFakeResTables(adapter);
  ASSERT_EQ(Descriptor(DVI, 0, 128, &b), STATUS_SUCCESS);
  EXPECT_EQ(b[0x23], 0x20);
  EXPECT_EQ(block(0), 800u << 16 | 600);
}

TEST_F(Children, ReportedEdidByOutputKind) {
  Boot({Output(LCD, true, ztplat::biosMakeEdid(1366, 768, 60, true)), Output(TV, false),
        Output(DP5, true, ztplat::biosMakeEdid(1920, 1080, 60, true), 8)});
  ZtgmGetDeviceContextFromDeviceType(adapter, DP5)->monitorType = 0x10;  // a DVI monitor behind DP5
  std::vector<uint8_t> b;
  // The panel's copy asks for 800x600 and 1024x768 at 60 Hz in the established timings.
  ASSERT_EQ(Descriptor(LCD, 0, 128, &b), STATUS_SUCCESS);
  EXPECT_EQ(b[0x23] & 0x01, 0x01);
  EXPECT_EQ(b[0x24] & 0x08, 0x08);
  // DP5 carrying a DVI monitor: the generic DVI name in the copy.
  ASSERT_EQ(Descriptor(DP5, 0, 128, &b), STATUS_SUCCESS);
  bool named = false;
  for (uint32_t at : {54u, 72u, 90u, 108u}) named |= b[at] == 0 && b[at + 1] == 0 && b[at + 3] == 0xFC;
  EXPECT_TRUE(named);
  // Without an EDID the generic one is built.
  ZtgmStubLogReset();
  ASSERT_EQ(Descriptor(TV, 0, 128, &b), STATUS_SUCCESS);
  EXPECT_TRUE(Has("ZtgmGetChildDescriptorByDevice: device 0x0004 has no EDID!!\n"));
  // The generic TV EDID: its identity and a first detailed timing of 1024x768.
  const std::vector<uint8_t> identity = {0x41, 0xD0, 0xFE, 0x09};
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), identity);
  EXPECT_EQ(b[54 + 2], 0x00);
  EXPECT_EQ(b[54 + 4], 0x40);
}

TEST_F(Children, PortraitMonitorOfAnEdidListBoardIsReportedLandscape) {
  // 1080x1920: h 0x438, v 0x780.
  Boot({Output(DVI, true, ztplat::biosMakeEdid(1080, 1920, 60, true), 1)}, 0x06F6);
  const uint8_t* raw = ZtgmGetDeviceContextFromDeviceType(adapter, DVI)->edid;
  ASSERT_EQ(raw[56], 0x38);
  ASSERT_EQ(raw[59], 0x80);
  std::vector<uint8_t> b;
  ASSERT_EQ(Descriptor(DVI, 0, 128, &b), STATUS_SUCCESS);
  EXPECT_EQ(b[56], 0x80);
  EXPECT_EQ(b[58] >> 4, 0x7);
  EXPECT_EQ(b[59], 0x38);
  EXPECT_EQ(b[61] >> 4, 0x4);
  EXPECT_EQ(b[58] & 0xF, raw[58] & 0xF);  // the blanking nibbles stay
  EXPECT_EQ(b[61] & 0xF, raw[61] & 0xF);
  unsigned sum = 0;
  for (int i = 0; i < 128; ++i) sum += b[i];
  EXPECT_EQ(sum % 256, 0u);
  // Elsewhere the EDID goes out as read.
  Fresh();
  Boot({Output(DVI, true, ztplat::biosMakeEdid(1080, 1920, 60, true), 1)}, 0x06F1);
  ASSERT_EQ(Descriptor(DVI, 0, 128, &b), STATUS_SUCCESS);
  EXPECT_EQ(b[56], 0x38);
}

TEST_F(Children, FixedNativeTimingByOutputAndOptions) {
  ztplat::BiosOutput small = Output(LCD, true, ztplat::biosMakeEdid(800, 480, 60, true));
  small.nativeWidth = 800;
  small.nativeHeight = 480;
  ztplat::BiosOutput wide = Output(LCD2, true, ztplat::biosMakeEdid(1366, 768, 60, true));
  wide.nativeWidth = 1366;
  wide.nativeHeight = 768;
  Boot({small, wide, Output(TV, true), Output(HDTV, true), Output(HDMI1, true, {}, 3), Output(CRT, true)});
  struct Row {
    uint32_t word2;
    uint8_t optionByte;
    uint32_t device, expected;
  } rows[] = {{0, 0, LCD, 1},          {0x200000, 0, LCD, 0}, {0x400000, 0, LCD, 1},   {0, 0, LCD2, 0},
              {0x400000, 0, LCD2, 1},  {0x200000, 0, LCD2, 0}, {0, 0, TV, 1},         {0, 0, HDTV, 0},
              {0x800000, 0, HDTV, 1},  {0, 0, HDMI1, 0},     {0, 0x08, HDMI1, 1},     {0, 0x08, CRT, 0x55}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.device) + " word " + std::to_string(r.word2));
    adapter->displayOptionWord2 = r.word2;
    adapter->displayOptionByte = r.optionByte;
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, r.device);
    c->fixedNativeTiming = 0x55;  // other outputs keep theirs
    std::vector<uint8_t> b;
    ASSERT_EQ(Descriptor(r.device, 0, 128, &b), STATUS_SUCCESS);
    EXPECT_EQ(c->fixedNativeTiming, r.expected);
  }
}

TEST_F(Children, DescriptorBuildByAcpiIdAndTheTextOfAChildWithoutOne) {
  Boot({Output(CRT, true, ztplat::biosMakeEdid(1280, 1024, 60, false))});
  ChildDescriptorRecord record{};
  ChildDescriptorRequest byId = {20, 256, 0, 0x100, 0};
  EXPECT_EQ(ZtgmGetChildDescriptor(adapter, &byId, &record), 1248u);
  EXPECT_TRUE(Has("ACPI device: INVALID\n"));
  EXPECT_EQ(adapter->acpiIdSwitch, 1u);
  ChildDescriptorRequest byIndex = {20, 256, 4, 0, 0};  // ACPI index 4: CRT
  EXPECT_EQ(ZtgmGetChildDescriptor(adapter, &byIndex, &record), 1246u);
  EXPECT_EQ(record.kind, 1u);
  EXPECT_EQ(record.id, CRT);
  EXPECT_EQ(record.edid[1], 0xFF);
  ChildDescriptorRequest unknownIndex = {20, 256, 12, 0, 0};
  EXPECT_EQ(ZtgmGetChildDescriptor(adapter, &unknownIndex, &record), 1248u);
  EXPECT_EQ(ZtgmGetChildDescriptorByDevice(adapter, &byIndex, &record, DVI), 123u);
}

// ---------------------------------------------------------------- hot-plug ports
TEST_F(Children, HotPlugPortNumbering) {
  struct Row {
    uint32_t bit, index, port;
  } rows[] = {{0x40000, 0, 0}, {0x200000, 1, 1}, {0x100000, 2, 3}, {0x80000, 3, 4}, {0x1000000, 4, 8}, {0x2000000, 5, 9}};
  for (const Row& r : rows) {
    EXPECT_EQ(ZtgmHpdInterruptToPortIndex(r.bit), r.index);
    EXPECT_EQ(ZtgmHpdInterruptToPortNumber(r.bit), r.port);
    EXPECT_EQ(ZtgmHpdPortToInterruptBit(r.port), r.bit);
  }
  // Several bits name the first row that matches; none gives index 0.
  EXPECT_EQ(ZtgmHpdInterruptToPortIndex(0x2000000 | 0x80000), 3u);
  EXPECT_EQ(ZtgmHpdInterruptToPortIndex(0x100000 | 0x200000), 1u);
  EXPECT_EQ(ZtgmHpdInterruptToPortIndex(0x1), 0u);
  EXPECT_EQ(ZtgmHpdInterruptToPortNumber(0x1), 0xFFFFFFFFu);
  EXPECT_EQ(ZtgmHpdPortToInterruptBit(2), 0u);
  EXPECT_EQ(ZtgmHpdPortToInterruptBit(5), 0u);

  Boot({Output(CRT, true), Output(DVI, true, {}, 1), Output(HDMI1, false, {}, 1), Output(DP5, false, {}, 8)});
  EXPECT_EQ(ZtgmDevicesOfHpdPort(adapter, 1), DVI | HDMI1);
  EXPECT_EQ(ZtgmDevicesOfHpdPort(adapter, 8), DP5);
  EXPECT_EQ(ZtgmDevicesOfHpdPort(adapter, 0xFFFFFFFFu), 0u);  // CRT has no port
}

}  // namespace
}  // namespace k3_test
