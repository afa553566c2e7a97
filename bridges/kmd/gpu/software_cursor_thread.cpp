// The software cursor's start and stop, its redraw thread and the redraw
// itself: a conversion of the unchanged primary with the cursor at its new
// place, built in a command slot of the cursor's own ring, written straight
// into the engine's ring with its sequence number as fence, and its output
// buffer queued for the vertical-blank hook.
#include <dxgk/dxgk_memory.h>

#include <allocation_private_data.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/agp_gart.h"
#include "adapter/ddi_table.h"
#include "adapter/ztgm_os.h"
#include "gpu/cursor_redraw.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/present_geometry.h"
#include "gpu/software_cursor.h"
#include "gpu/submission.h"

namespace {

constexpr ULONG kWorkspaceTag = 0x73777263u;  // 'c','r','w','s' in memory order
constexpr uint32_t kRingPages = kCursorRingBytes / 4096;
constexpr uint32_t kOsVersionWithRing = 0x600;
constexpr uint32_t kFourPartLayout = 8;
constexpr uint32_t kFourPartRetry = 0x10;
constexpr uint32_t kWholeSurface = 0x2 | 0x8;  // moved-flags bits 1 and 3
constexpr uint32_t kCursorPresentBuffer = 0x200;  // private-data flag bit 9
constexpr uint32_t kPrivateDataBytes = sizeof(DmaBufferPrivateData);

uint32_t* recordOf(AdapterContext* adapter, uint32_t source) {
  return adapter->shareInfo ? adapter->shareInfo + kSoftwareCursorRecordWord + source * kSoftwareCursorRecordWords
                            : nullptr;
}

uint32_t rotationCode(uint32_t orientation) { return orientation >= 2 && orientation <= 4 ? orientation : 1; }

// The redraw is pending only while the engine, the power state and the
// mode setting leave it alone.
bool redrawAllowed(AdapterContext* adapter) {
  const GpuEngineState& e = adapter->gpu.engine;
  return adapter->softwareCursorEnabled && !(e.engineState & (kEngineFirstSubmission | kEngineReinitPending)) &&
         !e.suspendInProgress;
}

bool redrawPending(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  return r && redrawAllowed(adapter) &&
         (adapter->gpu.present.packedPixelSourceMask & static_cast<uint32_t>(r->redrawRequest) & 0x7) != 0;
}

void unionBox(uint32_t (*boxes)[4], int32_t left, int32_t top, int32_t right, int32_t bottom) {
  for (uint32_t b = 0; b < 2; ++b) {
    uint32_t* box = boxes[b];
    box[0] = std::min(box[0], static_cast<uint32_t>(left));
    box[1] = std::min(box[1], static_cast<uint32_t>(top));
    box[2] = std::max(box[2], static_cast<uint32_t>(right));
    box[3] = std::max(box[3], static_cast<uint32_t>(bottom));
  }
}

// The cursor's rectangle at (x, y) on a w x h screen, when any of it shows.
void unionCursor(uint32_t (*boxes)[4], int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t rotation) {
  CursorRecord c{};
  c.operation = kCursorDraw;
  c.cursorX = x;
  c.cursorY = y;
  c.screenWidth = w;
  c.screenHeight = h;
  c.flags = rotation;
  if (ZtgmClipCursorRect(&c)) unionBox(boxes, c.targetLeft, c.targetTop, c.targetRight, c.targetBottom);
}

// The proxy primary of source i as the graphics kernel would describe it.
bool makeProxyPrimary(AdapterContext* adapter, CursorWorkspace* w, uint32_t i) {
  const GpuAdapterState& g = adapter->gpu;
  const PresentViewWords& view = g.present.views[i];
  D3DKMDT_SHAREDPRIMARYSURFACEDATA data{};
  data.Width = view.modeWidth;
  data.Height = view.modeHeight;
  data.Format = view.bitsPerPixel == 16 ? D3DDDIFMT_R5G6B5 : D3DDDIFMT_A8R8G8B8;
  data.RefreshRate = D3DDDI_RATIONAL{g.viewRefresh[i], 100};
  data.VidPnSourceId = i;
  const uint32_t orientation = g.packedRecords[i].orientation;
  if (orientation == 2 || orientation == 4) std::swap(data.Width, data.Height);
  DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA args{};
  args.StandardAllocationType = D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
  args.pCreateSharedPrimarySurfaceData = &data;
  args.pAllocationPrivateDriverData = &w->primary;
  args.AllocationPrivateDriverDataSize = sizeof(KmdAllocation);
  return ZtGGetStandardAllocationDriverData_mrd(adapter, &args) == STATUS_SUCCESS;
}

// Redraws source i; false when the surfaces could not be set up (the
// software cursor was reset and the redraw ends).
bool redrawSource(AdapterContext* adapter, CursorRedraw* r, uint32_t i) {
  GpuAdapterState& g = adapter->gpu;
  PackedPixelRecord& pp = g.packedRecords[i];
  CursorFlipQueue& q = r->queues[i];
  const bool fourPart = pp.layoutKind == kFourPartLayout;
  if (fourPart) {
    r->fourPart[i] = 1;
  } else if (r->fourPart[i]) {
    r->fourPart[i] = 0;
    ZtgmCursorFlipQueueReset(&q);
  }
  if (!(r->redrawRequest & (1 << i)) || !g.cursorMovedFlags[i]) return true;
  const uint32_t target = g.reservedScanOut[i][1 - (pp.bufferIndex & 1)];
  if (!fourPart) {
    if (ZtgmCursorFlipQueueHasBuffer(&q, target) || q.count == static_cast<LONG>(kCursorFlipEntries)) return true;
  } else if (!(g.cursorMovedFlags[i] & kFourPartRetry) || q.count > static_cast<LONG>(kCursorFlipEntries - 4)) {
    return true;
  }
  CursorCommandRing& ring = r->ring;
  if (ring.inFlight >= static_cast<LONG>(kCursorRingSlots)) return true;
  CursorCommandSlot& slot = ring.slots[ring.writeIndex];
  const uint32_t sequence = ring.lastAssigned + 1;
  const uint32_t moved = g.cursorMovedFlags[i];
  g.cursorMovedFlags[i] = 0;

  CursorWorkspace* w = r->workspace;
  if (!makeProxyPrimary(adapter, w, i)) return true;
  const uint64_t f = g.present.sourceAddress[i];
  uint32_t segment = g.apertureSegmentId;
  if (f < adapter->cpuVisibleSize) {
    segment = g.localSegmentId;
  } else if (f < adapter->availableMemory) {
    segment = g.invisibleSegmentId;
  }
  w->primary.segmentId = static_cast<uint8_t>(segment);
  w->primary.readSegmentSet = static_cast<uint8_t>(segment ? 1u << (segment - 1) : 0);

  // The dirty boxes the conversion covers.
  const uint32_t width = w->primary.width, height = w->primary.height;
  uint32_t* rec = recordOf(adapter, i);
  if (moved & kWholeSurface) {
    unionBox(g.dirtyBoxes[i], 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
  } else if (rec) {
    const uint32_t rotation = rotationCode(pp.orientation);
    unionCursor(g.dirtyBoxes[i], static_cast<int32_t>(rec[5]), static_cast<int32_t>(rec[6]), width, height, rotation);
    if ((moved & kCursorMoved) && (rec[13] & kCursorVisible))
      unionCursor(g.dirtyBoxes[i], static_cast<int32_t>(rec[1]), static_cast<int32_t>(rec[2]), width, height,
                  rotation);
  }
  if (rec && !(rec[13] & kCursorVisible)) rec[13] |= kCursorTakenOff;

  for (uint32_t k = 1; k <= 2; ++k) {
    DXGK_ALLOCATIONLIST& e = w->allocations[k];
    e = DXGK_ALLOCATIONLIST{};
    e.hDeviceSpecificAllocation = &w->primary;
    e.Flags = (segment & 0x1F) << 1;
    e.PhysicalAddress.QuadPart = static_cast<LONGLONG>(f);
  }
  DXGKARG_PRESENT& p = w->present;
  p.pDmaBuffer = slot.cpu;
  p.DmaSize = kCursorSlotBytes;
  p.pDmaBufferPrivateData = w->privateData;
  p.DmaBufferPrivateDataSize = kPrivateDataBytes;
  p.pPatchLocationListOut = w->patches;
  p.PatchLocationListOutSize = 20;
  p.SrcRect = p.DstRect = RECT{0, 0, static_cast<LONG>(g.present.views[i].modeWidth),
                               static_cast<LONG>(g.present.views[i].modeHeight)};
  ZtgmPresentPackedPixel(adapter, &w->context, &p, i, slot.cpu);
  auto* pd = reinterpret_cast<DmaBufferPrivateData*>(w->privateData);
  std::memset(pd, 0, kPrivateDataBytes);
  pd->buffer = slot.cpu;
  pd->flags |= kCursorPresentBuffer;
  const auto length = static_cast<uint32_t>(static_cast<uint8_t*>(p.pDmaBuffer) - slot.cpu);
  if (length == 0) return true;

  slot.sequence = sequence;
  InterlockedIncrement(&ring.inFlight);
  ring.lastAssigned = sequence;
  ring.writeIndex = (ring.writeIndex + 1) % kCursorRingSlots;
  CursorFlipEntry& entry = w->entry;
  if (fourPart) {
    for (uint32_t k = 0; k < 4; ++k) {
      entry = CursorFlipEntry{};
      entry.address = target + k * w->primary.size;
      entry.sequence = sequence;
      entry.quarter = k + 1;
      ZtgmCursorFlipQueuePush(&q, &entry);
    }
  } else {
    entry = CursorFlipEntry{};
    entry.address = target;
    entry.sequence = sequence;
    if (ZtgmPackedPixelSecondOutput(adapter, i))
      entry.secondAddress = g.reservedScanOut[kPackedPixelSecondOutput][1 - (pp.bufferIndex & 1)];
    ZtgmCursorFlipQueuePush(&q, &entry);
  }
  DXGKARG_SUBMITCOMMAND& s = w->submit;
  s.DmaBufferPhysicalAddress.QuadPart = slot.gpu;
  s.DmaBufferSubmissionStartOffset = 0;
  s.DmaBufferSubmissionEndOffset = length;
  s.DmaBufferPrivateDataSubmissionStartOffset = 0;
  s.SubmissionFenceId = sequence;
  s.VidPnSourceId = i;
  s.FlipInterval = 0;
  s.EngineOrdinal = 0;
  ZtgmWriteRingSubmission(adapter, &s, 0);
  r->lastRedrawBlank[i] = r->blankCount[g.present.views[i].igaWord & 1];
  InterlockedAnd(&r->redrawRequest, ~static_cast<LONG>(1u << i));
  return true;
}

void freeWorkspace(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (r && r->workspace) {
    ZtgmFreePool(r->workspace);
    r->workspace = nullptr;
  }
}

}  // namespace

uint32_t ZtgmAllocCursorCommandRing(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (!r) return 0;
  if (r->ringCpu) return 1;
  uint64_t gpu = 0;
  void* cpu = nullptr;
  PMDL mdl = nullptr;
  if (ZtgmAllocGartPages(kRingPages, adapter, &gpu, &cpu, &mdl, MmWriteCombined, FALSE) != STATUS_SUCCESS || !cpu) {
    if (mdl) ZtgmFreePagesFromMdl(mdl);
    return 0;
  }
  r->ringCpu = static_cast<uint8_t*>(cpu);
  r->ringGpu = gpu;
  r->ringMdl = mdl;
  for (uint32_t k = 0; k < kCursorRingSlots; ++k) {
    r->ring.slots[k].cpu = r->ringCpu + k * kCursorSlotBytes;
    r->ring.slots[k].gpu = static_cast<uint32_t>(gpu + k * kCursorSlotBytes);
  }
  return 1;
}

void ZtgmFreeCursorCommandRing(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (!r || !r->ringMdl) return;
  AdapterGartState& gart = adapter->gart;
  if (r->ringGpu >= adapter->videoMemorySize) {
    ZtgmGartUnmapPages(adapter, kRingPages, static_cast<ULONG>((r->ringGpu - adapter->videoMemorySize) / 4096), 0, 0);
    gart.takenFromTop = gart.takenFromTop > kRingPages ? gart.takenFromTop - kRingPages : 0;
  }
  if (r->ringCpu) MmUnmapLockedPages(r->ringCpu, r->ringMdl);
  ZtgmFreePagesFromMdl(r->ringMdl);
  r->ringCpu = nullptr;
  r->ringMdl = nullptr;
  r->ringGpu = 0;
  r->ring = CursorCommandRing{};
}

uint32_t ZtgmAllocCursorWorkspace(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (!r) return 0;
  if (r->workspace) return 1;
  auto* w = static_cast<CursorWorkspace*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(CursorWorkspace), kWorkspaceTag));
  if (!w) return 0;
  std::memset(static_cast<void*>(w), 0, sizeof(CursorWorkspace));
  const GpuAdapterState& g = adapter->gpu;
  w->device.adapter = adapter;
  w->context.device = &w->device;
  w->present.DmaSize = kCursorSlotBytes;
  w->present.pDmaBufferPrivateData = w->privateData;
  w->present.DmaBufferPrivateDataSize = kPrivateDataBytes;
  w->present.pAllocationList = w->allocations;
  w->present.AllocationListSize = 3;
  w->present.pPatchLocationListOut = w->patches;
  w->present.PatchLocationListOutSize = 20;
  w->present.Flags = DXGK_PRESENT_BLT;
  w->submit.hContext = &w->context;
  w->submit.DmaBufferSegmentId = g.apertureSegmentId;
  w->submit.pDmaBufferPrivateData = w->privateData;
  w->submit.DmaBufferPrivateDataSize = kPrivateDataBytes;
  r->workspace = w;
  return 1;
}

void ZtgmSoftwareCursorThread(PVOID context) {
  auto* adapter = static_cast<AdapterContext*>(context);
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  for (;;) {
    KeWaitForSingleObject(&r->wake, Executive, KernelMode, FALSE, nullptr);
    if (r->stopRequest) PsTerminateSystemThread(STATUS_SUCCESS);
    if (redrawPending(adapter)) {
      KeWaitForSingleObject(&r->modeMutex, Executive, KernelMode, FALSE, nullptr);
      KIRQL old = 0;
      KeAcquireSpinLock(adapter->gpu.cursorSpinLock, &old);
      ZtgmRedrawSoftwareCursor(adapter);
      KeReleaseSpinLock(adapter->gpu.cursorSpinLock, old);
      KeReleaseMutex(&r->modeMutex, FALSE);
    }
    KeResetEvent(&r->wake);
  }
}

void ZtgmRedrawSoftwareCursor(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (!r || !r->workspace || !r->ringCpu || !redrawAllowed(adapter)) return;
  for (uint32_t i = 0; i < kSoftwareCursorSources; ++i) {
    if (!(adapter->gpu.present.packedPixelSourceMask & (1u << i))) continue;
    if (!redrawSource(adapter, r, i)) return;
  }
}

uint32_t ZtgmStartSoftwareCursor(AdapterContext* adapter) {
  if (!adapter->softwareCursorEnabled || g_ztOsVersion < kOsVersionWithRing) return 0;
  if (!ZtgmAllocCursorFlipQueues(adapter) || !ZtgmAllocCursorCommandRing(adapter) ||
      !ZtgmAllocCursorWorkspace(adapter)) {
    ZtgmStopSoftwareCursor(adapter);
    return 0;
  }
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  KeInitializeSpinLock(&r->spinLock);
  KeInitializeMutex(&r->modeMutex, 0);
  adapter->gpu.cursorSpinLock = &r->spinLock;
  r->stopRequest = 0;
  if (!ZtgmCreateSystemThread(adapter, ZtgmSoftwareCursorThread, &r->thread)) {
    ZtgmStopSoftwareCursor(adapter);
    return 0;
  }
  adapter->gpu.cursorRedrawHook = ZtgmRedrawSoftwareCursor;
  r->started = 1;
  return 1;
}

void ZtgmStopSoftwareCursor(AdapterContext* adapter) {
  CursorRedraw* r = adapter->gpu.cursorRedraw;
  if (!r) return;
  ZtgmResetSoftwareCursor(adapter);
  if (r->thread) {
    InterlockedExchange(&r->stopRequest, 1);
    KeSetEvent(&r->wake, 0, FALSE);
    KeWaitForSingleObject(r->thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(r->thread);
    r->thread = nullptr;
  }
  r->started = 0;
  adapter->gpu.cursorRedrawHook = nullptr;
  adapter->gpu.cursorSpinLock = nullptr;
  ZtgmFreeCursorCommandRing(adapter);
  freeWorkspace(adapter);
  ZtgmFreeCursorFlipQueues(adapter);
}

BOOLEAN ZtgmSoftwareCursorActive(AdapterContext* adapter) {
  const CursorRedraw* r = adapter->gpu.cursorRedraw;
  return adapter->softwareCursorEnabled && r && r->started ? TRUE : FALSE;
}
