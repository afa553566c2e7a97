// Clock levels on a started adapter: the level table from the video BIOS's
// power table and from the built-in tables, the policy's default level, the
// order of a change, voltage steps, refusals (zero clocks, a low engine
// clock, held locks, a failing library call) and the clock-level DPC.
#include <cstring>

#include "power_fixture.h"

namespace {

using namespace power_test;

constexpr uint32_t kMhz = 10000;  // units of 100 Hz per MHz

bool sameLevel(const ClockLevel& a, const ClockLevel& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

std::string show(const ClockLevel& l) {
  return "{" + std::to_string(l.eclk) + "," + std::to_string(l.iclk) + "," + std::to_string(l.mclk) + "," +
         std::to_string(l.lanes) + "," + std::to_string(l.voltage) + "}";
}

class ClockLevels : public PoweredAdapter {
 protected:
  AdapterContext* startWithClocks() {
    biosBoard().clocks = {
        {CBIOS_CLOCK_MCLK, 500 * kMhz}, {CBIOS_CLOCK_ECLK, 525 * kMhz}, {CBIOS_CLOCK_ICLK, 702 * kMhz}};
    return start();
  }
  // The BIOS calls of a change: voltage calls and clock calls by clock id.
  std::vector<std::string> changeCalls() {
    std::vector<std::string> calls;
    for (const BiosCall& call : biosCallLog()) {
      if (call.name == "CBiosVoltageFunction") calls.push_back("V" + std::to_string(call.arg1));
      if (call.name == "CBiosSetClock") calls.push_back("C" + std::to_string(call.arg0));
    }
    return calls;
  }
};

void putRecord(std::vector<uint8_t>& table, size_t offset, uint16_t mclk, uint16_t eclk, uint16_t iclk, uint8_t volt,
               uint8_t lanes) {
  std::memcpy(&table[offset], &mclk, 2);
  std::memcpy(&table[offset + 2], &eclk, 2);
  std::memcpy(&table[offset + 4], &iclk, 2);
  table[offset + 6] = volt;
  table[offset + 7] = lanes;
}

// Levels from the power table: records in their order, capped at the
// maxima; on the faster link the slow levels take the clocks above them.
TEST_F(ClockLevels, BuiltFromThePowerTable) {
  std::vector<uint8_t> table(68, 0);
  const uint32_t flags = 0x3;  // levels valid, video clock
  const uint16_t mask = 0x3F;  // bit 5: voltage through the library's clock call
  std::memcpy(&table[4], &flags, 4);
  std::memcpy(&table[12], &mask, 2);
  putRecord(table, 20, 600, 525, 702, 2, 16);  // level 2 (MCLK above the maximum)
  putRecord(table, 28, 400, 400, 600, 1, 16);  // level 1
  putRecord(table, 36, 250, 510, 610, 0, 1);   // level 0
  putRecord(table, 44, 500, 525, 702, 2, 16);  // video
  biosBoard().tunnelInfo = table;
  startWithClocks();
  ASSERT_EQ(c_->dynamicClockSupported, 1u);
  ASSERT_EQ(c_->clockLevelCount, 3u);
  EXPECT_EQ(c_->dynamicClockMask, 0x3Fu);
  // Chip 13 with a maximum ICLK below 970: the video level runs ICLK 970
  // at the maxima, its mask without the voltage and with ICLK.
  EXPECT_EQ(c_->videoClockMask, 0x37u);
  EXPECT_EQ(c_->libraryVoltage, 1u);
  EXPECT_TRUE(c_->featureFlags & 0x1000000u);
  const ClockLevel expected[3] = {{510, 610, 250, 1, 0}, {400, 600, 400, 16, 1}, {525, 702, 500, 16, 2}};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameLevel(c_->clockLevels[i], expected[i])) << i << show(c_->clockLevels[i]);
  EXPECT_TRUE(sameLevel(c_->videoClockLevel, ClockLevel{525, 970, 500, 16, 0})) << show(c_->videoClockLevel);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, expected[2]));
  EXPECT_EQ(c_->defaultLevelIndex, 2u);

  // The higher link rate (link-status bit 1): no level below ECLK 500 or
  // ICLK 600; level 1 takes level 2's clocks and level 0 below it follows
  // even though its own clocks are above the limits.
  adapterRegPoke(hw_, kAdapterMmio, 0x8052, 1, 0x02);
  ZtgmBuildClockLevels(c_);
  const ClockLevel fast[3] = {{525, 702, 250, 16, 0}, {525, 702, 400, 16, 1}, {525, 702, 500, 16, 2}};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameLevel(c_->clockLevels[i], fast[i])) << i << show(c_->clockLevels[i]);
}

// Without a power table: the built-in table chosen by the link-status byte;
// neither bit leaves no levels and nothing divides by the count.
TEST_F(ClockLevels, BuiltInTablesByLinkStatus) {
  startWithClocks();
  struct Case {
    uint8_t linkStatus;
    uint16_t subsystemVendor;
    uint32_t count;
    uint32_t mask;
    ClockLevel levels[3];
  };
  const Case cases[] = {
      {0x01, 0x5A74, 3, 0x17, {{263, 351, 250, 1, 0}, {263, 351, 500, 16, 0}, {525, 702, 500, 16, 0}}},
      {0x01, 0x10CF, 3, 0x9F, {{263, 351, 250, 1, 0}, {263, 351, 500, 16, 1}, {525, 702, 500, 16, 1}}},
      {0x02, 0x5A74, 3, 0x17, {{525, 702, 250, 16, 0}, {525, 702, 250, 16, 0}, {525, 702, 500, 16, 0}}},
      {0x00, 0x5A74, 0, 0x17, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.linkStatus) * 0x10000 + k.subsystemVendor);
    regSetDword(dxgkRegistryPath(a_), "EnableAmbrelByRegistry", 1);
    c_->chipFamily = 2;
    c_->subsystemVendorId = k.subsystemVendor;
    c_->clockLevelCount = 0;
    c_->dynamicClockMask = 0x17;
    c_->ulMaxEclk = c_->ulMaxIclk = c_->ulMaxMclk = 1000;
    adapterRegPoke(hw_, kAdapterMmio, 0x8052, 1, k.linkStatus);
    ZtgmBuildClockLevels(c_);
    ASSERT_EQ(c_->clockLevelCount, k.count);
    EXPECT_EQ(c_->dynamicClockMask, k.mask);
    for (uint32_t i = 0; i < k.count; ++i)
      EXPECT_TRUE(sameLevel(c_->clockLevels[i], k.levels[i])) << i << show(c_->clockLevels[i]);
  }
  // No levels: the level computations do nothing.
  c_->dynamicClockOn = 1;
  c_->currentPowerPolicy = 0;
  ZtgmGetDefaultClockLevle(c_);
  EXPECT_EQ(ZtgmUpdateDefaultLevelForPolicy(c_), 0u);
  ZtgmApplyDefaultClockLevel(c_, 0);
  ZtgmResetClockLevelState(c_);
  EXPECT_EQ(c_->currentLevelIndex, 0u);

  // An old video BIOS builds its levels its own way.
  ZtgmStubLogReset();
  regSetDword(dxgkRegistryPath(a_), "EnableAmbrelByRegistry", 1);
  c_->oldBiosAmbrel = 1;
  ZtgmBuildClockLevels(c_);
  EXPECT_EQ(c_->clockLevelCount, 3u);
  EXPECT_EQ(c_->dynamicClockMask, 0x1Fu) << "the old-BIOS mask with the library's voltage steps";
}

// The policy picks the default level; the current index is set past it.
TEST_F(ClockLevels, PolicyChoosesTheDefaultLevel) {
  startWithClocks();
  c_->clockLevelCount = 3;
  struct Case {
    uint32_t policy;
    uint32_t level;
    bool error;
  };
  for (const Case& k : {Case{0, 1, false}, Case{1, 2, false}, Case{0xFFFF, 1, false}, Case{5, 2, true}}) {
    SCOPED_TRACE(k.policy);
    messages().clear();
    c_->currentPowerPolicy = k.policy;
    ZtgmGetDefaultClockLevle(c_);
    EXPECT_EQ(c_->defaultLevelIndex, k.level);
    EXPECT_EQ(c_->currentLevelIndex, (k.level + 1) % 3);
    EXPECT_EQ(messages().find("ZtgmGetDefaultClockLevle: error power policy.\n") != std::string::npos, k.error);
  }
  // A policy change moves the default level unless it is the level in force.
  struct Update {
    uint32_t policy, currentIndex;
    uint32_t changed, defaultAfter;
  };
  for (const Update& k : {Update{0, 2, 1, 1}, Update{0, 1, 0, 9}, Update{1, 0, 1, 2}, Update{0xFFFF, 1, 1, 2},
                          Update{0xFFFF, 2, 0, 9}, Update{7, 0, 0, 9}}) {
    SCOPED_TRACE(k.policy * 10 + k.currentIndex);
    c_->currentPowerPolicy = k.policy;
    c_->currentLevelIndex = k.currentIndex;
    c_->defaultLevelIndex = 9;
    EXPECT_EQ(ZtgmUpdateDefaultLevelForPolicy(c_), k.changed);
    EXPECT_EQ(c_->defaultLevelIndex, k.defaultAfter);
  }
}

// Raising sets the voltage first and the clocks ICLK, ECLK, MCLK; lowering
// sets MCLK, ECLK, ICLK first and the voltage last. The board's clocks follow.
TEST_F(ClockLevels, ChangeOrderDependsOnTheDirection) {
  startWithClocks();
  c_->dynamicClockSupported = 1;
  c_->dynamicClockMask = 0x0F;
  c_->libraryVoltage = 1;
  c_->voltageStepMode = 0;
  const ClockLevel low = {263, 351, 250, 16, 0};
  const ClockLevel high = {525, 702, 500, 16, 2};
  c_->currentClockLevel = low;
  c_->currentVoltageStep = 0;
  biosClearCallLog();
  ASSERT_EQ(ZtgmProgramClockLevel(c_, &high, &c_->currentClockLevel, &high, kReasonAmbrel, 0x0F), 1u);
  EXPECT_EQ(changeCalls(), (std::vector<std::string>{"V2", "C5", "C4", "C0"}));
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, high));
  // A single clock goes to the library as a state: 1 at the top clock.
  EXPECT_EQ(biosBoard().clockStates[CBIOS_CLOCK_ECLK], 1u);
  biosClearCallLog();
  ASSERT_EQ(ZtgmProgramClockLevel(c_, &low, &c_->currentClockLevel, &high, kReasonAmbrel, 0x0F), 1u);
  EXPECT_EQ(changeCalls(), (std::vector<std::string>{"C0", "C4", "C5", "V0"}));
  EXPECT_EQ(biosBoard().clockStates[CBIOS_CLOCK_MCLK], 2u);
  EXPECT_EQ(biosVoltageStep(), 0u);
  // Raising one clock and lowering another counts as raising; a lowering
  // with one clock unchanged is still a lowering.
  const ClockLevel mixed = {525, 351, 200, 16, 1};
  biosClearCallLog();
  ASSERT_EQ(ZtgmProgramClockLevel(c_, &mixed, &c_->currentClockLevel, &high, kReasonAmbrel, 0x0F), 1u);
  EXPECT_EQ(changeCalls(), (std::vector<std::string>{"V1", "C4", "C0"}));
  const ClockLevel lower = {263, 351, 150, 16, 0};
  biosClearCallLog();
  ASSERT_EQ(ZtgmProgramClockLevel(c_, &lower, &c_->currentClockLevel, &high, kReasonAmbrel, 0x0F), 1u);
  EXPECT_EQ(changeCalls(), (std::vector<std::string>{"C0", "C4", "V0"}));
  EXPECT_NE(messages().find("Ambrel              , MCLK 500=>>250,ECLK 525=>>263,ICLK 702=>>351, Voltage 02=>>00, "
                            "lane 16=>>16\n"),
            std::string::npos);
}

// Voltage steps: mode 4 walks one step at a time, mode 1 takes one step,
// other modes go straight to the target.
TEST_F(ClockLevels, VoltageStepModes) {
  startWithClocks();
  biosBoard().voltageInfo[1] = 8;
  struct Case {
    uint32_t mode;
    std::vector<std::string> calls;
    uint32_t endStep;
  };
  const Case cases[] = {{4, {"V2", "V3", "V4"}, 4}, {1, {"V2"}, 2}, {0, {"V4"}, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    c_->currentVoltageStep = 1;
    biosClearCallLog();
    ZtgmStepVoltage(c_, 4, k.mode);
    EXPECT_EQ(changeCalls(), k.calls);
    EXPECT_EQ(c_->currentVoltageStep, k.endStep);
  }
  // A refused step ends the walk.
  c_->currentVoltageStep = 6;
  biosClearCallLog();
  ZtgmStepVoltage(c_, 9, 4);
  EXPECT_EQ(changeCalls(), (std::vector<std::string>{"V7", "V8"}));
  EXPECT_EQ(c_->currentVoltageStep, 7u);
}

// Refusals leave the recorded clocks as they were.
TEST_F(ClockLevels, RefusalsKeepTheRecordedClocks) {
  startWithClocks();
  c_->dynamicClockSupported = 1;
  c_->dynamicClockMask = 0x07;
  c_->libraryVoltage = 1;
  const ClockLevel current = {525, 702, 500, 16, 0};
  const ClockLevel top = current;
  // ECLK 259 is too low on these systems, 260 is not.
  ClockLevel request = {259, 351, 250, 16, 0};
  c_->currentClockLevel = current;
  messages().clear();
  EXPECT_EQ(ZtgmSetClockLevel(c_, &request, &c_->currentClockLevel, &top, kReasonDisableAmbrel, 0x07), 0u);
  EXPECT_NE(messages().find("Engine Clock is lower than 260Mhz under vista!!!\n"), std::string::npos);
  request.eclk = 260;
  EXPECT_EQ(ZtgmSetClockLevel(c_, &request, &c_->currentClockLevel, &top, kReasonDisableAmbrel, 0x07), 1u);
  EXPECT_EQ(c_->currentClockLevel.eclk, 260u);
  // A pixel clock of twice the engine clock refuses it too.
  c_->igaPixelClockMhz[1] = 1050;
  EXPECT_FALSE(ZtgmValidateClocks(c_, &current));
  c_->igaPixelClockMhz[1] = 0;

  // Zero clocks and zero lanes with the lanes bit.
  c_->currentClockLevel = current;
  const ClockLevel zeroClock = {0, 351, 250, 16, 0};
  const ClockLevel zeroLanes = {263, 351, 250, 0, 0};
  EXPECT_EQ(ZtgmProgramClockLevel(c_, &zeroClock, &c_->currentClockLevel, &top, 0, 0x07), 0u);
  EXPECT_EQ(ZtgmProgramClockLevel(c_, &zeroLanes, &c_->currentClockLevel, &top, 0, 0x17), 0u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, current));

  // A failing library call: that clock stays as recorded, the call says so.
  const ClockLevel low = {263, 351, 250, 16, 0};
  biosBoard().clockStates.clear();
  biosBoard().setClockResults = {1};  // the first call (MCLK, lowering) fails
  EXPECT_EQ(ZtgmProgramClockLevel(c_, &low, &c_->currentClockLevel, &top, 0, 0x07), 0u);
  EXPECT_EQ(c_->currentClockLevel.mclk, 500u);
  EXPECT_EQ(c_->currentClockLevel.eclk, 263u);
  EXPECT_EQ(c_->currentClockLevel.iclk, 351u);
  EXPECT_EQ(biosBoard().clockStates.count(CBIOS_CLOCK_MCLK), 0u);
  // The same through the Int10 clock call, which carries the clock itself.
  c_->libraryVoltage = 0;
  c_->currentClockLevel = current;
  biosBoard().setClockResults = {0, 7};  // MCLK passes, ECLK fails
  EXPECT_EQ(ZtgmProgramClockLevel(c_, &low, &c_->currentClockLevel, &top, 0, 0x07), 0u);
  EXPECT_EQ(c_->currentClockLevel.mclk, 250u);
  EXPECT_EQ(c_->currentClockLevel.eclk, 525u);
  EXPECT_EQ(biosBoard().clocks[CBIOS_CLOCK_MCLK], 250u * kMhz);
  EXPECT_EQ(biosBoard().clocks[CBIOS_CLOCK_ECLK], 525u * kMhz);
  EXPECT_EQ(c_->gartLockWord, 0) << "locks given back after a failed change";
}

// A held lock word refuses the change; the words this call took go back.
TEST_F(ClockLevels, HeldLocksRefuseTheChange) {
  startWithClocks();
  ZtgmUserModeLockRecord userLock = {0, 0};
  c_->userModeLock = &userLock;
  struct Case {
    LONG user, gart, cursor;
    uint32_t locked;
    const char* message;
  };
  const Case cases[] = {
      {1, 0, 0, 0, "Fail to change power state : caused by Umode lock\n"},
      {0, 1, 0, 0, "Fail to change power state : caused by Gart access\n"},
      {0, 0, 1, 0, "Fail to change power state : caused by cursor shape access\n"},
      {0, 0, 0, 3, "Fail to change power state : Umode locked count = 3\n"},
  };
  const ClockLevel current = {525, 702, 500, 16, 0};
  const ClockLevel low = {263, 351, 250, 16, 0};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    messages().clear();
    userLock = {k.user, k.locked};
    c_->gartLockWord = k.gart;
    c_->cursorShapeLock = k.cursor;
    c_->currentClockLevel = current;
    EXPECT_EQ(ZtgmProgramClockLevel(c_, &low, &c_->currentClockLevel, &current, 0, 0x07), 0u);
    EXPECT_NE(messages().find(k.message), std::string::npos);
    EXPECT_EQ(userLock.lockWord, k.user);
    EXPECT_EQ(c_->gartLockWord, k.gart);
    EXPECT_EQ(c_->cursorShapeLock, k.cursor);
    EXPECT_TRUE(sameLevel(c_->currentClockLevel, current));
  }
  userLock = {0, 0};
  c_->gartLockWord = 0;
  c_->cursorShapeLock = 0;
  EXPECT_EQ(ZtgmProgramClockLevel(c_, &low, &c_->currentClockLevel, &current, 0, 0x07), 1u);
  EXPECT_EQ(userLock.lockWord, 0);
  c_->userModeLock = nullptr;
}

// Dynamic clocking and thermal requests clamp each other; the reasons that
// freeze, unfreeze or program nothing.
TEST_F(ClockLevels, RequestsAreArbitratedByReason) {
  startWithClocks();
  c_->dynamicClockSupported = 1;
  c_->dynamicClockOn = 1;
  c_->thermalControlOn = 1;
  c_->dynamicClockMask = 0x17;
  c_->clockLevelCount = 3;
  const ClockLevel high = {525, 702, 500, 16, 0};
  const ClockLevel low = {263, 351, 250, 1, 0};
  c_->clockArbitration[0] = {0, 1, low};
  ClockLevel request = high;
  EXPECT_EQ(ZtgmFilterClockRequest(c_, &request, kReasonThermal), 1u);
  EXPECT_TRUE(sameLevel(request, low)) << "thermal request clamped to the dynamic one";
  EXPECT_TRUE(sameLevel(c_->clockArbitration[1].level, high));
  c_->clockArbitration[1].level = low;
  request = high;
  EXPECT_EQ(ZtgmFilterClockRequest(c_, &request, kReasonAmbrel), 1u);
  EXPECT_TRUE(sameLevel(request, low)) << "dynamic request clamped to the thermal one";

  struct Case {
    uint32_t reason;
    uint32_t program;
    uint32_t frozenAfter;
  };
  const Case cases[] = {{kReasonSuspend, 1, 1},       {kReasonResume, 0, 0},      {kReasonStopDevice, 1, 1},
                        {kReasonVideoSpecial, 1, 1},  {kReasonVideoNormal, 1, 0}, {kReasonEnableAmbrel, 0, 0},
                        {kReasonDisableAmbrel, 1, 0}, {kReasonNetbookVideo, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reason);
    c_->clockFrozen = k.reason == kReasonResume || k.reason == kReasonVideoNormal ? 1 : 0;
    c_->currentLevelIndex = 0;
    request = high;
    EXPECT_EQ(ZtgmFilterClockRequest(c_, &request, k.reason), k.program);
    EXPECT_EQ(c_->clockFrozen, k.frozenAfter);
    EXPECT_EQ(c_->clockLastReason, k.reason);
    if (k.reason == kReasonResume) EXPECT_EQ(c_->currentLevelIndex, 2u);
  }
}

// The clock-level DPC never programs at dispatch level: with the clock
// service it hands the level over; without, the change is refused.
TEST_F(ClockLevels, ClockLevelDpcHandsTheChangeToTheClockService) {
  startWithClocks();
  regSetDword(dxgkRegistryPath(a_), "EnableAmbrelByRegistry", 1);
  ZtgmBuildClockLevels(c_);
  ASSERT_EQ(c_->clockLevelCount, 3u);
  c_->dynamicClockOn = 1;
  c_->dynamicClockMask = 0x07;
  ASSERT_EQ(c_->PowerChangePlan, 2u);
  const ClockLevel before = c_->currentClockLevel;
  KEVENT service;
  KeInitializeEvent(&service, SynchronizationEvent, FALSE);
  c_->clockServiceEvent = &service;
  c_->clockLevelArg->level = 0;
  KeInsertQueueDpc(c_->clockLevelDpc, nullptr, nullptr);
  ntosRunDpcs();
  EXPECT_EQ(KeReadStateEvent(&service), 1);
  EXPECT_TRUE(sameLevel(c_->pendingClockRequest, c_->clockLevels[0]));
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, before));

  c_->clockServiceEvent = nullptr;
  messages().clear();
  KeInsertQueueDpc(c_->clockLevelDpc, nullptr, nullptr);
  ntosRunDpcs();
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, before));
  EXPECT_NE(messages().find("not at passive level"), std::string::npos);
}

// Video playback: in plan 2 the level goes to the clock service; in plan 1
// it is programmed and freezes the clocks until playback ends.
TEST_F(ClockLevels, VideoPlaybackLevels) {
  startWithClocks();
  regSetDword(dxgkRegistryPath(a_), "EnableAmbrelByRegistry", 1);
  ZtgmBuildClockLevels(c_);
  c_->videoClockLevel = {500, 650, 450, 16, 0};
  c_->videoClockMask = 0x07;
  KEVENT service;
  KeInitializeEvent(&service, SynchronizationEvent, FALSE);
  c_->clockServiceEvent = &service;
  ZtgmSetVideoClockLevel(c_, 1);
  EXPECT_EQ(c_->videoStateWord, 1u);
  EXPECT_EQ(c_->clockPendingReason, static_cast<uint32_t>(kReasonVideoSpecial));
  EXPECT_TRUE(sameLevel(c_->pendingClockRequest, c_->videoClockLevel));
  ZtgmSetVideoClockLevel(c_, 0);
  EXPECT_EQ(c_->videoStateWord, 2u);
  EXPECT_EQ(c_->clockPendingReason, static_cast<uint32_t>(kReasonVideoNormal));
  EXPECT_TRUE(sameLevel(c_->pendingClockRequest, c_->clockLevels[2]));
  c_->dynamicClockSupported = 0;
  ZtgmSetVideoClockLevel(c_, 0);
  EXPECT_TRUE(sameLevel(c_->pendingClockRequest, ClockLevel{525, 702, 500, 16, 0}));

  c_->dynamicClockSupported = 1;
  c_->clockServiceEvent = nullptr;
  c_->PowerChangePlan = 1;
  c_->libraryVoltage = 0;
  ZtgmSetVideoClockLevel(c_, 1);
  EXPECT_EQ(c_->clockFrozen, 1u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, c_->videoClockLevel)) << show(c_->currentClockLevel);
  ZtgmSetVideoClockLevel(c_, 0);
  EXPECT_EQ(c_->clockFrozen, 0u);
  EXPECT_EQ(c_->currentClockLevel.iclk, 702u);
}

// During the hold after the first mode set only the video reasons program.
TEST_F(ClockLevels, ModeSetHoldLetsOnlyVideoReasonsThrough) {
  startWithClocks();
  c_->dynamicClockSupported = 1;
  c_->dynamicClockMask = 0x07;
  c_->modeSetHoldArmed = 1;
  const ClockLevel current = {525, 702, 500, 16, 0};
  const ClockLevel low = {263, 351, 250, 16, 0};
  c_->currentClockLevel = current;
  EXPECT_EQ(ZtgmSetClockLevel(c_, &low, &c_->currentClockLevel, &current, kReasonDisableAmbrel, 0x07), 0u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, current));
  EXPECT_EQ(ZtgmSetClockLevel(c_, &low, &c_->currentClockLevel, &current, kReasonVideoSpecial, 0x07), 1u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, low));
  // A request equal to the current clocks needs nothing.
  biosClearCallLog();
  EXPECT_EQ(ZtgmSetClockLevel(c_, &low, &c_->currentClockLevel, &current, kReasonVideoNormal, 0x07), 1u);
  EXPECT_EQ(biosCallCount("CBiosInt10"), 0u);
}

// The default level is applied when due: level 0 waits 10 s after pointer
// activity; frozen clocks and a level in force apply nothing.
TEST_F(ClockLevels, DefaultLevelAppliedWhenDue) {
  startWithClocks();
  regSetDword(dxgkRegistryPath(a_), "EnableAmbrelByRegistry", 1);
  ZtgmBuildClockLevels(c_);
  ZtgmInitialAmbrel(c_);
  ASSERT_EQ(c_->currentLevelIndex, 2u);
  c_->dynamicClockOn = 1;  // as the mode set switches it on
  c_->dynamicClockMask = 0x07;
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  c_->lastPointerActivity = now.QuadPart;
  ZtgmApplyDefaultClockLevel(c_, 0);
  EXPECT_EQ(c_->currentLevelIndex, 2u) << "pointer active less than 10 s ago";
  ntosAdvanceClock(11000);
  c_->clockFrozen = 1;
  ZtgmApplyDefaultClockLevel(c_, 0);
  EXPECT_EQ(c_->currentLevelIndex, 2u) << "frozen";
  c_->clockFrozen = 0;
  ZtgmApplyDefaultClockLevel(c_, 0);
  EXPECT_EQ(c_->currentLevelIndex, 0u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, c_->clockLevels[0])) << show(c_->currentClockLevel);
  EXPECT_TRUE(sameLevel(c_->clockArbitration[0].level, c_->clockLevels[0]));
  // With thermal control the thermal record caps the level.
  c_->thermalControlOn = 1;
  c_->clockArbitration[1].level = c_->clockLevels[1];
  ZtgmApplyDefaultClockLevel(c_, 2);
  EXPECT_EQ(c_->currentLevelIndex, 2u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, c_->clockLevels[1])) << show(c_->currentClockLevel);
}

// Lane changes: the strap values per lane count, an unknown count refused,
// the MAC reset gives up waiting for a link that does not train.
TEST_F(ClockLevels, LinkWidthSwitchWritesTheStraps) {
  startWithClocks();
  c_->featureFlags |= kFeatureBridgeLink;  // no long stalls
  struct Case {
    uint32_t lanes;
    uint32_t result;
    uint8_t strap37, strapF1;
  };
  const Case cases[] = {{1, 1, 0x10, 0x04}, {4, 1, 0x00, 0x04}, {8, 1, 0x10, 0x00}, {16, 1, 0x00, 0x00}, {2, 0, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lanes);
    c_->currentLanes = k.lanes == 16 ? 8 : 16;
    const uint32_t before = c_->currentLanes;
    biosSetRegister(0, 0x37, 0xAA);
    biosSetRegister(8, 0xF1, 0xAA);
    messages().clear();
    EXPECT_EQ(ZtgmSwitchPcieLinkWidth(c_, k.lanes), k.result);
    if (!k.result) {
      EXPECT_EQ(c_->currentLanes, before);
      continue;
    }
    EXPECT_EQ(c_->currentLanes, k.lanes);
    EXPECT_EQ(biosRegister(0, 0x37), (0xAA & 0xEF) | k.strap37);
    EXPECT_EQ(biosRegister(8, 0xF1), (0xAA & 0xFB) | k.strapF1);
    EXPECT_NE(messages().find("PCIE link switch: from " + std::to_string(before) + "x to " + std::to_string(k.lanes) +
                              "x ...\n"),
              std::string::npos);
    // The board's link stays x16.
    EXPECT_EQ(messages().find("reset MAC time > 0.1 seconds, break!\n") != std::string::npos, k.lanes != 16);
  }
  EXPECT_EQ(ZtgmSwitchPcieLinkWidth(c_, c_->currentLanes), 1u);
}

// The power change plan: 2 on these systems, else the registry value with
// 0 or absent meaning 1.
TEST_F(ClockLevels, PowerChangePlan) {
  startWithClocks();
  EXPECT_EQ(c_->PowerChangePlan, 2u);
  c_->osVersion = 0x502;
  struct Case {
    int64_t value;  // -1: absent
    uint32_t plan;
  };
  for (const Case& k : {Case{-1, 1}, Case{0, 1}, Case{3, 3}, Case{2, 2}}) {
    SCOPED_TRACE(k.value);
    regDeleteValue(dxgkRegistryPath(a_), "PowerChangePlan");
    if (k.value >= 0) regSetDword(dxgkRegistryPath(a_), "PowerChangePlan", static_cast<uint32_t>(k.value));
    ZtgmReadPowerChangePlan(c_);
    EXPECT_EQ(c_->PowerChangePlan, k.plan);
  }
  c_->osVersion = 0x601;
  ZtgmReadPowerChangePlan(c_);
  EXPECT_EQ(c_->PowerChangePlan, 2u);
}

// The video-playback level of chip 13 by board.
TEST_F(ClockLevels, VideoLevelOfTheFirstChip) {
  startWithClocks();
  struct Case {
    uint32_t chip;
    uint16_t subsystemVendor;
    uint32_t maxIclk;
    uint32_t fileDefault;
    uint32_t iclk;  // 0: unchanged
  };
  const Case cases[] = {{13, 0x10CF, 1000, 0, 900},
                        {13, 0x5A74, 900, 0, 970},
                        {13, 0x5A74, 970, 0, 0},
                        {13, 0x5A74, 900, 1, 0},
                        {14, 0x10CF, 900, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.iclk);
    c_->genericChipId = k.chip;
    c_->subsystemVendorId = k.subsystemVendor;
    c_->ulMaxIclk = k.maxIclk;
    c_->videoFileDefaultIclk = k.fileDefault;
    c_->videoClockInitDone = 0;
    c_->videoClockLevel = {1, 1, 1, 1, 1};
    c_->videoClockMask = 0;
    c_->dynamicClockMask = 0x1F;
    ZtgmInitVideoClockLevel(c_);
    if (k.iclk) {
      EXPECT_TRUE(sameLevel(c_->videoClockLevel, ClockLevel{525, k.iclk, 500, 16, 0})) << show(c_->videoClockLevel);
      EXPECT_EQ(c_->videoClockMask, 0x17u);
    } else {
      EXPECT_TRUE(sameLevel(c_->videoClockLevel, ClockLevel{1, 1, 1, 1, 1}));
    }
  }
}

// The operating system's power-setting key follows the support decision.
TEST_F(ClockLevels, PowerSettingKeyFollowsSupport) {
  startWithClocks();
  const std::string settings = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Power\\PowerSettings";
  const std::string plain = settings + "\\191F65B5-D45C-4a4f-8AAE-1AB8BFD980E6";
  const std::string parked = settings + "\\_191F65B5-D45C-4a4f-8AAE-1AB8BFD980E6";
  struct Case {
    uint32_t supported;
    bool plainBefore, parkedBefore;
    bool plainAfter, parkedAfter;
    const char* message;
  };
  const Case cases[] = {
      {1, true, false, true, false, nullptr},
      {1, false, true, true, false, "Ambrel is supported, restore related OS Key in registry. \n"},
      {1, false, false, false, false, "Ambrel is supported, but no related OS Key can be found in registry. \n"},
      {0, true, false, false, true, "Ambrel is not supported, delete related OS Key in registry. \n"},
      {0, false, true, false, true, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.supported) + (k.plainBefore ? " plain" : "") + (k.parkedBefore ? " parked" : ""));
    regDeleteKey(plain);
    regDeleteKey(parked);
    regCreateKey(settings);
    if (k.plainBefore) regSetDword(plain, "Attributes", 1);
    if (k.parkedBefore) regSetDword(parked, "Attributes", 1);
    c_->dynamicClockSupported = k.supported;
    messages().clear();
    EXPECT_EQ(ZtgmUpdateRegistryForAmbrelSupport(c_), STATUS_SUCCESS);
    EXPECT_EQ(regKeyExists(plain), k.plainAfter);
    EXPECT_EQ(regKeyExists(parked), k.parkedAfter);
    if (k.message) EXPECT_NE(messages().find(k.message), std::string::npos);
    RegValue moved;
    if (k.plainAfter) EXPECT_TRUE(regGetValue(plain, "Attributes", &moved));
  }
}

// With mask bit 0x80 the three clocks go in one library call that names
// the changing ones; in plan 2 it waits for IGA1's scan line first.
TEST_F(ClockLevels, AllClocksInOneCall) {
  startWithClocks();
  c_->dynamicClockSupported = 1;
  c_->dynamicClockMask = 0x87;
  const ClockLevel current = {525, 702, 500, 16, 0};
  const ClockLevel next = {600, 702, 550, 16, 0};
  c_->currentClockLevel = current;
  biosClearCallLog();
  ASSERT_EQ(ZtgmProgramClockLevel(c_, &next, &c_->currentClockLevel, &next, kReasonAmbrel, 0x87), 1u);
  uint32_t calls = 0;
  for (const BiosCall& call : biosCallLog()) {
    if (call.name != "CBiosSetClock") continue;
    ++calls;
    EXPECT_EQ(call.arg0, 6u);
  }
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(biosCallCount("CBiosReadReg"), 3u) << "one scan-line read";
  EXPECT_EQ(biosBoard().clocks[CBIOS_CLOCK_ECLK], 600u * kMhz);
  EXPECT_EQ(biosBoard().clocks[CBIOS_CLOCK_MCLK], 550u * kMhz);
  EXPECT_EQ(biosBoard().clocks[CBIOS_CLOCK_ICLK], 702u * kMhz);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, next));
  // A refused call keeps all three.
  biosBoard().setClockResults = {1};
  EXPECT_EQ(ZtgmProgramClockLevel(c_, &current, &c_->currentClockLevel, &next, kReasonAmbrel, 0x87), 0u);
  EXPECT_TRUE(sameLevel(c_->currentClockLevel, next));
}

// The scan line from its three registers; the wait gives up after 0xFFFF
// reads outside the window around three quarters of the vertical total.
TEST_F(ClockLevels, ScanLineReadAndWait) {
  startWithClocks();
  biosSetRegister(0, 0x3E, 0x12);
  biosSetRegister(0, 0x3A, 0x45);  // bit 6 and low bits 5
  EXPECT_EQ(ZtgmReadScanLine(c_, 0), ((1u * 4 | 0x12) * 8) | 5);
  biosSetRegister(10, 0x3E, 0x20);
  biosSetRegister(10, 0x3A, 0x03);
  EXPECT_EQ(ZtgmReadScanLine(c_, 1), (0x20u * 8) | 3);
  c_->igaVerticalTotal[1] = 349;  // three quarters: 261
  EXPECT_EQ(ZtgmWaitForScanLine(c_, 1), 1u);
  c_->igaVerticalTotal[1] = 1000;
  EXPECT_EQ(ZtgmWaitForScanLine(c_, 1), 0u);
}

}  // namespace
