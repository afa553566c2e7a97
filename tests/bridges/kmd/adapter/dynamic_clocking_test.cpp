// Dynamic clocking on a started adapter: a busy-rate series on the virtual
// clock moving the levels through the clock-policy DPC and the clock
// service, the rate-to-level rules and their hysteresis, the policy hold,
// the support decision and the start-time set-up, the mode-set switch, the
// power-save request, the old video BIOS's levels and the BCI settings.
#include <cstring>

#include "adapter/dynamic_clocking.h"
#include "power_fixture.h"

namespace {

using namespace power_test;

constexpr int64_t kMs = 10000;  // 100 ns units per millisecond

class DynamicClocking : public PoweredAdapter {
 protected:
  // Three levels with ECLK 263, 400 and 525, running at the top, dynamic
  // clocking supported and on, the clock service listening (plan 2).
  AdapterContext* startWithLevels() {
    biosBoard().clocks = {
        {CBIOS_CLOCK_MCLK, 500 * 10000}, {CBIOS_CLOCK_ECLK, 525 * 10000}, {CBIOS_CLOCK_ICLK, 702 * 10000}};
    start();
    c_->dynamicClockSupported = 1;
    c_->dynamicClockOn = 1;
    c_->dynamicClockMask = 0x07;
    c_->clockLevelCount = 3;
    c_->clockLevels[0] = {263, 351, 250, 16, 0};
    c_->clockLevels[1] = {400, 600, 500, 16, 0};
    c_->clockLevels[2] = {525, 702, 500, 16, 0};
    c_->currentClockLevel = c_->clockLevels[2];
    c_->currentLevelIndex = c_->defaultLevelIndex = 2;
    c_->currentPowerPolicy = c_->requestedPowerPolicy = 0xFFFF;
    KeInitializeEvent(&service_, SynchronizationEvent, FALSE);
    c_->clockServiceEvent = &service_;
    return c_;
  }

  int64_t now() {
    LARGE_INTEGER t;
    KeQuerySystemTime(&t);
    return t.QuadPart;
  }
  // Appends {busy, time} as the execution core does.
  void log(bool busy, int64_t time) {
    const uint32_t next = (c_->engineActivityIndex + 1) % kEngineActivityEntries;
    c_->engineActivityLog[next].busy = busy ? 1 : 0;
    c_->engineActivityLog[next].time = time;
    c_->engineActivityIndex = next;
  }
  // The engine busy for busyMs of every periodMs over the last two seconds,
  // ending now (a new period starting now).
  void pattern(uint32_t periodMs, uint32_t busyMs) {
    std::memset(c_->engineActivityLog, 0, sizeof(c_->engineActivityLog));
    c_->engineActivityIndex = 0;
    const int64_t t = now();
    for (int64_t start = t - 2000 * kMs; start <= t; start += periodMs * kMs) {
      log(true, start);
      if (start + busyMs * kMs <= t) log(false, start + busyMs * kMs);
    }
  }

  // Runs the clock for ms in 50 ms ticks with the engine busy busyMs of
  // every periodMs (0: idle, equal: always busy); after each tick the test
  // does what the clock service's thread does when woken.
  void run(uint32_t ms, uint32_t periodMs, uint32_t busyMs) {
    for (uint32_t t = 0; t < ms; t += 50) {
      const uint32_t phase = elapsed_ % periodMs;
      const bool lastBusy = c_->engineActivityLog[c_->engineActivityIndex].busy != 0;
      const bool lastSet = c_->engineActivityLog[c_->engineActivityIndex].time != 0;
      if (busyMs == 0) {
        if (!lastSet || lastBusy) log(false, now());
      } else if (busyMs == periodMs) {
        if (!lastSet || !lastBusy) log(true, now());
      } else if (phase == 0) {
        log(true, now());
      } else if (phase == busyMs) {
        log(false, now());
      }
      ntosAdvanceClock(50);
      elapsed_ += 50;
      if (KeReadStateEvent(&service_)) {
        KeClearEvent(&service_);
        if (ZtgmUpdateClockPolicy(c_, 1)) ZtgmApplyDefaultClockLevel(c_, c_->defaultLevelIndex);
      }
    }
  }

  KEVENT service_;
  uint32_t elapsed_ = 0;
};

// The clock-policy timer's DPC measures the engine every 50 ms and wakes the
// clock service, which applies the level: an idle engine drops to level 0
// after more than ten seconds, a busy one returns to the top after one,
// half load moves to level 1 (ECLK 400 >= 525 x 50 / 80) after ten seconds
// and a quarter load from there to level 0 (263 x 60 / 400 = 39 >= 25).
TEST_F(DynamicClocking, BusyRateSeriesMovesTheLevels) {
  startWithLevels();
  c_->firstModeSetDone = 1;
  LARGE_INTEGER due;
  due.QuadPart = -1;
  KeSetTimerEx(c_->clockPolicyTimer, due, 50, c_->clockPolicyDpc);
  struct Step {
    uint32_t ms, period, busy;
    uint32_t level;  // expected after the step
    uint32_t eclk;
  };
  const Step series[] = {
      {10500, 100, 0, 2, 525},    // idle, not yet ten seconds
      {1000, 100, 0, 0, 263},     // idle more than ten seconds: level 0
      {3000, 100, 50, 0, 263},    // half load at level 0: the lowest level is enough
      {500, 100, 100, 0, 263},    // busy, not yet one second
      {2000, 100, 100, 2, 525},   // busy more than a second: the top
      {10000, 100, 50, 2, 525},   // half load, ten seconds
      {3000, 100, 50, 1, 400},    // more than ten seconds: level 1
      {10000, 200, 50, 1, 400},   // quarter load, ten seconds
      {3000, 200, 50, 0, 263},    // level 0
  };
  for (const Step& s : series) {
    SCOPED_TRACE(elapsed_);
    run(s.ms, s.period, s.busy);
    EXPECT_EQ(c_->currentLevelIndex, s.level);
    EXPECT_EQ(c_->currentClockLevel.eclk, s.eclk);
  }
  EXPECT_EQ(biosBoard().clocks[CBIOS_CLOCK_ECLK], 263u * 10000u) << "the chip runs the level";
}

// The DPC: nothing while powered down; a pending thermal change goes first;
// outside plan 2 the changes are made in the DPC itself.
TEST_F(DynamicClocking, PolicyDpcOrder) {
  startWithLevels();
  c_->firstModeSetDone = 1;
  c_->busyCandidateSince[0] = c_->busyCandidateSince[1] = c_->busyCandidateSince[2] = now() - 20000 * kMs;
  log(false, now() - 6000 * kMs);  // idle for six seconds: candidate 0
  c_->poweredDown = 1;
  KeInsertQueueDpc(c_->clockPolicyDpc, nullptr, nullptr);
  ntosRunDpcs();
  EXPECT_EQ(KeReadStateEvent(&service_), 0) << "powered down";
  c_->poweredDown = 0;

  // (The thermal sample that comes first is tested with the thermal sensor.)
  c_->PowerChangePlan = 2;
  KeInsertQueueDpc(c_->clockPolicyDpc, nullptr, nullptr);
  ntosRunDpcs();
  EXPECT_EQ(KeReadStateEvent(&service_), 1) << "the policy asks for level 0";
  EXPECT_EQ(c_->defaultLevelIndex, 0u);
  EXPECT_EQ(c_->currentLevelIndex, 2u) << "the DPC programs nothing in plan 2";
}

// The rate-to-level rules on fixed logs.
TEST_F(DynamicClocking, BusyLevelFromTheLog) {
  startWithLevels();
  struct Case {
    const char* what;
    uint32_t period, busy;  // pattern; period 0: the log is set by the case
    int64_t staleMs;         // period 0: a single entry this old
    bool staleBusy;
    uint32_t policy;
    uint32_t current;
    LONG level;
  };
  const Case cases[] = {
      {"half load at level 2", 100, 50, 0, false, 0xFFFF, 2, 1},
      {"half load, performance policy", 100, 50, 0, false, 1, 2, 2},
      {"half load, saving policy", 100, 50, 0, false, 0, 2, 1},
      {"quarter load at level 2", 200, 50, 0, false, 0xFFFF, 2, 0},
      {"quarter load at level 1", 200, 50, 0, false, 0xFFFF, 1, 0},
      {"40 % at level 1 (39 < 40)", 500, 200, 0, false, 0xFFFF, 1, 1},
      {"95 % load", 200, 190, 0, false, 0xFFFF, 0, 2},
      {"95 % load, saving policy never takes the top", 200, 190, 0, false, 0, 0, 1},
      {"busy entry older than 5 s", 0, 0, 5001, true, 0xFFFF, 0, 2},
      {"idle entry older than 5 s", 0, 0, 5001, false, 0xFFFF, 2, 0},
      {"idle entry older than 5 s, performance policy", 0, 0, 5001, false, 1, 2, 0},
      {"busy entry older than 5 s, saving policy", 0, 0, 5001, true, 0, 0, 1},
      {"entry in the future", 0, 0, -1000, false, 0xFFFF, 2, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c_->currentPowerPolicy = k.policy;
    c_->currentLevelIndex = k.current;
    if (k.period) {
      pattern(k.period, k.busy);
    } else {
      std::memset(c_->engineActivityLog, 0, sizeof(c_->engineActivityLog));
      log(k.staleBusy, now() - k.staleMs * kMs);
    }
    EXPECT_EQ(ZtgmComputeBusyLevel(c_), k.level);
  }
  // An empty log gives no level; the force-high switch skips the log.
  std::memset(c_->engineActivityLog, 0, sizeof(c_->engineActivityLog));
  EXPECT_EQ(ZtgmComputeBusyLevel(c_), -1);
  c_->forceHighLevel = 1;
  c_->currentPowerPolicy = 0;
  EXPECT_EQ(ZtgmComputeBusyLevel(c_), 1);
  c_->currentPowerPolicy = 0xFFFF;
  EXPECT_EQ(ZtgmComputeBusyLevel(c_), 2);
  c_->forceHighLevel = 0;

  // The rate is printed on request.
  g_ztBusyRatePrint = 1;
  messages().clear();
  pattern(100, 50);
  ZtgmComputeBusyLevel(c_);
  g_ztBusyRatePrint = 0;
  EXPECT_NE(messages().find("Engine Busy State Rate:  50 \n"), std::string::npos) << messages();
}

TEST_F(DynamicClocking, LowestLevelAndLevelForAClock) {
  startWithLevels();
  struct Lowest {
    uint32_t rate, current;
    BOOLEAN enough;
  };
  // 263 x 60 / 525 = 30, 263 x 60 / 400 = 39.
  const Lowest lowest[] = {{89, 0, TRUE}, {30, 2, TRUE}, {31, 2, FALSE}, {39, 1, TRUE}, {40, 1, FALSE}};
  for (const Lowest& k : lowest) EXPECT_EQ(ZtgmIsLowestLevelEnough(c_, k.rate, k.current), k.enough) << k.rate;
  struct Find {
    uint32_t clock, level;
  };
  const Find finds[] = {{0, 1}, {263, 1}, {400, 1}, {401, 2}, {525, 2}, {9999, 2}};
  for (const Find& k : finds) EXPECT_EQ(ZtgmFindLevelForEngineClock(c_, k.clock), k.level) << k.clock;
}

// Hysteresis in time: the first evaluation only starts the runs; a lower
// level is taken after more than ten whole seconds, the top after one; a
// long run at the current level does not count for another candidate.
TEST_F(DynamicClocking, CandidateMustHold) {
  startWithLevels();
  ULONG level = 99;
  log(false, now());
  EXPECT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 0u);
  EXPECT_EQ(c_->busyCandidateSince[0], now());
  ntosAdvanceClock(10999);
  EXPECT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 0u) << "ten seconds are not more than ten";
  ntosAdvanceClock(1);
  ASSERT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 1u);
  EXPECT_EQ(level, 0u);

  // Busy at the top for a minute, then idle: the idle run starts now.
  log(true, now());
  for (int i = 0; i < 60; ++i) {
    ntosAdvanceClock(1000);
    EXPECT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 0u);
  }
  log(false, now());
  ntosAdvanceClock(6000);
  EXPECT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 0u) << "idle for six seconds only";

  // From level 0 a busy engine takes the top after one second.
  c_->currentLevelIndex = 0;
  log(true, now());
  ntosAdvanceClock(500);
  EXPECT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 0u);
  ntosAdvanceClock(600);
  EXPECT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 0u) << "top candidate since the last evaluation only";
  ntosAdvanceClock(1000);
  ASSERT_EQ(ZtgmEvaluateBusyLevel(c_, &level), 1u);
  EXPECT_EQ(level, 2u);
}

// The policy words: nothing while unsupported, off, frozen or unset; the
// hold of three calls after a change outside plan 2; a new requested
// policy taken only from the service.
TEST_F(DynamicClocking, UpdateClockPolicy) {
  startWithLevels();
  c_->busyCandidateSince[0] = c_->busyCandidateSince[1] = c_->busyCandidateSince[2] = now() - 20000 * kMs;
  log(false, now() - 6000 * kMs);
  struct Off {
    uint32_t AdapterContext::*field;
    uint32_t value;
  };
  const Off offs[] = {{&AdapterContext::dynamicClockSupported, 0},
                      {&AdapterContext::dynamicClockOn, 0},
                      {&AdapterContext::clockFrozen, 1}};
  for (const Off& o : offs) {
    const uint32_t saved = c_->*o.field;
    c_->*o.field = o.value;
    EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 0), 0u);
    c_->*o.field = saved;
  }
  c_->currentPowerPolicy = c_->requestedPowerPolicy = kPowerPolicyReevaluate;
  EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 1), 0u);

  c_->currentPowerPolicy = c_->requestedPowerPolicy = 0xFFFF;
  c_->PowerChangePlan = 1;
  EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 0), 1u);
  EXPECT_EQ(c_->defaultLevelIndex, 0u);
  c_->defaultLevelIndex = 2;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 0), 0u) << "held " << i;
  EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 0), 1u);
  EXPECT_EQ(c_->defaultLevelIndex, 0u);

  // A different requested policy: the DPC leaves it, the service takes it.
  c_->PowerChangePlan = 2;
  c_->policyJustChanged = 0;
  c_->requestedPowerPolicy = 1;
  c_->defaultLevelIndex = 0;
  EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 0), 1u);
  EXPECT_EQ(c_->currentPowerPolicy, 0xFFFFu);
  EXPECT_EQ(c_->defaultLevelIndex, 0u);
  EXPECT_EQ(ZtgmUpdateClockPolicy(c_, 1), 1u);
  EXPECT_EQ(c_->currentPowerPolicy, 1u);
  EXPECT_EQ(c_->defaultLevelIndex, 2u);
  EXPECT_EQ(c_->policyJustChanged, 0u) << "no hold in plan 2";
}

// The support decision: chip 14 and the split-channel mode never; a valid
// power table, the old video BIOS's clock states or the vendor's boards;
// the registry value decides over all of these.
TEST_F(DynamicClocking, SupportDecision) {
  start();
  struct Case {
    const char* what;
    uint32_t chip, displayOption, tunnel, edx;
    uint16_t device, subsystemVendor;
    int64_t registry;  // -1: absent
    BOOLEAN supported;
    uint32_t oldBios;
  };
  const Case cases[] = {
      {"plain board", 13, 0, 0, 0, 0x9045, 0x5A74, -1, FALSE, 0},
      {"power table", 13, 0, 1, 0, 0x9045, 0x5A74, -1, TRUE, 0},
      {"power table on chip 14", 14, 0, 1, 0, 0x9045, 0x5A74, -1, FALSE, 0},
      {"power table, split channels", 13, 0x4, 1, 0, 0x9045, 0x5A74, -1, FALSE, 0},
      {"vendor board 0x9042", 13, 0, 0, 0, 0x9042, 0x10CF, -1, TRUE, 0},
      {"vendor board 0x9046", 13, 0, 0, 0, 0x9046, 0x10CF, -1, FALSE, 0},
      {"old BIOS with clock states", 13, 0, 0, 0x104, 0x9000, 0x5A74, -1, TRUE, 1},
      {"old BIOS without the support bit", 13, 0, 0, 0x100, 0x9000, 0x5A74, -1, FALSE, 0},
      {"registry forces it on", 13, 0, 0, 0, 0x9000, 0x5A74, 1, TRUE, 0},
      {"registry forces it off", 13, 0, 1, 0, 0x9045, 0x5A74, 0, FALSE, 0},
      {"registry cannot override chip 14", 14, 0, 1, 0, 0x9045, 0x5A74, 1, FALSE, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c_->genericChipId = k.chip;
    c_->displayOptionWord = k.displayOption;
    c_->tunnelFlag = k.tunnel;
    c_->tunnelInfo[1] = k.tunnel;
    c_->deviceId = k.device;
    c_->subsystemVendorId = k.subsystemVendor;
    c_->oldBiosAmbrel = 0;
    biosBoard().capabilityEdx = k.edx;
    if (k.registry >= 0)
      regSetDword(dxgkRegistryPath(a_), "EnableAmbrelByRegistry", static_cast<uint32_t>(k.registry));
    else
      regDeleteValue(dxgkRegistryPath(a_), "EnableAmbrelByRegistry");
    messages().clear();
    EXPECT_EQ(ZtgmIsAmbrelSupported(c_), k.supported);
    EXPECT_EQ(c_->oldBiosAmbrel, k.oldBios);
    EXPECT_NE(messages().find(std::string("Ambrel support is ") + (k.supported ? "1" : "0") + "\n"), std::string::npos);
    EXPECT_EQ(messages().find("\n!!!!Old CBIOS ambrel support entered!!!!\n\n") != std::string::npos, k.oldBios == 1);
  }
}

// The start-time set-up of a supported adapter.
TEST_F(DynamicClocking, InitialSetUp) {
  startWithLevels();
  ntosReset();  // no timer set by the start
  c_->clockChangeEnter = nullptr;
  c_->clockChangeLeave = nullptr;
  c_->currentLevelIndex = c_->defaultLevelIndex = 0;
  c_->clockFrozen = 1;
  c_->powerSource[1] = 1;
  const std::string key = dxgkRegistryPath(a_);
  regSetDword(key, "ENABLE_CHANGE_CLOCK", 1);
  regSetDword(key, "IDLEMEMORYCLOCK", 200);
  regSetDword(key, "IDLEENGINECLOCK", 270);
  regSetDword(key, "IDLEINTERNALCLOCK", 300);
  regSetDword(key, "LOWMEMORYCLOCK", 450);  // incomplete: level 1 stays
  regSetDword(key, "LOWENGINECLOCK", 450);
  regSetDword(key, "AmbrelSupportPort80", 1);
  messages().clear();
  ZtgmInitialAmbrel(c_);
  EXPECT_EQ(c_->clockChangeEnter, &ZtgmClockChangeEnter);
  EXPECT_EQ(c_->clockChangeLeave, &ZtgmClockChangeLeave);
  EXPECT_EQ(c_->clockLevels[0].mclk, 200u);
  EXPECT_EQ(c_->clockLevels[0].eclk, 270u);
  EXPECT_EQ(c_->clockLevels[0].iclk, 300u);
  EXPECT_EQ(c_->clockLevels[1].mclk, 500u);
  EXPECT_EQ(c_->clockLevels[1].eclk, 400u);
  EXPECT_EQ(c_->currentLevelIndex, 2u);
  EXPECT_EQ(c_->defaultLevelIndex, 2u);
  EXPECT_EQ(c_->dynamicClockOn, 0u) << "the mode set switches it on";
  EXPECT_EQ(c_->clockFrozen, 0u);
  EXPECT_EQ(c_->ambrelDeviceControl, 4u);
  EXPECT_EQ(c_->dynamicClockPort80, 1u);
  EXPECT_EQ(c_->currentPowerPolicy, 1u);
  EXPECT_EQ(c_->requestedPowerPolicy, 1u);
  EXPECT_EQ(c_->clockTimerStarted, 1u);
  EXPECT_EQ(ntosSetTimerCount(), 1u);
  EXPECT_NE(messages().find("AutoAmbrel is also supported\n"), std::string::npos);
  EXPECT_NE(messages().find("Port80 is supported in ambrel!\n"), std::string::npos);
  RegValue v;
  ASSERT_TRUE(regGetValue(key, "AutoPowerSupport", &v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{'1', 0, 0, 0}));
  // The power-state callback keeps the AC/battery bytes; the changed byte
  // was cleared.
  EXPECT_EQ(c_->powerSource[1], 0u);
  ntosNotifyPowerState(PO_CB_AC_STATUS, nullptr);
  EXPECT_EQ(c_->powerSource[0], 1u) << "on battery";
  EXPECT_EQ(c_->powerSource[1], 1u);
  // A second set-up keeps the one registration.
  ZtgmInitialAmbrel(c_);
  ntosNotifyPowerState(PO_CB_AC_STATUS, reinterpret_cast<PVOID>(1));
  EXPECT_EQ(c_->powerSource[0], 0u);

  // The device policy: the registry, 0 meaning 4, the vendor's boards 2.
  struct Control {
    int64_t value;
    uint16_t vendor;
    uint32_t expected;
  };
  const Control controls[] = {{0x9, 0x5A74, 0x9}, {0, 0x5A74, 4}, {0x8, 0x10CF, 2}};
  for (const Control& k : controls) {
    regSetDword(key, "AmbrelDeviceControl", static_cast<uint32_t>(k.value));
    c_->subsystemVendorId = k.vendor;
    ZtgmInitialAmbrel(c_);
    EXPECT_EQ(c_->ambrelDeviceControl, k.expected);
  }
}

// Unsupported: nothing installed. Older systems take the policy from
// PowerSaveSelection and start no timer; AmbrelTest programs a level and
// ends the set-up.
TEST_F(DynamicClocking, InitialSetUpVariants) {
  startWithLevels();
  ntosReset();
  const std::string key = dxgkRegistryPath(a_);
  c_->clockChangeEnter = nullptr;
  c_->dynamicClockSupported = 0;
  messages().clear();
  ZtgmInitialAmbrel(c_);
  EXPECT_EQ(c_->clockChangeEnter, nullptr);
  EXPECT_NE(messages().find("ZtgmInitialAmbrel: ambrel is not supported\n"), std::string::npos);
  c_->dynamicClockSupported = 1;

  c_->osVersion = 0x502;
  struct Selection {
    int64_t value;  // -1: absent
    uint32_t policy;
    uint32_t written;  // 0: untouched
  };
  const Selection selections[] = {{-1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0xFFFF, 0xFFFF, 0}, {7, 0xFFFF, 0xFFFF}};
  for (const Selection& k : selections) {
    SCOPED_TRACE(k.value);
    if (k.value >= 0)
      regSetDword(key, "PowerSaveSelection", static_cast<uint32_t>(k.value));
    else
      regDeleteValue(key, "PowerSaveSelection");
    ZtgmInitialAmbrel(c_);
    EXPECT_EQ(c_->currentPowerPolicy, k.policy);
    EXPECT_EQ(c_->requestedPowerPolicy, k.policy);
    if (k.written) EXPECT_EQ(regDword("PowerSaveSelection"), k.written);
  }
  EXPECT_EQ(ntosSetTimerCount(), 0u);

  c_->osVersion = 0x601;
  c_->currentClockLevel = c_->clockLevels[2];
  regSetDword(key, "AmbrelTest", 1);
  c_->ambrelDeviceControl = 0;
  ZtgmInitialAmbrel(c_);
  EXPECT_EQ(c_->currentClockLevel.eclk, 263u) << "level 0 programmed";
  EXPECT_EQ(c_->ambrelDeviceControl, 0u) << "nothing after the test level";
  EXPECT_EQ(ntosSetTimerCount(), 0u);
}

// The mode-set switch and the device policy.
TEST_F(DynamicClocking, ModeSetSwitch) {
  startWithLevels();
  c_->dynamicClockOn = 0;
  c_->currentClockLevel = c_->clockLevels[0];
  messages().clear();
  ZtgmEnableDynamiacllyChangeClock(c_);
  EXPECT_EQ(c_->dynamicClockOn, 1u);
  EXPECT_EQ(c_->clockLastReason, static_cast<uint32_t>(kReasonEnableAmbrel));
  EXPECT_EQ(c_->currentClockLevel.eclk, 263u) << "switching on programs nothing";
  EXPECT_NE(messages().find("ZtgmEnableDynamiacllyChangeClock: change clock is turned on.\n"), std::string::npos);
  c_->currentLevelIndex = 0;
  ZtgmDisableDynamiacllyChangeClock(c_);
  EXPECT_EQ(c_->dynamicClockOn, 0u);
  EXPECT_EQ(c_->clockLastReason, static_cast<uint32_t>(kReasonDisableAmbrel));
  EXPECT_EQ(c_->currentClockLevel.eclk, 525u) << "back at the top";
  EXPECT_EQ(c_->currentLevelIndex, 2u);
  EXPECT_NE(messages().find("ZtgmDisableDynamiacllyChangeClock: change clock is turned off.\n"), std::string::npos);
  messages().clear();
  ZtgmDisableDynamiacllyChangeClock(c_);
  EXPECT_EQ(messages().find("turned off"), std::string::npos) << "already off";

  struct Case {
    uint32_t control;
    ULONG sets[2];
    uint32_t width, height;
    BOOLEAN allowed;
  };
  const ULONG lcd = CBIOS_DEVICE_LCD, crt = CBIOS_DEVICE_CRT;
  const Case cases[] = {
      {0x2, {lcd, 0}, 1024, 768, TRUE},      {0x2, {lcd, crt}, 1024, 768, FALSE},
      {0x2, {crt, 0}, 1024, 768, FALSE},     {0x4, {crt, 0}, 1024, 768, TRUE},
      {0x4, {crt, lcd}, 1024, 768, FALSE},   {0x4, {crt | lcd, 0}, 1024, 768, FALSE},
      {0x8, {crt, lcd}, 1599, 1199, TRUE},   {0x8, {crt, 0}, 1600, 900, FALSE},
      {0x8, {crt, 0}, 1280, 1200, FALSE},    {0x0, {crt, lcd}, 2560, 1600, TRUE},
  };
  for (const Case& k : cases) {
    c_->ambrelDeviceControl = k.control;
    c_->sources[1].width = k.width;
    c_->sources[1].height = k.height;
    EXPECT_EQ(ZtgmIsClockSavingAllowed(c_, 1, 0, k.sets), k.allowed) << k.control << " " << k.width;
  }
  c_->dynamicClockSupported = 0;
  c_->ambrelDeviceControl = 0;
  const ULONG none[2] = {crt, 0};
  EXPECT_EQ(ZtgmIsClockSavingAllowed(c_, 0, 0, none), FALSE);
  c_->thermalControlOn = 1;
  EXPECT_EQ(ZtgmIsClockSavingAllowed(c_, 0, 0, none), TRUE);
}

// The power-save request: the new policy's default level applied with the
// root port's SERR# reporting off, then SERR# back at its boot value.
TEST_F(DynamicClocking, PowerSavingMode) {
  startWithLevels();
  ASSERT_TRUE(c_->rootPortKnown);
  c_->rootPortConfig[0x05] |= 0x1;  // SERR# on at boot
  auto rootCommand = [] {
    uint16_t v = 0;
    ntosPciRead(0, 1, 0, 0x04, &v, 2);
    return v;
  };
  uint16_t bootCommand = rootCommand();
  ASSERT_EQ(bootCommand & 0x100, 0);
  const uint16_t serrOn = bootCommand | 0x100;
  ntosPciWrite(0, 1, 0, 0x04, &serrOn, 2);  // on now as well
  c_->requestedPowerPolicy = 0;
  c_->currentPowerPolicy = 1;
  // The change's enter hook (plan 1) sees the root port's command word.
  static uint16_t duringChange;
  duringChange = 0xFFFF;
  c_->PowerChangePlan = 1;
  c_->clockChangeEnter = [](AdapterContext*, KIRQL*) { ntosPciRead(0, 1, 0, 0x04, &duringChange, 2); };
  c_->clockChangeLeave = [](AdapterContext*, KIRQL) {};
  messages().clear();
  ZtgmSetPowerSavingModeIoctl(c_);
  EXPECT_EQ(duringChange & 0x100, 0) << "SERR# off while the clocks change";
  ASSERT_NE(duringChange, 0xFFFF);
  EXPECT_EQ(c_->currentPowerPolicy, 0u);
  EXPECT_EQ(c_->defaultLevelIndex, 1u);
  EXPECT_EQ(c_->currentLevelIndex, 1u);
  EXPECT_EQ(c_->currentClockLevel.eclk, 400u);
  EXPECT_EQ(c_->ulCurrentEclk, 400u);
  EXPECT_EQ(c_->ulCurrentMclk, 500u);
  EXPECT_EQ(rootCommand(), serrOn) << "restored from the boot copy";
  EXPECT_NE(messages().find("ZtgmSetPowerSavingMode: MCLK set to 500, ECLK set to 400!, ICLK set to 600!\n"),
            std::string::npos);

  // The no-lanes switch leaves the root port alone; other families refuse.
  uint16_t cleared = bootCommand;
  ntosPciWrite(0, 1, 0, 0x04, &cleared, 2);
  c_->featureFlags |= kFeatureNoLanes;
  ZtgmSetPowerSavingMode(c_);
  EXPECT_EQ(rootCommand(), bootCommand);
  c_->familyDeviceId = 0x110F;
  c_->requestedPowerPolicy = 1;
  messages().clear();
  ZtgmSetPowerSavingModeIoctl(c_);
  EXPECT_EQ(c_->currentPowerPolicy, 0u);
  EXPECT_NE(messages().find("ZtgmSetPowerSavingMode: Please add new Power Save support!\n"), std::string::npos);
  // Frozen clocks: no change.
  c_->familyDeviceId = 0x900F;
  c_->clockFrozen = 1;
  ZtgmSetPowerSavingModeIoctl(c_);
  EXPECT_EQ(c_->currentPowerPolicy, 0u);
}

// Levels of a video BIOS without a power table.
TEST_F(DynamicClocking, OldBiosLevels) {
  biosBoard().clocks = {
      {CBIOS_CLOCK_MCLK, 500 * 10000}, {CBIOS_CLOCK_ECLK, 520 * 10000}, {CBIOS_CLOCK_ICLK, 700 * 10000}};
  start();
  c_->ulMaxEclk = 520;
  c_->ulMaxIclk = 700;
  c_->ulMaxMclk = 500;
  c_->pcieLaneCount = 16;
  struct Case {
    const char* what;
    uint32_t edx, features;
    uint8_t kind;
    bool voltageAnswers;
    uint32_t mask;
    ClockLevel levels[3];
  };
  const Case cases[] = {
      {"library voltage, kind 1", 0x100, 0, 1, true, 0x1F,
       {{260, 350, 500, 1, 0}, {260, 350, 500, 16, 1}, {520, 700, 500, 16, 1}}},
      {"library clocks, kind 0", 0, 0, 0, true, 0x1F,
       {{520, 700, 500, 1, 0}, {520, 700, 500, 16, 2}, {520, 700, 500, 16, 2}}},
      {"no voltage answer, fixed middle level", 0x100, 0x800000, 1, false, 0x17,
       {{260, 350, 500, 1, 0}, {275, 350, 300, 16, 0}, {520, 700, 500, 16, 0}}},
      {"no lanes", 0x100, 0x100000, 1, true, 0x07,
       {{260, 350, 500, 1, 0}, {260, 350, 500, 1, 1}, {520, 700, 500, 1, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    biosBoard().capabilityEdx = k.edx;
    biosBoard().voltageInfo[0] = k.kind;
    biosBoard().voltageAnswers = k.voltageAnswers;
    c_->featureFlags = k.features;
    c_->voltageInfoPresent = 0;
    ZtgmBuildOldBiosClockLevels(c_);
    EXPECT_EQ(c_->clockLevelCount, 3u);
    EXPECT_EQ(c_->dynamicClockMask, k.mask);
    EXPECT_EQ(c_->libraryVoltage, k.edx ? 1u : 0u);
    EXPECT_EQ(c_->voltageInfoPresent, k.voltageAnswers ? 1u : 0u);
    for (int i = 0; i < 3; ++i) {
      const ClockLevel& l = c_->clockLevels[i];
      EXPECT_TRUE(std::memcmp(&l, &k.levels[i], sizeof(l)) == 0)
          << i << ": " << l.eclk << "," << l.iclk << "," << l.mclk << "," << l.lanes << "," << l.voltage;
    }
    EXPECT_EQ(c_->clockLevels[3].eclk, 0u);
    if (k.features & 0x100000) {
      EXPECT_TRUE(c_->featureFlags & 0x1000000u);
      EXPECT_EQ(c_->videoClockLevel.eclk, 350u);
      EXPECT_EQ(c_->videoClockLevel.iclk, 600u);
      EXPECT_EQ(c_->videoClockLevel.mclk, 400u);
    }
  }
  // The engine-clock states: different ECLKs of the two VCP states count
  // (the stand-in answers one set, so only the no-lanes switch makes them).
  biosBoard().capabilityEdx = 0;
  c_->featureFlags = 0;
  EXPECT_EQ(ZtgmBiosHasEngineClockStates(c_), FALSE);
  c_->featureFlags = kFeatureNoLanes;
  EXPECT_EQ(ZtgmBiosHasEngineClockStates(c_), TRUE);
  biosBoard().clocks.clear();
  EXPECT_EQ(ZtgmBiosHasEngineClockStates(c_), FALSE) << "no state-2 clock";
}

// BCI power management: defaults, registry values, the disabled forms.
TEST_F(DynamicClocking, BciPowerManagement) {
  start();
  const std::string key = dxgkRegistryPath(a_);
  const char* const names[] = {"ZTGDW_PowerMan_Enable",  "ZTGDW_PowerMan_Default", "ZTGDW_PowerManCFG",
                               "ZTGDW_PowerManSurgCnt0", "ZTGDW_PowerManSurgCnt1", "ZTGDW_PowerMan0",
                               "ZTGDW_PowerMan1",        "ZTGDW_PowerMan2",        "ZTGDW_PowerMan3"};
  struct Case {
    const char* what;
    int64_t enable, writeDefaults, config;  // -1: absent
    uint32_t family, features;
    uint32_t expectEnable, expectConfig;
    bool written;  // the eight values written back
    bool disabledMessage;
  };
  const Case cases[] = {
      {"nothing set: defaults written", -1, -1, -1, 0x900F, 0, 1, 0x1F7, true, false},
      {"configuration from the registry", -1, -1, 0x3F, 0x900F, 0, 1, 0x37, false, false},
      {"configuration 0 disables", -1, -1, 0, 0x900F, 0, 0, 0, false, true},
      {"configuration 0 in write-defaults mode", 0, 1, 0, 0x900F, 0, 1, 0x1F7, true, false},
      {"disabled, no configuration", 0, -1, -1, 0x900F, 0, 0, 0, false, true},
      {"disabled with a configuration", 0, -1, 0x3F, 0x900F, 0, 0, 0, false, true},
      {"another family", -1, -1, 0x3F, 0x6122, 0, 0xAA, 0xAA, false, false},
      {"feature bit 0x10", -1, -1, 0x3F, 0x900F, 0x10, 0xAA, 0xAA, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const char* n : names) regDeleteValue(key, n);
    if (k.enable >= 0) regSetDword(key, "ZTGDW_PowerMan_Enable", static_cast<uint32_t>(k.enable));
    if (k.writeDefaults >= 0) regSetDword(key, "ZTGDW_PowerMan_Default", static_cast<uint32_t>(k.writeDefaults));
    if (k.config >= 0) regSetDword(key, "ZTGDW_PowerManCFG", static_cast<uint32_t>(k.config));
    regSetDword(key, "ZTGDW_PowerMan2", 0x123);
    c_->familyDeviceId = k.family;
    c_->featureFlags = k.features;
    c_->bciPowerEnable = c_->bciPowerConfig = 0xAA;
    messages().clear();
    ZtgmInitBciPowerManagement(c_);
    EXPECT_EQ(c_->bciPowerEnable, k.expectEnable);
    EXPECT_EQ(c_->bciPowerConfig, k.expectConfig);
    EXPECT_EQ(messages().find("BCI Power Mgmt is disable !\n") != std::string::npos, k.disabledMessage);
    if (k.expectEnable != 1) continue;
    EXPECT_EQ(regDword("ZTGDW_PowerManCFG"), k.expectConfig);
    if (k.written) {
      EXPECT_EQ(regDword("ZTGDW_PowerMan3"), 0x7FFu);
      EXPECT_EQ(regDword("ZTGDW_PowerMan2"), 0x3FFu) << "the default replaces the value";
      EXPECT_EQ(c_->bciPowerValues[2], 0x3FFu);
    } else {
      EXPECT_EQ(c_->bciPowerValues[2], 0x123u);
      EXPECT_EQ(c_->bciPowerValues[3], 0x7FFu);
      EXPECT_NE(messages().find("BCI Power Mgmt Config setting: 0x3f\n"), std::string::npos);
    }
  }
}

}  // namespace
