// The polling thread of the analogue outputs, driven through a start of the
// graphics-kernel stand-in: a monitor taken from or attached to the CRT, or
// exchanged, reaches the graphics kernel and the control utility within a
// tick; pauses keep the thread off the video-BIOS library; the chip-14
// detection keeps a monitor without an EDID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/power_management.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

constexpr uint32_t CRT = 0x1, CRT2 = 0x40, DVI = 0x20;

std::string g_messages;
void collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text && message->Level == 0) g_messages += message->Text;
}
const ZtgmWppController kCollector = {collect, nullptr, ZTGM_WPP_FLAG_TEXT, 5};

class Polling : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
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
    if (a_) {
      EXPECT_EQ(dxgkStopAdapter(a_), STATUS_SUCCESS);
      EXPECT_EQ(c()->pollingThread, nullptr);
      EXPECT_EQ(dxgkRemoveAdapter(a_), STATUS_SUCCESS);
    }
    EXPECT_TRUE(ntosWaitSystemThreadsIdle());
    EXPECT_EQ(ntosSystemThreadCount(), 0u);
    ZtgmWppAttachController(nullptr);
    ZtgmWppStop();
    dxgkUnloadDriver();
    if (hw_) adapterDestroy(hw_);
  }

  // Starts the adapter with CRT polling switched on in the registry.
  void Start(uint16_t deviceId = 0x9045, uint32_t supported = CRT | DVI) {
    AdapterBoard board = adapterDefaultBoard();
    board.deviceId = deviceId;
    hw_ = adapterCreate(board);
    ASSERT_NE(hw_, nullptr);
    biosBoard().supportedDevices = supported;
    ASSERT_EQ(dxgkAddAdapter(hw_, &a_), STATUS_SUCCESS);
    regSetDword(dxgkRegistryPath(a_), "ZTGDW_DEVICE_POLLING_SUPPORT", 1);
    ASSERT_EQ(dxgkStartAdapter(a_), STATUS_SUCCESS);
    ASSERT_EQ(c()->pollingThreadRunning, 1u);
    ASSERT_EQ(ZtgmGetDeviceContextFromDeviceType(c(), CRT)->hpdAwareness, 2u);
    for (auto& pair : events_)
      for (KEVENT& e : pair) KeInitializeEvent(&e, NotificationEvent, FALSE);
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 2; ++k) c()->utilityEvents[p][k] = &events_[p][k];
    logged_ = dxgkChildStatusLog(a_).size();
    g_messages.clear();
  }
  AdapterContext* c() const { return static_cast<AdapterContext*>(dxgkMiniportContext(a_)); }
  // Runs the virtual clock one polling interval at a time.
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
      ntosAdvanceClock(500);
      ASSERT_TRUE(ntosWaitSystemThreadsIdle());
    }
  }
  // The indications since the last call, as "uid+" / "uid-".
  std::string Told() {
    const std::vector<DXGK_CHILD_STATUS> log = dxgkChildStatusLog(a_);
    std::string out;
    for (size_t i = logged_; i < log.size(); ++i)
      out += std::to_string(log[i].ChildUid) + (log[i].HotPlug.Connected ? "+ " : "- ");
    logged_ = log.size();
    return out;
  }
  BiosOutput& Crt() { return *biosOutput(CRT); }
  bool Signalled(int pair, int kind) { return KeReadStateEvent(&events_[pair][kind]) != 0; }

  DRIVER_OBJECT driver_{};
  ZtAdapter* hw_ = nullptr;
  DxgkAdapter* a_ = nullptr;
  KEVENT events_[2][2]{};
  size_t logged_ = 0;
};

// Taken away, attached again, exchanged: each is told once, the exchange as
// a loss followed by a new monitor; the graphics kernel's EDID read after
// the exchange ends the reports.
TEST_F(Polling, CrtChangesReachTheGraphicsKernelAndTheUtility) {
  Start();
  EXPECT_EQ(c()->connectedDevices & CRT, CRT);
  Crt().connected = false;
  Ticks(1);  // the first tick polls CRT2, which this board lacks
  EXPECT_EQ(Told(), "");
  Ticks(1);
  EXPECT_EQ(Told(), "1- ");
  EXPECT_EQ(c()->connectedDevices & CRT, 0u);
  EXPECT_EQ(g_messages, "ZtgQueryNonInterruptDeviceStatus(): Device  = 0x1 Connected status changed to 0 .\n");
  EXPECT_EQ(static_cast<uint32_t>(c()->hotPlugStatus) & 0xC0000000u, 0x40000000u);
  EXPECT_TRUE(Signalled(0, 1));
  EXPECT_TRUE(Signalled(1, 1));
  EXPECT_FALSE(Signalled(0, 0));
  dxgkProcessChildIndications(a_);
  Ticks(4);
  EXPECT_EQ(Told(), "");

  // The same monitor back.
  Crt().connected = true;
  g_messages.clear();
  Ticks(2);
  EXPECT_EQ(Told(), "1+ ");
  EXPECT_EQ(g_messages, "ZtgQueryNonInterruptDeviceStatus(): Device  = 0x1 Connected status changed to 1 .\n");
  EXPECT_EQ(static_cast<uint32_t>(c()->hotPlugStatus) & 0xC0000000u, 0xC0000000u);
  EXPECT_TRUE(Signalled(0, 0));
  EXPECT_TRUE(Signalled(1, 0));
  EXPECT_EQ(dxgkProcessChildIndications(a_), 1u);
  Ticks(4);
  EXPECT_EQ(Told(), "");

  // Another monitor in its place.
  Crt().edid = biosMakeEdid(1600, 1200, 60, false);
  Ticks(2);
  EXPECT_EQ(Told(), "1- 1+ ");
  dxgkProcessChildIndications(a_);
  bool learnt = false;
  for (const DxgkChildDevice& child : dxgkChildDevices(a_))
    if (child.descriptor.ChildUid == CRT) learnt = child.connected && child.edid.size() >= 128 && child.edid[56] == 0x40;
  EXPECT_TRUE(learnt) << "1600 = 0x640: byte 56 of the EDID read after the exchange";
  Ticks(4);
  EXPECT_EQ(Told(), "");
}

// CRT and CRT2 take turns: CRT2 first, then CRT.
TEST_F(Polling, TheTwoAnalogueOutputsTakeTurns) {
  BiosOutput crt2 = Crt();
  crt2.device = CRT2;
  crt2.connected = false;
  biosBoard().outputs.push_back(crt2);
  Start(0x9045, CRT | CRT2 | DVI);
  ASSERT_EQ(ZtgmGetDeviceContextFromDeviceType(c(), CRT2)->hpdAwareness, 2u);
  Crt().connected = false;
  biosOutput(CRT2)->connected = true;
  Ticks(1);
  EXPECT_EQ(Told(), "64+ ");
  Ticks(1);
  EXPECT_EQ(Told(), "1- ");
}

// While paused the thread asks the library nothing; pauses nest; a resume
// with no pause before it does not leave a later pause waiting for ever.
TEST_F(Polling, PausesNestAndKeepTheThreadOffTheLibrary) {
  Start();
  ZtgmPauseDevicePollingThread(c());
  ZtgmPauseDevicePollingThread(c());
  EXPECT_EQ(c()->pollingPauseCount, 2);
  Crt().connected = false;
  biosClearCallLog();
  Ticks(4);
  EXPECT_EQ(biosCallLog().size(), 0u);
  ZtgmResumeDevicePollingThread(c());
  Ticks(4);
  EXPECT_EQ(Told(), "");
  ZtgmResumeDevicePollingThread(c());
  Ticks(2);
  EXPECT_EQ(Told(), "1- ");

  ZtgmResumeDevicePollingThread(c());
  ZtgmResumeDevicePollingThread(c());
  EXPECT_EQ(c()->pollingPauseCount, 0);
  ZtgmPauseDevicePollingThread(c());  // returns at the thread's next tick
  EXPECT_EQ(c()->pollingPauseCount, 1);
  ZtgmResumeDevicePollingThread(c());
}

// Chip 14 asks the load test; a monitor without a valid EDID that the test
// no longer sees stays connected, one with an EDID is lost.
TEST_F(Polling, Chip14KeepsAConnectedMonitorWithoutEdid) {
  Crt().edid.clear();
  Start(0x6122);
  ASSERT_EQ(c()->genericChipId, 14u);
  ASSERT_EQ(c()->connectedDevices & CRT, CRT);
  ASSERT_EQ(ZtgmGetDeviceContextFromDeviceType(c(), CRT)->edidValid, 0u);
  Crt().connected = false;
  biosClearCallLog();
  Ticks(4);
  EXPECT_EQ(Told(), "");
  EXPECT_EQ(c()->connectedDevices & CRT, CRT);
  EXPECT_GE(biosCallCount("CBiosNonDestructiveDeviceDetect"), 2u);

  // With an EDID the output goes.
  Crt().connected = true;
  Crt().edid = biosMakeEdid(1280, 1024, 60, false);
  Ticks(2);
  EXPECT_EQ(Told(), "1- 1+ ");  // the EDID now read: another monitor
  dxgkProcessChildIndications(a_);
  // A load test that fails is no change.
  biosRemoveFunction("CBiosNonDestructiveDeviceDetect");
  Crt().connected = false;
  Ticks(4);
  EXPECT_EQ(Told(), "");
  EXPECT_EQ(c()->connectedDevices & CRT, CRT);
  biosRestoreFunctions();
  Ticks(2);
  EXPECT_EQ(Told(), "1- ");
  EXPECT_EQ(c()->connectedDevices & CRT, 0u);
}

}  // namespace

namespace {

// The adapter the graphics kernel adds is the library's chip: a monitor
// taken from or attached to the chip's connector alone reaches the graphics
// kernel, the board's record of the output unchanged; a removed adapter is
// forgotten.
TEST_F(Polling, TheChipsConnectorIsWhatTheLibrarySenses) {
  Start();
  EXPECT_EQ(biosBoard().chip, hw_);
  ASSERT_TRUE(adapterUnplugMonitor(hw_, CRT));
  Ticks(2);
  EXPECT_EQ(Told(), "1- ");
  EXPECT_TRUE(Crt().connected);
  const std::vector<uint8_t> edid = biosMakeEdid(1600, 1200, 60, false);
  ASSERT_TRUE(adapterPlugMonitor(hw_, CRT, edid.data(), static_cast<uint32_t>(edid.size())));
  Ticks(2);
  EXPECT_EQ(Told(), "1+ ");
  dxgkProcessChildIndications(a_);
  bool learnt = false;
  for (const DxgkChildDevice& child : dxgkChildDevices(a_))
    if (child.descriptor.ChildUid == CRT) learnt = child.connected && child.edid.size() >= 128 && child.edid[56] == 0x40;
  EXPECT_TRUE(learnt) << "1600 = 0x640: byte 56 of the EDID the graphics kernel read";
  // Exchanged for a monitor whose EDID is refused, then back: each read
  // of the graphics kernel judges the EDID it gets.
  std::vector<uint8_t> bad = biosMakeEdid(1024, 768, 60, false);
  ++bad[127];
  const std::vector<uint8_t>* const monitors[] = {&bad, &edid};
  for (const std::vector<uint8_t>* monitor : monitors) {
    ASSERT_TRUE(adapterPlugMonitor(hw_, CRT, monitor->data(), static_cast<uint32_t>(monitor->size())));
    Ticks(2);
    EXPECT_EQ(Told(), "1- 1+ ");
    dxgkProcessChildIndications(a_);
    for (const DxgkChildDevice& child : dxgkChildDevices(a_))
      if (child.descriptor.ChildUid == CRT) {
        EXPECT_EQ(child.edidRefused, monitor == &bad);
        EXPECT_EQ(child.edid.size(), monitor == &bad ? 0u : 128u);
      }
  }
  EXPECT_EQ(dxgkStopAdapter(a_), STATUS_SUCCESS);
  EXPECT_EQ(dxgkRemoveAdapter(a_), STATUS_SUCCESS);
  a_ = nullptr;
  EXPECT_EQ(biosBoard().chip, nullptr);
}

// A monitor whose EDID block does not sum to 0 modulo 256: the graphics
// kernel refuses that block and the ones after it, and keeps the monitor.
TEST_F(Polling, TheGraphicsKernelRefusesAnEdidBlockWithABadChecksum) {
  constexpr uint32_t HDMI1 = 0x1000;
  std::vector<uint8_t> good = biosMakeEdid(1920, 1080, 60, true);
  good[126] = 1;  // one extension block
  good[127] = static_cast<uint8_t>(good[127] - 1);
  std::vector<uint8_t> extension(128, 0);
  extension[0] = 0x02;
  extension[1] = 0x03;
  extension[127] = 0xFB;  // 0x02 + 0x03 + 0xFB = 0x100
  good.insert(good.end(), extension.begin(), extension.end());
  struct Case {
    uint32_t badByte;  // the byte made one larger (0: none)
    size_t kept;
    bool refused;
  } cases[] = {{0, 256, false}, {127, 0, true}, {255, 128, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.badByte);
    TearDown();
    a_ = nullptr;
    hw_ = nullptr;
    SetUp();
    BiosOutput& hdmi = *biosOutput(HDMI1);
    hdmi.connected = true;
    hdmi.edid = good;
    if (k.badByte) ++hdmi.edid[k.badByte];
    Start(0x9045, CRT | DVI | HDMI1);
    bool seen = false;
    for (const DxgkChildDevice& child : dxgkChildDevices(a_)) {
      if (child.descriptor.ChildUid != HDMI1) continue;
      seen = true;
      EXPECT_TRUE(child.connected);
      EXPECT_EQ(child.edidRefused, k.refused);
      ASSERT_EQ(child.edid.size(), k.kept);
      for (size_t i = 0; i < k.kept; ++i) ASSERT_EQ(child.edid[i], hdmi.edid[i]) << i;
    }
    EXPECT_TRUE(seen);
  }
}

}  // namespace
