// The thermal sensor and fan: conversions, the support decision, the sensor
// set-up with its boundary registers, the state machine on a series of
// samples, throttling, the fan and the control interface's thresholds.
#include <gtest/gtest.h>

#include "acpi_control.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/thermal_fan.h"
#include "bios_binding_fixture.h"

namespace {

using namespace ztplat;

// The sensor: CRT register 0xCF reads the temperature code while sequencer
// register 0x2A selects it (0x16).
uint8_t g_sensorCode = 0;
// Runs on a read of the hooked register. Without the selection in the sequencer the stored
// register value comes back, so code that forgets to select the sensor does not see the test's
// temperature.
uint32_t SensorRead(void*, ZtAdapter* hw, AdapterRegSpace, uint32_t, uint32_t, uint32_t stored) {
  return adapterRegPeek(hw, kAdapterVgaSeq, 0x2A, 1) == 0x16 ? g_sensorCode : stored;
}

// Has the signature of the DxgkCbEvalAcpiMethod callback, so a test can route the driver's ACPI
// requests to the scripted methods; the device handle plays no part.
NTSTATUS EvalThroughStandIn(HANDLE, ULONG uid, PVOID in, ULONG inSize, PVOID out, ULONG outSize) {
  return acpiEvaluate(uid, in, inSize, out, outSize);
}

// Sensor codes of whole temperatures.
constexpr uint8_t kCode78 = 30, kCode80 = 31, kCode85 = 35, kCode87 = 37, kCode90 = 39, kCode107 = 53,
                  kCode100 = 47, kCode120 = 0x3F;

// Works on a bare adapter that is filled in by hand, without a driver start, so each test decides
// when thermal control comes on. The temperature is whatever g_sensorCode holds at the time of the
// read.
class Thermal : public k3_test::BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    acpiReset();
    ZtgmStubLogReset();
    ASSERT_TRUE(Bind());
    adapter->vgaRegWindow = adapter->mmioBase + 0x83C0;
    adapter->osVersion = 0x601;
    // This is not 0x10CF, so by default the tests run as a board on which Danger alone throttles;
    // tests of the lower levels change it before Start.
    adapter->subsystemVendorId = 0x1234;
    adapter->pcieLaneCount = 16;
    // The throttle levels are derived from these maxima, for example the 250 memory clock that
    // later tests expect is half of 500.
    adapter->ulMaxEclk = 600;
    adapter->ulMaxIclk = 800;
    adapter->ulMaxMclk = 500;
    adapter->dynamicClockMask = 0x17;
    hook_ = adapterAddHook(hardware, kAdapterVgaCrtc, 0xCF, 1, SensorRead, nullptr, nullptr);
    // 80 degrees lies below the default warning boundary of 85, so a plain Start begins at the
    // normal level.
    g_sensorCode = kCode80;
  }
  // The hook is removed while the base fixture's hardware still exists, hence before the base
  // TearDown.
  void TearDown() override {
    adapterRemoveHook(hardware, hook_);
    BareAdapter::TearDown();
  }
  // Thermal control on and the sensor set up.
  void Start() {
    // Switches control on directly and so bypasses the support decision, which has its own test.
    adapter->thermal.controlOn = 1;
    ZtgmResetThermalSensor(adapter);
    ASSERT_TRUE(ZtgmIsThermalSensorReady(adapter));
  }
  // Each call to ZtgmUpdateFanControl takes one sample, which enters the average and the level
  // counters as well as the fan decision.
  void Samples(uint8_t code, uint32_t count) {
    g_sensorCode = code;
    for (uint32_t i = 0; i < count; ++i) ZtgmUpdateFanControl(adapter);
  }
  // A fresh thermal state and none of the thermal registry values.
  void Reset() {
    // Clearing the state also clears controlOn, so a test that goes on with the sensor has to
    // switch it on again. The registry values are deleted as well, or one case's settings would
    // reach the next.
    adapter->thermal = {};
    for (const char16_t* name :
         {u"ZTGDW_ENABLE_THERMAL_CONTROL", u"EnableThermalControl", u"EnableThermalTemperatureModify",
          u"WarningTemperatureValue", u"OverheatTemperatureValue", u"DangerTemperatureValue"}) {
      ZtgmDeleteRegistryValue(RTL_REGISTRY_ABSOLUTE, reinterpret_cast<PCWSTR>(keyPath.c_str()),
                              reinterpret_cast<PCWSTR>(name));
    }
  }
  uint32_t hook_ = 0;
};

TEST(ThermalConversion, CodesAndDegrees) {
  const struct {
    uint8_t code;
    uint32_t degrees;
  } reads[] = {{0x3F, 120}, {0, 41}, {0xC0, 41}, {31, 80}, {37, 87}, {39, 90}};
  // The values fit about 1.25 degrees per step from 41: code 31 is 41 + 38.75 = 79.75, read as 80.
  // The top two bits are ignored, so 0xC0 reads like code 0.
  for (const auto& r : reads) EXPECT_EQ(ZtgmThermalCodeToDegrees(r.code), r.degrees) << int(r.code);
  const struct {
    uint32_t degrees;
    uint8_t code;
  } writes[] = {{42, 0}, {85, 35}, {105, 51}, {41, 0}, {0, 0}, {120, 63}, {200, 63}};
  // The way back rounds down and is clamped to 0 to 63: 85 gives 44 / 1.25 = 35.2, so 35, while 41
  // and below give 0 and 200 gives 63.
  for (const auto& w : writes) EXPECT_EQ(ZtgmThermalDegreesToCode(w.degrees), w.code) << w.degrees;
}

// Without the display option, vendor 0x10CF on either the board or the host turns support on, and
// EnableThermalControl overrides that both ways. With option 4 ZTGDW_ENABLE_THERMAL_CONTROL
// decides, and neither the vendor nor the other value counts.
TEST_F(Thermal, SupportDecision) {
  struct Case {
    uint32_t displayOption;
    uint16_t vendor, hostVendor;
    // Signed 64-bit fields leave room for -1 as absent beside every possible registry DWORD.
    int64_t splitValue, enableValue;  // -1: absent
    BOOLEAN on;
  } cases[] = {
      {0, 0x1234, 0x1234, -1, -1, FALSE}, {0, 0x10CF, 0x1234, -1, -1, TRUE}, {0, 0x1234, 0x10CF, -1, -1, TRUE},
      {0, 0x10CF, 0x1234, -1, 0, FALSE},  {0, 0x1234, 0x1234, -1, 1, TRUE},  {4, 0x10CF, 0x1234, -1, 1, FALSE},
      {4, 0x1234, 0x1234, 1, -1, TRUE},   {4, 0x1234, 0x1234, 0, 1, FALSE},
  };
  for (const Case& c : cases) {
    Reset();
    adapter->displayOptionWord = c.displayOption;
    adapter->subsystemVendorId = c.vendor;
    adapter->hostSubsystemVendorId = c.hostVendor;
    if (c.splitValue >= 0) SetDword(u"ZTGDW_ENABLE_THERMAL_CONTROL", static_cast<uint32_t>(c.splitValue));
    if (c.enableValue >= 0) SetDword(u"EnableThermalControl", static_cast<uint32_t>(c.enableValue));
    ClearPrinted();
    EXPECT_EQ(ZtgmInitialInternalThermalSensor(adapter), c.on) << c.displayOption << " " << c.vendor;
    EXPECT_EQ(adapter->thermal.controlOn, c.on ? 1u : 0u);
    // The message belongs to the path without the display option; with option 4 the decision is
    // silent whichever way it goes.
    if (c.displayOption) {
      EXPECT_EQ(Printed(), "");
    } else {
      EXPECT_EQ(Printed(), c.on ? "ZtgmInitialInternalThermalSensor: Internal Thermal Sensor is supported!\n"
                                : "ZtgmInitialInternalThermalSensor: Internal Thermal Sensor is not supported!\n");
    }
  }
}

TEST_F(Thermal, SensorSetUpProgramsBoundariesAndStartsTheTimer) {
  Start();
  const AdapterThermalState& t = adapter->thermal;
  // The start temperature is in whole degrees, the current one in tenths, so 80 and 800 are the
  // same reading.
  EXPECT_EQ(t.startTemperature, 80);
  EXPECT_EQ(t.currentTemperature, 800u);
  // -1 means no sample yet, so that the first one lands in slot 0.
  EXPECT_EQ(t.historyIndex, -1);
  EXPECT_EQ(t.clockHistoryIndex, -1);
  EXPECT_EQ(t.thermalMask, 0x17u);
  EXPECT_EQ(t.pollingTime, 5u);
  EXPECT_EQ(biosRegister(0x0E, 0xFB) & 0x8, 0x8);
  // Danger 105 with its alert, overheat 95, warning 85, level 0 42.
  EXPECT_EQ(biosRegister(9, 0xD1), 51 | 0x40);
  EXPECT_EQ(biosRegister(9, 0xD0), 43);
  EXPECT_EQ(biosRegister(9, 0xCE), 35);
  EXPECT_EQ(biosRegister(9, 0xCD), 0);
  EXPECT_EQ(t.levels[3].boundaryShadow, 51 | 0x40);
  // Threshold, upper and lower limit in tenths of a degree. The limits lie 2 degrees to either
  // side, so a level is entered at 87.0 and left below 83.0 when its threshold is 85.
  const uint32_t expected[4][3] = {{420, 440, 400}, {850, 870, 830}, {950, 970, 930}, {1050, 1070, 1030}};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(t.levels[k].threshold, expected[k][0]);
    EXPECT_EQ(t.levels[k].upThreshold, expected[k][1]);
    EXPECT_EQ(t.levels[k].downThreshold, expected[k][2]);
    // The counts must be exceeded, not reached: ten hot averages are not enough to enter a level,
    // the eleventh is, and leaving it takes more than twenty cool ones.
    EXPECT_EQ(t.levels[k].upCount, 10u);
    EXPECT_EQ(t.levels[k].downCount, 20u);
  }
  // The adapter has no clock-policy timer yet, so the start fails with the message below and the
  // flag stays clear for a later attempt.
  EXPECT_EQ(adapter->clockTimerStarted, 0u);
  EXPECT_NE(Printed().find("KeSetTimerEx for Kernel timer fails.\n"), std::string::npos);

  // With the adapter's clock-policy timer the set-up starts it once.
  KTIMER timer;
  KDPC dpc;
  KeInitializeTimerEx(&timer, SynchronizationTimer);
  // The routine does nothing, since this part of the test looks at how often the timer is set and
  // not at what it runs.
  ZtgmInitializeDpc(&dpc, [](PKDPC, PVOID, PVOID, PVOID) {}, adapter);
  adapter->clockPolicyTimer = &timer;
  adapter->clockPolicyDpc = &dpc;
  const uint32_t timers = ntosSetTimerCount();
  ZtgmInitThermalSensorControl(adapter);
  ZtgmInitThermalSensorControl(adapter);
  EXPECT_EQ(adapter->clockTimerStarted, 1u);
  // Two set-ups yield one timer start, because clockTimerStarted is already set on the second
  // pass.
  EXPECT_EQ(ntosSetTimerCount(), timers + 1);
  // The timer and its DPC are locals, so the timer is cancelled and the adapter's pointers are
  // cleared before they go out of scope.
  KeCancelTimer(&timer);
  adapter->clockPolicyTimer = nullptr;
  adapter->clockPolicyDpc = nullptr;

  // Low thresholds: warning at least 45, each further boundary at least 5
  // above the one below it.
  SetDword(u"EnableThermalTemperatureModify", 1);
  SetDword(u"WarningTemperatureValue", 40);
  SetDword(u"OverheatTemperatureValue", 42);
  SetDword(u"DangerTemperatureValue", 44);
  // 40 is raised to 45, then 42 to 45 + 5 = 50 and 44 to 50 + 5 = 55. The codes follow from that,
  // for example 4 / 1.25 = 3.2 gives 3.
  ZtgmInitThermalSensorControl(adapter);
  EXPECT_EQ(biosRegister(9, 0xCE), 3);          // 45
  EXPECT_EQ(biosRegister(9, 0xD0), 7);          // 50
  EXPECT_EQ(biosRegister(9, 0xD1), 11 | 0x40);  // 55
  // Drops the low thresholds just written, so the saving levels below are measured against the
  // defaults 85, 95 and 105.
  Reset();
  adapter->thermal.controlOn = 1;

  // The saving level follows the temperature at start.
  const struct {
    uint8_t code;
    uint32_t level;
  } saving[] = {{kCode80, 0}, {kCode87, 1}, {kCode100, 2}, {kCode107, 3}};
  // Every round sets the sensor up afresh, and the level comes from that single reading without
  // the eleven-sample count.
  for (const auto& k : saving) {
    g_sensorCode = k.code;
    ZtgmResetThermalSensor(adapter);
    EXPECT_EQ(adapter->thermal.savingLevel, k.level) << int(k.code);
  }

  // Off: nothing is set up.
  Reset();
  ClearPrinted();
  // controlOn is zero after Reset, so the set-up stops at its message and the sensor does not
  // become ready.
  ZtgmResetThermalSensor(adapter);
  EXPECT_FALSE(ZtgmIsThermalSensorReady(adapter));
  EXPECT_EQ(Printed(), "   Thermal sensor control has been disabled!\n");
}

// The registry goes before the ACPI answer, and that before the vendor's defaults. A set is taken
// or refused as a whole: the single 121 in the last row brings all three values back to 85, 95 and
// 105.
TEST_F(Thermal, ThresholdSourcesAndTheirValidity) {
  // Without this callback the driver's requests would not reach the methods scripted below.
  callbacks.DxgkCbEvalAcpiMethod = EvalThroughStandIn;
  struct Case {
    uint16_t vendor;
    std::vector<uint32_t> acpi;      // answer to 0x100
    std::vector<uint32_t> registry;  // warning, overheat, danger (empty: no modify)
    uint32_t thresholds[3];
    uint32_t upCounts[3];
  } cases[] = {
      {0x1234, {88, 98, 108}, {}, {88, 98, 108}, {10, 10, 10}},
      {0x1234, {90, 80, 100}, {}, {85, 95, 105}, {10, 10, 10}},  // decreasing: ignored
      {0x1234, {39, 98, 108}, {}, {85, 95, 105}, {10, 10, 10}},  // out of range
      {0x1B35, {}, {}, {85, 95, 110}, {10, 10, 10}},
      {0x10CF, {}, {}, {85, 95, 105}, {4, 8, 12}},               // the platform's default answer to 0x200
      {0x1234, {88, 98, 108}, {70, 80, 90}, {70, 80, 90}, {10, 10, 10}},
      {0x1234, {}, {70, 121, 90}, {85, 95, 105}, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    Reset();
    adapter->subsystemVendorId = c.vendor;
    acpiReset();
    if (c.acpi.empty()) acpiRemoveMethod("ZtTM");
    else acpiSetIntegers("ZtTM", c.acpi);
    // Must follow the removal above, as the 0x10CF row has an empty list and would otherwise lose
    // the method.
    if (c.vendor == 0x10CF) acpiSetMethod("ZtTM", AcpiMethodResult{});  // the stand-in's default answers
    if (!c.registry.empty()) {
      SetDword(u"EnableThermalTemperatureModify", 1);
      SetDword(u"WarningTemperatureValue", c.registry[0]);
      SetDword(u"OverheatTemperatureValue", c.registry[1]);
      SetDword(u"DangerTemperatureValue", c.registry[2]);
    }
    ZtgmInitThermalLevels(adapter, 2);
    // For this vendor the row's threshold column is not compared; the first level must show the
    // platform's 90 degrees as 900.
    if (c.vendor == 0x10CF) {
      // The platform answers {90, 100, 105} to 0x100 by default.
      EXPECT_EQ(adapter->thermal.levels[1].threshold, 900u);
    } else {
      // levels[0] is the normal level, so the warning, overheat and danger values sit one index
      // higher than in the row, and in tenths of a degree.
      for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(adapter->thermal.levels[k + 1].threshold, c.thresholds[k] * 10) << k;
    }
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(adapter->thermal.levels[k + 1].upCount, c.upCounts[k]) << k;
  }
  // The request carries the argument 0x100 with the input signature of the
  // OS version.
  bool seen = false;
  // seen ends up with the verdict on the last matching request, so the test fails if there was
  // none or if that one had another signature.
  for (const AcpiCall& call : acpiCallLog()) {
    if (call.method == "ZtTM" && call.arguments == std::vector<uint32_t>{0x100}) seen = call.signature == 0x61726150;
  }
  EXPECT_TRUE(seen);
}

// Non-0x10CF boards: Warning and Overheat fall back to Normal at once; only
// Danger throttles.
TEST_F(Thermal, ElevenSamplesEnterAndOnlyDangerThrottlesOnOtherBoards) {
  adapter->subsystemVendorId = 0x10CF;
  Start();
  AdapterThermalState& t = adapter->thermal;
  // 87.0 is just the upper limit of Warning and already counts, but ten counts do not exceed the
  // required ten.
  Samples(kCode87, 10);  // exactly T1 + 2
  EXPECT_EQ(t.currentLevel, 0u);
  Samples(kCode87, 1);
  EXPECT_EQ(t.currentLevel, 1u);
  EXPECT_EQ(t.targetState, 1u);
  // The step to Warning may show up as the return value of the next check or as a change still
  // pending, and either is accepted.
  EXPECT_TRUE(ZtgmThermalPeriodicCheck(adapter) || t.changePending);

  adapter->subsystemVendorId = 0x1234;
  Start();
  Samples(kCode87, 11);
  // The same eleven samples that moved the 0x10CF board to Warning leave this one at Normal with
  // nothing to apply.
  EXPECT_EQ(t.targetState, 0u);
  EXPECT_EQ(t.changePending, 0u);
  // The five-sample average reaches T3 + 2 at the fifth hot sample; eleven
  // averages at or above it enter Danger.
  Samples(kCode107, 14);
  EXPECT_EQ(t.targetState, 0u);
  Samples(kCode107, 1);
  EXPECT_EQ(t.targetState, 3u);
  EXPECT_EQ(t.changePending, 1u);
}

TEST_F(Thermal, AlertThrottlesAndCoolDownReleases) {
  adapter->subsystemVendorId = 0x10CF;
  Start();
  AdapterThermalState& t = adapter->thermal;
  // Enables the state codes on port 80 that are read back below; the set-up is run again so that
  // it takes the new value.
  SetDword(u"EnableThermalControlPort80", 1);
  ZtgmInitThermalSensorControl(adapter);
  // A rise past every level in one run of samples: each level counts on its
  // own and the highest one wins.
  g_sensorCode = kCode120;
  ZtgmStubLogReset();
  // The check reports TRUE just on the call that changes the target, here the eleventh sample.
  for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(ZtgmThermalPeriodicCheck(adapter), i == 10 ? TRUE : FALSE) << i;
  EXPECT_EQ(t.targetState, 3u);
  // Sampling merely sets the target state. This call applies it, programs the clocks, raises the
  // THERM line, and then moves reportedState and clears the pending flag.
  ZtgmCheckThermalAlert(adapter);
  EXPECT_EQ(t.reportedState, 3u);
  EXPECT_EQ(t.changePending, 0u);
  // The throttle level was programmed through the clock-level code.
  EXPECT_EQ(adapter->currentClockLevel.mclk, 250u);
  EXPECT_EQ(biosRegister(7, 0xDA) & 0x2, 0x2);
  EXPECT_EQ(t.thermAsserted, 1u);
  EXPECT_EQ(ntosPort80Codes().back(), 3);
  ASSERT_EQ(t.clockHistoryCount, 1u);
  EXPECT_EQ(t.clockHistory[0].state, 3u);
  EXPECT_EQ(t.clockHistory[0].clocks.mclk, 250u);  // the throttle level
  EXPECT_NE(Printed().find("ZtgmStateLevelChange: Change GPU operating state! 0 ->> 3 \n"), std::string::npos);
  EXPECT_NE(Printed().find("ZtgmSetThermalAlert: THERM 1\n"), std::string::npos);

  // Cooling: the average falls below T3 - 2 at the fifth cool sample; more
  // than 20 such averages step back to Overheat.
  g_sensorCode = kCode100;
  // From 120 the average falls by 4 degrees a sample: 116, 112, 108, 104, then 100, which is the
  // first below 103. The 24 calls thus give 20 cool averages, and the next one exceeds the count.
  for (uint32_t i = 0; i < 24; ++i) ZtgmThermalPeriodicCheck(adapter);
  EXPECT_EQ(t.targetState, 3u);
  ZtgmThermalPeriodicCheck(adapter);
  EXPECT_EQ(t.targetState, 2u);
  // The fall stops at Overheat because an average of 100 is still above that level's lower limit
  // of 93.
  EXPECT_EQ(t.currentLevel, 2u);
  // A refused clock change stays pending and is retried.
  biosBoard().setClockResults = {1, 1, 1};
  ZtgmCheckThermalAlert(adapter);
  // reportedState keeps the state that was really applied, so the difference from the target
  // remains for the next attempt.
  EXPECT_EQ(t.reportedState, 3u);
  EXPECT_EQ(t.changePending, 1u);
  biosBoard().setClockResults.clear();
  ZtgmCheckThermalAlert(adapter);
  EXPECT_EQ(t.reportedState, 2u);
  // Stepping down from Danger to Overheat already releases the THERM line; the board need not be
  // back at Normal.
  EXPECT_EQ(biosRegister(7, 0xDA) & 0x2, 0);
  EXPECT_NE(Printed().find("ZtgmSetThermalAlert: THERM 0\n"), std::string::npos);
  // The first throttle left one entry; the refused and the accepted attempt together bring the
  // count to three.
  EXPECT_EQ(t.clockHistoryCount, 3u);

  // Split-channel boards never throttle.
  adapter->displayOptionWord = 4;
  // The target now differs from the reported state 2, so on another board the next check would
  // have a change to apply.
  t.targetState = 1;
  const ClockLevel before = adapter->currentClockLevel;
  ZtgmCheckThermalAlert(adapter);
  EXPECT_EQ(adapter->currentClockLevel.mclk, before.mclk);
  EXPECT_EQ(t.reportedState, 2u);
}

// One run of the DPC both takes the sample and applies the resulting state, as reportedState shows
// without a separate call to ZtgmCheckThermalAlert. Before the first mode set and while powered
// down it takes no sample.
TEST_F(Thermal, ClockPolicyDpcSamplesAfterTheFirstModeSet) {
  adapter->subsystemVendorId = 0x10CF;
  Start();
  g_sensorCode = kCode120;
  ZtgmClockPolicyDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_EQ(adapter->thermal.historyCount, 0u);
  adapter->firstModeSetDone = 1;
  for (uint32_t i = 0; i < 11; ++i) ZtgmClockPolicyDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_EQ(adapter->thermal.historyCount, 11u);
  EXPECT_EQ(adapter->thermal.reportedState, 3u);
  adapter->poweredDown = 1;
  ZtgmClockPolicyDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_EQ(adapter->thermal.historyCount, 11u);
}

// The first mode set's start-up hold: 59 s after its start the DPC does
// nothing and the hold stays armed; at 60 s the hold is disarmed and the same
// run takes one thermal sample.
TEST_F(Thermal, ClockPolicyDpcWaitsSixtySecondsAfterTheFirstModeSet) {
  Start();
  adapter->firstModeSetDone = 1;
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  adapter->modeSetHoldArmed = 1;
  // System time counts in units of 100 ns, so the 60 s hold is 600000000 of them, while
  // ntosAdvanceClock below takes milliseconds.
  adapter->modeSetHoldStart = now.QuadPart;
  ntosAdvanceClock(59 * 1000);
  ZtgmClockPolicyDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_EQ(adapter->modeSetHoldArmed, 1u);
  EXPECT_EQ(adapter->thermal.historyCount, 0u);
  // This brings the elapsed time to exactly 60 s, so the limit itself already ends the hold.
  ntosAdvanceClock(1000);
  ZtgmClockPolicyDpc(nullptr, adapter, nullptr, nullptr);
  EXPECT_EQ(adapter->modeSetHoldArmed, 0u);
  EXPECT_EQ(adapter->thermal.historyCount, 1u);
}

TEST_F(Thermal, HistoryAverageOfTheNewestFive) {
  Start();
  AdapterThermalState& t = adapter->thermal;
  Samples(kCode80, 1);
  EXPECT_EQ(t.averageTemperature, 800u);
  Samples(kCode90, 1);
  // With fewer than five samples the sum is divided by the number present: (800 + 900) / 2 = 850.
  EXPECT_EQ(t.averageTemperature, 850u);
  Samples(kCode90, 4);
  // Six samples are in the history now, and the first 80 has dropped out of the newest five.
  EXPECT_EQ(t.averageTemperature, 900u);
  Samples(kCode80, kThermalHistory);
  EXPECT_EQ(t.historyCount, kThermalHistory);
  // After 6 + kThermalHistory samples the ring has wrapped. The index names the newest slot, not
  // the next free one, hence the - 1; the count stays at the capacity.
  EXPECT_EQ(t.historyIndex, static_cast<int32_t>((6 + kThermalHistory - 1) % kThermalHistory));
  EXPECT_EQ(t.averageTemperature, 800u);
}

TEST_F(Thermal, FanFollowsTheAverageWithHysteresis) {
  adapter->displayOptionWord = 4;
  // With display option 4 this value is what turns thermal control on, so it is written before the
  // support decision runs.
  SetDword(u"ZTGDW_ENABLE_THERMAL_CONTROL", 1);
  ZtgmInitialInternalThermalSensor(adapter);
  Start();
  AdapterThermalState& t = adapter->thermal;
  EXPECT_EQ(t.fanOnTemperature, 90u);
  EXPECT_EQ(t.fanOffTemperature, 80u);
  // The fan is described by hand: controllable, on PWM channel 2 and currently off, so the first
  // switch to expect is the one that turns it on.
  t.fanControl = 1;
  t.fanPwmChannel = 2;
  t.fanOff = 1;
  biosClearCallLog();
  Samples(kCode85, 5);
  // 85 lies between the off limit of 80 and the on limit of 90, where the fan keeps its state and
  // no PWM call is made.
  EXPECT_EQ(biosCallCount("CBiosPWMControl"), 0u);
  // The fifth sample is the one that switches: after four the average is (4 x 90 + 85) / 5 = 89.
  Samples(kCode90, 5);  // average 90.0
  EXPECT_EQ(biosCallCount("CBiosPWMControl"), 1u);
  // The duty is inverted: 0 runs the fan, and 0xFF, seen further down, turns it off.
  EXPECT_EQ(biosPwmDuty(), 0u);
  EXPECT_EQ(t.fanOff, 0u);
  EXPECT_EQ(adapter->fanLinePending, 1);
  Samples(kCode80, 5);  // 80.0: stays on
  EXPECT_EQ(biosCallCount("CBiosPWMControl"), 1u);
  // One cooler sample is enough, as (4 x 80 + 78) / 5 = 79.6 is below the off limit, whereas
  // exactly 80.0 was not.
  Samples(kCode78, 1);  // 79.6
  EXPECT_EQ(t.averageTemperature, 796u);
  EXPECT_EQ(biosPwmDuty(), 0xFFu);
  EXPECT_EQ(t.fanOff, 1u);

  // Without the PWM call the fan state stays.
  biosRemoveFunction("CBiosPWMControl");
  Samples(kCode90, 5);
  // The average is back at 90, but fanOff follows a completed PWM call and not the mere decision
  // to switch.
  EXPECT_EQ(t.fanOff, 1u);
}

TEST_F(Thermal, FanThresholdsFromTheRegistryAreBounded) {
  adapter->displayOptionWord = 4;
  SetDword(u"ZTGDW_ENABLE_THERMAL_CONTROL", 1);
  // 5 is raised to the lower bound of 10, and the 130 written next is cut to the upper bound of
  // 100.
  SetDword(u"ZTGDW_THERMAL_TEMP_FAN_OFF", 5);
  SetDword(u"ZTGDW_THERMAL_TEMP_FAN_ON", 130);
  ZtgmInitialInternalThermalSensor(adapter);
  Start();
  EXPECT_EQ(adapter->thermal.fanOffTemperature, 10u);
  EXPECT_EQ(adapter->thermal.fanOnTemperature, 100u);
  EXPECT_NE(Printed().find("  Initialize themal sensor control: \n    GPU Fan turn off temperature: 0010 'C\n"
                           "    GPU Fan turn on temperature: 0100 'C\n"),
            std::string::npos);
}

TEST_F(Thermal, ControlInterfaceThresholds) {
  Start();
  struct Case {
    ULONG which, value;
    uint8_t reg;
    uint8_t regValue;
    ULONG readBack;
  } cases[] = {
      {1, 50, 0xCD, 7, 50},
      {2, 60, 0xCE, 15, 60},
      {4, 87, 0xCE, 36 | 0x40, 87},  // warning on the sensor family: the pair 0xCE/0xCD
      {8, 105, 0xD1, 51 | 0x40, 105},
  };
  // The cases build on one another: 4 overwrites the 0xCE code that 2 wrote, and the 0xCD code of
  // 1 as well, which is why the pairs are checked after the loop.
  for (const Case& c : cases) {
    EXPECT_EQ(ZtgmSetThermalThreshold(adapter, c.which, c.value), 0u);
    EXPECT_EQ(biosRegister(9, c.reg), c.regValue) << c.which;
    // The answer is the value that was set, not the register converted back: 87 is stored as code
    // 36, which stands for about 86 degrees.
    EXPECT_EQ(ZtgmGetThermalThreshold(adapter, c.which), c.readBack);
  }
  EXPECT_EQ(biosRegister(9, 0xCD), 0x60);  // (36 - 4) with the alert bit
  // The second register of a pair lies four codes below the first, so 51 gives 47, and it carries
  // the alert bit too.
  EXPECT_EQ(biosRegister(9, 0xD0), ((51 - 4) & 0x3F) | 0x40);
  EXPECT_NE(Printed().find("  T_Normal, T_Warning, T_OverHeat:  60,  87, 105 in Celsius.\n"), std::string::npos);

  // Temperatures outside 40-120 never reach the sensor.
  for (ULONG bad : {0u, 39u, 121u, 0xFFFFFFFFu}) {
    // 39 and 121 are the nearest values outside the range, and 0xFFFFFFFF would show a signed
    // comparison. The threshold and the register must both keep the earlier 105.
    ZtgmSetThermalThreshold(adapter, 8, bad);
    EXPECT_EQ(ZtgmGetThermalThreshold(adapter, 8), 105u);
    EXPECT_EQ(biosRegister(9, 0xD1), 51 | 0x40);
  }
  // Other chips write the register directly.
  adapter->familyDeviceId = 0x110F;
  ZtgmSetThermalThreshold(adapter, 4, 95);
  // 95 degrees is 54 / 1.25 = 43.2, so 43, and on this path no alert bit is added.
  EXPECT_EQ(biosRegister(9, 0xD0), 43);

  // Not a temperature selector, so 7000 is stored as given and the range of 40 to 120 does not
  // apply.
  ZtgmSetThermalThreshold(adapter, 0x100000, 7000);
  EXPECT_EQ(ZtgmGetThermalThreshold(adapter, 0x100000), 7000u);
  ZtgmSetThermalThreshold(adapter, 0x20004, 333);
  EXPECT_EQ(ZtgmGetThermalThreshold(adapter, 0x20004), 333u);
  // The value 0xFFFFFFFF is not stored as it is but leaves the switch at 0.
  ZtgmSetThermalThreshold(adapter, 0x20000, 0xFFFFFFFF);
  EXPECT_EQ(adapter->thermal.savingClockSwitch, 0u);
  ZtgmSetThermalThreshold(adapter, 0x80, 0);
  // Index 359 is the last of the 360 entries, so the clearing has reached the end of the history,
  // and 0xFFFFFFFF marks an empty entry.
  EXPECT_EQ(adapter->thermal.controlHistory[359], 0xFFFFFFFFu);
  EXPECT_EQ(ZtgmGetThermalThreshold(adapter, 0x80000), 360u);
  // An unknown selector is answered with 0xFFFF.
  EXPECT_EQ(ZtgmGetThermalThreshold(adapter, 0x12345), 0xFFFFu);
  adapter->familyDeviceId = 0x900F;
  g_sensorCode = kCode90;
  // Selector 0x400 reads the sensor live and raises the recorded peak on the way; writing 0x200000
  // sets that peak back to 0.
  EXPECT_EQ(ZtgmGetThermalThreshold(adapter, 0x400), 90u);
  EXPECT_EQ(adapter->thermal.peakTemperature, 90u);
  ZtgmSetThermalThreshold(adapter, 0x200000, 0);
  EXPECT_EQ(adapter->thermal.peakTemperature, 0u);
}

// Levels run from normal to the strongest throttle. In the rows without a power table the last
// level halves the memory clock; a higher link rate keeps the engine clocks and lanes the same on
// all levels, and a power table replaces the derived clocks.
TEST_F(Thermal, ThermalClockLevels) {
  struct Case {
    const char* name;
    bool powerTable;
    uint8_t linkStatus;
    uint16_t vendor, hostVendor;
    ClockLevel levels[4];
  } cases[] = {
      {"built-in", false, 0, 0x1234, 0x1234,
       {{525, 702, 500, 16, 1}, {400, 535, 500, 16, 1}, {263, 351, 500, 16, 1}, {263, 351, 250, 1, 1}}},
      {"both thermal platform", false, 0, 0x10CF, 0x10CF,
       {{525, 702, 500, 16, 1}, {400, 535, 500, 16, 1}, {263, 351, 500, 16, 0}, {263, 351, 250, 1, 0}}},
      {"higher link rate", false, 2, 0x1234, 0x1234,
       {{525, 702, 500, 8, 1}, {525, 702, 500, 8, 1}, {525, 702, 500, 8, 1}, {525, 702, 250, 8, 1}}},
      {"power table", true, 0, 0x1234, 0x1234,
       {{300, 400, 200, 4, 1}, {300, 400, 200, 4, 1}, {300, 400, 200, 4, 1}, {100, 150, 100, 1, 1}}},
  };
  for (const Case& c : cases) {
    adapter->ulMaxEclk = 600;
    adapter->ulMaxIclk = 800;
    adapter->ulMaxMclk = 500;
    adapter->pcieLaneCount = c.linkStatus ? 8 : 16;
    adapter->subsystemVendorId = c.vendor;
    adapter->hostSubsystemVendorId = c.hostVendor;
    adapterRegPoke(hardware, kAdapterMmio, 0x8052, 1, c.linkStatus);
    // The adapter is shared by all rows, so a table from an earlier row is wiped before the next
    // one is built.
    std::memset(adapter->tunnelInfo, 0, sizeof(adapter->tunnelInfo));
    adapter->tunnelFlag = c.powerTable ? 1 : 0;
    if (c.powerTable) {
      auto* table = reinterpret_cast<uint8_t*>(adapter->tunnelInfo);
      table[4] = 0x4;
      // Little-endian words for memory, engine and third clock, with the lane count in the last
      // byte: 0x2C, 0x01 is 0x012C = 300. This entry serves the first three levels and the
      // throttle entry the fourth.
      const uint8_t normal[8] = {200, 0, 0x2C, 0x01, 0x90, 0x01, 3, 4};  // MCLK 200, ECLK 300, ICLK 400
      const uint8_t throttle[8] = {100, 0, 100, 0, 150, 0, 0, 1};
      std::memcpy(table + 52, normal, 8);
      std::memcpy(table + 60, throttle, 8);
    }
    ZtgmBuildThermalClockLevels(adapter);
    for (uint32_t k = 0; k < 4; ++k) {
      const ClockLevel& got = adapter->thermal.clockLevels[k];
      const ClockLevel& want = c.levels[k];
      EXPECT_EQ(got.eclk, want.eclk) << c.name << " " << k;
      EXPECT_EQ(got.iclk, want.iclk) << c.name << " " << k;
      EXPECT_EQ(got.mclk, want.mclk) << c.name << " " << k;
      EXPECT_EQ(got.lanes, want.lanes) << c.name << " " << k;
      EXPECT_EQ(got.voltage, want.voltage) << c.name << " " << k;
    }
  }
}

TEST_F(Thermal, PolledModeHooks) {
  EXPECT_FALSE(ZtgmThermalPeriodicCheck(adapter));
  EXPECT_FALSE(ZtgmIsThermalSensorReady(adapter));
  // Before the set-up the periodic check and the ready query say no, but the interrupt handler
  // still returns TRUE.
  EXPECT_TRUE(ZtgmHandleThermalInterrupt(adapter));
  Start();
  // Being set up is not enough: readiness also depends on controlOn, so switching control off
  // later takes it away again.
  adapter->thermal.controlOn = 0;
  EXPECT_FALSE(ZtgmIsThermalSensorReady(adapter));
}

}  // namespace
