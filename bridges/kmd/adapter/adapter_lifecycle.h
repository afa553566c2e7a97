// Adapter lifecycle: AddDevice, the start and stop sequences, removal, the
// adapter's kernel resources, the driver-wide adapter list and chain, the
// per-process table with its process-exit notification, and the clock-policy
// DPC. Also declares the services of the execution core, the display
// devices, the mode code and the control interfaces that these call.
#pragma once

#include <cstdint>

#include "adapter_context.h"
#include "ddi_table.h"
#include "trace_log.h"
#include "ztgm_os.h"

// Every message goes to the driver's own trace and to the debug print with
// the same level and text.
#define ZTG_PRINT(level, ...)             \
  do {                                    \
    ZtgmTracePrint((level), __VA_ARGS__); \
    ZtgmDebugPrint((level), __VA_ARGS__); \
  } while (0)

// ---------------------------------------------------------------- lifecycle routines
NTSTATUS ZtgRemoveDevice(AdapterContext* adapter);
NTSTATUS ZtgmAllocAdapterResources(AdapterContext* adapter);
void ZtgmFreeAdapterResources(AdapterContext* adapter);
ULONG ZtgmUnmapAdapterApertures(AdapterContext* adapter);
NTSTATUS ZtgmCountChildDevices(AdapterContext* adapter, PULONG count);
uint32_t ZtgmReadRotationSupport(AdapterContext* adapter);
NTSTATUS ZtgmBuildAdapterKeyPath(AdapterContext* adapter);
void ZtgmProcessNotifyRoutine(HANDLE ParentId, HANDLE ProcessId, BOOLEAN Create);
LONG ZtgmAddProcessId(AdapterContext* adapter, const uint32_t* processId);
LONG ZtgmRemoveProcessId(AdapterContext* adapter, uint32_t processId);
void ZtgmPerProcessClockAccount(AdapterContext* adapter);
AdapterContext* ZtgmFindAdapterByIndex(AdapterContext* adapter, uint32_t index);
BOOLEAN ZtgmCreateSystemThread(AdapterContext* adapter, PKSTART_ROUTINE startRoutine, PKTHREAD* threadObject);
int64_t ZtgmTimeDiffToSeconds(AdapterContext* adapter, int64_t t1, int64_t t2);
void ZtgmClockPolicyDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
void ZtgmApplyClockLevelDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);

// Chain maintenance (start and stop).
void ZtgmLinkAdapterToChain(AdapterContext* adapter);
void ZtgmUnlinkAdapterFromChain(AdapterContext* adapter);

// ---------------------------------------------------------------- execution core services
int32_t ZtgmSetModeCallback(AdapterContext* adapter, void* request, uint32_t word, uint32_t viewIndex);
// TRUE when the engine went idle, FALSE on time-out.
BOOLEAN ZtgmWaitForEngineIdle(AdapterContext* adapter);
NTSTATUS ZtgmEnableOverlayCallback(AdapterContext* adapter, uint32_t controller);
NTSTATUS ZtgmDisableOverlayCallback(AdapterContext* adapter, uint32_t controller);
void ZtgmProgramOverlay(AdapterContext* adapter, void* request);
ULONG ZtgmMapRegisterApertures(AdapterContext* adapter);
NTSTATUS ZtgmInitGartBuffers(AdapterContext* adapter);
void ZtgmFreeGartBuffers(AdapterContext* adapter);
void ZtgmFillGartWithDummyPage(AdapterContext* adapter);
void ZtgmResetEngine(AdapterContext* adapter);
NTSTATUS ZtgmEmitEngineInitTable(AdapterContext* adapter);
void ZtgmInitEngine2Context(AdapterContext* adapter);
void ZtgmInitSoftwareCursorSlots(AdapterContext* adapter);
uint32_t ZtgmStartSoftwareCursor(AdapterContext* adapter);
void ZtgmStopSoftwareCursor(AdapterContext* adapter);
void ZtgmFreeSoftwareCursorBuffers(AdapterContext* adapter);
NTSTATUS ZtgmFillPeerGartEntries(AdapterContext* adapter);
NTSTATUS ZtgmFillChainGartEntries(AdapterContext* adapter);
void ZtgmTestPeerApertureAccess(AdapterContext* adapter);
void ZtgmDisableAllInterrupts(AdapterContext* adapter);
void ZtgmInitInterruptMasks(AdapterContext* adapter);
void ZtgmResetSubmissionState(AdapterContext* adapter);
NTSTATUS ZtgQueryI2CInterface(PQUERY_INTERFACE queryInterface);
// The monitor I2C channel behind that interface.
UCHAR ZtgmGetI2CPortOfTarget(D3DDDI_VIDEO_PRESENT_TARGET_ID target, AdapterContext* adapter);
NTSTATUS ZtgmI2CTransmitToDisplay(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID target, ULONG address,
                                  ULONG length, const VOID* data);
NTSTATUS ZtgmI2CReceiveFromDisplay(HANDLE hAdapter, D3DDDI_VIDEO_PRESENT_TARGET_ID target, ULONG address,
                                   ULONG flags, ULONG length, VOID* data);
void ZtgmInitGartAperture(AdapterContext* adapter);

// ---------------------------------------------------------------- display-device services
void ZtKHotPlugNotifyDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
void ZtKHotPlugNotifyUtilityDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
void ZtKHotPlugDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
void ZtgmNonInterruptDevicePollingThread(PVOID adapter);
void ZtgmStopDevicePollingThread(AdapterContext* adapter);
ULONG ZtgmSaveSimulDeviceTable(AdapterContext* adapter, ULONG first);
ULONG ZtgmLoadSimulDeviceTable(AdapterContext* adapter);
void ZtgmEnableHdAudioController(AdapterContext* adapter);
void ZtgmInitDeviceInterfaceGuid(AdapterContext* adapter);
// 1 when surround view over the linked set is possible (or this is not the
// set's first adapter), else 0.
uint32_t ZtgmInitSurroundingViewCount(AdapterContext* adapter);
// The output records and the detection and boot choice of outputs are in
// device_context.h and device_detection.h (through adapter_context.h).
// Reads the device's faked EDID from the registry: 0 when one was read.
ULONG ZtgmReadFakedEdid(AdapterContext* adapter, uint32_t device, UCHAR* buffer, ULONG size);
// The HD-audio driver value "HDAudioDriverInstalled" of the display code.
void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter);

// ---------------------------------------------------------------- mode services
ULONG ZtgmInitAdapterSupportedModeList(AdapterContext* adapter);
ULONG ZtgmSetSmallMemoryFlag(AdapterContext* adapter);
ULONG ZtgmReadVirtualModeTables(AdapterContext* adapter);
ULONG ZtgmInitCustomModeTable(AdapterContext* adapter);
ULONG ZtgmIsSurroundingModesEnabled(AdapterContext* adapter);
// The rotation routines the present path uses: the inverse of a path
// rotation (1-4), a size under a rotation, and a rectangle {left, top,
// right, bottom} of a width x height surface moved by a rotation.
uint32_t ZtgmGetInverseRotation(AdapterContext* adapter, uint32_t rotation);
void ZtgmRotateSize(uint32_t rotation, uint32_t* width, uint32_t* height);
void ZtgmRotateRect(uint32_t width, uint32_t height, uint32_t rotation, int32_t* rect);

// ---------------------------------------------------------------- control services
// The request that sets a view's mode: its input is one mode request of
// kModeRequestBytes.
constexpr ULONG kSetCurrentMode = 0x23040C;
BOOLEAN ZtgmStartIO(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG flags);
void ZtgmInitEscapeIoctlTable(AdapterContext* adapter);
void ZtgmInitColourSettings(AdapterContext* adapter);
void ZtgmInitDeviceGammaNames(AdapterContext* adapter, uint32_t deviceBit);
void ZtgmSignalDeviceEventsDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);
void ZtgmVideoFlipDpc(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2);

// ---------------------------------------------------------------- neighbour stand-in record
// The stand-ins of the execution core, display, mode and control services
// record each call by name, in order, and return a configurable result, so
// that the start and stop sequences can be checked against a call log.
void ZtgmStubRecord(const char* name);
uint32_t ZtgmStubLogCount(void);
const char* ZtgmStubLogEntry(uint32_t index);
void ZtgmStubLogReset(void);  // also clears the configured results
// Makes the named stand-in return the given value (status or flag) until reset.
void ZtgmStubSetResult(const char* name, int64_t result);
int64_t ZtgmStubResult(const char* name, int64_t defaultResult);
