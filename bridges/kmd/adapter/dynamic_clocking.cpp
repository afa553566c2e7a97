// Dynamic clocking: while it is on, the clock level follows the engine's
// busy rate within the limit of the user's power policy. The rate comes
// from the execution core's activity log; a lower level must stay the
// candidate for more than ten seconds before it is taken, the top level
// for one second.
#include "dynamic_clocking.h"

#include <cstring>

#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "pci_config.h"

// Chooses a clock level from the engine's recent busy rate and the power policy, and prepares the
// level table, registry settings and timer this needs. Once ZtgmInitialAmbrel has set the state
// and dynamic clocking is turned on, ZtgmUpdateClockPolicy evaluates the activity log and leaves
// its choice in defaultLevelIndex; ZtgmSetPowerSavingMode then adopts a pending policy and applies
// that level. The methods share the adapter's current and requested policy, level indexes and
// on/frozen flags. For a video BIOS without a power table, the last functions test its abilities
// and build a three-level table.
uint32_t g_ztBusyRatePrint = 0;

namespace {

constexpr int64_t kSecond = 10000000;              // 100 ns units
constexpr int64_t kStaleLog = 5 * kSecond;          // newest entry older than this: no measurement
constexpr int64_t kMeasureSpan = 5 * kSecond;       // the walk looks back at most this far
// The first window therefore covers at least the newest second, and its rate is the one the level
// is chosen from.
constexpr int64_t kFirstWindowAfter = kSecond;      // windows close once this much is seen
constexpr int64_t kMinWindow = 256000;              // 25.6 ms
constexpr uint32_t kMaxWindows = 12;
// A percentage: from here on the top level is the candidate, whatever the current clock is.
constexpr uint32_t kBusyTopRate = 90;
constexpr uint32_t kDisplayOptionSplitChannel = 0x4;

bool vendorBoard(const AdapterContext* adapter) {
  return adapter->subsystemVendorId == kSubsystemVendorPolling ||
         adapter->hostSubsystemVendorId == kSubsystemVendorPolling;
}

bool readDword(AdapterContext* adapter, PCWSTR name, ULONG* value) {
  return ZtgmRegQueryDword(adapter, name, value) == 0;
}

void writeDword(AdapterContext* adapter, PCWSTR name, ULONG value) {
  ZtgmRegSetValue(adapter, name, &value, sizeof(value));
}

const ClockLevel* topLevel(AdapterContext* adapter) {
  return adapter->clockLevelCount ? &adapter->clockLevels[adapter->clockLevelCount - 1] : nullptr;
}

// An index outside the table gives 0, which callers have to take as "unknown" before dividing by
// it.
uint32_t levelEclk(const AdapterContext* adapter, ULONG index) {
  return index < adapter->clockLevelCount ? adapter->clockLevels[index].eclk : 0;
}

// The 0x4F14/0 capability query; false when the call or the function fails.
bool queryBiosCapabilities(AdapterContext* adapter, ULONG* edx) {
  CBiosInt10Regs regs = {};
  regs.Eax = 0x4F14;
  regs.Ebx = 0;
  // The BIOS answers 0x004F in the low word when the function is supported and succeeded; the
  // upper word is ignored.
  if (ZtgmCBiosInt10(adapter, &regs) != 0 || (regs.Eax & 0xFFFF) != 0x004F) return false;
  *edx = regs.Edx;
  return true;
}

// Applies the policy's limit to a candidate level.
LONG limitByPolicy(AdapterContext* adapter, LONG level) {
  // Level 0 passes under each policy. A higher candidate becomes 1 under policy 0 and 2 under
  // policy 1, so under policy 1 a candidate of 1 goes up to 2; other policies leave it alone.
  if (level == 0) return 0;
  switch (adapter->currentPowerPolicy) {
    case 0: return 1;
    case 1: return 2;
    default: return level;
  }
}

}  // namespace

// ---------------------------------------------------------------- support and set-up
BOOLEAN ZtgmIsAmbrelSupported(AdapterContext* adapter) {
  // Three tests are tried in turn: the tunnel flag, the old BIOS, then a device-id range on vendor
  // boards. The old-BIOS test also sets oldBiosAmbrel when it succeeds, so the order of the tests
  // affects adapter state.
  BOOLEAN supported = FALSE;
  if (adapter->genericChipId != 14 && !(adapter->displayOptionWord & kDisplayOptionSplitChannel)) {
    if (adapter->tunnelFlag && (adapter->tunnelInfo[1] & 1)) {
      supported = TRUE;
    } else if (ZtgmIsOldBiosAmbrelSupported(adapter)) {
      supported = TRUE;
    } else {
      const uint16_t id = adapter->deviceId;
      supported = (id >= 0x9042 && id <= 0x9045 && vendorBoard(adapter)) ? TRUE : FALSE;
    }
    ULONG forced = 0;
    // The registry value overrides the result in both directions, but not for a chip or display
    // option that the outer condition rules out.
    if (readDword(adapter, ZT_WSTR("EnableAmbrelByRegistry"), &forced)) supported = forced ? TRUE : FALSE;
  }
  ZTG_PRINT(0, "Ambrel support is %d\n", static_cast<int>(supported));
  return supported;
}

// Stored and in-memory policies change together. Current and requested end up equal, so no policy
// change is pending afterwards.
void ZtgmResetPowerSaveSelection(AdapterContext* adapter) {
  writeDword(adapter, ZT_WSTR("PowerSaveSelection"), 0xFFFF);
  adapter->currentPowerPolicy = 0xFFFF;
  adapter->requestedPowerPolicy = 0xFFFF;
}

void ZtgmInitialAmbrel(AdapterContext* adapter) {
  // Done before the support check, so the registry is updated on adapters without support too.
  if (adapter->osVersion >= 0x600) ZtgmUpdateRegistryForAmbrelSupport(adapter);
  if (!adapter->dynamicClockSupported) {
    ZTG_PRINT(0, "ZtgmInitialAmbrel: ambrel is not supported\n");
    return;
  }
  adapter->clockChangeEnter = ZtgmClockChangeEnter;
  adapter->clockChangeLeave = ZtgmClockChangeLeave;
  adapter->autoPolicySupported = 0;
  adapter->powerSource[1] = 0;

  ULONG changeClock = 0;
  if (readDword(adapter, ZT_WSTR("ENABLE_CHANGE_CLOCK"), &changeClock) && changeClock) {
    struct Override {
      PCWSTR names[3];  // MCLK, ECLK, ICLK
      uint32_t level;
    };
    const Override overrides[2] = {
        {{ZT_WSTR("IDLEMEMORYCLOCK"), ZT_WSTR("IDLEENGINECLOCK"), ZT_WSTR("IDLEINTERNALCLOCK")}, 0},
        {{ZT_WSTR("LOWMEMORYCLOCK"), ZT_WSTR("LOWENGINECLOCK"), ZT_WSTR("LOWINTERNALCLOCK")}, 1}};
    for (const Override& o : overrides) {
      ULONG clocks[3] = {0, 0, 0};
      for (int i = 0; i < 3; ++i) readDword(adapter, o.names[i], &clocks[i]);
      // An override counts only as a full set: with one of its three clocks at 0 the level keeps
      // its table values.
      if (!clocks[0] || !clocks[1] || !clocks[2]) continue;
      ClockLevel& level = adapter->clockLevels[o.level];
      level.mclk = clocks[0];
      level.eclk = clocks[1];
      level.iclk = clocks[2];
    }
  }

  // Starts at the top level, index 2 in a table of three, with clocking still off;
  // ZtgmEnableDynamiacllyChangeClock switches it on.
  const uint32_t top = adapter->clockLevelCount ? adapter->clockLevelCount - 1 : 0;
  adapter->defaultLevelIndex = top;
  adapter->currentLevelIndex = top;
  adapter->dynamicClockOn = 0;
  adapter->clockFrozen = 0;

  ULONG test = 0;
  // Test values 1 to 3 program levels 0 to 2 and end the set-up here: no policy is loaded, no
  // power callback registered and no timer started.
  if (readDword(adapter, ZT_WSTR("AmbrelTest"), &test) && test >= 1 && test <= 3) {
    // A level the table does not have is not programmed.
    if (test - 1 < adapter->clockLevelCount)
      ZtgmProgramClockLevel(adapter, &adapter->clockLevels[test - 1], &adapter->currentClockLevel, topLevel(adapter),
                            kReasonAmbrel, adapter->dynamicClockMask);
    return;
  }

  ULONG control = 0;
  if (!readDword(adapter, ZT_WSTR("AmbrelDeviceControl"), &control) || control == 0) control = 4;
  // A vendor board takes 2 even if the registry holds another value.
  if (vendorBoard(adapter)) control = 2;
  adapter->ambrelDeviceControl = control;

  // One registration per adapter: a second set-up keeps the first.
  auto* source = reinterpret_cast<ZtgmPowerSourceState*>(adapter->powerSource);
  if (adapter->powerStateRegistration || ZtgmRegisterPowerStateCallback(&adapter->powerStateRegistration, source)) {
    adapter->autoPolicySupported = 1;
    ZTG_PRINT(0, "AutoAmbrel is also supported\n");
  }
  static char16_t yes[] = u"1";
  static char16_t no[] = u"0";
  // The value is stored as text; the size covers the digit and its terminator.
  ZtgmRegSetValue(adapter, ZT_WSTR("AutoPowerSupport"), adapter->autoPolicySupported ? yes : no, 2 * sizeof(char16_t));

  ULONG port80 = 0;
  if (readDword(adapter, ZT_WSTR("AmbrelSupportPort80"), &port80) && port80) {
    adapter->dynamicClockPort80 = 1;
    ZTG_PRINT(0, "Port80 is supported in ambrel!\n");
  }

  // Below 0x503 the policy comes from the registry, 1 when nothing is stored, and this set-up
  // starts no timer. A stored value other than 0, 1 or 0xFFFF is reset to 0xFFFF.
  if (adapter->osVersion < 0x503) {
    ULONG selection = 0;
    if (!readDword(adapter, ZT_WSTR("PowerSaveSelection"), &selection)) {
      adapter->currentPowerPolicy = adapter->requestedPowerPolicy = 1;
    } else {
      adapter->currentPowerPolicy = adapter->requestedPowerPolicy = selection;
      if (selection != 0 && selection != 1 && selection != 0xFFFF) ZtgmResetPowerSaveSelection(adapter);
    }
    return;
  }
  adapter->currentPowerPolicy = adapter->requestedPowerPolicy = 1;
  LARGE_INTEGER due;
  due.QuadPart = 500000;  // an absolute time long past: the first expiry is immediate
  if (!adapter->clockPolicyTimer || !adapter->clockPolicyDpc) {
    ZTG_PRINT(0, "KeSetTimerEx for Kernel timer fails.\n");
    return;
  }
  // The period is 50 ms. Timer and DPC objects have to exist already; without them the function
  // has returned above and clockTimerStarted is not set.
  KeSetTimerEx(adapter->clockPolicyTimer, due, 50, adapter->clockPolicyDpc);
  adapter->clockTimerStarted = 1;
}

// Sets defaults first, then lets the registry change them. A missing or forced-default
// configuration makes it write the defaults back; otherwise the stored counts and values replace
// them one by one.
void ZtgmInitBciPowerManagement(AdapterContext* adapter) {
  if (adapter->familyDeviceId != 0x900F || (adapter->featureFlags & 0x10)) return;
  adapter->bciPowerEnable = 1;
  adapter->bciPowerConfig = 0x1FF;
  adapter->bciSurgeCounts[0] = adapter->bciSurgeCounts[1] = 0;
  const uint32_t defaults[4] = {0x3FF, 0x3FF, 0x3FF, 0x7FF};
  std::memcpy(adapter->bciPowerValues, defaults, sizeof(defaults));
  // Clears the adapter's state only; the registry keeps what it holds, so the same decision is
  // reached at the next start.
  auto disable = [&] {
    adapter->bciPowerEnable = 0;
    adapter->bciPowerConfig = 0;
    ZTG_PRINT(0, "BCI Power Mgmt is disable !\n");
  };

  bool writeDefaults = false;
  ULONG value = 0;
  if (readDword(adapter, ZT_WSTR("ZTGDW_PowerMan_Enable"), &value)) adapter->bciPowerEnable = value != 0;
  // Runs after the enable value is read, so a request for defaults turns the feature on even if
  // ZTGDW_PowerMan_Enable is 0.
  if (readDword(adapter, ZT_WSTR("ZTGDW_PowerMan_Default"), &value) && value) {
    writeDefaults = true;
    adapter->bciPowerEnable = 1;
  }
  if (readDword(adapter, ZT_WSTR("ZTGDW_PowerManCFG"), &value)) {
    // A stored configuration of 0 means off, unless defaults were asked for; then the preset 0x1FF
    // stays in use.
    if (value == 0 && !writeDefaults) return disable();
    if (value) {
      adapter->bciPowerConfig = value;
      ZTG_PRINT(0, "BCI Power Mgmt Config setting: 0x%lx\n", static_cast<unsigned long>(value));
    }
  } else {
    if (!adapter->bciPowerEnable) return disable();
    writeDefaults = true;
  }
  if (!adapter->bciPowerEnable) return disable();

  // Bit 3 is cleared whatever the source of the configuration, and the result is stored: the
  // default 0x1FF becomes 0x1F7.
  adapter->bciPowerConfig &= ~0x8u;
  writeDword(adapter, ZT_WSTR("ZTGDW_PowerManCFG"), adapter->bciPowerConfig);
  PCWSTR const surgeNames[2] = {ZT_WSTR("ZTGDW_PowerManSurgCnt0"), ZT_WSTR("ZTGDW_PowerManSurgCnt1")};
  PCWSTR const valueNames[4] = {ZT_WSTR("ZTGDW_PowerMan0"), ZT_WSTR("ZTGDW_PowerMan1"), ZT_WSTR("ZTGDW_PowerMan2"),
                                ZT_WSTR("ZTGDW_PowerMan3")};
  if (writeDefaults) {
    writeDword(adapter, ZT_WSTR("ZTGDW_PowerMan_Enable"), adapter->bciPowerEnable);
    writeDword(adapter, ZT_WSTR("ZTGDW_PowerManCFG"), adapter->bciPowerConfig);
    for (int i = 0; i < 2; ++i) writeDword(adapter, surgeNames[i], adapter->bciSurgeCounts[i]);
    for (int i = 0; i < 4; ++i) writeDword(adapter, valueNames[i], adapter->bciPowerValues[i]);
    return;
  }
  // A value missing from the registry keeps the default set at the top.
  for (int i = 0; i < 2; ++i) {
    if (readDword(adapter, surgeNames[i], &value)) adapter->bciSurgeCounts[i] = value;
  }
  for (int i = 0; i < 4; ++i) {
    if (readDword(adapter, valueNames[i], &value)) adapter->bciPowerValues[i] = value;
  }
}

// ---------------------------------------------------------------- the periodic evaluation
ULONG ZtgmUpdateClockPolicy(AdapterContext* adapter, ULONG fromService) {
  if (!adapter->dynamicClockSupported || adapter->clockFrozen || !adapter->dynamicClockOn) return 0;
  if (adapter->currentPowerPolicy == kPowerPolicyReevaluate && adapter->requestedPowerPolicy == kPowerPolicyReevaluate)
    return 0;
  const bool plan2 = adapter->PowerChangePlan == 2;
  // Outside plan 2 a change is followed by a pause: the next three calls return 0, the third of
  // them clears the hold, and the fourth evaluates again.
  if (!plan2 && adapter->policyJustChanged) {
    if (++adapter->policyHoldCount >= 3) {
      adapter->policyJustChanged = 0;
      adapter->policyHoldCount = 0;
    }
    return 0;
  }
  if (adapter->requestedPowerPolicy == adapter->currentPowerPolicy) {
    ULONG level = 0;
    if (!ZtgmEvaluateBusyLevel(adapter, &level)) return 0;
    adapter->defaultLevelIndex = level;
  } else if (fromService == 1) {
    adapter->currentPowerPolicy = adapter->requestedPowerPolicy;
    ZtgmGetDefaultClockLevle(adapter);
  }
  if (!plan2) adapter->policyJustChanged = 1;
  return 1;
}

ULONG ZtgmEvaluateBusyLevel(AdapterContext* adapter, PULONG level) {
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  int64_t* since = adapter->busyCandidateSince;
  // The first call only starts the three timers. With zero start times the elapsed time would look
  // enormous and the first candidate would be taken at once.
  if (!since[0] && !since[1] && !since[2]) {
    since[0] = since[1] = since[2] = now.QuadPart;
    return 0;
  }
  const LONG c = ZtgmComputeBusyLevel(adapter);
  // -1 means no measurement. Returning before the loop below leaves the running candidate's time
  // untouched, so one unusable log copy does not restart its wait.
  if (c < 0 || c > 2) return 0;
  // Only the candidate's own run goes on; the others start again.
  for (LONG i = 0; i < 3; ++i) {
    if (i != c) since[i] = now.QuadPart;
  }
  if (static_cast<ULONG>(c) == adapter->currentLevelIndex) return 0;
  // Whole seconds are counted: level 2 is taken from 1 second on, while levels 0 and 1 are still
  // refused at 10.9 seconds and taken at 11.
  const int64_t seconds = (now.QuadPart - since[c]) / kSecond;
  const bool wanted = c == 2 ? seconds >= 1 : seconds > 10;
  if (!wanted) return 0;
  *level = static_cast<ULONG>(c);
  return 1;
}

// Returns the candidate level after the policy's limit, or -1 when the log is empty, changed
// during the copy or has inconsistent times. The forced high level skips the log.
LONG ZtgmComputeBusyLevel(AdapterContext* adapter) {
  if (adapter->forceHighLevel) return adapter->currentPowerPolicy == 0 ? 1 : 2;

  // The execution core appends while this runs: copy first and give up
  // when the newest index moved during the copy.
  static_assert(sizeof(adapter->engineActivityLog) == 4096, "the log is 4 KB");
  ZtgmEngineActivityEntry log[kEngineActivityEntries];
  const uint32_t n = adapter->engineActivityIndex % kEngineActivityEntries;
  std::memcpy(log, adapter->engineActivityLog, sizeof(log));
  if (adapter->engineActivityIndex % kEngineActivityEntries != n) return -1;
  if (log[n].time == 0) return -1;

  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  LONG level;
  if (now.QuadPart - log[n].time > kStaleLog) {
    // No entry for over five seconds means the engine has stayed in its last state, so it counts
    // as fully busy or fully idle.
    level = log[n].busy ? 2 : 0;
    return limitByPolicy(adapter, level);
  }

  int64_t busy = 0, idle = 0, window = 0, total = 0;
  uint32_t windows = 0;
  int64_t firstRate = -1;
  // Adds to the open window and to the running total; afterStep clears the window sums on closing,
  // but not the total.
  auto add = [&](int64_t span, bool wasBusy) {
    (wasBusy ? busy : idle) += span;
    window += span;
    total += span;
  };
  // After each step: false to stop the walk; a broken log makes the result -1.
  bool broken = false;
  auto afterStep = [&]() -> bool {
    // Times that run backwards give negative spans, which show up as a negative busy sum or a
    // total below it.
    if (total < busy || busy < 0) {
      broken = true;
      return false;
    }
    if (total >= kFirstWindowAfter) {
      if (windows == kMaxWindows) return false;
      if (window >= kMinWindow) {
        // The window holds at least kMinWindow here, so the division cannot be by zero. Later
        // windows do not change the rate; they count towards the limit that ends the walk.
        const int64_t rate = busy * 100 / window;
        if (windows == 0) firstRate = rate;
        ++windows;
        busy = idle = window = 0;
      }
    }
    return total <= kMeasureSpan;
  };

  add(now.QuadPart - log[n].time, log[n].busy != 0);
  bool going = afterStep();
  uint32_t k = n;
  // Visits at most the other entries of the ring, so a full ring cannot be walked twice.
  for (uint32_t step = 0; going && step < kEngineActivityEntries - 1; ++step) {
    // Adding the ring size before subtracting keeps the index unsigned: from 0 the step goes to
    // the last entry.
    const uint32_t older = (k + kEngineActivityEntries - 1) % kEngineActivityEntries;
    if (log[older].time == 0) break;
    // The engine was busy up to an entry where it became idle.
    add(log[k].time - log[older].time, log[k].busy == 0);
    k = older;
    going = afterStep();
  }
  if (broken) return -1;

  int64_t rate;
  // A log that covers less than a second closes no window, so the rate of the whole span is used
  // instead.
  if (firstRate >= 0)
    rate = firstRate;
  else
    rate = total > 0 ? busy * 100 / total : 0;
  if (g_ztBusyRatePrint) ZTG_PRINT(1, "Engine Busy State Rate:  %d \n", static_cast<int>(rate));

  const ULONG current = adapter->currentLevelIndex;
  if (rate >= kBusyTopRate) {
    level = adapter->clockLevelCount ? static_cast<LONG>(adapter->clockLevelCount - 1) : 0;
  } else if (ZtgmIsLowestLevelEnough(adapter, static_cast<ULONG>(rate), current)) {
    level = 0;
  } else {
    // Seeks the clock at which the same work would keep the engine 80 percent busy: 400 at a rate
    // of 60 asks for 400 * 60 / 80 = 300. The 64-bit product keeps the multiplication from
    // overflowing.
    level = static_cast<LONG>(ZtgmFindLevelForEngineClock(
        adapter, static_cast<ULONG>(uint64_t(levelEclk(adapter, current)) * static_cast<uint64_t>(rate) / 80)));
  }
  return limitByPolicy(adapter, level);
}

// Checks that the present work would load level 0 to 60 percent at most. With 200 at level 0 and
// 400 now, the limit is 200 * 60 / 400 = 30, so a rate of 30 passes and 31 does not.
BOOLEAN ZtgmIsLowestLevelEnough(AdapterContext* adapter, ULONG rate, ULONG currentIndex) {
  // Level 0 therefore holds on to itself until the caller sees a rate of kBusyTopRate or more,
  // which leads to the top level without passing through this test.
  if (currentIndex == 0) return TRUE;
  const uint32_t current = levelEclk(adapter, currentIndex);
  if (!current) return FALSE;
  return uint64_t(levelEclk(adapter, 0)) * 60 / current >= rate ? TRUE : FALSE;
}

ULONG ZtgmFindLevelForEngineClock(AdapterContext* adapter, ULONG clock) {
  const uint32_t count = adapter->clockLevelCount;
  // Starts at 1 because the caller has already ruled out level 0. The first level fast enough
  // wins, so clocks have to rise with the index; a clock above them all gives the last level.
  for (uint32_t i = 1; i < count; ++i) {
    if (adapter->clockLevels[i].eclk >= clock) return i;
  }
  return count ? count - 1 : 0;
}

// ---------------------------------------------------------------- around mode sets
void ZtgmEnableDynamiacllyChangeClock(AdapterContext* adapter) {
  if (adapter->dynamicClockOn) return;
  ZTG_PRINT(0, "ZtgmEnableDynamiacllyChangeClock: change clock is turned on.\n");
  // Set before the level call here and cleared after it in the disabling counterpart, so
  // ZtgmSetClockLevel runs with the flag at 1 in both.
  adapter->dynamicClockOn = 1;
  ZtgmSetClockLevel(adapter, nullptr, &adapter->currentClockLevel, topLevel(adapter), kReasonEnableAmbrel,
                    ZtgmGetClockMask(adapter));
}

void ZtgmDisableDynamiacllyChangeClock(AdapterContext* adapter) {
  if (!adapter->dynamicClockOn) return;
  ZTG_PRINT(0, "ZtgmDisableDynamiacllyChangeClock: change clock is turned off.\n");
  const ClockLevel* top = topLevel(adapter);
  // The clocks go back to the top level before the flag and the level state are cleared.
  ZtgmSetClockLevel(adapter, top, &adapter->currentClockLevel, top, kReasonDisableAmbrel, ZtgmGetClockMask(adapter));
  adapter->dynamicClockOn = 0;
  ZtgmResetClockLevelState(adapter);
}

// The device rules look at both controllers together, while the size rule looks at the source of
// `iga` alone. A null deviceSets means the devices in use now.
BOOLEAN ZtgmIsClockSavingAllowed(AdapterContext* adapter, ULONG iga, ULONG, const ULONG* deviceSets) {
  if (!adapter->dynamicClockSupported && !adapter->thermalControlOn) return FALSE;
  const ULONG* sets = deviceSets ? deviceSets : adapter->igaCurrentDevices;
  const ULONG devices = sets[0] | sets[1];
  const uint32_t control = adapter->ambrelDeviceControl;
  if ((control & kAmbrelOnlyLcd) && devices != CBIOS_DEVICE_LCD) return FALSE;
  // Clearing the lowest set bit leaves something only when there are several devices: 0x5 & 0x4 is
  // non-zero, 0x4 & 0x3 is 0. An empty set passes.
  if ((control & kAmbrelSingleDevice) && (devices & (devices - 1))) return FALSE;
  // Refuses modes from 1600 wide or 1200 high; 1440 by 900 passes. An index of 2 or more skips the
  // check.
  if ((control & kAmbrelNotLargeModes) && iga < 2) {
    const AdapterSourceRecord& mode = adapter->sources[iga];
    if (mode.width > 1599 || mode.height > 1199) return FALSE;
  }
  return TRUE;
}

// ---------------------------------------------------------------- the power-save request
void ZtgmSetRootPortSerr(AdapterContext* adapter, ULONG on) {
  // Offset 4 is the PCI command register and bit 8 its SERR# enable. Reading first keeps the other
  // command bits as they are.
  USHORT command = ZtgmRawPciRead16(adapter, 0, 1, 0, 0x04);
  command = static_cast<USHORT>(on ? (command | 0x100) : (command & ~0x100));
  ZtgmRawPciWrite16(adapter, 0, 1, 0, 0x04, command);
}

void ZtgmRestoreRootPortSerr(AdapterContext* adapter) {
  // Byte 5 of the saved configuration is the upper half of the command register, so its bit 0 is
  // the SERR# enable bit 8.
  ZtgmSetRootPortSerr(adapter, adapter->rootPortConfig[0x05] & 0x1);
}

void ZtgmSetPowerSavingMode(AdapterContext* adapter) {
  if (!adapter->dynamicClockSupported || !adapter->dynamicClockOn || adapter->clockFrozen) return;
  // A pending policy has to be adopted before the level is applied, because
  // ZtgmGetDefaultClockLevle runs here for the new policy and defaultLevelIndex is read below.
  if (adapter->requestedPowerPolicy != adapter->currentPowerPolicy) {
    adapter->currentPowerPolicy = adapter->requestedPowerPolicy;
    ZtgmGetDefaultClockLevle(adapter);
  }
  // SERR# of the root port is restored from its boot value: without the
  // boot copy it is left alone.
  const bool serr = !(adapter->featureFlags & kFeatureNoLanes) && adapter->rootPortKnown;
  // SERR# stays off during the clock change and the read-back. The restore at the end uses the
  // same condition, so a return added in between would leave it off.
  if (serr) ZtgmSetRootPortSerr(adapter, 0);
  ZtgmApplyDefaultClockLevel(adapter, adapter->defaultLevelIndex);
  ULONG mclk = 0, eclk = 0, iclk = 0;
  // The clocks are read back after the change, so the adapter's record shows what was reported and
  // not what was asked for.
  ZtgmGetClock(adapter, CBIOS_CLOCK_MCLK, &mclk);
  ZtgmGetClock(adapter, CBIOS_CLOCK_ECLK, &eclk);
  ZtgmGetClock(adapter, CBIOS_CLOCK_ICLK, &iclk);
  adapter->ulCurrentMclk = mclk;
  adapter->ulCurrentEclk = eclk;
  adapter->ulCurrentIclk = iclk;
  ZTG_PRINT(1, "ZtgmSetPowerSavingMode: MCLK set to %d, ECLK set to %d!, ICLK set to %d!\n", static_cast<int>(mclk),
            static_cast<int>(eclk), static_cast<int>(iclk));
  if (serr) ZtgmRestoreRootPortSerr(adapter);
}

void ZtgmSetPowerSavingModeIoctl(AdapterContext* adapter) {
  if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) {
    ZtgmSetPowerSavingMode(adapter);
    return;
  }
  ZTG_PRINT(0, "ZtgmSetPowerSavingMode: Please add new Power Save support!\n");
}

// ---------------------------------------------------------------- video BIOS without a power table
BOOLEAN ZtgmBiosSupportsVoltage(AdapterContext* adapter) {
  ULONG edx = 0;
  // Any of bits 8 to 10 counts as voltage support; a failed query counts as none.
  return queryBiosCapabilities(adapter, &edx) && (edx & 0x700) ? TRUE : FALSE;
}

BOOLEAN ZtgmBiosHasEngineClockStates(AdapterContext* adapter) {
  if (ZtgmBiosSupportsVoltage(adapter)) return TRUE;
  // State 2 is the high clock and state 1 the low one. Equal clocks leave nothing to switch
  // between, except on adapters with kFeatureNoLanes, where a non-zero high clock is enough.
  const ULONG high = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_ECLK, 2);
  if (!high) return FALSE;
  const ULONG low = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_ECLK, 1);
  return (high != low || (adapter->featureFlags & kFeatureNoLanes)) ? TRUE : FALSE;
}

BOOLEAN ZtgmIsOldBiosAmbrelSupported(AdapterContext* adapter) {
  if (!ZtgmBiosHasEngineClockStates(adapter)) return FALSE;
  ULONG edx = 0;
  // Bit 2 of the capability word is required in addition to the clock states.
  if (!queryBiosCapabilities(adapter, &edx) || !(edx & 0x4)) return FALSE;
  adapter->oldBiosAmbrel = 1;
  ZTG_PRINT(0, "\n!!!!Old CBIOS ambrel support entered!!!!\n\n");
  return TRUE;
}

void ZtgmBuildOldBiosClockLevels(AdapterContext* adapter) {
  std::memset(adapter->clockLevels, 0, sizeof(adapter->clockLevels));
  adapter->clockLevelCount = 3;
  adapter->libraryVoltage = ZtgmBiosSupportsVoltage(adapter) ? 1 : 0;
  ClockLevel* levels = adapter->clockLevels;
  if (adapter->libraryVoltage) {
    levels[2] = {adapter->ulMaxEclk, adapter->ulMaxIclk, adapter->ulMaxMclk, 0, 0};
    // With voltage support the lowest level halves the engine and internal clocks but keeps the
    // full memory clock: an engine maximum of 400 gives 200.
    levels[0] = {adapter->ulMaxEclk / 2, adapter->ulMaxIclk / 2, adapter->ulMaxMclk, 0, 0};
  } else {
    for (uint32_t state = 1; state <= 2; ++state) {
      // BIOS state 1 fills level 0 and state 2 fills level 2; the middle level is made from both
      // below, so it has to come after them.
      ClockLevel& level = levels[state == 2 ? 2 : 0];
      level.eclk = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_ECLK, state);
      level.iclk = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_ICLK, state);
      level.mclk = ZtgmGetDefaultClockFromVcp(adapter, CBIOS_CLOCK_MCLK, state);
    }
  }
  if (adapter->featureFlags & kFeatureFixedMiddleLevel)
    levels[1] = {275, 350, 300, 0, 0};
  else
    levels[1] = {levels[0].eclk, levels[0].iclk, levels[2].mclk, 0, 0};
  const bool noLanes = (adapter->featureFlags & kFeatureNoLanes) != 0;
  levels[1].lanes = levels[2].lanes = noLanes ? 1 : adapter->pcieLaneCount;
  levels[0].lanes = 1;
  // Set afresh on each call, because the voltage bit is added with += below and a second addition
  // would carry into other bits.
  adapter->dynamicClockMask = 0x17;

  auto voltage = reinterpret_cast<PFN_CBiosVoltageFunction>(ZtgmCBiosGetProc("CBiosVoltageFunction"));
  if (voltage && adapter->cbiosExtension) {
    CBiosVoltageRequest request = {sizeof(CBiosVoltageRequest), 0, 5, {0, 0, 0, 0}, 0};
    voltage(adapter->cbiosExtension, &request);
    // The voltage fields and the mask bit are set only if the library reports success in the low
    // byte; otherwise the levels keep voltage 0.
    if ((request.Result & 0xFF) == 1) {
      adapter->voltageKind = request.Info[0];
      adapter->voltageStepCount = request.Info[1];
      adapter->voltageInfoByte3 = request.Info[2];
      adapter->voltageInfoStep = request.Info[3];
      adapter->voltageInfoPresent = 1;
      adapter->dynamicClockMask += kClockMaskVoltage;
      levels[0].voltage = 0;
      // Level 0 gets voltage step 0 and the upper two the highest step: 1 for kind 1, and the step
      // count less one for kind 0, so 4 steps give 3. Other cases stay at 0.
      uint32_t high = 0;
      if (adapter->voltageKind == 1)
        high = 1;
      else if (adapter->voltageKind == 0 && adapter->voltageStepCount)
        high = adapter->voltageStepCount - 1u;
      levels[1].voltage = levels[2].voltage = high;
    }
  }
  if (noLanes) {
    // Has to follow the voltage query, which may just have added the voltage bit to the mask.
    adapter->dynamicClockMask &= ~(kClockMaskVoltage | kClockMaskLanes);
    adapter->featureFlags |= kFeatureVideoClock;
    adapter->videoClockLevel = {350, 600, 400, 1, 0};
  }
}
