// Power states driven through the graphics-kernel stand-in: adapter round
// trips D0 -> low power -> D0 for each state code with what must survive
// (share buffer, GART entries, chip registers, the sequencer address pair),
// the display outputs' requests and the power-setting notification.
#include <algorithm>
#include <cstring>

#include "command_window_control.h"
#include "power_fixture.h"

namespace {

using namespace power_test;

constexpr ULONG kAdapter = 0xFFFFFFFFu;

struct RoundTrip {
  const char* name;
  DEVICE_POWER_STATE state;
  POWER_ACTION action;
  uint32_t code;         // the state code applied
  uint32_t flagsDown;    // power flag word after the power-down
  uint32_t posts;        // re-POSTs at the power-up
  uint32_t engineInits;  // engine initialisation table written again
  bool saved;            // share buffer, GART and chip registers come back
};

const RoundTrip kRoundTrips[] = {
    {"Standby", PowerDeviceD1, PowerActionSleep, 2, 0x10, 0, 1, true},
    {"Suspend", PowerDeviceD2, PowerActionSleep, 3, 0x20, 0, 0, true},
    {"PowerOff", PowerDeviceD3, PowerActionNone, 4, 0x81, 1, 0, true},
    {"HibernateFromD3", PowerDeviceD3, PowerActionHibernate, 5, 0x41, 1, 0, true},
    {"HibernateFromD1", PowerDeviceD1, PowerActionHibernate, 5, 0x41, 1, 0, true},
    {"Shutdown", PowerDeviceD3, PowerActionShutdown, 6, 0x00, 0, 0, false},
    {"ShutdownOff", PowerDeviceD2, PowerActionShutdownOff, 6, 0x00, 0, 0, false},
};

class PowerStates : public PoweredAdapter {};

TEST_F(PowerStates, AdapterRoundTripsKeepWhatWasSaved) {
  static const uint8_t kA[4] = {0x94, 0x96, 0x97, 0x98};
  static const uint8_t kB[4] = {0x95, 0x99, 0x9A, 0x9B};
  for (const RoundTrip& k : kRoundTrips) {
    SCOPED_TRACE(k.name);
    start();
    biosClearCallLog();
    ZtgmStubLogReset();
    adapterCommandWindowClear(hw_);
    messages().clear();
    for (size_t i = 0; i < share_.size(); ++i) share_[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> shareBefore = share_;
    for (size_t i = 0; i < gart_.size(); ++i) gart_[i] = 0x1000u * (i + 1) | 3u;
    const std::vector<uint32_t> gartBefore = gart_;
    // Boot values of two registers restored after sleep and one after POST.
    c_->bootRegisterSnapshot[0x52] = 0x5A;          // type 0, index 0x52
    c_->bootRegisterSnapshot[0x100 + 0xD7] = 0x3C;  // type 8, index 0xD7
    c_->bootRegisterSnapshot[0x68] = 0x21;          // type 0, index 0x68
    c_->seqGartBufferPresent = 1;
    c_->seqGartBufferGpu = 0x2C000000;  // bits 28-29 in use
    c_->seqGartBufferSize = 0x40000;
    std::memset(c_->deviceStateRecords, 0xAB, sizeof(c_->deviceStateRecords));
    const uint32_t bootA = c_->seqAddress[0], bootB = c_->seqAddress[1];
    // Something else in the sequencer pair before the power-down.
    ZtgmProgramSeqAddressRegisters(c_);

    ASSERT_EQ(power(kAdapter, k.state, k.action), STATUS_SUCCESS);
    EXPECT_EQ(c_->adapterPowerState, k.code);
    EXPECT_EQ(c_->adapterD0Request, k.code);
    EXPECT_EQ(c_->powerFlags, k.flagsDown);
    EXPECT_EQ(c_->poweredDown, k.code == 6 ? 0u : 1u);
    EXPECT_EQ(c_->deviceStateRecords[1][227], 0) << "device state records are zeroed";
    if (k.code >= 4) {
      EXPECT_EQ(seqAddress(kA), bootA);
      EXPECT_EQ(seqAddress(kB), bootB);
    }

    // Power is lost: the share buffer, the GART and the registers change.
    std::fill(share_.begin(), share_.end(), 0xEE);
    std::fill(gart_.begin(), gart_.end(), 0u);
    biosSetRegister(0, 0x52, 0x00);
    biosSetRegister(8, 0xD7, 0xFF);
    biosSetRegister(0, 0x68, 0x00);

    ASSERT_EQ(power(kAdapter, PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(c_->adapterD0Request, 1u);
    EXPECT_EQ(c_->powerFlags & 0xFF1u, 0u);
    EXPECT_EQ(biosCallCount("CBiosPost"), k.posts);
    // Each run of the engine table loads the default state once (0x25000003).
    const std::vector<uint32_t> words = adapterCommandWindowValues(hw_);
    EXPECT_EQ(static_cast<uint32_t>(std::count(words.begin(), words.end(), 0x25000003u)), k.engineInits);
    EXPECT_EQ(c_->stateFlagWord & 1u, k.code == 6 ? 0u : 1u);
    if (k.saved) {
      EXPECT_TRUE(std::equal(shareBefore.begin(), shareBefore.begin() + kShareSaveBytes, share_.begin()));
      EXPECT_EQ(share_[kShareSaveBytes], 0xEE) << "only the saved bytes come back";
      EXPECT_EQ(gart_, gartBefore);
      EXPECT_EQ(biosRegister(0, 0x52), 0x5A);
      EXPECT_EQ(biosRegister(8, 0xD7), 0x3C);
      EXPECT_NE(messages().find("Power-on after Sleep state.\n"), std::string::npos);
    } else {
      // Nothing was saved: nothing stale is copied back.
      EXPECT_EQ(share_[0], 0xEE);
      EXPECT_EQ(gart_[0], 0u);
      EXPECT_EQ(biosRegister(0, 0x52), 0x00);
    }
    EXPECT_EQ(biosRegister(0, 0x68), k.posts ? 0x21 : 0x00) << "restored after a re-POST only";
    // The sequencer pair points at the GART buffer again.
    EXPECT_EQ(seqAddress(kA), 0x2C000000u);
    EXPECT_EQ(seqAddress(kB), 0x2C040000u);
    EXPECT_NE(messages().find("Power-on for Adapter. \n"), std::string::npos);
    // Shutdown does not pause the polling thread on these systems, the
    // power-up resumes it all the same (noted, left as the transition does).
    if (k.code != 6) EXPECT_EQ(stubCount("ZtgmPauseDevicePollingThread"), stubCount("ZtgmResumeDevicePollingThread"));
    ASSERT_EQ(dxgkRemoveAdapter(a_), STATUS_SUCCESS);
    a_ = nullptr;
    c_ = nullptr;
  }
}

// The share buffer of a standby comes back, a second power-down without a
// power-up keeps the first save, and the port-80 trace brackets the DDI.
TEST_F(PowerStates, SecondPowerDownKeepsTheFirstSave) {
  start();
  regSetDword(dxgkRegistryPath(a_), "ZTGDW_EnablePort80Output", 1);
  c_->port80Output = 1;
  std::fill(share_.begin(), share_.end(), 0x11);
  ASSERT_EQ(power(kAdapter, PowerDeviceD1), STATUS_SUCCESS);
  std::fill(share_.begin(), share_.end(), 0x22);
  ASSERT_EQ(power(kAdapter, PowerDeviceD2), STATUS_SUCCESS);
  EXPECT_EQ(c_->powerFlags, 0x30u);
  ASSERT_EQ(power(kAdapter, PowerDeviceD0), STATUS_SUCCESS);
  EXPECT_EQ(share_[0], 0x11);
  const std::vector<uint8_t> codes = ntosPort80Codes();
  for (uint8_t code : {0x70, 0x71, 0x78, 0x79, 0x7A, 0x7D, 0x7E, 0x7F}) EXPECT_TRUE(contains(codes, code)) << int(code);
}

// After hibernate the primary adapter with a live chip skips the POST and
// checks the straps; a secondary adapter re-POSTs.
TEST_F(PowerStates, HibernateResumeChecksStrapsOnALiveChip) {
  struct Case {
    bool primary;
    uint32_t posts;
    uint32_t strapChecks;
  };
  for (const Case& k : {Case{true, 0, 1}, Case{false, 1, 1}}) {
    SCOPED_TRACE(k.primary);
    start();
    c_->primaryAdapter = k.primary ? 1 : 0;
    biosBoard().clocks = {{CBIOS_CLOCK_MCLK, 400u * 10000}, {CBIOS_CLOCK_ECLK, 500u * 10000}};
    adapterRegPoke(hw_, kAdapterVgaPort, 0x3C3, 1, 1);  // VGA enabled
    ASSERT_EQ(power(kAdapter, PowerDeviceD3, PowerActionHibernate), STATUS_SUCCESS);
    biosClearCallLog();
    ASSERT_EQ(power(kAdapter, PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(biosCallCount("CBiosPost"), k.posts);
    EXPECT_EQ(biosCallCount("CBiosCheckAndRestoreStrapReg"), k.strapChecks);
    EXPECT_EQ(biosLastSyncMode(), k.primary ? 0u : 1u);
    ASSERT_EQ(dxgkRemoveAdapter(a_), STATUS_SUCCESS);
    a_ = nullptr;
    c_ = nullptr;
  }
}

// Requests for display outputs: the library's device power call per state,
// outputs outside the supported set ignored, a D0 while the adapter is still
// flagged powered down runs the adapter's power-up first and counts it.
TEST_F(PowerStates, ChildRequests) {
  biosBoard().supportedDevices |= CBIOS_DEVICE_TV;
  start();
  struct Case {
    ULONG device;
    DEVICE_POWER_STATE state;
    uint32_t bx;          // 0x4F92 BX, 0 when no call
    uint32_t powerState;  // adapter power state after
  };
  const Case cases[] = {
      {CBIOS_DEVICE_CRT, PowerDeviceD1, 0x0101, 2},
      {CBIOS_DEVICE_CRT, PowerDeviceD2, 0x0201, 3},
      {CBIOS_DEVICE_DVI, PowerDeviceD3, 0x0401, 4},
      {CBIOS_DEVICE_LCD, PowerDeviceD3, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.device);
    c_->adapterPowerState = 1;
    biosClearCallLog();
    ASSERT_EQ(power(k.device, k.state), STATUS_SUCCESS);
    uint32_t bx = 0;
    for (const BiosCall& call : biosCallLog())
      if (call.name == "CBiosInt10" && call.arg0 == 0x4F92) bx = call.arg1;
    EXPECT_EQ(bx, k.bx);
    EXPECT_EQ(c_->adapterPowerState, k.powerState);
  }
  // With the platform's display-output list the output-power markers follow.
  int marker = 0;
  c_->acpiOutputList = &marker;
  ASSERT_EQ(power(CBIOS_DEVICE_CRT, PowerDeviceD3), STATUS_SUCCESS);
  EXPECT_EQ(c_->outputPowerMarkers[1], 1u);
  c_->outputPowerMarkers[0] = 1;
  ASSERT_EQ(power(CBIOS_DEVICE_CRT, PowerDeviceD0), STATUS_SUCCESS);
  EXPECT_EQ(c_->outputPowerMarkers[0], 0u);
  EXPECT_EQ(c_->outputPowerMarkers[1], 0u);
  ASSERT_EQ(power(CBIOS_DEVICE_CRT, PowerDeviceD2), STATUS_SUCCESS);
  ASSERT_EQ(power(kAdapter, PowerDeviceD0), STATUS_SUCCESS);
  EXPECT_EQ(c_->outputPowerMarkers[1], 0u);
  c_->acpiOutputList = nullptr;
  // TV off clears its register.
  biosSetRegister(0, 0x3D, 0x77);
  ASSERT_EQ(power(CBIOS_DEVICE_TV, PowerDeviceD3), STATUS_SUCCESS);
  EXPECT_EQ(biosRegister(0, 0x3D), 0);

  // Adapter off, then an output on: the adapter comes up first.
  ASSERT_EQ(power(kAdapter, PowerDeviceD3), STATUS_SUCCESS);
  biosClearCallLog();
  messages().clear();
  ASSERT_EQ(power(CBIOS_DEVICE_CRT, PowerDeviceD0), STATUS_SUCCESS);
  EXPECT_EQ(regDword("PowerTestRedoPostCount"), 1u);
  EXPECT_NE(messages().find("Power-on for Adapter. \n"), std::string::npos);
  EXPECT_EQ(biosCallCount("CBiosPost"), 1u);
  EXPECT_EQ(c_->powerFlags, 0u);
  EXPECT_EQ(c_->childD0Request, 1u);
}

// Unknown state codes are refused by the transition itself.
TEST_F(PowerStates, UnknownStateCodesAreRefused) {
  start();
  for (uint32_t code : {0u, 7u, 0xFFu}) {
    const ZtgmPowerRequest request = {{0, 0}, code};
    messages().clear();
    EXPECT_EQ(ZtgmSetPowerState(c_, 0xFFFFFFFFu, &request), 87u);
    EXPECT_EQ(ZtgmSetPowerState(c_, CBIOS_DEVICE_CRT, &request), 87u);
    EXPECT_NE(messages().find("Unknown power state.\n"), std::string::npos);
  }
  EXPECT_EQ(c_->adapterPowerState, 1u);
}

// The power-setting notification writes the requested policy.
TEST_F(PowerStates, PowerSettingNotificationSetsTheRequestedPolicy) {
  start();
  const GUID setting = {0xD1F2EA2C, 0x99E2, 0x4C5B, {0xAE, 0xC6, 0x3F, 0x66, 0xB4, 0x76, 0x6E, 0x70}};
  struct Case {
    uint32_t value;
    uint32_t length;
    uint32_t autoPolicy;
    uint32_t expected;  // requested policy after (starts at 0x77)
  };
  const Case cases[] = {{2, 4, 0, 1},    {5, 4, 0, 5},           {0, 4, 0, 0},      {0xFFFF, 4, 0, 0x77},
                        {1, 4, 0, 0x77}, {0xFFFF, 4, 1, 0xFFFF}, {1, 4, 1, 0xFFFF}, {2, 2, 0, 0x77}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    c_->dynamicClockSupported = 1;
    c_->autoPolicySupported = k.autoPolicy;
    c_->requestedPowerPolicy = 0x77;
    dxgkNotifyPowerSetting(setting, &k.value, k.length);
    EXPECT_EQ(c_->requestedPowerPolicy, k.expected);
  }
  c_->dynamicClockSupported = 0;
  c_->requestedPowerPolicy = 0x77;
  const uint32_t two = 2;
  dxgkNotifyPowerSetting(setting, &two, 4);
  EXPECT_EQ(c_->requestedPowerPolicy, 0x77u) << "without dynamic clocking nothing changes";
  // After removal nothing reaches the freed adapter.
  ASSERT_EQ(dxgkRemoveAdapter(a_), STATUS_SUCCESS);
  a_ = nullptr;
  c_ = nullptr;
  dxgkNotifyPowerSetting(setting, &two, 4);
}

// The stop sequence switches the display controllers off.
TEST_F(PowerStates, StopSwitchesTheDisplayOutputsOff) {
  start();
  c_->igaCurrentDevices[0] = CBIOS_DEVICE_CRT;
  biosSetRegister(0, 0x67, 0xFF);
  biosSetRegister(10, 0x67, 0xFF);
  biosSetRegister(0, 0x52, 0xFF);
  biosClearCallLog();
  c_->shareBuffer = nullptr;
  c_->shareSaveBlock = nullptr;
  c_->gartEntries = nullptr;
  ASSERT_EQ(dxgkStopAdapter(a_), STATUS_SUCCESS);
  c_ = nullptr;
  EXPECT_EQ(biosRegister(0, 0x67) & 0x08, 0);
  EXPECT_EQ(biosRegister(10, 0x67) & 0x08, 0);
  EXPECT_EQ(biosRegister(0, 0x52), 0xEF);
  bool off = false;
  for (const BiosCall& call : biosCallLog()) off |= call.name == "CBiosInt10" && call.arg0 == 0x4F61;
  EXPECT_TRUE(off);
}

// The GART comes back from its save table, from the aperture's first page
// on chip 14, and the GART enable register is written by device id.
TEST_F(PowerStates, GartEntriesAndEnableRegister) {
  start();
  c_->genericChipId = 14;
  c_->apertureBase = 16 << 12;
  c_->gartPageCount = 8;
  for (size_t i = 0; i < gart_.size(); ++i) gart_[i] = static_cast<uint32_t>(i + 100);
  ZtgmSaveGARTInfo(c_);
  std::fill(gart_.begin(), gart_.end(), 0u);
  struct Case {
    uint16_t deviceId;
    uint32_t option;
    uint32_t control;  // GART control word (0: defaults to 8)
    uint32_t expected;
  };
  const Case cases[] = {{0x6122, 0, 0, 0x10},         {0x9045, 0, 0, 0x4000011}, {0x9045, 1, 0, 0x11},
                        {0x1122, 0, 0, 0x11},         {0x8122, 0, 0, 0x11},      {0x3000, 0, 0, 0x00ABC008},
                        {0x3000, 0, 0x20, 0x00ABC020}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.deviceId);
    c_->deviceId = k.deviceId;
    c_->chipOptionByte = k.option;
    c_->gartControlWord = k.control;
    c_->gartBaseWords[0] = 0x00ABC000;
    c_->gartBaseWords[1] = 0x00DEF000;
    c_->gartBaseSelector = 0;
    adapterRegPoke(hw_, kAdapterMmio, 0x8540, 4, 0x10);
    ZtgmRestoreGARTInfo(c_);
    EXPECT_EQ(mmio32(0x8540), k.expected);
  }
  for (size_t i = 0; i < gart_.size(); ++i) EXPECT_EQ(gart_[i], i >= 16 && i < 24 ? i + 100 : 0u) << i;
}

// Whether the chip kept its state through a low-power period.
TEST_F(PowerStates, ChipAliveChecks) {
  start();
  struct Case {
    uint8_t vgaEnable;
    uint32_t family;
    uint32_t mclk, eclk;  // MHz
    bool alive;
  };
  const Case cases[] = {{0, 0x900F, 400, 400, false}, {1, 0x900F, 400, 400, true},   {1, 0x900F, 100, 400, false},
                        {1, 0x900F, 101, 4999, true}, {1, 0x900F, 400, 5000, false}, {1, 0x6122, 0, 0, true},
                        {0, 0x6122, 400, 400, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.mclk) + "/" + std::to_string(k.eclk));
    adapterRegPoke(hw_, kAdapterVgaPort, 0x3C3, 1, k.vgaEnable);
    c_->familyDeviceId = k.family;
    biosBoard().clocks = {{CBIOS_CLOCK_MCLK, k.mclk * 10000}, {CBIOS_CLOCK_ECLK, k.eclk * 10000}};
    EXPECT_EQ(ZtgmIsChipAlive(c_) != FALSE, k.alive);
  }
}

// Mobile suspend and resume switch the display controllers' devices: off
// takes the lit sets (CRT on IGA1, DVI on IGA2), on the sets the system
// asked for; each controller with a set gets one 0x4F61 or 0x4F60 call.
TEST_F(PowerStates, MobileSuspendAndResume) {
  start();
  struct Case {
    uint32_t platform, lit, pending;
    uint32_t calls;                 // 0x4F60 / 0x4F61 calls, one per controller
    uint32_t crtPower, dviPower;    // the outputs' power states after (0 on, 4 off)
  };
  const Case cases[] = {{2, 0x4, 0, 2, 4, 4}, {2, 0x5, 0, 0, 0, 0}, {1, 0x4, 0, 0, 0, 0},
                        {2, 0x1, 1, 2, 0, 0}, {1, 0x1, 1, 0, 4, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lit * 10 + k.pending);
    // Resume cases start with both outputs off and asked for, suspend cases
    // with both lit and none asked for.
    biosOutput(CBIOS_DEVICE_CRT)->powerState = k.pending ? 4 : 0;
    biosOutput(CBIOS_DEVICE_DVI)->powerState = k.pending ? 4 : 0;
    c_->igaCurrentDevices[0] = k.pending ? 0 : CBIOS_DEVICE_CRT;
    c_->igaCurrentDevices[1] = k.pending ? 0 : CBIOS_DEVICE_DVI;
    c_->igaOsDevices[0] = k.pending ? CBIOS_DEVICE_CRT : 0;
    c_->igaOsDevices[1] = k.pending ? CBIOS_DEVICE_DVI : 0;
    biosClearCallLog();
    c_->platformType = k.platform;
    c_->litDevices = k.lit;
    c_->resumePendingWord = k.pending;
    if (k.pending)
      ZtgmMobileResumeProcess(c_);
    else
      ZtgmMobileSuspendProcess(c_);
    uint32_t calls = 0, igaMask = 0;
    for (const BiosCall& call : biosCallLog()) {
      if (call.name != "CBiosInt10" || call.arg0 != (k.pending ? 0x4F60u : 0x4F61u)) continue;
      ++calls;
      igaMask |= 1u << call.arg1;
    }
    EXPECT_EQ(calls, k.calls);
    if (k.calls) EXPECT_EQ(igaMask, 0x3u);
    EXPECT_EQ(biosOutput(CBIOS_DEVICE_CRT)->powerState, k.crtPower);
    EXPECT_EQ(biosOutput(CBIOS_DEVICE_DVI)->powerState, k.dviPower);
    if (k.pending) EXPECT_EQ(c_->resumePendingWord, k.calls ? 0u : 1u);
  }
}

// After a device switch without a simultaneous-device entry the device
// state records go when the controllers had device sets.
TEST_F(PowerStates, SimultaneousDevicesWithoutAnEntry) {
  start();
  for (uint32_t remembered : {0u, 0x1u}) {
    SCOPED_TRACE(remembered);
    std::memset(c_->deviceStateRecords, 0x5C, sizeof(c_->deviceStateRecords));
    c_->igaOsDevices[0] = remembered;
    c_->igaCurrentDevices[0] = 0x1;
    EXPECT_EQ(ZtgmApplySimultaneousDevices(c_), 0u);
    EXPECT_EQ(c_->igaOsDevices[0], 0u);
    EXPECT_EQ(c_->deviceStateRecords[0][0], remembered ? 0 : 0x5C);
  }
}

// The registers written back from the boot snapshot after a re-POST and
// after sleep, each in full.
TEST_F(PowerStates, RegistersRestoredFromTheBootSnapshot) {
  start();
  struct Reg {
    uint8_t type, index;
    uint32_t snapshotOffset;
  };
  const Reg afterPost[] = {{8, 0xD7, 0x1D7}, {1, 0x56, 0x856}, {0, 0x68, 0x068},
                           {0, 0x31, 0x031}, {0, 0x50, 0x050}, {0, 0x67, 0x067}};
  const Reg afterSleep[] = {{0, 0x52, 0x052}, {0, 0x3D, 0x03D}, {1, 0x8F, 0x88F}, {0, 0xA1, 0x0A1}, {0, 0xAC, 0x0AC},
                            {0, 0xAD, 0x0AD}, {0, 0xAE, 0x0AE}, {0, 0xAF, 0x0AF}, {0, 0xC3, 0x0C3}, {0, 0xC4, 0x0C4},
                            {0, 0xC7, 0x0C7}, {0, 0xC8, 0x0C8}, {8, 0xD7, 0x1D7}};
  for (bool sleep : {false, true}) {
    SCOPED_TRACE(sleep);
    const Reg* list = sleep ? afterSleep : afterPost;
    const size_t count = sleep ? 13 : 6;
    for (size_t i = 0; i < count; ++i) {
      c_->bootRegisterSnapshot[list[i].snapshotOffset] = static_cast<uint8_t>(0x30 + i);
      biosSetRegister(list[i].type, list[i].index, 0xEE);
    }
    if (sleep)
      ZtgmRestoreRegistersAfterSleep(c_);
    else
      ZtgmRestoreRegistersAfterPost(c_);
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(biosRegister(list[i].type, list[i].index), 0x30 + i) << int(list[i].type) << "/" << int(list[i].index);
  }
}

}  // namespace
