// Control interface of the graphics-kernel stand-in: loads the miniport
// driver, keeps the table it registers through DxgkInitialize, and drives
// adapters through AddDevice, StartDevice, StopDevice and RemoveDevice.
// PnP calls are serialised on one lock, as the graphics kernel serialises the
// lifecycle DDIs; calls out of order are refused with
// STATUS_INVALID_DEVICE_STATE and never reach the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dxgk/dxgk_memory.h>
#include <dxgk/dxgk_submit.h>
#include <dxgk/dxgk_paging.h>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

struct _DXGK_RENDERKM_COMMAND;  // dxgk/dxgk_present.h

namespace ztplat {

struct ZtAdapter;
struct DxgkAdapter;

// Finds a driver library: a name with a '/' is used as given; otherwise the
// directory in ZT_LIB_DIR, then the directory of libdxgkrnl.so itself.
// Empty when no candidate exists.
ZTPLAT_API std::string dxgkFindLibrary(const std::string& name);
// Loads the driver (default "libZtKmd.so") and calls its DriverEntry with a
// driver object and the service key
// "\Registry\Machine\System\CurrentControlSet\Services\ZtKmd".
// Returns DriverEntry's status; STATUS_NO_SUCH_FILE when the library is not
// found, STATUS_NOT_SUPPORTED when it cannot be loaded or has no
// DriverEntry. A failed DriverEntry unloads the library again.
ZTPLAT_API NTSTATUS dxgkLoadDriver(const std::string& name = "libZtKmd.so");
// Removes every adapter (stopping started ones), calls the Unload DDI and
// unloads the library. Nothing when no driver is loaded.
ZTPLAT_API void dxgkUnloadDriver();
ZTPLAT_API bool dxgkDriverLoaded();
// The table DxgkInitialize kept (a copy), or null before registration.
ZTPLAT_API const DRIVER_INITIALIZATION_DATA* dxgkDriverTable();
ZTPLAT_API PDRIVER_OBJECT dxgkDriverObject();
ZTPLAT_API uint32_t dxgkInitializeCount();  // successful DxgkInitialize calls

// ------------------------------------------------------------------ PnP
// AddDevice for an adapter stand-in (null: the default adapter). The
// physical device object, the resource list and the adapter's registry key
// (the device registry path) are made here.
ZTPLAT_API NTSTATUS dxgkAddAdapter(ZtAdapter* hardware, DxgkAdapter** out);
// Connects the interrupt, then StartDevice with a fresh callback interface.
// A failed start disconnects the interrupt again; the adapter can then only
// be removed.
ZTPLAT_API NTSTATUS dxgkStartAdapter(DxgkAdapter* adapter);
// StopDevice, then disconnects the interrupt.
ZTPLAT_API NTSTATUS dxgkStopAdapter(DxgkAdapter* adapter);
// RemoveDevice (after StopDevice when still started); frees the record.
ZTPLAT_API NTSTATUS dxgkRemoveAdapter(DxgkAdapter* adapter);
// Every PnP action that reached the driver, as "AddDevice", "LinkDevice"
// (right after AddDevice, when the driver has that DDI), "StartDevice",
// "StopDevice", "RemoveDevice", "Unload", in order.
ZTPLAT_API std::vector<std::string> dxgkPnpLog();
ZTPLAT_API void dxgkClearPnpLog();

// ------------------------------------------------------------------ adapter state
enum class DxgkPnpState { Added, Started, StartFailed, Stopped };
ZTPLAT_API DxgkPnpState dxgkAdapterState(const DxgkAdapter* adapter);
ZTPLAT_API PVOID dxgkMiniportContext(const DxgkAdapter* adapter);
ZTPLAT_API ZtAdapter* dxgkAdapterHardware(const DxgkAdapter* adapter);
ZTPLAT_API const DXGKRNL_INTERFACE* dxgkAdapterInterface(const DxgkAdapter* adapter);
ZTPLAT_API ULONG dxgkSourceCount(const DxgkAdapter* adapter);
ZTPLAT_API ULONG dxgkChildCount(const DxgkAdapter* adapter);
// What the driver's LinkDevice answered for the adapter: chain id, adapters
// in the set, lead. {0, 1, TRUE} when the driver has no LinkDevice or it
// failed.
ZTPLAT_API const LINKED_DEVICE& dxgkLinkedDevice(const DxgkAdapter* adapter);
// The adapter's key under the control set's Class key (its driver key),
// known before AddDevice: where the driver reads its per-device settings at
// LinkDevice.
ZTPLAT_API std::string dxgkClassKeyOf(ZtAdapter* hardware);
// The device registry path given in the device information, narrow.
ZTPLAT_API std::string dxgkRegistryPath(const DxgkAdapter* adapter);
// What the driver reported through the callbacks.
ZTPLAT_API std::vector<DXGK_CHILD_STATUS> dxgkChildStatusLog(const DxgkAdapter* adapter);
// The child devices the driver reported at the last start: each descriptor,
// the answer to the connection query and, for a connected monitor, the EDID
// blocks the driver gave (the base block, then its extensions).
struct DxgkChildDevice {
  DXGK_CHILD_DESCRIPTOR descriptor{};
  NTSTATUS statusQuery = STATUS_PENDING;
  bool connected = false;
  NTSTATUS descriptorQuery = STATUS_PENDING;  // of the base block; pending when not asked
  std::vector<uint8_t> edid;
  // A block the driver gave did not sum to 0 modulo 256: it and the blocks
  // after it are not in `edid`.
  bool edidRefused = false;
};
// What QueryChildRelations answered at the last start (STATUS_PENDING
// before any start).
ZTPLAT_API NTSTATUS dxgkChildRelationsStatus(const DxgkAdapter* adapter);
ZTPLAT_API std::vector<DxgkChildDevice> dxgkChildDevices(const DxgkAdapter* adapter);
// The graphics kernel's passive-level work on the connection changes the
// driver indicated since the last call (the driver indicates them at
// DISPATCH_LEVEL): a connected child's EDID is asked for again, a
// disconnected one's is dropped. Returns the indications acted on.
ZTPLAT_API size_t dxgkProcessChildIndications(DxgkAdapter* adapter);
// The newest interrupt notifications: at most kDxgkInterruptLogEntries.
constexpr size_t kDxgkInterruptLogEntries = 4096;
ZTPLAT_API std::vector<DXGKARGCB_NOTIFY_INTERRUPT_DATA> dxgkInterruptLog(const DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkNotifyDpcCount(const DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkLiveMappings(const DxgkAdapter* adapter);

// ------------------------------------------------------------------ memory side
// Devices, contexts and allocations made through the driver's DDIs, as the
// graphics kernel makes them for a process. Handles are opaque 32-bit values,
// never handed out twice; every handle belongs to the process that made it,
// and contexts, allocations and resources to their device: a handle of
// another process or device is refused with STATUS_INVALID_HANDLE before the
// driver sees the call. Segments come from the driver's segment query after a
// successful StartDevice; each allocation is placed first-fit in the first
// segment of its preferences and sets that has room.

// The process the calls are made for: the real one, unless a test names
// another (0 = the real one again).
ZTPLAT_API uint32_t dxgkCallingProcess();
ZTPLAT_API void dxgkSetCallingProcess(uint32_t processId);

ZTPLAT_API NTSTATUS dxgkOpenAdapter(DxgkAdapter* adapter, D3DKMT_HANDLE* hAdapter);
ZTPLAT_API NTSTATUS dxgkCloseAdapter(D3DKMT_HANDLE hAdapter);
// The started adapter whose registry key is the given one, or null.
ZTPLAT_API DxgkAdapter* dxgkAdapterByRegistryPath(const std::string& path);
ZTPLAT_API LUID dxgkAdapterLuid(const DxgkAdapter* adapter);
// QueryAdapterInfo with the caller's output buffer (UMD private data only;
// the graphics kernel's own queries are not open to user mode).
ZTPLAT_API NTSTATUS dxgkQueryUmdPrivate(D3DKMT_HANDLE hAdapter, void* data, uint32_t size);
ZTPLAT_API std::vector<DXGK_SEGMENTDESCRIPTOR> dxgkSegments(const DxgkAdapter* adapter);
ZTPLAT_API const DXGK_DRIVERCAPS* dxgkDriverCaps(const DxgkAdapter* adapter);

ZTPLAT_API NTSTATUS dxgkCreateDevice(D3DKMT_HANDLE hAdapter, uint32_t flags, D3DKMT_HANDLE* hDevice);
// Destroys the device's contexts and allocations first, as the graphics
// kernel does.
ZTPLAT_API NTSTATUS dxgkDestroyDevice(D3DKMT_HANDLE hDevice);

struct DxgkContextRequest {
  uint32_t nodeOrdinal = 0;
  uint32_t engineAffinity = 1;
  uint32_t flags = 0;
  void* privateData = nullptr;
  uint32_t privateDataSize = 0;
};
ZTPLAT_API NTSTATUS dxgkCreateContext(D3DKMT_HANDLE hDevice, const DxgkContextRequest& request, D3DKMT_HANDLE* hContext,
                                      DXGK_CONTEXTINFO* info);
ZTPLAT_API NTSTATUS dxgkDestroyContext(D3DKMT_HANDLE hContext);

// ------------------------------------------------------------------ scheduler
// The buffers a context was given at creation (the command buffer, the
// allocation list and the patch-location list of the sizes the driver asked).
struct DxgkContextBuffers {
  void* commandBuffer = nullptr;
  uint32_t commandBufferSize = 0;
  D3DDDI_ALLOCATIONLIST* allocationList = nullptr;
  uint32_t allocationListSize = 0;
  D3DDDI_PATCHLOCATIONLIST* patchList = nullptr;
  uint32_t patchListSize = 0;
};
ZTPLAT_API NTSTATUS dxgkContextBuffers(D3DKMT_HANDLE hContext, DxgkContextBuffers* out);
// One submission of the scheduler: Render's, Patch's and SubmitCommand's
// statuses, the fence id, the DMA-buffer bytes and a copy of them after Patch.
struct DxgkSubmissionRecord {
  D3DKMT_HANDLE context = 0;
  uint32_t fence = 0;
  NTSTATUS renderStatus = 0;
  NTSTATUS patchStatus = 0;
  NTSTATUS submitStatus = 0;
  uint32_t dmaBytes = 0;
  std::vector<uint8_t> dma;
  int64_t submitTime = 0;  // system time (100 ns units) of SubmitCommand
};
// Render of `commandLength` bytes at `commandOffset` of the context's command
// buffer with the first entries of its two lists: Render, the fence id, Patch
// with the allocations' segment addresses, then SubmitCommand. Render's
// refusal is returned and nothing is submitted. Render writes a DMA buffer
// that no submission still queued for the chip uses: a context holds up to
// kDxgkDmaBuffersPerContext of them, and with all of them queued Render
// first runs the chip until the oldest completed (STATUS_TIMEOUT when it
// does not within two seconds of virtual time and no recovery frees it).
constexpr uint32_t kDxgkDmaBuffersPerContext = 8;
ZTPLAT_API NTSTATUS dxgkRender(D3DKMT_HANDLE hContext, uint32_t commandOffset, uint32_t commandLength,
                               uint32_t allocationCount, uint32_t patchCount);
// The records kept: every submission not yet complete, and of the
// completed ones the newest, so that at most kDxgkKeptSubmissions are kept
// while nothing is pending.
constexpr size_t kDxgkKeptSubmissions = 256;
ZTPLAT_API std::vector<DxgkSubmissionRecord> dxgkSubmissions(const DxgkAdapter* adapter);
// Bytes the graphics kernel holds for an adapter's records: the submission
// records with their DMA copies and the interrupt log.
ZTPLAT_API size_t dxgkRecordBytes(const DxgkAdapter* adapter);
// Paging buffers go into the same record with context 0. Moves an
// allocation into segment `segmentId` through the driver's paging buffers
// (what residency for a submission does).
ZTPLAT_API NTSTATUS dxgkMoveAllocation(D3DKMT_HANDLE hAllocation, uint32_t segmentId);
// One paging operation exactly as given: built by the driver, each buffer
// submitted on the paging context, then the wait for the last buffer's
// fence (STATUS_TIMEOUT when the chip does not finish it within a second of
// virtual time). The buffer pointers and sizes of `args` are the graphics
// kernel's own.
ZTPLAT_API NTSTATUS dxgkRunPagingOperation(DxgkAdapter* adapter, DXGKARG_BUILDPAGINGBUFFER* args);
// Timeout detection: a submission whose fence has not completed within
// kDxgkTimeoutTicks of its SubmitCommand makes the graphics kernel ask the
// driver for the current fence and its debug information, reset the engine
// and restart it; the submissions pending then count as done. Runs at
// passive level, from each Render and from this check (the watchdog).
// Returns true when a recovery ran.
constexpr int64_t kDxgkTimeoutTicks = 20000000;  // 2 s
ZTPLAT_API bool dxgkCheckTimeouts(DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkRecoveryCount(const DxgkAdapter* adapter);
// A recovery marks the context of the oldest submission that had not
// completed as guilty (what the hang is blamed on).
ZTPLAT_API bool dxgkContextGuilty(D3DKMT_HANDLE hContext);
// The DDIs each recovery called, in order ("QueryCurrentFence",
// "CollectDbgInfo", "ResetFromTimeout", "RestartFromTimeout") with their
// statuses ("ResetFromTimeout=0x0").
ZTPLAT_API std::vector<std::string> dxgkRecoveryLog(const DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkSubmittedFence(const DxgkAdapter* adapter);
ZTPLAT_API uint32_t dxgkCompletedFence(const DxgkAdapter* adapter);
// Runs the adapter's command processor, then the pending interrupts and DPCs.
ZTPLAT_API void dxgkPump(DxgkAdapter* adapter);
// Pumps a millisecond of virtual time at a time until the fence (or, for
// the idle wait, the last submitted fence) completes: STATUS_SUCCESS, or
// STATUS_TIMEOUT once the limit passed.
ZTPLAT_API NTSTATUS dxgkWaitForFence(DxgkAdapter* adapter, uint32_t fence, uint32_t limitMs);
ZTPLAT_API NTSTATUS dxgkWaitForIdle(DxgkAdapter* adapter, uint32_t limitMs);
// A preemption request: the next preemption fence id through the driver's
// PreemptCommand.
ZTPLAT_API NTSTATUS dxgkPreempt(DxgkAdapter* adapter, uint32_t* preemptionFence);
// Synchronization objects of a device: a signal from a context ties the
// object to the context's last submitted fence; a wait pumps until it
// completes or the limit passes.
ZTPLAT_API NTSTATUS dxgkCreateSyncObject(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE* hSync);
ZTPLAT_API NTSTATUS dxgkDestroySyncObject(D3DKMT_HANDLE hSync);
ZTPLAT_API NTSTATUS dxgkSignalSyncObject(D3DKMT_HANDLE hContext, D3DKMT_HANDLE hSync);
ZTPLAT_API NTSTATUS dxgkWaitSyncObject(D3DKMT_HANDLE hSync, uint32_t limitMs);
// The GPU address the scheduler gives an allocation (segment base + offset),
// 0 when it is not resident.
ZTPLAT_API uint64_t dxgkAllocationAddress(D3DKMT_HANDLE hAllocation);

struct DxgkAllocationRequest {
  const void* privateData = nullptr;
  uint32_t privateDataSize = 0;
  D3DKMT_HANDLE handle = 0;  // out
};
// CreateAllocation with the client's private data. With createResource a
// resource handle is made (and returned in *hResource); with shared, a
// global share handle as well.
ZTPLAT_API NTSTATUS dxgkCreateAllocations(D3DKMT_HANDLE hDevice, const void* resourceData, uint32_t resourceDataSize,
                                          bool createResource, bool shared, DxgkAllocationRequest* list, uint32_t count,
                                          D3DKMT_HANDLE* hResource, D3DKMT_HANDLE* hGlobalShare);
// The graphics kernel's own allocations: GetStandardAllocationDriverData,
// then CreateAllocation with the record it returned. The type's data record
// is updated (pitch).
ZTPLAT_API NTSTATUS dxgkCreateStandardAllocation(D3DKMT_HANDLE hDevice, D3DKMDT_STANDARDALLOCATION_TYPE type,
                                                 void* typeData, D3DKMT_HANDLE* hAllocation);
// With a resource handle (and no list) the whole resource goes.
ZTPLAT_API NTSTATUS dxgkDestroyAllocations(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hResource, const D3DKMT_HANDLE* list,
                                           uint32_t count);
// A lock waits until the chip has completed every submission that uses the
// allocation; `flags` are the lock flags: with DonotWait (0x4) a busy
// allocation answers STATUS_GRAPHICS_ALLOCATION_BUSY, IgnoreSync (0x8) locks
// at once. A chip that never completes the work answers STATUS_TIMEOUT.
constexpr uint32_t kDxgkLockDonotWait = 0x4;
constexpr uint32_t kDxgkLockIgnoreSync = 0x8;
// With AcquireAperture (0x40) a tiled allocation is seen in linear rows
// through one of the driver's unswizzling ranges; `privateData` goes to its
// AcquireSwizzlingRange.
constexpr uint32_t kDxgkLockAcquireAperture = 0x40;
ZTPLAT_API NTSTATUS dxgkLock(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hAllocation, void** data, uint32_t flags = 0,
                             uint32_t privateData = 0);
ZTPLAT_API NTSTATUS dxgkUnlock(D3DKMT_HANDLE hDevice, const D3DKMT_HANDLE* list, uint32_t count);
ZTPLAT_API NTSTATUS dxgkDescribeAllocation(D3DKMT_HANDLE hAllocation, DXGKARG_DESCRIBEALLOCATION* description);

struct DxgkResourceInfo {
  uint32_t numAllocations = 0;
  uint32_t resourceDataSize = 0;
  uint32_t totalDriverDataSize = 0;  // the allocations' private data, one after another
};
ZTPLAT_API NTSTATUS dxgkQueryResourceInfo(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hGlobalShare, DxgkResourceInfo* info);
// Opens a shared resource on another device: new resource and allocation
// handles for the device, the driver's OpenAllocation, and the private data
// copied out (resource data, then each allocation's).
ZTPLAT_API NTSTATUS dxgkOpenResource(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hGlobalShare, D3DKMT_HANDLE* allocations,
                                     uint32_t count, void* resourceData, uint32_t resourceDataSize, void* driverData,
                                     uint32_t driverDataSize, D3DKMT_HANDLE* hResource);
ZTPLAT_API NTSTATUS dxgkEscape(D3DKMT_HANDLE hAdapter, D3DKMT_HANDLE hDevice, D3DKMT_HANDLE hContext, uint32_t flags,
                               void* data, uint32_t size);
// Hands a video request packet to the driver's DxgkDdiDispatchIoRequest, as
// the graphics kernel forwards a video IOCTL of a display driver: the packet
// (with its status block) is the caller's; buffers are used in place.
ZTPLAT_API NTSTATUS dxgkDispatchIoRequest(D3DKMT_HANDLE hAdapter, ULONG vidPnSourceId, VIDEO_REQUEST_PACKET* packet);
// Allocation priorities and residency, checked against the device.
ZTPLAT_API NTSTATUS dxgkSetAllocationPriority(D3DKMT_HANDLE hDevice, const D3DKMT_HANDLE* list, uint32_t count,
                                              const uint32_t* priorities);
ZTPLAT_API NTSTATUS dxgkQueryResidency(D3DKMT_HANDLE hDevice, const D3DKMT_HANDLE* list, uint32_t count,
                                       uint32_t* status);
ZTPLAT_API NTSTATUS dxgkCheckDevice(D3DKMT_HANDLE hDevice);

struct DxgkPlacement {
  uint32_t segmentId = 0;  // 0: not in a segment (system memory of its own)
  uint64_t offset = 0;
  uint64_t size = 0;
  DXGK_ALLOCATIONINFO info{};  // what the driver answered
  uint32_t priority = 0;
};
ZTPLAT_API bool dxgkAllocationPlacement(D3DKMT_HANDLE hAllocation, DxgkPlacement* placement);
// The driver's handle behind a handle (its device, context or allocation record).
ZTPLAT_API HANDLE dxgkDriverHandle(D3DKMT_HANDLE handle);
// Live handles of every kind, and live allocations.
ZTPLAT_API uint32_t dxgkLiveHandles();
ZTPLAT_API uint32_t dxgkLiveAllocations();

// ------------------------------------------------------------------ present and scan-out
// The current mode of a display source, which the stand-in keeps until the
// VidPN code sets modes: 1024 x 768, 32 bits per pixel, on display
// controller k for source k.
struct DxgkSourceMode {
  uint32_t width = 0;
  uint32_t height = 0;
};
ZTPLAT_API DxgkSourceMode dxgkSourceMode(const DxgkAdapter* adapter, uint32_t source);
// The shared primary surface of a display source: made on the graphics
// kernel's own device (process 4) at first use and shown at once through
// SetVidPnSourceAddress (mode change, immediate); 0 when the adapter is not
// started or has no such source.
ZTPLAT_API D3DKMT_HANDLE dxgkPrimarySurface(DxgkAdapter* adapter, uint32_t source);
// The allocation a source's scan-out was last set to.
ZTPLAT_API D3DKMT_HANDLE dxgkShownSurface(const DxgkAdapter* adapter, uint32_t source);
constexpr uint32_t kDxgkMaxPresentSubRects = 32;
// One present of a context: flags DXGK_PRESENT_* with exactly one of Blt,
// ColorFill and Flip; rectangles in the surfaces' own coordinates,
// sub-rectangles in the target's. Refused (STATUS_INVALID_PARAMETER) when a
// rectangle leaves its surface, there are more than kDxgkMaxPresentSubRects
// sub-rectangles or a flip's source is smaller than the mode. Present runs
// until it wrote everything (each full DMA buffer is patched and submitted
// and the next call resumes); a flip then waits for its buffer and sets the
// source's scan-out to the source allocation (immediate for interval 0, else
// at the next vertical blank).
struct DxgkPresentRequest {
  D3DKMT_HANDLE context = 0;
  D3DKMT_HANDLE source = 0;
  D3DKMT_HANDLE destination = 0;  // 0: the primary surface of vidPnSource
  uint32_t vidPnSource = 0;
  uint32_t flags = 0;
  uint32_t color = 0;
  RECT dstRect{};
  RECT srcRect{};
  std::vector<RECT> subRects;
  uint32_t flipInterval = 0;
};
ZTPLAT_API NTSTATUS dxgkPresent(const DxgkPresentRequest& request);
ZTPLAT_API uint32_t dxgkPresents(const DxgkAdapter* adapter);
// Makes Present see a DMA buffer of at most `bytes` on this context (0: the
// whole buffer), as a graphics kernel short of buffer space would.
ZTPLAT_API NTSTATUS dxgkLimitPresentDma(D3DKMT_HANDLE hContext, uint32_t bytes);
// GDI on a source's primary surface, through RenderKm on the graphics
// kernel's own context; returns once the engine drew. Rectangles lie on the
// primary.
ZTPLAT_API NTSTATUS dxgkGdiBitBlt(DxgkAdapter* adapter, uint32_t source, const RECT& from, POINT to, uint32_t rop3);
ZTPLAT_API NTSTATUS dxgkGdiColorFill(DxgkAdapter* adapter, uint32_t source, const RECT& rect, uint32_t colour);
// AlphaBlend of the primary onto itself (SourceConstantAlpha, AlphaFormat).
ZTPLAT_API NTSTATUS dxgkGdiAlphaBlend(DxgkAdapter* adapter, uint32_t source, const RECT& from, const RECT& to,
                                      uint8_t constantAlpha, uint8_t alphaFormat);
// Any GDI command through RenderKm on the kernel context; its allocation
// list is the primary at indexes 0 and 1, then `count` (at most 4) other
// surfaces from index 2 on (an alpha, gamma or source surface).
ZTPLAT_API NTSTATUS dxgkGdiRenderKm(DxgkAdapter* adapter, uint32_t source, const ::_DXGK_RENDERKM_COMMAND& command,
                                    const D3DKMT_HANDLE* surfaces, uint32_t count);
ZTPLAT_API uint32_t dxgkRenderKmCalls(const DxgkAdapter* adapter);
// The pointer of a display source, as the desktop moves and changes it:
// DxgkDdiSetPointerShape and DxgkDdiSetPointerPosition with these arguments.
ZTPLAT_API NTSTATUS dxgkSetPointerShape(DxgkAdapter* adapter, const struct _DXGKARG_SETPOINTERSHAPE& shape);
ZTPLAT_API NTSTATUS dxgkSetPointerPosition(DxgkAdapter* adapter, const struct _DXGKARG_SETPOINTERPOSITION& position);
// What a display source shows: its mode's pixels read through its
// controller's scan-out address (the primary is made first when none is).
// Rows narrower than the mode by the controller's stride register (a
// packed-pixel monitor's converted picture) are read at that width.
ZTPLAT_API bool dxgkReadDisplaySource(DxgkAdapter* adapter, uint32_t source, uint32_t* width, uint32_t* height,
                                      std::vector<uint32_t>* pixels);

// Sends an ACPI notification to the driver's NotifyAcpiEvent DDI.
ZTPLAT_API NTSTATUS dxgkNotifyAcpiEvent(DxgkAdapter* adapter, DXGK_EVENT_TYPE type, ULONG event, PVOID argument,
                                        PULONG acpiFlags);

// ------------------------------------------------------------------ power
// One SetPowerState request as sent to the driver.
struct DxgkPowerRequest {
  ULONG deviceUid;  // 0xFFFFFFFF: the adapter, else a child's id
  DEVICE_POWER_STATE state;
  POWER_ACTION action;
};
// Sends SetPowerState for the adapter (deviceUid 0xFFFFFFFF) or a child of
// a started adapter. STATUS_INVALID_DEVICE_STATE when the adapter is not
// started, STATUS_INVALID_PARAMETER for a state outside D0-D3.
ZTPLAT_API NTSTATUS dxgkSetPowerState(DxgkAdapter* adapter, ULONG deviceUid, DEVICE_POWER_STATE state,
                                      POWER_ACTION action);
ZTPLAT_API std::vector<DxgkPowerRequest> dxgkPowerLog(const DxgkAdapter* adapter);
// The power manager's notification of a changed power setting, sent to
// every registered power-setting callback of that setting.
ZTPLAT_API void dxgkNotifyPowerSetting(const GUID& setting, const void* value, uint32_t length);

// Headless frames, after a present the graphics kernel accepted: with
// ZT_FRAME_DIR set, what `source` shows inside `shown` (the window's client
// area, the whole source for a present without a window), once the engine
// drew it, is saved there as "<title>-<n>.png" (the window's title, its
// characters that cannot stand in a file name as '_'; n from 1 for each
// name), "<window>-<n>.png" for a window without a title (its handle in 8 hex
// digits) and "source<k>-<n>.png" without a window; a picture of another
// size than the source's mode (a packed-pixel monitor's) is saved whole
// whatever the window, after two vertical blanks (34 ms of virtual time,
// pumped) in which the driver puts it on the monitor. True when
// ZT_FRAME_LIMIT is set and this was its last present: the caller ends the
// process with exit code 0. Both settings are read at the first call; a
// ZT_FRAME_DIR that is not an existing directory is named once and no frame
// is saved.
ZTPLAT_API bool dxgkFramePresented(D3DKMT_HANDLE context, uint64_t window, const std::string& title, uint32_t source,
                                   const RECT& shown);
// 8-bit RGB rows from 0x00RRGGBB pixels, row by row from the top; false
// with the reason in `why` on failure.
ZTPLAT_API bool dxgkWritePng(const std::string& path, uint32_t width, uint32_t height,
                             const std::vector<uint32_t>& pixels, std::string* why);

}  // namespace ztplat
