// Internal state of the graphics-kernel stand-in, shared by its files.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"

namespace ztplat {

struct DxgkAdapter {
  ZtAdapter* hardware = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PVOID miniportContext = nullptr;
  DxgkPnpState state = DxgkPnpState::Added;
  DXGKRNL_INTERFACE iface{};
  std::vector<uint64_t> resourceList;  // 8-byte aligned storage of the CM_RESOURCE_LIST
  std::u16string registryPath;
  GUID guid{};
  PKINTERRUPT interrupt = nullptr;
  KDPC dpc{};
  ULONG sources = 0;
  ULONG children = 0;
  LINKED_DEVICE linked{0, 1, TRUE};  // the driver's LinkDevice answer (alone until it says otherwise)
  std::mutex logLock;  // the callbacks may run at interrupt level on the pump thread
  std::vector<DXGK_CHILD_STATUS> childStatus;
  NTSTATUS childRelationsStatus = STATUS_PENDING;  // until the first start asked
  std::vector<DxgkChildDevice> childDevices;
  size_t childStatusHandled = 0;  // indications the passive-level worker has acted on
  std::vector<DXGKARGCB_NOTIFY_INTERRUPT_DATA> interrupts;
  uint32_t notifyDpcs = 0;
  std::map<void*, ULONG> mappings;  // memory mappings made through the callback, with their length
  std::vector<DxgkPowerRequest> powerLog;  // SetPowerState requests sent to the driver
  // Memory side: what the driver's queries answered at start, and the
  // ranges in use in each segment (offset -> size).
  std::vector<DXGK_SEGMENTDESCRIPTOR> segments;
  std::vector<std::map<uint64_t, uint64_t>> segmentUse;
  DXGK_DRIVERCAPS caps{};
  bool capsKnown = false;
  // Scheduler: the last fence id handed to a submission, the last one the
  // driver reported complete, and every submission made.
  uint32_t submittedFence = 0;
  uint32_t preemptionFence = 0;
  uint32_t completedFence = 0;
  std::vector<DxgkSubmissionRecord> submissions;
  // Paging: the DMA buffer and private data the driver's paging buffers are
  // built in (the size the driver asked for at the segment query).
  uint32_t pagingBufferSize = 0;
  std::vector<uint8_t> pagingDma;
  std::vector<uint8_t> pagingPrivate;
  // Where the chip reads the paging buffer (placed at start), and the page
  // that unmapped GART entries point at.
  uint32_t pagingSegmentId = 0;
  uint64_t pagingOffset = 0;
  PMDL dummyPage = nullptr;
  // Timeout detection: the recoveries run, with the DDIs each called.
  uint32_t recoveries = 0;
  std::vector<std::string> recoveryLog;
  // Present and scan-out: the graphics kernel's own device and GDI context,
  // the primary surface of each source and the allocation each source
  // scans out, and the RenderKm calls made.
  D3DKMT_HANDLE kernelDevice = 0;
  D3DKMT_HANDLE kernelContext = 0;
  D3DKMT_HANDLE primary[4] = {};
  // The mode each source was set to through a committed VidPN (0 x 0: the
  // start-up mode) and the target its path shows it on (0: not committed).
  struct {
    uint32_t width = 0, height = 0, bitsPerPixel = 0, frequency = 0, target = 0;
  } sourceModes[4];
  std::vector<std::string> modeChangeLog;  // the DDIs of the last mode change
  D3DKMT_HANDLE shown[4] = {};
  uint32_t renderKmCalls = 0;
  uint32_t presents = 0;
  // The driver's unswizzling ranges in use for CPU locks, one bit a range.
  uint32_t rangesTaken = 0;
};

enum class DxgkObjectType { Adapter, Device, Context, Allocation, Resource };

// One DMA buffer of a context: what the DDIs write, its private data, where
// the chip reads it and the last submission made from it. It is handed to a
// DDI again only once the chip passed that submission's fence.
struct DxgkDmaBuffer {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> privateData;
  uint32_t segmentId = 0;  // 0: placed nowhere the chip reads
  uint64_t offset = 0;
  uint32_t fence = 0;      // 0: never submitted
};

// One handle of the graphics kernel.
struct DxgkObject {
  DxgkObjectType type = DxgkObjectType::Adapter;
  uint32_t process = 0;
  DxgkAdapter* adapter = nullptr;
  D3DKMT_HANDLE device = 0;    // owner device (contexts, allocations, resources)
  D3DKMT_HANDLE resource = 0;  // allocations: their resource
  HANDLE driverHandle = nullptr;
  // Allocations.
  DXGK_ALLOCATIONINFO info{};
  std::vector<uint8_t> privateData;  // allocations and resources: the driver's private data
  uint32_t segmentId = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  std::vector<uint8_t> backing;  // bytes of an allocation outside a CPU-visible segment
  uint32_t lockCount = 0;
  uint32_t priority = 0;
  // Allocations: the fence of the last submission that uses it (0: none);
  // a lock waits for it.
  uint32_t busyFence = 0;
  // Allocations locked through an unswizzling range: the range (-1: none),
  // the linear view the CPU was given and the bytes it showed at the lock.
  int32_t swizzlingRange = -1;
  std::vector<uint8_t> rangeView;
  std::vector<uint8_t> rangeShown;
  bool opened = false;  // opened from a shared resource: the driver record belongs to the owner
  // Resources.
  D3DKMT_HANDLE globalShare = 0;
  std::vector<D3DKMT_HANDLE> members;
  // Shared resources stay alive while another device has them open: the
  // owner counts its openers, an opened resource names its owner, and an
  // owner destroyed while still open is kept, without device or process,
  // until its last opener goes.
  uint32_t openers = 0;
  D3DKMT_HANDLE sharedFrom = 0;
  bool orphaned = false;
  // Contexts: the buffers handed out at creation, the scheduler's DMA
  // buffers (each with its private data) and the output patch list. The
  // DDI being called writes dmaBuffers[dmaCurrent].
  DXGK_CONTEXTINFO contextInfo{};
  std::vector<uint8_t> commandBuffer;
  std::vector<D3DDDI_ALLOCATIONLIST> allocationList;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patchList;
  std::vector<DxgkDmaBuffer> dmaBuffers;
  uint32_t dmaCurrent = 0;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patchOut;
  std::vector<DXGK_ALLOCATIONLIST> driverList;
  uint32_t dmaLimit = 0;      // present-type DDIs see at most this many bytes (0: the whole buffer)
  uint32_t lastFence = 0;     // the last fence submitted on the context
  bool guilty = false;        // contexts: a recovery found its submission hung
  // Allocations paged into a CPU-visible segment for a lock: the segment to
  // return to when the last lock goes (0: none).
  uint32_t lockHomeSegment = 0;
  // Allocations in an aperture segment: the system pages mapped into the
  // GART for them: one contiguous block, described in runs (one MDL each).
  void* apertureBlock = nullptr;
  std::vector<PMDL> apertureMdls;
};

// A synchronization object: signalled once the fence it was tied to
// completes.
struct DxgkSyncObject {
  uint32_t process = 0;  // only the process that made it uses it
  D3DKMT_HANDLE device = 0;
  DxgkAdapter* adapter = nullptr;
  uint32_t fence = 0;
  bool armed = false;
};

struct DxgkState {
  std::recursive_mutex pnpLock;  // serialises driver load and the lifecycle DDIs
  void* library = nullptr;
  bool registered = false;
  uint32_t initializeCount = 0;
  DRIVER_INITIALIZATION_DATA table{};
  DRIVER_OBJECT driverObject{};
  std::u16string driverName;
  std::u16string servicePath;
  UNICODE_STRING servicePathString{};
  std::vector<std::unique_ptr<DxgkAdapter>> adapters;
  std::vector<std::string> pnpLog;
  std::map<D3DKMT_HANDLE, DxgkObject> objects;
  std::map<D3DKMT_HANDLE, D3DKMT_HANDLE> shares;  // global share handle -> resource
  D3DKMT_HANDLE nextHandle = 0x40000000;
  std::map<D3DKMT_HANDLE, DxgkSyncObject> syncObjects;
  // Destroyed allocations whose memory submissions still queued for the
  // chip may use: released once the chip passed `fence`.
  struct Retired {
    uint32_t fence;
    DxgkObject allocation;
  };
  std::vector<Retired> retired;
};

DxgkState& dxgkState();
// The adapter behind a callback's device handle, or null for a handle that
// names no live adapter.
DxgkAdapter* dxgkFromHandle(HANDLE handle);
// The monitor interface (dxgk_monitors.cpp): a monitor arrived on a video
// output (its mode set made, the driver asked to recommend modes); the
// adapter's monitors go when it is removed.
NTSTATUS dxgkQueryMonitorInterface(HANDLE handle, ULONG version, const struct _DXGK_MONITOR_INTERFACE** out);
void dxgkMonitorArrived(DxgkAdapter* adapter, const DxgkChildDevice& child);
void dxgkForgetMonitors(DxgkAdapter* adapter);
void dxgkFillInterface(DxgkAdapter* adapter, DXGKRNL_INTERFACE* iface);
// Memory side: the queries made after a successful start, the release of
// every object of an adapter before it stops, and the handle-data callback.
void dxgkLearnSegments(DxgkAdapter* adapter);
// Asks the started driver for its child devices, their connection and the
// EDID of each connected monitor, as the graphics kernel does at start.
void dxgkLearnChildren(DxgkAdapter* adapter);
void dxgkReleaseAdapterObjects(DxgkAdapter* adapter);
PVOID dxgkHandleData(D3DKMT_HANDLE handle, uint32_t type);
// Places one DMA buffer in the first CPU-visible local segment with room
// (false: none has); the unplace frees every buffer of a context.
bool dxgkPlaceDmaBuffer(DxgkAdapter* adapter, DxgkDmaBuffer* buffer);
void dxgkUnplaceDmaBuffer(DxgkObject* context);
// Scheduler: makes dmaCurrent a DMA buffer no queued submission uses: a
// free one, else a new one while the
// context has fewer than kDxgkDmaBuffersPerContext, else the oldest once the
// chip completed it. STATUS_TIMEOUT when the chip did not.
NTSTATUS dxgkTakeDmaBuffer(DxgkObject* context);
// Scheduler: before a context's DMA buffers are given back, waits until the
// chip has completed the context's last submission (a hung chip is reset
// by the watchdog instead), so that no other context's buffer is placed
// over one the chip has yet to read.
void dxgkWaitForContextIdle(DxgkObject* context);
inline DxgkDmaBuffer& dxgkDmaOf(DxgkObject* context) { return context->dmaBuffers[context->dmaCurrent]; }
// Placement of `size` bytes in a segment (false when it does not fit).
bool dxgkPlaceInSegment(DxgkAdapter* adapter, uint32_t segmentId, uint64_t size, uint64_t alignment, uint64_t* offset);
// Paging (dxgk_paging.cpp): moves an allocation into another segment
// through the driver's paging buffers; makes room in a segment by moving
// unlocked allocations out of it; pages an allocation that is not
// CPU-visible in for a lock and back after the last unlock.
NTSTATUS dxgkMoveAllocationTo(DxgkObject* allocation, uint32_t segmentId);
bool dxgkEvictFrom(DxgkAdapter* adapter, uint32_t segmentId, const DxgkObject* keep);
NTSTATUS dxgkPageInForLock(DxgkObject* allocation);
void dxgkPageBackAfterUnlock(DxgkObject* allocation);
// Where the memory manager sees an allocation's bytes now (nullptr: nowhere).
uint8_t* dxgkAllocationBytes(DxgkObject* allocation);
// After an allocation is placed: system pages mapped into the GART for an
// aperture segment, zeroed bytes elsewhere outside the CPU-visible segments.
// On failure the placement is undone.
NTSTATUS dxgkBackAllocation(DxgkObject* allocation);
// The alignment a placement uses: what the driver asked, rounded up to
// whole pages.
uint64_t dxgkPlacementAlignment(const DXGK_ALLOCATIONINFO& info);
// Before an allocation leaves its place for good: its GART pages go.
void dxgkReleaseBacking(DxgkObject* allocation);
// Scheduler: before a CPU lock, waits until the chip has completed the
// allocation's last submission (the lock flags' DonotWait answers
// STATUS_GRAPHICS_ALLOCATION_BUSY instead, IgnoreSync skips the wait).
NTSTATUS dxgkSyncForLock(DxgkObject* allocation, uint32_t lockFlags);
// CPU locks of a tiled allocation (dxgk_swizzling.cpp): a lock with
// AcquireAperture (0x40) of an allocation the driver made swizzled, lying
// in a CPU-visible local segment, takes one of the driver's unswizzling
// ranges and gives the CPU the rows linear; the last unlock writes back
// what the CPU changed and releases the range. dxgkLockThroughRange
// answers STATUS_INVALID_PARAMETER when no range can show the allocation
// (the caller then copies it instead).
bool dxgkWantsRange(const DxgkObject* allocation, uint32_t lockFlags);
NTSTATUS dxgkLockThroughRange(DxgkObject* allocation, uint32_t privateData);
void dxgkUnlockThroughRange(DxgkObject* allocation);
// Scheduler: submits a paging DMA buffer of `dmaBytes` on the paging
// context; returns its fence id.
uint32_t dxgkSubmitPagingBuffer(DxgkAdapter* adapter, uint32_t dmaBytes, uint32_t privateBytes);
// Patches and submits what a DDI wrote into a context's DMA buffer (and its
// private data) with the given allocation and patch lists; submitFlags are
// SubmitCommand's (bit 1 Flip). Returns the submission's fence id.
uint32_t dxgkSubmitContextDma(DxgkObject* context, D3DKMT_HANDLE hContext, uint32_t dmaBytes, uint32_t privateBytes,
                              const DXGK_ALLOCATIONLIST* list, uint32_t listSize,
                              const D3DDDI_PATCHLOCATIONLIST* patches, uint32_t patchCount, NTSTATUS renderStatus,
                              uint32_t submitFlags, uint32_t vidPnSource, uint32_t flipInterval);
// The graphics kernel's own device and GDI context of an adapter, made at
// first use; false when the adapter is not started.
bool dxgkKernelContext(DxgkAdapter* adapter, D3DKMT_HANDLE* device, D3DKMT_HANDLE* context);
// Points a display source's scan-out at an allocation through the
// driver's SetVidPnSourceAddress (dxgk_present.cpp).
void dxgkShowSource(DxgkAdapter* adapter, uint32_t source, D3DKMT_HANDLE allocation, UINT flags);
// Sets the calling process of this thread; returns the one set before (0: none).
uint32_t dxgkSwapCallingProcess(uint32_t processId);
// The system time (100 ns units) of the virtual clock.
int64_t dxgkNow();
// Lets started adapters run in the time a program spends polling the clock
// (installed when an adapter starts).
void dxgkRunBesidePrograms();
// The video key of an adapter stand-in ("\Registry\Machine\System\...\Video\{guid}"),
// the parent of the key AddDevice gives it.
std::string dxgkVideoKeyOf(ZtAdapter* hardware);

}  // namespace ztplat
