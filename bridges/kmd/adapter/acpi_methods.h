// ACPI methods of the graphics device and the graphics kernel's ACPI
// notifications: method evaluation through DxgkCbEvalAcpiMethod, the dock,
// lid and AC status refresh at start and resume, the display-output list
// (_DOD/_DOS) kept from start to removal, the hot-key preferred device
// (_DGS), the HD-audio method and the NotifyAcpiEvent DDI.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_acpi.h>
#include <dxgk/dxgkrnl.h>

struct AdapterContext;

// Input record of an evaluation: 24 bytes, 32 with two arguments.
struct ZtgmAcpiInput {
  uint32_t signature;
  uint32_t methodName;
  uint32_t argumentBytes;  // 8 x argument count
  uint32_t argumentCount;
  ACPI_METHOD_ARGUMENT arguments[2];
};
static_assert(sizeof(ZtgmAcpiInput) == 32, "input record with room for two arguments");
constexpr uint32_t kAcpiInputBytes = 24;
constexpr uint32_t kAcpiInputBytesTwoArguments = 32;

// Output record: 148 bytes, zeroed before each call; the first result's
// value is at byte 16.
constexpr uint32_t kAcpiOutputBytes = 148;
constexpr uint32_t kAcpiOutputHeaderBytes = 12;
constexpr uint32_t kAcpiOutputMaxResults = (kAcpiOutputBytes - kAcpiOutputHeaderBytes) / sizeof(ACPI_METHOD_ARGUMENT);
struct ZtgmAcpiOutput {
  uint32_t signature;
  uint32_t length;
  uint32_t count;
  ACPI_METHOD_ARGUMENT results[kAcpiOutputMaxResults];
};
static_assert(sizeof(ZtgmAcpiOutput) == 148, "ACPI output record is 148 bytes");

// ACPI-status mask bits: the method answered at the last refresh.
constexpr uint32_t kAcpiStatusDock = 0x1;
constexpr uint32_t kAcpiStatusLid = 0x2;
constexpr uint32_t kAcpiStatusAc = 0x4;

// Child-power marker word: bit 0 is the lid-close marker.
constexpr uint32_t kLidCloseMarker = 0x1;

// What the adapter keeps of the platform's ACPI state. The lid status is the
// adapter's `lidState`; the _DOD copy and its count are `acpiOutputList` and
// `acpiOutputCount`.
struct AdapterAcpiState {
  uint32_t dockingStatus;
  uint32_t statusMask;          // kAcpiStatus*
  uint32_t childPowerMarker;    // kLidCloseMarker
  int64_t lidCloseTime;         // system time of the last lid close
  uint32_t displaySwitching;    // the platform offers ACPI display switching
  int64_t lastPresentPathTime;  // last VidPN present-path update (written by the VidPN code)
  uint32_t boardIdWord;         // board id of the platform (written by the display code)
};

ULONG ZtgmQueryACPIMethodStatus(AdapterContext* adapter, ULONG methodName, PULONG value, ULONG argumentCount,
                                PULONG arguments);
ULONG ZtgmUpdateACPIStatus(AdapterContext* adapter);
BOOLEAN ZtgmQueryDockingStatus(AdapterContext* adapter, PULONG docked);
NTSTATUS ZtgmEvaluateDodDos(AdapterContext* adapter);
// Frees the _DOD copy (adapter removal).
void ZtgmFreeAcpiOutputList(AdapterContext* adapter);
NTSTATUS ZtGetPreferDevice(AdapterContext* adapter, PULONG devices);
BOOLEAN ZtgmHasOutputTechnology(AdapterContext* adapter, ULONG deviceType);
NTSTATUS ZtgmEvalAcpiAudioMethod(AdapterContext* adapter, ULONG flags);
// The input signature for this adapter's OS version.
uint32_t ZtgmAcpiInputSignature(const AdapterContext* adapter);

// Display-code services these use (the display code owns them).
ULONG ZtgmTranslateDviDeviceBit(AdapterContext* adapter, ULONG deviceType);
ULONG ZtgmDeviceBitToAcpiIndex(ULONG deviceType);
ULONG ZtgmTargetBitToDeviceChannel(AdapterContext* adapter, ULONG targetBit, PULONG channel);
void ZtgmSetHdAudioEnable(AdapterContext* adapter, ULONG flags);
