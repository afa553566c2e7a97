// The kernel driver's video-BIOS services: the Int10-style register call of
// the library, one wrapper per BIOS function the driver uses, wrappers of the
// functions fetched by name, and the platform-firmware services (TV settings
// and device combinations kept in CMOS, the memory-module setting).
//
// Every BIOS wrapper returns the library's status, or 87 when the call itself
// returned 0 but AX did not come back as 0x004F; a non-zero result means
// nothing was changed.
#pragma once

#include <cstdint>

#include <ztbios/ztbios.h>

#include "adapter_context.h"
#include "bios_interface.h"
#include "debug_print.h"

// Every message goes to the driver's own trace and to the debug print with
// the same level and text.
#ifndef ZTGM_PRINT_BOTH
#define ZTGM_PRINT_BOTH(level, ...)       \
  do {                                    \
    ZtgmTracePrint((level), __VA_ARGS__); \
    ZtgmDebugPrint((level), __VA_ARGS__); \
  } while (0)
#endif

constexpr uint32_t kBiosStatusInvalidParameter = 87;
constexpr uint32_t kBiosCallOk = 0x004F;

// Adapter feature flags read here.
constexpr uint32_t kFeatureFlagTvHdtvDefault = 0x1;
constexpr uint32_t kFeatureFlagDeviceInfo = 0x2000;
constexpr uint32_t kFeatureFlagCustomModes = 0x10000;
constexpr uint32_t kFeatureFlagEmulation = 0x40000;
constexpr uint32_t kFeatureFlagDevicePolling = 0x4000000;
constexpr uint32_t kFeatureFlagSimultaneous = 0x8000000;
constexpr uint32_t kFeatureFlagSimultaneousMode3 = 0x10000000;
constexpr uint32_t kFeatureFlagCloneRotation = 0x20000000;
constexpr uint32_t kFeatureFlagSoftwareModel = 0x8000;

// The driver's own timing record (14 words).
struct ZtgmTiming {
  uint32_t pixelClock;
  uint32_t hActive, hBlank, hBorder, hFrontPorch, hSyncWidth, hSyncPositive;
  uint32_t vActive, vBlank, vBorder, vFrontPorch, vSyncWidth, vSyncPositive;
  uint32_t reserved;
};
static_assert(sizeof(ZtgmTiming) == 56, "fourteen 32-bit words");


// Platform-firmware method evaluation, owned by the ACPI services: 1 when the
// method ran and answered as expected, else 0.
ULONG ZtgmQueryACPIMethodStatus(AdapterContext* adapter, ULONG methodName, PULONG value, ULONG argumentCount,
                                PULONG arguments);

// ------------------------------------------------------------------ core call
// (ZtgmCBiosInt10 itself lives with the library's register wrappers.)
void ZtgmStall10us(ULONG count);

// ------------------------------------------------------------------ BIOS information and version
ULONG ZtgmBiosQueryVBEInfo(AdapterContext* adapter);
// Writes "12.AB.34.CD" (version word 0x12AB34CD), right-aligned with leading
// spaces in a buffer of `length` wide characters (at least 12, with the
// terminator). 87 when the buffer is too small.
ULONG MakeBiosVersionString(ULONG versionWord, PWSTR buffer, ULONG length);

// ------------------------------------------------------------------ devices
ULONG ZtgmBiosGetDevicesStatus(AdapterContext* adapter, ULONG requested, PULONG connected, ULONG historyValue,
                               PULONG historyOut, PULONG detectedOut, PULONG connectedSetOut);
ULONG ZtgmBiosGetDevicesStatusDefault(AdapterContext* adapter, ULONG requested, PULONG connected,
                                      ULONG historyValue);
ULONG ZtgmBiosCheckUsableStatus(AdapterContext* adapter, ULONG devices);
ULONG ZtgmGetSupportedDevicesInfo(AdapterContext* adapter);
ULONG ZtgmBiosSetActiveDevices(AdapterContext* adapter, ULONG iga1Devices, ULONG iga2Devices);
ULONG ZtgmBiosGetActiveDevices(AdapterContext* adapter, PULONG iga1Devices, PULONG iga2Devices);
ULONG ZtgmSetDevicePowerState(AdapterContext* adapter, ULONG on, ULONG controller, ULONG devices, ULONG extra);
ULONG ZtgmBiosSetDevicePower(AdapterContext* adapter, ULONG state, ULONG device, ULONG extra);
// Shows or hides a VidPN source: the outputs of the source's display
// controller are switched on or off and its screen with them. 1 on success.
ULONG ZtgmSetSourceVisibility(AdapterContext* adapter, ULONG source, ULONG visible);
ULONG ZtgmBiosQueryDeviceInfo(AdapterContext* adapter, ULONG biosDevice, PULONG record7);

// ------------------------------------------------------------------ refresh and clocks
ULONG ZtgmBiosSetFlatPanelRefreshRate(AdapterContext* adapter, ULONG refresh);
ULONG ZtgmBiosGetFlatPanelRefreshRateSupport(AdapterContext* adapter, PULONG bxLow, PULONG cxLow);
ULONG ZtgmBiosGetClock(AdapterContext* adapter, ULONG kind, PULONG hertz);
ULONG ZtgmGetClock(AdapterContext* adapter, ULONG kind, PULONG hertz);
ULONG ZtgmBiosSetClock(AdapterContext* adapter, ULONG kind, ULONG value);
ULONG ZtgmSetClock(AdapterContext* adapter, ULONG kind, ULONG value);
ULONG ZtgmBiosGetRefreshRates(AdapterContext* adapter, PULONG words4);
ULONG ZtgmSaveRefreshRate(AdapterContext* adapter);

// ------------------------------------------------------------------ HDMI
ULONG ZtgmGetHdmiSignalBits(ULONG capabilityWord);
ULONG ZtgmGetHdmiSignalCount(ULONG capabilityWord);
ULONG ZtgmBiosGetHdmiSignal(AdapterContext* adapter, ULONG device, PULONG signal);
ULONG ZtgmBiosSetHdmiSignal(AdapterContext* adapter, ULONG device, ULONG signal);
ULONG ZtgmGetCurrentFormatAttrib(AdapterContext* adapter, ULONG device, ULONG colourFlag,
                                 CBiosCurrentFormatAttrib* attrib);

// ------------------------------------------------------------------ functions fetched by name
BOOLEAN ZtgmResetHwBlock(AdapterContext* adapter);
NTSTATUS ZtgmBiosGetDetectResultPerPort(AdapterContext* adapter, ULONG port, PULONG result);
NTSTATUS ZtgmBiosGetOutputTiming(AdapterContext* adapter, ULONG device, ZtgmTiming* timing, PULONG finalValue);
NTSTATUS ZtgmBiosSetOutputTiming(AdapterContext* adapter, ULONG device, const ZtgmTiming* timing, ULONG flags);
// Pure conversions between the library's timing block and the driver's record.
void ZtgmTimingFromBios(const CBiosTiming* block, ZtgmTiming* timing);
void ZtgmTimingToBios(const ZtgmTiming* timing, CBiosTiming* block);

// ------------------------------------------------------------------ mode lists
ULONG ZtgmBiosGetDeviceModeList(AdapterContext* adapter, ULONG device, ULONG width, ULONG height);

// ------------------------------------------------------------------ platform firmware (CMOS through ACPI)
NTSTATUS ZtgmSetTvInfoToCmos(AdapterContext* adapter);
NTSTATUS ZtgmGetTvInfoFromCmos(AdapterContext* adapter, PULONG standard, PULONG signal, PULONG hdtvTechnology,
                               PULONG optionBits);
NTSTATUS ZtgmSetDeviceCombinationToCmos(AdapterContext* adapter);
NTSTATUS ZtgmGetDeviceCombinationFromCmos(AdapterContext* adapter, PULONG devices);
NTSTATUS ZtgmReadEmbeddedTvSettings(AdapterContext* adapter);
ULONG ZtgmQueryMemoryModule(AdapterContext* adapter);
// Pure encodings of the firmware words.
ULONG ZtgmTvStandardToCode(ULONG standard);
ULONG ZtgmTvCodeToStandard(ULONG code);
ULONG ZtgmDevicesToFirmware(ULONG devices);
ULONG ZtgmDevicesFromFirmware(ULONG word);
