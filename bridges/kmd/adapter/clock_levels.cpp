// Clock levels and the power policy: the table of levels built at start
// (from the video BIOS's power table or the built-in tables), the policy's
// default level, the arbitration between the clock requests, and the one
// routine that programs a level in a safe order (voltage and lanes before a
// raise, after a lowering) while the hardware is held.
#include <cstring>

#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "pci_config.h"
#include "power_management.h"

namespace {

// Indexed by the reason code, so the order has to follow the reason values. ZtgmClockReasonName
// checks the code against kClockReasonCount before it reads the table.
const char* const kReasonNames[kClockReasonCount] = {
    "Ambrel",           "ThermalControl", "Suspend",       "Resume",      "StopDevice", "VideoSpecialClock",
    "VideoNormalClock", "EnableAmbrel",   "DisableAmbrel", "NetbookVideo"};

// Built-in levels (ECLK, ICLK, MCLK, lanes, voltage) by the link-status byte.
const ClockLevel kBuiltInLinkBit0[3] = {{263, 351, 250, 0, 0}, {263, 351, 500, 0, 0}, {525, 702, 500, 0, 0}};
const ClockLevel kBuiltInLinkBit1[3] = {{525, 702, 250, 0, 0}, {525, 702, 250, 0, 0}, {525, 702, 500, 0, 0}};

// Floors in MHz, applied by ZtgmBuildClockLevels when bit 1 of the link-status byte is set. A
// level below either floor gets both of its clocks replaced.
constexpr uint32_t kMinEclkFastLink = 500;
constexpr uint32_t kMinIclkFastLink = 600;

// The three clocks are compared whatever the mask holds; only lanes and voltage depend on it. One
// higher part is enough, so a mixed change such as ECLK 525 to 263 with MCLK 250 to 500 counts as
// a raise.
bool raisesUnder(uint32_t mask, const ClockLevel* next, const ClockLevel* current) {
  if (next->mclk > current->mclk || next->eclk > current->eclk || next->iclk > current->iclk) return true;
  if ((mask & kClockMaskLanes) && next->lanes > current->lanes) return true;
  if ((mask & kClockMaskVoltage) && next->voltage > current->voltage) return true;
  return false;
}

// The last level is taken as the highest, so whatever fills the table has to store the levels in
// rising order. The result is null while no levels are built.
const ClockLevel* topLevel(AdapterContext* adapter) {
  return adapter->clockLevelCount ? &adapter->clockLevels[adapter->clockLevelCount - 1] : nullptr;
}

// Without a mapped register base the result is 0. ZtgmBuildClockLevels then sees both link bits
// clear, picks no built-in table and applies no clock floors.
uint32_t linkStatusByte(AdapterContext* adapter) {
  return adapter->mmioBase ? READ_REGISTER_UCHAR(adapter->mmioBase + kPciLinkWidthRegister) : 0;
}

// MMIO 0x8014 is cleared around a library clock call on the oldest systems.
struct Mmio8014Guard {
  AdapterContext* adapter;
  bool active;
  ULONG saved;
  // The condition is evaluated once and kept in active, so the destructor writes the register back
  // exactly when the constructor saved it. Being a scope object, it also restores on the early
  // return of ZtgmSetAllClocks after a refused call.
  explicit Mmio8014Guard(AdapterContext* a) : adapter(a), active(a->osVersion < 0x503 && a->mmioBase), saved(0) {
    if (!active) return;
    auto* reg = reinterpret_cast<volatile ULONG*>(adapter->mmioBase + 0x8014);
    saved = READ_REGISTER_ULONG(reg);
    WRITE_REGISTER_ULONG(reg, 0);
  }
  ~Mmio8014Guard() {
    if (active) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + 0x8014), saved);
  }
};

// An id other than MCLK or ECLK means ICLK, here and in setClockOf. The two have to agree, or
// ZtgmSetOneClock would compare one clock and record another.
uint32_t clockOf(const ClockLevel* level, ULONG clockId) {
  switch (clockId) {
    case CBIOS_CLOCK_MCLK: return level->mclk;
    case CBIOS_CLOCK_ECLK: return level->eclk;
    default: return level->iclk;
  }
}

void setClockOf(ClockLevel* level, ULONG clockId, uint32_t value) {
  switch (clockId) {
    case CBIOS_CLOCK_MCLK: level->mclk = value; break;
    case CBIOS_CLOCK_ECLK: level->eclk = value; break;
    default: level->iclk = value; break;
  }
}

}  // namespace

const char* ZtgmClockReasonName(uint32_t reason) { return reason < kClockReasonCount ? kReasonNames[reason] : "?"; }

// ---------------------------------------------------------------- levels and policy
void ZtgmGetDefaultClockLevle(AdapterContext* adapter) {
  // With three levels, policy 0 selects index 1 and policy 1 selects index 2; an unknown policy
  // falls back to the last level. With a single level the only choice is index 0.
  const uint32_t count = adapter->clockLevelCount;
  if (!count) return;  // no levels: nothing to choose from
  const uint32_t low = count >= 2 ? count - 2 : 0;
  switch (adapter->currentPowerPolicy) {
    case 0:
    case 0xFFFF: adapter->defaultLevelIndex = low; break;
    case 1: adapter->defaultLevelIndex = count - 1; break;
    default:
      adapter->defaultLevelIndex = count - 1;
      ZTG_PRINT(0, "ZtgmGetDefaultClockLevle: error power policy.\n");
      break;
  }
  // With two or more levels this makes the current index differ from the default, so
  // ZtgmIsLevelChangeDue does not dismiss the first request for the default level as already in
  // force. With three levels and default 2, the current index becomes 0.
  adapter->currentLevelIndex = (adapter->defaultLevelIndex + 1) % count;
}

// A result of 1 tells the caller that the policy's level differs from the current one and that
// defaultLevelIndex now holds it. If the target is already current, or the policy is unknown,
// nothing is stored and the result is 0.
ULONG ZtgmUpdateDefaultLevelForPolicy(AdapterContext* adapter) {
  const uint32_t count = adapter->clockLevelCount;
  if (!count) return 0;
  uint32_t target;
  switch (adapter->currentPowerPolicy) {
    case 0: target = count >= 2 ? count - 2 : 0; break;
    case 1:
    case 0xFFFF: target = count - 1; break;
    default: return 0;
  }
  if (target == adapter->currentLevelIndex) return 0;
  adapter->defaultLevelIndex = target;
  return 1;
}

BOOLEAN ZtgmIsLevelChangeDue(AdapterContext* adapter, ULONG index) {
  // The lowest level is held back until ten seconds have passed since the last pointer activity.
  // System time counts in units of 100 ns, hence 10 times 10,000,000. Other indexes skip this
  // wait.
  if (adapter->osVersion >= 0x600 && index == 0) {
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    if (now.QuadPart - adapter->lastPointerActivity < 10LL * 10000000LL) return FALSE;
  }
  return index != adapter->currentLevelIndex;
}

// This only records the index; the clocks must already have been dealt with, as
// ZtgmApplyDefaultClockLevel does before calling it. The diagnostic port shows the index plus one,
// so level 0 appears as 1.
void ZtgmSetCurrentLevelIndex(AdapterContext* adapter, ULONG index) {
  adapter->currentLevelIndex = index;
  if (adapter->dynamicClockPort80) WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(0x80), static_cast<UCHAR>(index + 1));
}

// Bookkeeping only: no clock is programmed here. The index moves to the last level, and the
// thermal state starts again from 0.
void ZtgmResetClockLevelState(AdapterContext* adapter) {
  if (adapter->dynamicClockSupported)
    adapter->currentLevelIndex = adapter->clockLevelCount ? adapter->clockLevelCount - 1 : 0;
  if (adapter->thermalControlOn) {
    adapter->thermalLevel = 0;
    adapter->thermalTarget = 0;
    adapter->thermalReported = 0;
  }
}

BOOLEAN ZtgmValidateClocks(AdapterContext* adapter, const ClockLevel* level) {
  if (!level) return FALSE;
  BOOLEAN result = TRUE;
  for (uint32_t iga = 0; iga < 2; ++iga) {
    // The pixel clock has to stay below twice the engine clock. At ECLK 263 a pixel clock of 525
    // passes and 526 fails. The loop goes on after a failure, so each IGA that is too fast gets
    // its own message.
    if (adapter->igaPixelClockMhz[iga] >= 2u * level->eclk) {
      ZTG_PRINT(0, "ZtgmValidateClocks: return FALSE due to Engine Clock is too low, DCLK is too high!!!\n");
      result = FALSE;
    }
  }
  // The lowest built-in ECLK of 263 just clears this floor, so a table entry lowered below 260
  // would be refused on these systems each time it is requested.
  if (adapter->osVersion >= 0x600 && level->eclk < 260) {
    ZTG_PRINT(0, "ZtgmValidateClocks: return FALSE due to Engine Clock is lower than 260Mhz under vista!!!\n");
    return FALSE;
  }
  return result;
}

BOOLEAN ZtgmClockLevelEquals(AdapterContext* adapter, const ClockLevel* a, const ClockLevel* b) {
  // When only thermal control is on, levels never count as equal. ZtgmSetClockLevel therefore goes
  // on to ZtgmProgramClockLevel even for a repeated request, and the comparisons there skip the
  // clocks that do not change.
  if (!adapter->dynamicClockSupported) return FALSE;
  const uint32_t mask = adapter->dynamicClockMask;
  if ((mask & kClockMaskMclk) && a->mclk != b->mclk) return FALSE;
  if ((mask & kClockMaskEclk) && a->eclk != b->eclk) return FALSE;
  if ((mask & kClockMaskIclk) && a->iclk != b->iclk) return FALSE;
  if ((mask & kClockMaskLanes) && a->lanes != b->lanes) return FALSE;
  if ((mask & kClockMaskVoltage) && a->voltage != b->voltage) return FALSE;
  return TRUE;
}

BOOLEAN ZtgmClockLevelRaises(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current) {
  return raisesUnder(adapter->dynamicClockMask, next, current) ? TRUE : FALSE;
}

// The result tells ZtgmSetClockLevel whether to go on (1) or stop without programming (0), and the
// request may be replaced in place. What is changed here, such as clockFrozen and the arbitration
// entry, stays changed even if the caller then refuses the request.
ULONG ZtgmFilterClockRequest(AdapterContext* adapter, ClockLevel* request, ULONG reason) {
  adapter->clockLastReason = reason;
  switch (reason) {
    case kReasonAmbrel:
    case kReasonThermal: {
      ClockArbitration& own = adapter->clockArbitration[reason];
      // The two reasons index a pair of entries, and flipping the lowest bit gives the other side.
      // Renumbering either reason would break this, as well as the fixed indexes 0 and 1 in
      // ZtgmApplyDefaultClockLevel.
      const ClockArbitration& peer = adapter->clockArbitration[reason ^ 1];
      // The request is stored before it is clamped, so the other side is later measured against
      // what this side asked for and not against a result it had already limited itself.
      own.level = *request;
      const bool clamp = reason == kReasonAmbrel ? adapter->thermalControlOn != 0
                                                 : (adapter->dynamicClockSupported && adapter->dynamicClockOn);
      // The whole level is replaced, not just the part that is too high. If dynamic clocking asks
      // for ECLK 525, ICLK 702, MCLK 500 while the thermal entry holds 263, 351, 250, all three
      // thermal values are used.
      if (clamp && ZtgmClockLevelRaises(adapter, request, &peer.level)) *request = peer.level;
      return 1;
    }
    case kReasonSuspend:
    case kReasonStopDevice:
    // While clockFrozen is set, ZtgmApplyDefaultClockLevel returns at once. Only the resume and
    // normal-video reasons below clear it.
    case kReasonVideoSpecial: adapter->clockFrozen = 1; return 1;
    // Resume lifts the freeze and resets the indexes but returns 0, so no clock is written for it.
    // The normal-video reason does the same and then lets the request through.
    case kReasonResume:
      ZtgmResetClockLevelState(adapter);
      adapter->clockFrozen = 0;
      return 0;
    case kReasonVideoNormal:
      ZtgmResetClockLevelState(adapter);
      adapter->clockFrozen = 0;
      return 1;
    case kReasonDisableAmbrel: return 1;
    default:  // EnableAmbrel, NetbookVideo and unknown reasons program nothing
      return 0;
  }
}

ULONG ZtgmGetClockMask(AdapterContext* adapter) {
  // Dynamic clocking takes precedence when both features are on. A result of 0 selects no part of
  // a level.
  if (adapter->dynamicClockSupported) return adapter->dynamicClockMask;
  if (adapter->thermalControlOn) return adapter->thermalClockMask;
  return 0;
}

// ---------------------------------------------------------------- the change itself
ULONG ZtgmTakeClockChangeLocks(AdapterContext* adapter) {
  // The locks are tried once, without waiting. Without a user-mode lock block the first exchange
  // goes to this local word, which starts at 0 and so counts as free.
  LONG scratch = 0;
  volatile LONG* words[3] = {adapter->userModeLock ? &adapter->userModeLock->lockWord : &scratch,
                             &adapter->gartLockWord, &adapter->cursorShapeLock};
  LONG before[3];
  // An old value of 0 means this call took the word, and 1 means someone else already held it. All
  // three words are exchanged before the decision, so a failure can report each cause and not just
  // the first.
  for (int i = 0; i < 3; ++i) before[i] = ZtgmAtomicExchange(words[i], 1);
  const uint32_t locked = adapter->userModeLock ? adapter->userModeLock->lockedCount : 0;
  if (!before[0] && !before[1] && !before[2] && locked == 0) return 1;
  if (locked) ZTG_PRINT(0, "Fail to change power state : Umode locked count = %d\n", static_cast<int>(locked));
  static const char* const kCauses[3] = {"Fail to change power state : caused by Umode lock\n",
                                         "Fail to change power state : caused by Gart access\n",
                                         "Fail to change power state : caused by cursor shape access\n"};
  for (int i = 0; i < 3; ++i) {
    // A word that was already 1 belongs to another holder and has to stay 1; clearing it would
    // release that holder's lock. A nonzero locked count alone also ends up here, and then all
    // three words are given back.
    if (before[i])
      ZTG_PRINT(0, "%s", kCauses[i]);
    else
      ZtgmAtomicExchange(words[i], 0);  // give back what this call took
  }
  return 0;
}

// The words are cleared without a check of who set them, so this may be called only after
// ZtgmTakeClockChangeLocks returned 1.
void ZtgmReleaseClockChangeLocks(AdapterContext* adapter) {
  if (adapter->userModeLock) ZtgmAtomicExchange(&adapter->userModeLock->lockWord, 0);
  ZtgmAtomicExchange(&adapter->gartLockWord, 0);
  ZtgmAtomicExchange(&adapter->cursorShapeLock, 0);
}

ULONG ZtgmSwitchPcieLinkWidth(AdapterContext* adapter, ULONG lanes) {
  if (lanes == adapter->currentLanes) return 1;
  ZTG_PRINT(1, "PCIE link switch: from %dx to %dx ...\n", static_cast<int>(adapter->currentLanes),
            static_cast<int>(lanes));
  const bool bridgeLink = (adapter->featureFlags & kFeatureBridgeLink) != 0;
  UCHAR ext8, crtc;
  // The width is coded in two bits: the EXT8 bit is set for 1 and 4 lanes, the CRTC bit for 1 and
  // 8. Four lanes therefore give 4 and 0. The masks 0xFB and 0xEF used below are the complements
  // of these two bits.
  switch (lanes) {
    case 1:
      ext8 = 4;
      crtc = 0x10;
      break;
    case 4:
      ext8 = 4;
      crtc = 0;
      break;
    case 8:
      ext8 = 0;
      crtc = 0x10;
      break;
    case 16:
      ext8 = 0;
      crtc = 0;
      break;
    // A width outside the table is turned down before any register is written, so currentLanes
    // still describes the link and ZtgmProgramClockLevel reports the change as failed.
    default: return 0;
  }
  if (!bridgeLink) KeStallExecutionProcessor(100000);
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA1, 0x37, crtc, 0xEF);
  ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0xF1, ext8, 0xFB);
  if (!bridgeLink) KeStallExecutionProcessor(1000);
  ZtMResetMAC_mrd(adapter, lanes);
  adapter->currentLanes = lanes;
  return 1;
}

ULONG ZtgmSetVoltage(AdapterContext* adapter, ULONG step) {
  auto voltage = reinterpret_cast<PFN_CBiosVoltageFunction>(ZtgmCBiosGetProc("CBiosVoltageFunction"));
  if (!voltage) return 0;
  CBiosVoltageRequest request = {sizeof(CBiosVoltageRequest), 0, 2, {0, 0, 0, 0}, step};
  if (voltage(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) return 0;
  // The step is recorded only after the library accepted it. ZtgmStepVoltage steers by this field,
  // and ZtgmProgramClockLevel compares it with the requested voltage to judge success.
  adapter->currentVoltageStep = static_cast<uint8_t>(step);
  return 1;
}

// Mode 1 moves one step towards the target, so from 1 to 3 it stops at 2. Mode 4 walks all the way
// with a 5 ms wait after each step, and other modes jump straight to the target. Nothing is
// returned; the caller has to look at currentVoltageStep.
void ZtgmStepVoltage(AdapterContext* adapter, ULONG target, ULONG mode) {
  if (adapter->currentVoltageStep == target) return;
  auto next = [&]() -> ULONG {
    return target > adapter->currentVoltageStep ? adapter->currentVoltageStep + 1u : adapter->currentVoltageStep - 1u;
  };
  if (mode == 1) {
    ZtgmSetVoltage(adapter, next());
  } else if (mode == 4) {
    // A refused step ends the walk (it would never reach the target).
    while (adapter->currentVoltageStep != target) {
      if (!ZtgmSetVoltage(adapter, next())) break;
      KeStallExecutionProcessor(5000);
    }
  } else {
    ZtgmSetVoltage(adapter, target);
  }
}

void ZtgmSetOneClock(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current, const ClockLevel* top,
                     ULONG clockId, ULONG viaLibrary) {
  const uint32_t value = clockOf(next, clockId);
  // An unchanged clock costs no library or BIOS call and does not touch register 0x8014, since the
  // guard is created only after this test.
  if (value == clockOf(current, clockId)) return;
  Mmio8014Guard guard(adapter);
  ULONG status;
  if (viaLibrary) {
    const uint32_t topClock = top ? clockOf(top, clockId) : 0;
    uint32_t result = 0;
    CBiosClockRequest request = {};
    request.Size = sizeof(CBiosClockRequest);
    request.Result = &result;
    request.ClockId = clockId;
    request.Count = 1;
    // The integer division yields 1 when the value is at least the top clock and below twice that.
    // With a top ECLK of 525, a request for 525 gives state 1, while 263 / 525 is 0 and gives
    // state 2. A missing top also gives state 2.
    request.State = (topClock && value / topClock == 1) ? 1 : 2;
    status = adapter->cbiosExtension ? CBiosSetClock(adapter->cbiosExtension, &request, 0) : CBIOS_STATUS_NOT_READY;
  } else {
    // The BIOS path takes the clock in units of 100 Hz, so 500 MHz is passed as 5,000,000.
    status = ZtgmBiosInt10SetClock(adapter, clockId, value * 10000u);
  }
  // A refused call leaves the recorded clock as it was.
  if (status == 0) setClockOf(&adapter->currentClockLevel, clockId, value);
}

void ZtgmSetAllClocks(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current, const ClockLevel* top,
                      ULONG raising, ULONG mask) {
  (void)top;
  uint32_t mclk = next->mclk * 10000u, iclk = next->iclk * 10000u, eclk = next->eclk * 10000u;
  uint32_t flags = raising ? 1u : 0u;
  // All three frequencies are passed, and these bits mark the ones that are selected and really
  // differ. The same bits decide at the end which recorded clocks are updated; bit 0 carries the
  // direction.
  if ((mask & kClockMaskMclk) && next->mclk != current->mclk) flags |= 0x2;
  if ((mask & kClockMaskEclk) && next->eclk != current->eclk) flags |= 0x4;
  if ((mask & kClockMaskIclk) && next->iclk != current->iclk) flags |= 0x8;
  uint32_t result = 0;
  CBiosClockRequest request = {};
  request.Size = sizeof(CBiosClockRequest);
  request.Result = &result;
  request.ClockId = CBIOS_CLOCK_ALL;
  request.Flags = flags;
  request.Mclk = &mclk;
  request.Iclk = &iclk;
  request.Eclk = &eclk;
  Mmio8014Guard guard(adapter);
  const bool plan2 = adapter->PowerChangePlan == 2;
  // The wait runs before the IRQL is raised, so the polling can still be preempted and only the
  // library call runs at dispatch level. The result is ignored: if the line is not met, the change
  // goes ahead anyway.
  if (plan2) ZtgmWaitForScanLine(adapter, 0);
  KIRQL old = 0;
  if (plan2) KeRaiseIrql(DISPATCH_LEVEL, &old);
  const CBIOS_STATUS status =
      adapter->cbiosExtension ? CBiosSetClock(adapter->cbiosExtension, &request, 0) : CBIOS_STATUS_NOT_READY;
  if (plan2) KeLowerIrql(old);
  // On a refusal the recorded clocks stay as they were, which is how ZtgmProgramClockLevel notices
  // that a selected clock did not reach its value.
  if (status != CBIOS_STATUS_SUCCESS) return;
  if (flags & 0x2) adapter->currentClockLevel.mclk = next->mclk;
  if (flags & 0x4) adapter->currentClockLevel.eclk = next->eclk;
  if (flags & 0x8) adapter->currentClockLevel.iclk = next->iclk;
}

ULONG ZtgmReadScanLine(AdapterContext* adapter, ULONG iga) {
  const UCHAR type = iga ? CBIOS_REG_CRTC_IGA2 : CBIOS_REG_CRTC_IGA1;
  UCHAR first = 0, low = 0, second = 0;
  // The line number is spread over two registers and can move on between the reads. Register 0x3E
  // is read before and after 0x3A, and a pair counts as consistent when both reads agree. After
  // five tries the last values are used.
  for (int i = 0; i < 5; ++i) {
    first = ZtgmCBiosReadReg(adapter, type, 0x3E);
    low = ZtgmCBiosReadReg(adapter, type, 0x3A);
    second = ZtgmCBiosReadReg(adapter, type, 0x3E);
    if (first == second) break;
  }
  return ((((low >> 6) & 1u) * 4u | second) * 8u) | (low & 7u);
}

ULONG ZtgmWaitForScanLine(AdapterContext* adapter, ULONG iga) {
  const int64_t t = static_cast<int64_t>(adapter->igaVerticalTotal[iga ? 1 : 0]) * 3 / 4;
  // The bound on the number of reads ends the wait with 0 when the counter does not reach the
  // window, for example because it stands still.
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    const int64_t line = ZtgmReadScanLine(adapter, iga);
    if (line > t - 10 && line < t + 10) return 1;
  }
  return 0;
}

// When the lock is taken, the caller runs at dispatch level until ZtgmClockChangeLeave. When it is
// not taken, oldIrql is left untouched, so the caller should initialise it.
void ZtgmClockChangeEnter(AdapterContext* adapter, KIRQL* oldIrql) {
  if ((adapter->dynamicClockSupported || adapter->thermalControlOn) && adapter->spinLockBlock)
    KeAcquireSpinLock(adapter->spinLockBlock, oldIrql);
}

// The condition has to give the same answer as it did in ZtgmClockChangeEnter. Changing either
// feature flag or the lock pointer in between would leave the lock held or release one that was
// not taken.
void ZtgmClockChangeLeave(AdapterContext* adapter, KIRQL oldIrql) {
  if ((adapter->dynamicClockSupported || adapter->thermalControlOn) && adapter->spinLockBlock)
    KeReleaseSpinLock(adapter->spinLockBlock, oldIrql);
}

ULONG ZtgmProgramClockLevel(AdapterContext* adapter, const ClockLevel* next, const ClockLevel* current,
                            const ClockLevel* top, ULONG reason, ULONG mask) {
  if (!next || !current) return 0;
  // A zero clock marks an unfilled level, such as the entries ZtgmBuildClockLevels clears, and is
  // refused before any lock is taken.
  if (!next->mclk || !next->eclk || !next->iclk) return 0;
  if ((mask & kClockMaskLanes) && !next->lanes) return 0;
  // The change waits for the engine and the polling thread: never at
  // dispatch level (the clock DPCs hand their changes to the clock service).
  if (!ZtgmIsPassiveLevel()) {
    ZTG_PRINT(1, "ZtgmProgramClockLevel: not at passive level, clock change refused\n");
    return 0;
  }
  // From here on, each exit has to release these locks and resume the polling thread. That is why
  // later failures only clear ok and run on to the end.
  if (!ZtgmTakeClockChangeLocks(adapter)) return 0;
  // Callers in this file pass a pointer to adapter->currentClockLevel, which is updated part by
  // part below. The copy keeps the starting point fixed, so the direction and the comparisons for
  // each clock do not shift halfway through.
  const ClockLevel from = *current;
  ZtgmPauseDevicePollingThread(adapter);
  ZTG_PRINT(0, "%-20s, MCLK %d=>>%d,ECLK %d=>>%d,ICLK %d=>>%d, Voltage %02d=>>%02d, lane %02d=>>%02d\n",
            ZtgmClockReasonName(reason), static_cast<int>(from.mclk), static_cast<int>(next->mclk),
            static_cast<int>(from.eclk), static_cast<int>(next->eclk), static_cast<int>(from.iclk),
            static_cast<int>(next->iclk), static_cast<int>(adapter->currentVoltageStep),
            static_cast<int>(next->voltage), static_cast<int>(from.lanes), static_cast<int>(next->lanes));
  ZtgmWritePort80Code(adapter, 0x60);
  UCHAR saved67 = 0, saved45 = 0;
  const bool oldOs = adapter->osVersion < 0x503;
  if (oldOs) {
    // Both registers are saved before they are modified, so the values written back after the
    // change are the original ones.
    saved67 = ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT7, 0x67);
    saved45 = ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT7, 0x45);
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT7, 0x67, 2, 0xFD);
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT7, 0x45, 0, 0xFE);
  }
  const bool callerContext = adapter->PowerChangePlan == 1 || adapter->PowerChangePlan == 3;
  KIRQL oldIrql = 0;
  if (callerContext && adapter->clockChangeEnter) adapter->clockChangeEnter(adapter, &oldIrql);
  if (adapter->osVersion >= 0x600 && adapter->callbacks.waitForEngineIdle)
    adapter->callbacks.waitForEngineIdle(adapter);
  ZtgmDisableInterrupts(adapter);
  adapter->lastFenceIdClockChange = adapter->gpu.engine.lastCompletedDma;

  // The clocks start from what the adapter last recorded; each part that
  // the hardware accepted is recorded as it goes.
  adapter->currentClockLevel = from;
  // With this control bit set and dualDisplay equal to 1, the memory clock is taken out of the
  // clock mask and keeps its value. The direction test below still compares the requested MCLK.
  const bool keepMclk = (adapter->ambrelDeviceControl & 0x10) && adapter->dualDisplay == 1;
  const ULONG clockMask = keepMclk ? (mask & ~kClockMaskMclk) : mask;
  bool ok = true;
  auto clocks = [&](bool raising) {
    if (mask & kClockMaskAllAtOnce) {
      ZtgmSetAllClocks(adapter, next, &from, top, raising ? 1 : 0, clockMask);
      return;
    }
    // A raise goes through ICLK, ECLK, MCLK, and a lowering through the same list backwards, so
    // the clock raised last is lowered first. Parts outside clockMask are skipped without
    // disturbing the order.
    const ULONG order[3] = {CBIOS_CLOCK_ICLK, CBIOS_CLOCK_ECLK, CBIOS_CLOCK_MCLK};
    const ULONG bits[3] = {kClockMaskIclk, kClockMaskEclk, kClockMaskMclk};
    for (int k = 0; k < 3; ++k) {
      const int i = raising ? k : 2 - k;
      if (clockMask & bits[i]) ZtgmSetOneClock(adapter, next, &from, top, order[i], adapter->libraryVoltage);
    }
  };
  auto voltage = [&] {
    if (mask & kClockMaskVoltage) ZtgmStepVoltage(adapter, next->voltage, adapter->voltageStepMode);
  };
  auto lanes = [&] {
    // A refused width marks the change as failed but does not end it; the remaining steps still
    // run and the recorded state shows what was reached.
    if ((mask & kClockMaskLanes) && !ZtgmSwitchPcieLinkWidth(adapter, next->lanes)) ok = false;
  };
  // Any single part that goes up selects the raise order for the whole change. Going from built-in
  // level 0 (263, 351, 250) to level 1 (263, 351, 500) raises only MCLK, yet voltage and lanes are
  // still handled first.
  if (ZtgmClockLevelRaises(adapter, next, &from)) {
    ZtgmWritePort80Code(adapter, 0x61);
    voltage();
    ZtgmWritePort80Code(adapter, 0x62);
    lanes();
    ZtgmWritePort80Code(adapter, 0x63);
    clocks(true);
  } else {
    ZtgmWritePort80Code(adapter, 0x64);
    clocks(false);
    ZtgmWritePort80Code(adapter, 0x65);
    lanes();
    ZtgmWritePort80Code(adapter, 0x66);
    voltage();
  }
  ZtgmWritePort80Code(adapter, 0x67);
  ZtgmEnableInterrupts(adapter);
  ClockLevel& now = adapter->currentClockLevel;
  // Selected parts are recorded as the hardware state last noted by the lane and voltage routines,
  // not as requested, so a partial change remains visible to the next comparison.
  if (mask & kClockMaskLanes)
    now.lanes = adapter->currentLanes;
  else
    now.lanes = next->lanes;
  if (mask & kClockMaskVoltage)
    now.voltage = adapter->currentVoltageStep;
  else
    now.voltage = next->voltage;
  // A clock reaches its requested value in the record only if its call succeeded or it was equal
  // from the start, so a mismatch here means a refused clock.
  if ((clockMask & kClockMaskMclk) && now.mclk != next->mclk) ok = false;
  if ((clockMask & kClockMaskEclk) && now.eclk != next->eclk) ok = false;
  if ((clockMask & kClockMaskIclk) && now.iclk != next->iclk) ok = false;
  if ((mask & kClockMaskVoltage) && now.voltage != next->voltage) ok = false;
  // Parts outside the mask count as the request's.
  if (!(clockMask & kClockMaskMclk) && !keepMclk) now.mclk = next->mclk;
  // These clocks were not programmed, yet they are recorded as requested, so later comparisons do
  // not see a difference that the mask rules out. A memory clock held back by keepMclk is the
  // exception and keeps its old value.
  if (!(clockMask & kClockMaskEclk)) now.eclk = next->eclk;
  if (!(clockMask & kClockMaskIclk)) now.iclk = next->iclk;
  if (!ok) ZTG_PRINT(0, "%-20s, clock change failed, clocks kept as recorded\n", ZtgmClockReasonName(reason));

  if (callerContext && adapter->clockChangeLeave) adapter->clockChangeLeave(adapter, oldIrql);
  if (oldOs) {
    // The registers go back in the reverse of the order in which they were changed. The mask of 0
    // differs from the single-bit masks above because the complete saved byte is written.
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT7, 0x45, saved45, 0);
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT7, 0x67, saved67, 0);
  }
  // The steps are undone in reverse: the polling thread was paused after the locks were taken, so
  // it resumes before they are released.
  ZtgmResumeDevicePollingThread(adapter);
  ZtgmReleaseClockChangeLocks(adapter);
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------- entries
ULONG ZtgmSetClockLevel(AdapterContext* adapter, const ClockLevel* request, const ClockLevel* current,
                        const ClockLevel* top, ULONG reason, ULONG mask) {
  // The request is copied because the filter may replace it, and the caller's level must stay as
  // it was. A null request is allowed and leaves zeros in the copy.
  ClockLevel filtered{};
  if (request) filtered = *request;
  // The filter runs first because some reasons exist only for their effect on the adapter state.
  // Its 0 means there is nothing to program, which counts as success here.
  if (!ZtgmFilterClockRequest(adapter, &filtered, reason)) return 1;
  // While the mode-set hold is armed, only the two video reasons may change clocks. Others get 0,
  // although the filter has already recorded their reason.
  if (adapter->modeSetHoldArmed && reason != kReasonVideoSpecial && reason != kReasonVideoNormal) return 0;
  if (!request) return 1;
  if (!ZtgmValidateClocks(adapter, &filtered)) return 0;
  if (ZtgmClockLevelEquals(adapter, &filtered, current)) return 1;
  return ZtgmProgramClockLevel(adapter, &filtered, current, top, reason, mask);
}

ULONG ZtgmRequestClockLevel(AdapterContext* adapter, const ClockLevel* level, ULONG reason, ULONG force, ULONG mask) {
  // Under plan 2 the request is handed to the clock service, and the returned 1 means queued, not
  // done. There is one pending slot, so a newer request overwrites one not yet picked up. With
  // force set, the change runs on the calling thread, which must then be at passive level.
  if (!force && adapter->PowerChangePlan == 2 && adapter->clockServiceEvent) {
    adapter->clockPendingReason = reason;
    if (level) adapter->pendingClockRequest = *level;
    adapter->videoClockMask = mask;
    // The event is set only after the reason, level and mask are stored, because the woken service
    // may read them at once.
    KeSetEvent(adapter->clockServiceEvent, 0, FALSE);
    return 1;
  }
  // Without a level table the requested level serves as its own top. Its clocks then divide to 1
  // in ZtgmSetOneClock and select state 1.
  const ClockLevel* top = adapter->dynamicClockSupported && adapter->clockLevelCount ? topLevel(adapter) : level;
  return ZtgmSetClockLevel(adapter, level, &adapter->currentClockLevel, top, reason, mask);
}

void ZtgmSetVideoClockLevel(AdapterContext* adapter, ULONG on) {
  if (adapter->osVersion < 0x600) return;
  ClockLevel request;
  ULONG reason;
  if (on == 1) {
    request = adapter->videoClockLevel;
    adapter->videoStateWord = 1;
    reason = kReasonVideoSpecial;
  } else {
    adapter->videoStateWord = 2;
    reason = kReasonVideoNormal;
    // Leaving video mode returns to the last level of the table. Without a table the adapter's
    // maximum clocks and full link width are used, with voltage step 0.
    if (adapter->dynamicClockSupported && adapter->clockLevelCount)
      request = *topLevel(adapter);
    else
      request = {adapter->ulMaxEclk, adapter->ulMaxIclk, adapter->ulMaxMclk, adapter->pcieLaneCount, 0};
  }
  // Under plan 2 nothing is programmed on this thread; the return is taken even when there is no
  // service event to signal. The mask is not queued, as videoClockMask is already an adapter
  // field.
  if (adapter->PowerChangePlan == 2) {
    if (adapter->clockServiceEvent) {
      adapter->pendingClockRequest = request;
      adapter->clockPendingReason = reason;
      KeSetEvent(adapter->clockServiceEvent, 0, FALSE);
    }
    return;
  }
  const ClockLevel* top = topLevel(adapter);
  // The request stands in as its own top when no levels were built, since topLevel returns null in
  // that case.
  ZtgmSetClockLevel(adapter, &request, &adapter->currentClockLevel, top ? top : &request, reason,
                    adapter->videoClockMask);
}

void ZtgmApplyDefaultClockLevel(AdapterContext* adapter, ULONG index) {
  // This path does not go through ZtgmFilterClockRequest, so it has to test the freeze itself and
  // repeat the arbitration below.
  if (!adapter->dynamicClockSupported || !adapter->dynamicClockOn || adapter->clockFrozen) return;
  if (index >= adapter->clockLevelCount) return;  // no such level (none built)
  if (!ZtgmIsLevelChangeDue(adapter, index)) return;
  adapter->clockLastReason = kReasonAmbrel;
  // The wanted level is recorded even if the change is then put off by the mode-set hold or
  // refused, so thermal requests are already weighed against it.
  adapter->clockArbitration[0].level = adapter->clockLevels[index];
  ClockLevel candidate = adapter->clockLevels[index];
  // The same rule as in the filter: a level that exceeds the thermal entry in any compared part is
  // replaced by that entry as a whole.
  if (adapter->thermalControlOn && ZtgmClockLevelRaises(adapter, &candidate, &adapter->clockArbitration[1].level))
    candidate = adapter->clockArbitration[1].level;
  if (adapter->modeSetHoldArmed) return;
  if (!ZtgmValidateClocks(adapter, &candidate)) return;
  if (!ZtgmClockLevelEquals(adapter, &candidate, &adapter->currentClockLevel)) {
    if (!ZtgmProgramClockLevel(adapter, &candidate, &adapter->currentClockLevel, topLevel(adapter), kReasonAmbrel,
                               adapter->dynamicClockMask))
      return;
  }
  // The index is stored only when the level was reached or already in force. After a failure it
  // keeps its old value, so a later call for the same index tries again. With a thermal clamp the
  // index still names the level that was asked for.
  ZtgmSetCurrentLevelIndex(adapter, index);
}

// ---------------------------------------------------------------- initialisation
ULONG ZtgmGetDefaultClockFromVcp(AdapterContext* adapter, ULONG clockId, ULONG state) {
  // A result of 0 stands for no library or a refused query, so callers have to treat 0 as unknown
  // and not as a frequency.
  if (!adapter->cbiosExtension) return 0;
  uint32_t result = 0, mclk = 0, iclk = 0, eclk = 0;
  CBiosClockRequest request = {};
  request.Size = sizeof(CBiosClockRequest);
  request.Result = &result;
  request.ClockId = clockId;
  request.State = state;
  request.Mclk = &mclk;
  request.Iclk = &iclk;
  request.Eclk = &eclk;
  if (CBiosGetDefaultClockFromVCP(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) return 0;
  const uint32_t value = clockId == CBIOS_CLOCK_MCLK ? mclk : clockId == CBIOS_CLOCK_ECLK ? eclk : iclk;
  // Adding half a unit rounds to the nearest MHz: 2,665,000 is 266.5 MHz and becomes 2,670,000 /
  // 10000 = 267.
  return (value + 5000) / 10000;  // units of 100 Hz to MHz
}

void ZtgmReadInitialClocks(AdapterContext* adapter) {
  ULONG mclk = 0, eclk = 0, iclk = 0;
  ZtgmGetClock(adapter, CBIOS_CLOCK_MCLK, &mclk);
  ZtgmGetClock(adapter, CBIOS_CLOCK_ECLK, &eclk);
  ZtgmGetClock(adapter, CBIOS_CLOCK_ICLK, &iclk);
  adapter->ulCurrentMclk = mclk;
  adapter->ulCurrentEclk = eclk;
  adapter->ulCurrentIclk = iclk;
  // The current link width is assumed to be the adapter's full lane count. ZtgmSwitchPcieLinkWidth
  // compares against this value and skips the switch when they match.
  adapter->currentLanes = adapter->pcieLaneCount;
  adapter->currentClockLevel = {eclk, iclk, mclk, adapter->currentLanes, 1};
  ZTG_PRINT(0, "  Initialize current hardward clocks:\n");
  ZTG_PRINT(0, "    MClock: %dMHz\n", static_cast<int>(mclk));
  ZTG_PRINT(0, "    EClock: %dMHz\n", static_cast<int>(eclk));
  ZTG_PRINT(0, "    IClock: %dMHz\n", static_cast<int>(iclk));
}

void ZtgmConvertBiosClockRecord(AdapterContext*, ClockLevel* level, const ZtgmBiosClockRecord* record) {
  // The fields are copied one by one because the packed record has its own layout: records lie 8
  // bytes apart in the table, while a ClockLevel takes 20 bytes.
  level->mclk = record->mclk;
  level->eclk = record->eclk;
  level->iclk = record->iclk;
  level->voltage = record->voltage;
  level->lanes = record->lanes;
}

void ZtgmBuildClockLevels(AdapterContext* adapter) {
  // Either feature needs the table, so both are probed before the early return. If neither is
  // present, the levels, the masks and the recorded clock are left as they are.
  adapter->dynamicClockSupported = ZtgmIsAmbrelSupported(adapter) ? 1 : 0;
  adapter->thermalControlOn = ZtgmInitialInternalThermalSensor(adapter) ? 1 : 0;
  if (!adapter->dynamicClockSupported && !adapter->thermalControlOn) return;

  std::memset(adapter->clockLevels, 0, sizeof(adapter->clockLevels));
  adapter->clockTimerStarted = 0;
  const uint32_t linkWidth = adapter->pcieLaneCount;
  const uint32_t linkStatus = linkStatusByte(adapter);

  if (adapter->tunnelFlag) {
    const auto* table = reinterpret_cast<const uint8_t*>(adapter->tunnelInfo);
    uint32_t flags;
    uint16_t mask;
    // The fields are read with memcpy because the table is a plain byte block whose fields need
    // not be aligned for direct access.
    std::memcpy(&flags, table + 4, sizeof(flags));
    std::memcpy(&mask, table + 12, sizeof(mask));
    // This flag is honoured even when bit 0 is clear and the table supplies no levels.
    if (flags & 0x8) adapter->featureFlags |= kFeatureNoLanes;
    if (flags & 0x1) {
      adapter->dynamicClockMask = mask;
      if (mask & 0x40) adapter->featureFlags |= kFeatureFixedMiddleLevel;
      if (flags & 0x2) adapter->featureFlags |= kFeatureVideoClock;
      adapter->clockLevelCount = 3;
      adapter->libraryVoltage = (mask & 0x20) ? 1 : 0;
      // The table holds level 2 first and level 0 last of the three, so the offsets run backwards
      // to store them in rising order, as topLevel expects.
      const uint32_t offsets[4] = {36, 28, 20, 44};  // levels 0, 1, 2 and the video level
      ClockLevel* targets[4] = {&adapter->clockLevels[0], &adapter->clockLevels[1], &adapter->clockLevels[2],
                                &adapter->videoClockLevel};
      for (int i = 0; i < 4; ++i) {
        ZtgmBiosClockRecord record;
        std::memcpy(&record, table + offsets[i], sizeof(record));
        ZtgmConvertBiosClockRecord(adapter, targets[i], &record);
      }
      adapter->videoClockMask = adapter->dynamicClockMask;
    }
  } else if (adapter->oldBiosAmbrel) {
    ZtgmBuildOldBiosClockLevels(adapter);
  } else {
    // Bit 0 wins when both link bits are set. With neither bit set no table is copied, and the
    // level count stays as it was.
    const ClockLevel* table = (linkStatus & 1) ? kBuiltInLinkBit0 : (linkStatus & 2) ? kBuiltInLinkBit1 : nullptr;
    if (table) {
      std::memcpy(adapter->clockLevels, table, 3 * sizeof(ClockLevel));
      adapter->clockLevelCount = 3;
      adapter->clockLevels[0].lanes = 1;
      adapter->clockLevels[1].lanes = linkWidth;
      adapter->clockLevels[2].lanes = linkWidth;
      adapter->dynamicClockMask = 0x17;
      if (adapter->chipFamily == 2 && (adapter->subsystemVendorId == kSubsystemVendorPolling ||
                                       adapter->hostSubsystemVendorId == kSubsystemVendorPolling)) {
        adapter->dynamicClockMask = 0x9F;
        adapter->clockLevels[0].voltage = 0;
        adapter->clockLevels[1].voltage = 1;
        adapter->clockLevels[2].voltage = 1;
      }
    }
  }

  const uint32_t count = adapter->clockLevelCount;
  if (count > kMaxClockLevels) adapter->clockLevelCount = kMaxClockLevels;
  if (linkStatus & 2) {
    uint32_t eclk = adapter->ulMaxEclk, iclk = adapter->ulMaxIclk;
    bool raised = false;
    // The walk goes from the top down, carrying the clocks of the level above. With 263/351,
    // 263/351 and 525/702, the top passes both floors, the middle level is too low and takes
    // 525/702, and the lowest then takes them too. A top level that is too low itself gets the
    // adapter's maximum clocks.
    for (uint32_t i = adapter->clockLevelCount; i-- > 0;) {
      ClockLevel& level = adapter->clockLevels[i];
      level.lanes = linkWidth;
      if (raised || level.eclk < kMinEclkFastLink || level.iclk < kMinIclkFastLink) {
        level.eclk = eclk;
        level.iclk = iclk;
        raised = true;
      }
      eclk = level.eclk;
      iclk = level.iclk;
    }
    ClockLevel& video = adapter->videoClockLevel;
    // A zero clock means that no video level was supplied, and it is left empty instead of being
    // filled with the maximum clocks.
    if (video.eclk && video.iclk && (video.eclk < kMinEclkFastLink || video.iclk < kMinIclkFastLink)) {
      video.eclk = adapter->ulMaxEclk;
      video.iclk = adapter->ulMaxIclk;
      video.lanes = linkWidth;
    }
  }
  // On these systems lane changes are kept for plan 2 only, so the plan has to be known before the
  // levels are built.
  if (adapter->PowerChangePlan != 2 && adapter->osVersion >= 0x600) {
    adapter->dynamicClockMask &= ~kClockMaskLanes;
    adapter->thermalClockMask &= ~kClockMaskLanes;
  }
  // The limits come after the floors above, so the adapter's maximum wins: with ulMaxEclk at 450,
  // a level raised to meet the floor of 500 still ends at 450. The maximum clocks must be filled
  // in before this function runs, since a maximum of 0 would produce levels that
  // ZtgmProgramClockLevel refuses.
  for (uint32_t i = 0; i < adapter->clockLevelCount; ++i) {
    ClockLevel& level = adapter->clockLevels[i];
    if (level.mclk > adapter->ulMaxMclk) level.mclk = adapter->ulMaxMclk;
    if (level.eclk > adapter->ulMaxEclk) level.eclk = adapter->ulMaxEclk;
    if (level.iclk > adapter->ulMaxIclk) level.iclk = adapter->ulMaxIclk;
    if (level.lanes > linkWidth) level.lanes = linkWidth;
  }
  if (adapter->videoClockLevel.lanes > linkWidth) adapter->videoClockLevel.lanes = linkWidth;
  // This sets only the record, not the hardware; it replaces whatever ZtgmReadInitialClocks stored
  // if that ran earlier.
  if (adapter->clockLevelCount) adapter->currentClockLevel = adapter->clockLevels[adapter->clockLevelCount - 1];

  if (adapter->dynamicClockSupported && adapter->thermalControlOn) {
    // Both sides start at the top level, so neither limits the other until one of them asks for
    // something lower.
    adapter->clockArbitration[0] = {0, 1, adapter->currentClockLevel};
    adapter->clockArbitration[1] = {1, 0, adapter->currentClockLevel};
  }
}

void ZtgmInitVideoClockLevel(AdapterContext* adapter) {
  // The level is set up once, and only for generic chip id 13. The done flag is set before the
  // choice below, so a first call that finds no ICLK to use is not repeated.
  if (adapter->genericChipId != 13 || adapter->videoClockInitDone) return;
  adapter->videoClockInitDone = 1;
  adapter->featureFlags |= kFeatureVideoClock;
  const bool vendorBoard = adapter->subsystemVendorId == kSubsystemVendorPolling ||
                           adapter->hostSubsystemVendorId == kSubsystemVendorPolling;
  uint32_t iclk = 0;
  if (vendorBoard)
    iclk = 900;
  else if (adapter->ulMaxIclk < 970 && adapter->videoFileDefaultIclk == 0)
    iclk = 970;
  // Without a chosen ICLK, the video level and mask from ZtgmBuildClockLevels stay in force.
  if (!iclk) return;
  adapter->videoClockLevel = {adapter->ulMaxEclk, iclk, adapter->ulMaxMclk, adapter->pcieLaneCount, 0};
  // ICLK is forced into the mask because it is the clock chosen here. Voltage is taken out, so the
  // 0 in the level above is not applied as a voltage step.
  adapter->videoClockMask = (adapter->dynamicClockMask & ~kClockMaskVoltage) | kClockMaskIclk;
}

void ZtgmReadPowerChangePlan(AdapterContext* adapter) {
  ULONG plan = 0;
  // A missing value and a stored 0 are treated alike and give plan 1, so 0 cannot be selected
  // through the registry.
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("PowerChangePlan"), &plan) != 0 || plan == 0) plan = 1;
  // From version 0x600 on, the registry value has no effect.
  if (adapter->osVersion >= 0x600) plan = 2;
  adapter->PowerChangePlan = plan;
}

// The operating system's power-setting key of dynamic clocking: kept under
// its own name while dynamic clocking is supported, parked under the
// underscored name otherwise.
NTSTATUS ZtgmUpdateRegistryForAmbrelSupport(AdapterContext* adapter) {
  if (adapter->osVersion < 0x600) return STATUS_SUCCESS;
  static char16_t settingsPath[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Power\\PowerSettings";
  static char16_t plainName[] = u"191F65B5-D45C-4a4f-8AAE-1AB8BFD980E6";
  static char16_t parkedName[] = u"_191F65B5-D45C-4a4f-8AAE-1AB8BFD980E6";
  UNICODE_STRING settings, plain, parked;
  ZtgmInitUnicodeString(&settings, reinterpret_cast<PCWSTR>(settingsPath));
  ZtgmInitUnicodeString(&plain, reinterpret_cast<PCWSTR>(plainName));
  ZtgmInitUnicodeString(&parked, reinterpret_cast<PCWSTR>(parkedName));
  OBJECT_ATTRIBUTES attributes;
  HANDLE root = nullptr;
  // The open helper reports only success or failure, so a fixed not-found status is used for the
  // message and the result.
  if (!ZtgmOpenKey(&root, ZtgmInitObjectAttributes(&attributes, &settings))) {
    ZTG_PRINT(0, "ZtgmUpdateRegistryForAmbrelSupport: Error happen!!! Status = 0x%x.\n",
              static_cast<unsigned>(STATUS_OBJECT_NAME_NOT_FOUND));
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  auto exists = [&](PUNICODE_STRING name) {
    OBJECT_ATTRIBUTES child;
    // The name is resolved relative to the open settings key, so root has to stay open until the
    // last lookup and move are done.
    InitializeObjectAttributes(&child, name, ZTGM_KEY_ATTRIBUTES, root, nullptr);
    HANDLE key = nullptr;
    if (!ZtgmOpenKey(&key, &child)) return false;
    ZtgmCloseKey(key);
    return true;
  };
  NTSTATUS status = STATUS_SUCCESS;
  if (adapter->dynamicClockSupported) {
    // If the plain key exists there is nothing to do, which makes repeated calls harmless. If
    // neither name exists, only a message is printed and the result is still success.
    if (!exists(&plain)) {
      if (!exists(&parked)) {
        ZTG_PRINT(0,
                  "ZtgmUpdateRegistryForAmbrelSupport: Ambrel is supported, but no related OS Key can be found in "
                  "registry. \n");
      } else {
        ZTG_PRINT(0, "ZtgmUpdateRegistryForAmbrelSupport: Ambrel is supported, restore related OS Key in registry. \n");
        status = ZtgmMoveRegistryKey(&parked, &plain, root);
      }
    }
  } else if (exists(&plain)) {
    ZTG_PRINT(0, "ZtgmUpdateRegistryForAmbrelSupport: Ambrel is not supported, delete related OS Key in registry. \n");
    // The key is moved to the underscored name and not discarded, so the branch above can bring it
    // back once dynamic clocking is supported again.
    status = ZtgmMoveRegistryKey(&plain, &parked, root);
  }
  ZtgmCloseKey(root);
  if (!NT_SUCCESS(status))
    ZTG_PRINT(0, "ZtgmUpdateRegistryForAmbrelSupport: Error happen!!! Status = 0x%x.\n", static_cast<unsigned>(status));
  return status;
}
