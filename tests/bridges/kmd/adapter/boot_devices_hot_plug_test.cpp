// Hot plug: the examination of a port's outputs, the child-status
// indications and the control utility's events, the DPC chain with its
// delay timer, DisplayPort event types, and the ignore window.
#include <cstring>
#include <string>
#include <vector>

#include <dxgk/dxgkrnl.h>

#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/child_devices.h"
#include "adapter/device_detection.h"
#include "bios_binding_fixture.h"
#include "ntos_control.h"

namespace k3_test {
namespace {

// Drives the adapter's hot plug path on a simulated board: the fixture boots a list of outputs, a
// test flips an output's connected flag, then calls the port examination or a DPC directly.
// Effects are read back from the adapter's own words, from the child-status callback, which
// appends to a global list, and from the utility's events. Delays run on the simulated clock, so
// tests look one millisecond before the due time and again at it. Boot has to run before anything
// else in a test, as it binds the library, takes the baseline and empties the records.
constexpr uint32_t CRT = 0x1, DVI = 0x20, HDMI1 = 0x1000, DP5 = 0x8000, DP6 = 0x10000;

// Global because the callback is a plain function that ignores its handle. Boot empties it at its
// end, so entries do not carry over from one test to the next.
std::vector<DXGK_CHILD_STATUS> g_indicated;
// Stores a copy, since the structure behind the pointer belongs to the caller and need not outlive
// the call.
NTSTATUS Indicate(HANDLE, PDXGK_CHILD_STATUS status) {
  g_indicated.push_back(*status);
  return STATUS_SUCCESS;
}

// Only an output that starts connected gets an EDID. One that a test connects later by its flag
// alone keeps an empty EDID.
ztplat::BiosOutput Output(uint32_t device, bool connected, uint32_t hpdPort) {
  ztplat::BiosOutput o;
  o.device = device;
  o.connected = connected;
  o.hpdPort = hpdPort;
  if (connected) o.edid = ztplat::biosMakeEdid(1920, 1080, 60, true);
  return o;
}

// The change lines are printed at level 0.
std::string g_levelZero;
void CollectLevelZero(PVOID, const ZtgmWppMessage* message) {
  if (message->Text && message->Level == 0) g_levelZero += message->Text;
}
const ZtgmWppController kLevelZero = {CollectLevelZero, nullptr, 0xFFFFFFFFu, 255};

// The adapter holds raw pointers to the DPCs, the timer and the events that live in this fixture,
// so TearDown has to quiet them before the base class takes the adapter down.
class HotPlug : public BareAdapter {
 protected:
  void Boot(std::vector<ztplat::BiosOutput> outputs) {
    ztplat::BiosBoard& board = ztplat::biosBoard();
    board.outputs = std::move(outputs);
    board.supportedDevices = 0;
    // The supported set is the OR of the outputs' bits, so CRT with DVI gives 0x21. It is built
    // before the adapter, and the adapter's own mask is then set to the same value.
    for (const ztplat::BiosOutput& o : board.outputs) board.supportedDevices |= o.device;
    Build(ztplat::adapterDefaultBoard());
    adapter->supportedDeviceMask = board.supportedDevices;
    ASSERT_TRUE(Bind());
    callbacks.DxgkCbIndicateChildStatus = Indicate;
    adapter->featureFlags |= kFeatureFlagDeviceInfo;
    ZtgmGetSupportedDevicesInfo(adapter);
    ULONG found = 0;
    // This first detection sets the baseline. Later examinations report differences from it, which
    // is why a CRT connected here stays in the set without being examined again.
    ASSERT_EQ(ZtgmBiosGetDevicesStatusDefault(adapter, adapter->supportedDeviceMask, &found, 0), 0u);
    // The DPCs and the timer the adapter initialisation creates.
    for (auto [slot, routine] : {std::pair{&adapter->hotPlugNotifyDpc, &ZtKHotPlugNotifyDpc},
                                 {&adapter->hotPlugNotifyUtilityDpc, &ZtKHotPlugNotifyUtilityDpc},
                                 {&adapter->hotPlugDpc, &ZtKHotPlugDpc}}) {
      *slot = &dpcs_[slot - &adapter->hotPlugNotifyDpc];
      ZtgmInitializeDpc(*slot, routine, adapter);
    }
    KeInitializeTimerEx(&timer_, NotificationTimer);
    adapter->hotPlugTimer = &timer_;
    // Notification events stay signalled until they are reset, so a test can read the same event
    // several times.
    for (auto& pair : events_)
      for (KEVENT& e : pair) KeInitializeEvent(&e, NotificationEvent, FALSE);
    // Comes last, so that indications and prints made while booting do not enter the exact
    // comparisons of the tests.
    g_indicated.clear();
    ClearPrinted();
  }
  void TearDown() override {
    // The timer is cancelled before the queue is run, so it cannot queue another DPC afterwards.
    // DPCs already queued then run while the adapter still exists. The null checks cover a test
    // that ended before Boot set the timer.
    if (adapter && adapter->hotPlugTimer) KeCancelTimer(adapter->hotPlugTimer);
    ztplat::ntosRunDpcs();
    BareAdapter::TearDown();
  }
  // Gives a test a second, unbooted adapter. The pointers are cleared between teardown and setup
  // so nothing refers to the old one, and the caller must call Boot again.
  void Fresh() {
    TearDown();
    adapter = nullptr;
    hardware = nullptr;
    SetUp();
  }
  // Registration is separate from Boot because the adapter also has to work with null event
  // pointers. The second index is the kind of event: 0 is plug-in.
  void RegisterEvents() {
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 2; ++k) adapter->utilityEvents[p][k] = &events_[p][k];
  }
  bool Signalled(int pair, int kind) { return KeReadStateEvent(&events_[pair][kind]) != 0; }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
  // Writes the indications in order of arrival, each as the decimal child id and a sign: DVI
  // (0x20) connected becomes "32+ ".
  std::string Indications() const {
    std::string out;
    for (const DXGK_CHILD_STATUS& s : g_indicated)
      out += std::to_string(s.ChildUid) + (s.HotPlug.Connected ? "+" : "-") + " ";
    return out;
  }

  // Indexed by a DPC pointer's distance from hotPlugNotifyDpc in the adapter. The three pointer
  // fields must therefore lie side by side, with that one first.
  KDPC dpcs_[3]{};
  KTIMER timer_{};
  KEVENT events_[2][2]{};
};

TEST_F(HotPlug, ExaminingAPortIndicatesEachChangeAndSignalsTheUtility) {
  // DVI and HDMI1 share HPD port 1; the CRT has none.
  Boot({Output(CRT, true, 0xFFFFFFFFu), Output(DVI, false, 1), Output(HDMI1, true, 1)});
  RegisterEvents();
  // DVI and HDMI1 swap states on the same port, so a single examination has to report one arrival
  // and one removal.
  ztplat::biosBoard().outputs[1].connected = true;
  ztplat::biosBoard().outputs[2].connected = false;
  ULONG in = 7, out = 7;
  g_levelZero.clear();
  ZtgmWppAttachController(&kLevelZero);
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 1, &in, &out), 1);
  // Attached again before the checks, so later messages no longer go to g_levelZero.
  ZtgmWppAttachController(&detail::g_controller);
  EXPECT_EQ(g_levelZero,
            "ZtKHPDDeviceDetect: Detection found device 0x00000020 pluged in\n"
            "ZtKHPDDeviceDetect: Detection found device 0x00001000 pluged out\n");
  EXPECT_EQ(in, DVI);
  EXPECT_EQ(out, HDMI1);
  // The CRT bit survives because an examination replaces only the state of the outputs on its own
  // port.
  EXPECT_EQ(adapter->connectedDevices, CRT | DVI);
  EXPECT_EQ(Indications(), "32+ 4096- ");
  // The plug-in and the removal together leave the two top bits set. The field is a signed LONG,
  // hence the cast before comparing.
  EXPECT_EQ(static_cast<uint32_t>(adapter->hotPlugStatus), 0xC0000000u);
  for (int pair = 0; pair < 2; ++pair) {
    EXPECT_TRUE(Signalled(pair, 0));
    EXPECT_TRUE(Signalled(pair, 1));
  }

  // Nothing changed: no indication, and a port without outputs examines nothing.
  g_indicated.clear();
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 1, &in, &out), 1);
  EXPECT_EQ(in | out, 0u);
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 4, &in, &out), 1);
  EXPECT_EQ(Indications(), "");
  // The library failing: the event is skipped and nothing changes.
  ztplat::biosBoard().outputs[1].connected = false;
  void* extension = adapter->cbiosExtension;
  // A null extension makes the library call fail. The pointer is put back straight after the call,
  // since later work on the adapter needs it.
  adapter->cbiosExtension = nullptr;
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 1, &in, &out), 0);
  adapter->cbiosExtension = extension;
  EXPECT_EQ(in | out, 0u);
  // DVI still counts as connected although the board now has it unplugged: a failed query must not
  // be taken for a removal.
  EXPECT_EQ(adapter->connectedDevices, CRT | DVI);
  EXPECT_EQ(Indications(), "");
}

TEST_F(HotPlug, BypassedAndPackedPixelAdapters) {
  Boot({Output(DVI, false, 1)});
  RegisterEvents();
  adapter->bypassHpdNotification = 1;
  ztplat::biosBoard().outputs[0].connected = true;
  ULONG in = 0, out = 0;
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 1, &in, &out), 1);
  // The connected set follows; the graphics kernel and the utility hear nothing.
  EXPECT_EQ(in, DVI);
  EXPECT_EQ(adapter->connectedDevices, DVI);
  EXPECT_EQ(Indications(), "");
  EXPECT_EQ(adapter->hotPlugStatus, 0);
  EXPECT_FALSE(Signalled(0, 0));

  // Packed-pixel adapters process no hot plug at all.
  adapter->bypassHpdNotification = 0;
  // The bypass is switched off first, so the silence that follows can come only from the
  // packed-pixel feature.
  adapter->featureByte |= kFeaturePackedPixel;
  ztplat::biosBoard().outputs[0].connected = false;
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 1, &in, &out), 1);
  EXPECT_EQ(in | out, 0u);
  // The set keeps DVI although the board has unplugged it, and the call still returns 1.
  EXPECT_EQ(adapter->connectedDevices, DVI);
  EXPECT_EQ(Indications(), "");
}

TEST_F(HotPlug, DisplayPortEventTypes) {
  Boot({Output(DP5, false, 8), Output(DP6, false, 9)});
  struct Row {
    uint32_t type;
    UCHAR result;
    const char* message;
  } rows[] = {
      {1, 0, "ZtKHPDDeviceDetect: HpdType = CBIOS_TEST_EDID_READ, need to reconstruct mode list and set device preferred "
             "mode.\n"},
      {2, 0, "ZtKHPDDeviceDetect: HpdType = 2, need to skip this HPD event.\n"},
      {3, 0, "ZtKHPDDeviceDetect: HpdType = 3, need to skip this HPD event.\n"},
      {4, 0, "ZtKHPDDeviceDetect: HpdType = CBIOS_TEST_PATTERN, need to reconstruct mode list and set specified mode.\n"},
  };
  // Connected before the loop, so an event that was examined instead of skipped would show up in
  // the connected set.
  ztplat::biosBoard().outputs[0].connected = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    ztplat::biosBoard().hpdType = r.type;
    ClearPrinted();
    ULONG in = 7, out = 7;
    EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 8, &in, &out), r.result);
    EXPECT_TRUE(Has(r.message));
    // The type is recorded even when the event itself is skipped.
    EXPECT_EQ(adapter->lastHpdType, r.type);
    EXPECT_EQ(in | out, 0u);
    EXPECT_EQ(adapter->connectedDevices, 0u);
  }
  EXPECT_EQ(Indications(), "");
  // An ordinary change: DP5 and DP6 take the library's answer.
  ztplat::biosBoard().hpdType = 0;
  ULONG in = 0, out = 0;
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 8, &in, &out), 1);
  // The skipped events left the connected set empty, so DP5's arrival is still pending and is
  // found now.
  EXPECT_EQ(in, DP5);
  EXPECT_EQ(adapter->connectedDevices, DP5);
  EXPECT_EQ(Indications(), "32768+ ");
  // The library refusing: the event is skipped.
  void* extension = adapter->cbiosExtension;
  adapter->cbiosExtension = nullptr;
  EXPECT_EQ(ZtKHPDDeviceDetect(adapter, 9, &in, &out), 0);
  adapter->cbiosExtension = extension;
  EXPECT_TRUE(Has("ZtKHPDDeviceDetect: CBiosHpdQueryDeviceStatus return error!\n"));
}

TEST_F(HotPlug, DpcChainExaminesThePortAfterTheDelay) {
  Boot({Output(DVI, false, 1), Output(HDMI1, false, 3)});
  // In the 0x900F and 0x6122 rows the delay value counts 100 ns units, so 500000 gives 50 ms and
  // 2000000 gives 200 ms. The 0x110F row waits 50 ms and the 0x1234 row 500 ms whatever their
  // value would give.
  struct Row {
    uint32_t family, delayValue;
    uint32_t latched;
    uint32_t dueMs;
  } rows[] = {{0x900F, 500000, 0x200000, 50},  {0x900F, 2000000, 0x200000, 200}, {0x110F, 2000000, 0x100000, 50},
              {0x6122, 1000000, 0x100000, 100}, {0x1234, 500000, 0x200000, 500}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.family) + " " + std::to_string(r.dueMs));
    adapter->familyDeviceId = r.family;
    adapter->hotplugDelayDuration = r.delayValue;
    // The examining DPC clears this word, so it shows whether that DPC has run yet.
    adapter->gpu.engine.hotPlugInterrupt = r.latched;
    ZtKHotPlugNotifyDpc(nullptr, adapter, nullptr, nullptr);
    EXPECT_TRUE(Has("ZtKHotPlugNotifyDpc() entered.\n"));
    ztplat::ntosAdvanceClock(r.dueMs - 1);
    EXPECT_EQ(adapter->gpu.engine.hotPlugInterrupt, r.latched) << "examined early";
    ztplat::ntosAdvanceClock(1);
    EXPECT_EQ(adapter->gpu.engine.hotPlugInterrupt, 0u);
    EXPECT_EQ(adapter->pendingHpdPort, ZtgmHpdInterruptToPortNumber(r.latched));
  }
  // On 0x6122 a latched CRT port keeps 500 ms.
  Fresh();
  Boot({Output(CRT, false, 0), Output(DVI, false, 1)});
  adapter->familyDeviceId = 0x6122;
  // For another port this value would give 50 ms on this family. The CRT's bit 0x40000 in the
  // latched word overrides it.
  adapter->hotplugDelayDuration = 500000;
  adapter->gpu.engine.hotPlugInterrupt = 0x40000;
  ZtKHotPlugNotifyDpc(nullptr, adapter, nullptr, nullptr);
  ztplat::ntosAdvanceClock(499);
  EXPECT_EQ(adapter->gpu.engine.hotPlugInterrupt, 0x40000u);
  ztplat::ntosAdvanceClock(1);
  EXPECT_EQ(adapter->gpu.engine.hotPlugInterrupt, 0u);

  // A latched word naming no port is printed and dropped.
  adapter->gpu.engine.hotPlugInterrupt = 0x10;
  ZtKHotPlugDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_TRUE(Has("ZtKHotPlugDpc: Bad GpioMask: hAdapter->HotPlugInterrupt == 0x00000010!!\n"));
  // Unlike a word that names a port, this one stays latched.
  EXPECT_EQ(adapter->gpu.engine.hotPlugInterrupt, 0x10u);
}

TEST_F(HotPlug, MissedEventMakesTheUtilityEnumerateOneSecondLater) {
  Boot({Output(DVI, false, 1)});
  RegisterEvents();
  // Both bits are set beforehand so that the utility DPC's reset to 0 can be seen.
  adapter->hotPlugStatus = static_cast<LONG>(0xC0000000u);
  // An interrupt with no change: the utility DPC runs one second later.
  adapter->gpu.engine.hotPlugInterrupt = 0x200000;
  // Calling the second DPC directly leaves out the first delay, so the clock below measures only
  // the one-second wait.
  ZtKHotPlugDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_TRUE(Has("ZtKHotPlugDpc left\n"));
  EXPECT_EQ(adapter->pendingHpdPort, 1u);
  ztplat::ntosAdvanceClock(999);
  EXPECT_FALSE(Signalled(0, 0));
  ztplat::ntosAdvanceClock(1);
  EXPECT_TRUE(Has("ZtKHotPlugNotifyUtilityDpc: HPD device missed, notify utility to enumarate all connect status.\n"));
  EXPECT_EQ(adapter->hotPlugStatus, 0);
  EXPECT_TRUE(Signalled(0, 0));
  EXPECT_TRUE(Signalled(1, 0));
  // Only the plug-in event of each pair is set, and that is enough to make the utility enumerate.
  EXPECT_FALSE(Signalled(0, 1));
  EXPECT_EQ(adapter->pendingHpdPort, 0u);

  // Without registered plug-in events, or with a change, no second look.
  for (auto& pair : adapter->utilityEvents) pair[0] = nullptr;
  ClearPrinted();
  adapter->gpu.engine.hotPlugInterrupt = 0x200000;
  ZtKHotPlugDpc(nullptr, adapter, nullptr, nullptr);
  // Twice the one-second wait, so a timer started by mistake would have fired.
  ztplat::ntosAdvanceClock(2000);
  EXPECT_FALSE(Has("ZtKHotPlugNotifyUtilityDpc"));
}

TEST_F(HotPlug, IgnoreWindowAfterAModeSet) {
  Boot({Output(DVI, true, 1), Output(HDMI1, true, 3), Output(CRT, true, 0xFFFFFFFFu)});
  // HDMI1 is connected but not lit. The window covers lit outputs that have a port, which leaves
  // only DVI.
  adapter->currentDevices = DVI | CRT;
  GpuEngineState& e = adapter->gpu.engine;
  for (int64_t& stamp : e.hotPlugStamp) stamp = 0;
  ztplat::ntosAdvanceClock(100);
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  // The last argument is in seconds and is stored in milliseconds, 3 becoming 3000. The simulated
  // clock stands still between the time query and this call, so the stamp can be compared exactly.
  ZtgmSetHotPlugIgnoreWindow(adapter, 0, 3);
  EXPECT_EQ(e.hotPlugIgnoreMs, 3000u);
  EXPECT_EQ(e.hotPlugStamp[1], now.QuadPart);  // DVI's port 1 is index 1
  EXPECT_EQ(e.hotPlugStamp[2], 0);             // HDMI1 is not lit
  EXPECT_EQ(e.hotPlugStamp[0], 0);             // the CRT has no port
}

}  // namespace
}  // namespace k3_test
