// The driver-initialisation table and the DDI functions it holds. The DDIs
// of the execution core, the display devices, the mode code and the control
// interfaces are declared here with the adapter's own, so that the table is
// filled in one place.
#pragma once

#include <dxgk/dxgkrnl.h>

// Fills the table: zeroed, version 0x2005, the 62 function slots.
void ZtgmFillDdiTable(DRIVER_INITIALIZATION_DATA* table);

// ---------------------------------------------------------------- adapter lifecycle
NTSTATUS ZtGAddDevice_mrd(const PDEVICE_OBJECT PhysicalDeviceObject, PVOID* MiniportDeviceContext);
NTSTATUS ZtGStartDevice_mrd(const PVOID MiniportDeviceContext, PDXGK_START_INFO DxgkStartInfo,
                            PDXGKRNL_INTERFACE DxgkInterface, PULONG NumberOfVideoPresentSources,
                            PULONG NumberOfChildren);
NTSTATUS ZtGStopDevice_mrd(const PVOID MiniportDeviceContext);
NTSTATUS ZtgRemoveDevice_mrd(const PVOID MiniportDeviceContext);
NTSTATUS ZtGDispatchIoRequest(const PVOID MiniportDeviceContext, ULONG VidPnSourceId,
                              PVIDEO_REQUEST_PACKET VideoRequestPacket);
void ZtGUnload_mrd(void);
NTSTATUS ZtGQueryInterface(const PVOID MiniportDeviceContext, PQUERY_INTERFACE QueryInterface);

// ---------------------------------------------------------------- power and ACPI
NTSTATUS ZtGSetPowerState_mrd(const PVOID MiniportDeviceContext, ULONG DeviceUid, DEVICE_POWER_STATE DevicePowerState,
                              POWER_ACTION ActionType);
NTSTATUS ZtgNotifyAcpiEvent(const PVOID MiniportDeviceContext, DXGK_EVENT_TYPE EventType, ULONG Event,
                            PVOID Argument, PULONG AcpiFlags);

// ---------------------------------------------------------------- execution core
BOOLEAN ZtgInterruptRoutine(const PVOID MiniportDeviceContext, ULONG MessageNumber);
void ZtgDpcRoutine(const PVOID MiniportDeviceContext);
void ZtGResetDevice_mrd(const PVOID MiniportDeviceContext);
void ZtGControlEtwLogging_mrd(BOOLEAN Enable, ULONG Flags, UCHAR Level);
NTSTATUS ZtgQueryAdapterInfo_mrd(const HANDLE hAdapter, const struct _DXGKARG_QUERYADAPTERINFO* Args);
NTSTATUS ZtGCreateDevice_mrd(const HANDLE hAdapter, struct _DXGKARG_CREATEDEVICE* Args);
NTSTATUS ZtGCreateAllocation_mrd(const HANDLE hAdapter, struct _DXGKARG_CREATEALLOCATION* Args);
NTSTATUS ZtGDestroyAllocation_mrd(const HANDLE hAdapter, const struct _DXGKARG_DESTROYALLOCATION* Args);
NTSTATUS ZtGDescribeAllocation_mrd(const HANDLE hAdapter, struct _DXGKARG_DESCRIBEALLOCATION* Args);
NTSTATUS ZtGGetStandardAllocationDriverData_mrd(const HANDLE hAdapter,
                                                struct _DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA* Args);
NTSTATUS ZtGAcquireSwizzlingRange_mrd(const HANDLE hAdapter, struct _DXGKARG_ACQUIRESWIZZLINGRANGE* Args);
NTSTATUS ZtGReleaseSwizzlingRange_mrd(const HANDLE hAdapter, const struct _DXGKARG_RELEASESWIZZLINGRANGE* Args);
NTSTATUS ZtGPatch_mrd(const HANDLE hAdapter, const struct _DXGKARG_PATCH* Args);
NTSTATUS ZtgSubmitCommand(const HANDLE hAdapter, const struct _DXGKARG_SUBMITCOMMAND* Args);
NTSTATUS ZtGPreemptCommand_mrd(const HANDLE hAdapter, const struct _DXGKARG_PREEMPTCOMMAND* Args);
NTSTATUS ZtgBuildPagingBuffer(const HANDLE hAdapter, struct _DXGKARG_BUILDPAGINGBUFFER* Args);
NTSTATUS ZtGSetPalette_mrd(const HANDLE hAdapter, const struct _DXGKARG_SETPALETTE* Args);
NTSTATUS ZtGSetPointerPosition_mrd(const HANDLE hAdapter, const struct _DXGKARG_SETPOINTERPOSITION* Args);
NTSTATUS ZtGSetPointerShape_mrd(const HANDLE hAdapter, const struct _DXGKARG_SETPOINTERSHAPE* Args);
NTSTATUS ZtGResetFromTimeout_mrd(const HANDLE hAdapter);
NTSTATUS ZtGRestartFromTimeout_mrd(const HANDLE hAdapter);
NTSTATUS ZtGCollectDbgInfo_mrd(const HANDLE hAdapter, const struct _DXGKARG_COLLECTDBGINFO* Args);
NTSTATUS ZtgQueryCurrentFence_mrd(const HANDLE hAdapter, struct _DXGKARG_QUERYCURRENTFENCE* Args);
NTSTATUS ZtGSetVidPnSourceAddress_mrd(const HANDLE hAdapter, const struct _DXGKARG_SETVIDPNSOURCEADDRESS* Args);
NTSTATUS ZtgGetScanLine(const HANDLE hAdapter, struct _DXGKARG_GETSCANLINE* Args);
NTSTATUS ZtGStopCapture_mrd(const HANDLE hAdapter, const struct _DXGKARG_STOPCAPTURE* Args);
NTSTATUS ZtgControlInterrupt(const HANDLE hAdapter, ULONG InterruptType, BOOLEAN Enable);
NTSTATUS ZtgCreateOverlay(const HANDLE hAdapter, struct _DXGKARG_CREATEOVERLAY* Args);
NTSTATUS ZtGDestroyDevice_mrd(const HANDLE hDevice);
NTSTATUS ZtGOpenAllocation_mrd(const HANDLE hDevice, const struct _DXGKARG_OPENALLOCATION* Args);
NTSTATUS ZtGCloseAllocation_mrd(const HANDLE hDevice, const struct _DXGKARG_CLOSEALLOCATION* Args);
NTSTATUS ZtgRender(const HANDLE hContext, struct _DXGKARG_RENDER* Args);
NTSTATUS ZtGPresent_mrd(const HANDLE hContext, struct _DXGKARG_PRESENT* Args);
NTSTATUS ZtgUpdateOverlay(const HANDLE hOverlay, const struct _DXGKARG_UPDATEOVERLAY* Args);
NTSTATUS ZtgFlipOverlay(const HANDLE hOverlay, const struct _DXGKARG_FLIPOVERLAY* Args);
NTSTATUS ZtgDestroyOverlay(const HANDLE hOverlay);
NTSTATUS ZtgCreateContext(const HANDLE hDevice, struct _DXGKARG_CREATECONTEXT* Args);
NTSTATUS ZtgDestroyContext(const HANDLE hContext);
NTSTATUS ZtGLinkDevice_mrd(const PDEVICE_OBJECT PhysicalDeviceObject, const PVOID MiniportDeviceContext,
                           struct _DXGKARG_LINKDEVICE* LinkedDevice);
NTSTATUS ZtGRenderKM_mrd(const HANDLE hContext, struct _DXGKARG_RENDER* Args);

// ---------------------------------------------------------------- display devices
NTSTATUS ZtgQueryChildRelations(const PVOID MiniportDeviceContext, struct _DXGK_CHILD_DESCRIPTOR* ChildRelations,
                                ULONG ChildRelationsSize);
NTSTATUS ZtgQueryChildStatus(const PVOID MiniportDeviceContext, PDXGK_CHILD_STATUS ChildStatus,
                             BOOLEAN NonDestructiveOnly);
NTSTATUS ZtgQueryDeviceDescriptor(const PVOID MiniportDeviceContext, ULONG ChildUid,
                                  struct _DXGK_DEVICE_DESCRIPTOR* DeviceDescriptor);

// ---------------------------------------------------------------- modes and VidPN
NTSTATUS IsSupportedVidPn(const HANDLE hAdapter, struct _DXGKARG_ISSUPPORTEDVIDPN* Args);
NTSTATUS ZtgRecommendFunctionalVidPn(const HANDLE hAdapter, const struct _DXGKARG_RECOMMENDFUNCTIONALVIDPN* Args);
NTSTATUS ZtgEnumVidPnCofuncModality(const HANDLE hAdapter, const struct _DXGKARG_ENUMVIDPNCOFUNCMODALITY* Args);
NTSTATUS ZtgSetVidPnSourceVisibility(const HANDLE hAdapter, const struct _DXGKARG_SETVIDPNSOURCEVISIBILITY* Args);
NTSTATUS CommitVidPn(const HANDLE hAdapter, const struct _DXGKARG_COMMITVIDPN* Args);
NTSTATUS ZtgUpdateActiveVidPnPresentPath(const HANDLE hAdapter,
                                         const struct _DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH* Args);
NTSTATUS ZtgRecommendMonitorModes(const HANDLE hAdapter, const struct _DXGKARG_RECOMMENDMONITORMODES* Args);
NTSTATUS ZtgRecommendVidPnTopology(const HANDLE hAdapter, const struct _DXGKARG_RECOMMENDVIDPNTOPOLOGY* Args);
NTSTATUS ZtgQueryVidPnHWCapability(const HANDLE hAdapter, struct _DXGKARG_QUERYVIDPNHWCAPABILITY* Args);

// ---------------------------------------------------------------- control interfaces
NTSTATUS ZtgEscape(const HANDLE hAdapter, const struct _DXGKARG_ESCAPE* Args);
