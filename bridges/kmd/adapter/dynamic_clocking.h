// Dynamic clocking: the support decision and the start-time set-up, the
// engine busy rate turned into a clock level with hysteresis in time, the
// switch around mode sets, the control utility's power-save request, the
// level table of boards whose video BIOS has no power table, and the BCI
// power-management settings. (The support decision, the set-up and the
// old-BIOS table are declared with the power code.)
#pragma once

#include <cstdint>

#include "adapter_context.h"
#include "power_management.h"

// Marker of the policy words: re-evaluate the default level.
constexpr uint32_t kPowerPolicyReevaluate = 0xF0F;
// Device-policy bits of AmbrelDeviceControl.
constexpr uint32_t kAmbrelOnlyLcd = 0x2;
constexpr uint32_t kAmbrelSingleDevice = 0x4;
constexpr uint32_t kAmbrelNotLargeModes = 0x8;

// Driver-wide: when non-zero every busy-rate measurement is printed.
extern uint32_t g_ztBusyRatePrint;

void ZtgmInitBciPowerManagement(AdapterContext* adapter);
void ZtgmResetPowerSaveSelection(AdapterContext* adapter);
ULONG ZtgmUpdateClockPolicy(AdapterContext* adapter, ULONG fromService);
ULONG ZtgmEvaluateBusyLevel(AdapterContext* adapter, PULONG level);
LONG ZtgmComputeBusyLevel(AdapterContext* adapter);
ULONG ZtgmFindLevelForEngineClock(AdapterContext* adapter, ULONG clock);
BOOLEAN ZtgmIsLowestLevelEnough(AdapterContext* adapter, ULONG rate, ULONG currentIndex);
void ZtgmEnableDynamiacllyChangeClock(AdapterContext* adapter);
void ZtgmDisableDynamiacllyChangeClock(AdapterContext* adapter);
// deviceSets: the two display controllers' device sets (null: the current ones).
BOOLEAN ZtgmIsClockSavingAllowed(AdapterContext* adapter, ULONG iga, ULONG unused, const ULONG* deviceSets);
void ZtgmSetPowerSavingMode(AdapterContext* adapter);
void ZtgmSetPowerSavingModeIoctl(AdapterContext* adapter);
BOOLEAN ZtgmBiosSupportsVoltage(AdapterContext* adapter);
BOOLEAN ZtgmBiosHasEngineClockStates(AdapterContext* adapter);
BOOLEAN ZtgmIsOldBiosAmbrelSupported(AdapterContext* adapter);
void ZtgmSetRootPortSerr(AdapterContext* adapter, ULONG on);
void ZtgmRestoreRootPortSerr(AdapterContext* adapter);
