// The graphics kernel's scheduler: a render request of a context goes
// through the driver's Render, gets the next fence id, is patched with the
// allocations' segment addresses and is handed to SubmitCommand; the
// driver's interrupt notifications advance the completed fence.
#include <cstring>

#include <base/virtual_clock.h>

#include "adapter_control.h"
#include "dxgk_state.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

DxgkObject* lookupContext(DxgkState& s, D3DKMT_HANDLE handle) {
  auto it = s.objects.find(handle);
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Context ||
      it->second.process != dxgkCallingProcess())
    return nullptr;
  return &it->second;
}

// Drops the oldest completed records once more than the kept number are
// held; records still pending stay.
void keepRecent(DxgkAdapter* a) {
  std::vector<DxgkSubmissionRecord>& v = a->submissions;
  if (v.size() <= kDxgkKeptSubmissions) return;
  size_t drop = 0;
  while (drop < v.size() - kDxgkKeptSubmissions / 2 &&
         static_cast<int32_t>(v[drop].fence - a->completedFence) <= 0)
    ++drop;
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool fenceDone(const DxgkAdapter* a, uint32_t fence) {
  return static_cast<int32_t>(fence - a->completedFence) <= 0;
}

// How long Render waits for the chip to free a DMA buffer (virtual time).
constexpr uint32_t kBufferWaitMs = 2000;

uint64_t segmentAddress(const DxgkObject& allocation) {
  const DxgkAdapter* a = allocation.adapter;
  if (!a || allocation.segmentId == 0 || allocation.segmentId > a->segments.size()) return 0;
  return static_cast<uint64_t>(a->segments[allocation.segmentId - 1].BaseAddress.QuadPart) + allocation.offset;
}

}  // namespace

NTSTATUS dxgkContextBuffers(D3DKMT_HANDLE hContext, DxgkContextBuffers* out) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!out) return STATUS_INVALID_PARAMETER;
  *out = DxgkContextBuffers{};
  DxgkObject* c = lookupContext(s, hContext);
  if (!c) return STATUS_INVALID_HANDLE;
  out->commandBuffer = c->commandBuffer.data();
  out->commandBufferSize = static_cast<uint32_t>(c->commandBuffer.size());
  out->allocationList = c->allocationList.data();
  out->allocationListSize = static_cast<uint32_t>(c->allocationList.size());
  out->patchList = c->patchList.data();
  out->patchListSize = static_cast<uint32_t>(c->patchList.size());
  return STATUS_SUCCESS;
}

uint64_t dxgkAllocationAddress(D3DKMT_HANDLE hAllocation) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(hAllocation);
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Allocation) return 0;
  return segmentAddress(it->second);
}

NTSTATUS dxgkTakeDmaBuffer(DxgkObject* c) {
  DxgkAdapter* a = c->adapter;
  std::vector<DxgkDmaBuffer>& pool = c->dmaBuffers;
  if (pool.empty()) return STATUS_INVALID_PARAMETER;
  // The first buffer the chip is done with: a context whose work completes
  // between its submissions keeps to its first buffer.
  for (uint32_t i = 0; i < pool.size(); ++i) {
    if (pool[i].fence == 0 || fenceDone(a, pool[i].fence)) {
      c->dmaCurrent = i;
      return STATUS_SUCCESS;
    }
  }
  if (pool.size() < kDxgkDmaBuffersPerContext) {
    DxgkDmaBuffer b;
    b.bytes.assign(pool[0].bytes.size(), 0);
    b.privateData.assign(pool[0].privateData.size(), 0);
    // Where the first buffer lies where the chip reads it, so must the others.
    if (!pool[0].segmentId || dxgkPlaceDmaBuffer(a, &b)) {
      pool.push_back(std::move(b));
      c->dmaCurrent = static_cast<uint32_t>(pool.size() - 1);
      return STATUS_SUCCESS;
    }
  }
  // Every buffer is queued: the oldest comes free first.
  uint32_t oldest = 0;
  for (uint32_t i = 1; i < pool.size(); ++i)
    if (static_cast<int32_t>(pool[i].fence - pool[oldest].fence) < 0) oldest = i;
  if (dxgkWaitForFence(a, pool[oldest].fence, kBufferWaitMs) != STATUS_SUCCESS) {
    // A chip that hung on it is reset by the watchdog, which gives the
    // pending work up.
    dxgkCheckTimeouts(a);
    if (!fenceDone(a, pool[oldest].fence)) return STATUS_TIMEOUT;
  }
  c->dmaCurrent = oldest;
  return STATUS_SUCCESS;
}

NTSTATUS dxgkRender(D3DKMT_HANDLE hContext, uint32_t commandOffset, uint32_t commandLength, uint32_t allocationCount,
                    uint32_t patchCount) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* c = lookupContext(s, hContext);
  if (!c) return STATUS_INVALID_HANDLE;
  DxgkAdapter* a = c->adapter;
  if (!a || a->state != DxgkPnpState::Started) return STATUS_INVALID_DEVICE_STATE;
  if (!s.table.DxgkDdiRender) return STATUS_NOT_SUPPORTED;
  dxgkCheckTimeouts(a);
  // What the caller names must lie inside what the context was given.
  const uint64_t end = static_cast<uint64_t>(commandOffset) + commandLength;
  if ((commandOffset & 3) || end > c->commandBuffer.size() || allocationCount > c->allocationList.size() ||
      patchCount > c->patchList.size())
    return STATUS_INVALID_PARAMETER;
  // The driver's view of the allocation list: its own records and where
  // each allocation lies now.
  for (uint32_t i = 0; i < allocationCount; ++i) {
    DXGK_ALLOCATIONLIST& d = c->driverList[i];
    // The entry lies in memory the process can still write: read once.
    const D3DKMT_HANDLE hAllocation = __atomic_load_n(&c->allocationList[i].hAllocation, __ATOMIC_RELAXED);
    const UINT value = __atomic_load_n(&c->allocationList[i].Value, __ATOMIC_RELAXED);
    if (hAllocation == 0) {
      // An entry the client leaves empty reaches the driver without an
      // allocation (its patches name no address).
      d = DXGK_ALLOCATIONLIST{};
      continue;
    }
    auto it = s.objects.find(hAllocation);
    if (it == s.objects.end() || it->second.type != DxgkObjectType::Allocation || it->second.device != c->device)
      return STATUS_INVALID_HANDLE;
    d.hDeviceSpecificAllocation = it->second.driverHandle;
    // The submission made below takes the next fence.
    it->second.busyFence = a->submittedFence + 1;
    d.Flags = (value & 0x1) | ((it->second.segmentId & 0x1F) << 1);
    d.PhysicalAddress.QuadPart = static_cast<LONGLONG>(segmentAddress(it->second));
  }

  // The driver writes a DMA buffer no queued submission still uses.
  const NTSTATUS taken = dxgkTakeDmaBuffer(c);
  if (taken != STATUS_SUCCESS) return taken;
  DxgkDmaBuffer& dma = dxgkDmaOf(c);

  DXGKARG_RENDER r{};
  r.pCommand = c->commandBuffer.data() + commandOffset;
  r.CommandLength = commandLength;
  r.pDmaBuffer = dma.bytes.data();
  r.DmaSize = static_cast<UINT>(dma.bytes.size());
  r.pDmaBufferPrivateData = dma.privateData.data();
  r.DmaBufferPrivateDataSize = static_cast<UINT>(dma.privateData.size());
  r.pAllocationList = c->driverList.data();
  r.AllocationListSize = allocationCount;
  r.pPatchLocationListIn = c->patchList.data();
  r.PatchLocationListInSize = patchCount;
  r.pPatchLocationListOut = c->patchOut.data();
  r.PatchLocationListOutSize = static_cast<UINT>(c->patchOut.size());
  const NTSTATUS renderStatus = s.table.DxgkDdiRender(c->driverHandle, &r);
  if (renderStatus != STATUS_SUCCESS) return renderStatus;
  const auto* dmaEnd = static_cast<uint8_t*>(r.pDmaBuffer);
  const auto* privateEnd = static_cast<uint8_t*>(r.pDmaBufferPrivateData);
  const uint32_t dmaBytes = static_cast<uint32_t>(dmaEnd - dma.bytes.data());
  const uint32_t privateBytes = static_cast<uint32_t>(privateEnd - dma.privateData.data());
  const uint32_t patchesOut = static_cast<uint32_t>(r.pPatchLocationListOut - c->patchOut.data());
  if (dmaBytes > dma.bytes.size() || privateBytes > dma.privateData.size() || patchesOut > c->patchOut.size())
    return STATUS_INVALID_PARAMETER;  // the driver moved a pointer past its buffer

  dxgkSubmitContextDma(c, hContext, dmaBytes, privateBytes, c->driverList.data(), allocationCount, c->patchOut.data(),
                       patchesOut, renderStatus, 0, 0, 0);
  return STATUS_SUCCESS;
}

uint32_t dxgkSubmitContextDma(DxgkObject* c, D3DKMT_HANDLE hContext, uint32_t dmaBytes, uint32_t privateBytes,
                              const DXGK_ALLOCATIONLIST* list, uint32_t listSize,
                              const D3DDDI_PATCHLOCATIONLIST* patches, uint32_t patchCount, NTSTATUS renderStatus,
                              uint32_t submitFlags, uint32_t vidPnSource, uint32_t flipInterval) {
  DxgkState& s = dxgkState();
  DxgkAdapter* a = c->adapter;
  DxgkDmaBuffer& dma = dxgkDmaOf(c);
  DxgkSubmissionRecord rec;
  rec.context = hContext;
  rec.renderStatus = renderStatus;
  rec.fence = ++a->submittedFence;
  rec.dmaBytes = dmaBytes;
  dma.fence = rec.fence;  // the buffer is the chip's until this fence passes

  // Paging is the driver's next part; the allocations are resident where
  // they were placed, so Patch sees the same addresses.
  DXGKARG_PATCH p{};
  p.hContext = c->driverHandle;
  p.pDmaBuffer = dma.bytes.data();
  p.DmaBufferSize = static_cast<UINT>(dma.bytes.size());
  p.DmaBufferSubmissionEndOffset = dmaBytes;
  p.pDmaBufferPrivateData = dma.privateData.data();
  p.DmaBufferPrivateDataSize = static_cast<UINT>(dma.privateData.size());
  p.DmaBufferPrivateDataSubmissionEndOffset = privateBytes;
  p.pAllocationList = list;
  p.AllocationListSize = listSize;
  p.pPatchLocationList = patches;
  p.PatchLocationListSize = patchCount;
  p.PatchLocationListSubmissionLength = patchCount;
  p.SubmissionFenceId = rec.fence;
  rec.patchStatus = s.table.DxgkDdiPatch ? s.table.DxgkDdiPatch(a->miniportContext, &p) : STATUS_NOT_SUPPORTED;

  // The patched buffer goes where the chip reads it.
  DXGKARG_SUBMITCOMMAND sc{};
  if (dma.segmentId && dma.segmentId <= a->segments.size()) {
    const DXGK_SEGMENTDESCRIPTOR& d = a->segments[dma.segmentId - 1];
    if (dmaBytes) ntosPhysicalWrite(d.CpuTranslatedAddress.QuadPart + dma.offset, dma.bytes.data(), dmaBytes);
    sc.DmaBufferSegmentId = dma.segmentId;
    sc.DmaBufferPhysicalAddress.QuadPart = static_cast<LONGLONG>(d.BaseAddress.QuadPart + dma.offset);
  }
  c->lastFence = rec.fence;
  sc.hContext = c->driverHandle;
  sc.DmaBufferSubmissionEndOffset = dmaBytes;
  sc.pDmaBufferPrivateData = dma.privateData.data();
  sc.DmaBufferPrivateDataSize = static_cast<UINT>(dma.privateData.size());
  sc.DmaBufferPrivateDataSubmissionEndOffset = privateBytes;
  sc.SubmissionFenceId = rec.fence;
  sc.VidPnSourceId = vidPnSource;
  sc.FlipInterval = flipInterval;
  sc.Flags = submitFlags;
  rec.submitStatus =
      s.table.DxgkDdiSubmitCommand ? s.table.DxgkDdiSubmitCommand(a->miniportContext, &sc) : STATUS_NOT_SUPPORTED;
  rec.submitTime = dxgkNow();
  rec.dma.assign(dma.bytes.data(), dma.bytes.data() + dmaBytes);
  const uint32_t fence = rec.fence;
  a->submissions.push_back(std::move(rec));
  keepRecent(a);
  return fence;
}

uint32_t dxgkSubmitPagingBuffer(DxgkAdapter* a, uint32_t dmaBytes, uint32_t privateBytes) {
  DxgkState& s = dxgkState();
  DxgkSubmissionRecord rec;
  rec.fence = ++a->submittedFence;
  rec.dmaBytes = dmaBytes;
  DXGKARG_SUBMITCOMMAND sc{};
  // The buffer goes where the chip reads it.
  if (a->pagingSegmentId && a->pagingSegmentId <= a->segments.size()) {
    const DXGK_SEGMENTDESCRIPTOR& d = a->segments[a->pagingSegmentId - 1];
    ntosPhysicalWrite(d.CpuTranslatedAddress.QuadPart + a->pagingOffset, a->pagingDma.data(), dmaBytes);
    sc.DmaBufferSegmentId = a->pagingSegmentId;
    sc.DmaBufferPhysicalAddress.QuadPart = static_cast<LONGLONG>(d.BaseAddress.QuadPart + a->pagingOffset);
  }
  sc.DmaBufferSubmissionEndOffset = dmaBytes;
  sc.pDmaBufferPrivateData = a->pagingPrivate.data();
  sc.DmaBufferPrivateDataSize = static_cast<UINT>(a->pagingPrivate.size());
  sc.DmaBufferPrivateDataSubmissionEndOffset = privateBytes;
  sc.SubmissionFenceId = rec.fence;
  rec.submitStatus =
      s.table.DxgkDdiSubmitCommand ? s.table.DxgkDdiSubmitCommand(a->miniportContext, &sc) : STATUS_NOT_SUPPORTED;
  rec.submitTime = dxgkNow();
  rec.dma.assign(a->pagingDma.data(), a->pagingDma.data() + dmaBytes);
  a->submissions.push_back(std::move(rec));
  const uint32_t fence = a->submissions.back().fence;
  keepRecent(a);
  return fence;
}

// How long a lock waits for the chip (virtual time).
constexpr uint32_t kLockWaitMs = 2000;

NTSTATUS dxgkSyncForLock(DxgkObject* o, uint32_t lockFlags) {
  DxgkAdapter* a = o->adapter;
  if (!a || o->busyFence == 0 || (lockFlags & kDxgkLockIgnoreSync)) return STATUS_SUCCESS;
  // A submission that failed before it took its fence left a mark past the
  // last fence handed out.
  uint32_t fence = o->busyFence;
  if (static_cast<int32_t>(fence - a->submittedFence) > 0) fence = a->submittedFence;
  if (fenceDone(a, fence)) return STATUS_SUCCESS;
  if (lockFlags & kDxgkLockDonotWait) return STATUS_GRAPHICS_ALLOCATION_BUSY;
  if (dxgkWaitForFence(a, fence, kLockWaitMs) == STATUS_SUCCESS) return STATUS_SUCCESS;
  // A chip that hung on it is reset by the watchdog, which gives the
  // pending work up.
  dxgkCheckTimeouts(a);
  return fenceDone(a, fence) ? STATUS_SUCCESS : STATUS_TIMEOUT;
}

std::vector<DxgkSubmissionRecord> dxgkSubmissions(const DxgkAdapter* adapter) {
  return adapter ? adapter->submissions : std::vector<DxgkSubmissionRecord>{};
}
size_t dxgkRecordBytes(const DxgkAdapter* adapter) {
  if (!adapter) return 0;
  size_t bytes = adapter->submissions.capacity() * sizeof(DxgkSubmissionRecord);
  for (const DxgkSubmissionRecord& r : adapter->submissions) bytes += r.dma.capacity();
  auto* m = const_cast<DxgkAdapter*>(adapter);
  std::lock_guard g(m->logLock);
  return bytes + adapter->interrupts.capacity() * sizeof(DXGKARGCB_NOTIFY_INTERRUPT_DATA);
}

uint32_t dxgkSubmittedFence(const DxgkAdapter* adapter) { return adapter ? adapter->submittedFence : 0; }
uint32_t dxgkCompletedFence(const DxgkAdapter* adapter) { return adapter ? adapter->completedFence : 0; }

void dxgkPump(DxgkAdapter* adapter) {
  if (adapter && adapter->hardware) adapterRunCommands(adapter->hardware);
  ntosRunDpcs();
}

// Pumps the chip, the interrupt and the DPCs, a millisecond of virtual time
// at a time, until the fence completes or the limit passes.
NTSTATUS dxgkWaitForFence(DxgkAdapter* adapter, uint32_t fence, uint32_t limitMs) {
  if (!adapter) return STATUS_INVALID_PARAMETER;
  for (uint32_t waited = 0;; ++waited) {
    dxgkPump(adapter);
    if (fenceDone(adapter, fence)) return STATUS_SUCCESS;
    if (waited >= limitMs) return STATUS_TIMEOUT;
    ntosAdvanceClock(1);
  }
}

// The chip runs beside the program: each virtual millisecond a program's
// thread spends polling the clock (a client driver waiting for a fence it
// reads from memory), every started adapter with submissions still pending
// runs them, and their interrupts and DPCs follow. The watchdog keeps the
// same clock: a submission still pending two seconds after it was made is
// recovered here too, whatever the program polls.
void dxgkRunBesideProgram() {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  for (const auto& a : s.adapters) {
    if (a->state != DxgkPnpState::Started || fenceDone(a.get(), a->submittedFence)) continue;
    dxgkPump(a.get());
    if (!fenceDone(a.get(), a->submittedFence)) dxgkCheckTimeouts(a.get());
  }
}

void dxgkRunBesidePrograms() { clockSetPassageHook(dxgkRunBesideProgram); }

void dxgkWaitForContextIdle(DxgkObject* c) {
  DxgkAdapter* a = c->adapter;
  if (!a || c->lastFence == 0 || fenceDone(a, c->lastFence)) return;
  if (dxgkWaitForFence(a, c->lastFence, kBufferWaitMs) == STATUS_SUCCESS) return;
  // A chip that hung on it is reset by the watchdog, which gives the
  // pending work up.
  dxgkCheckTimeouts(a);
}

NTSTATUS dxgkWaitForIdle(DxgkAdapter* adapter, uint32_t limitMs) {
  if (!adapter) return STATUS_INVALID_PARAMETER;
  return dxgkWaitForFence(adapter, adapter->submittedFence, limitMs);
}

NTSTATUS dxgkPreempt(DxgkAdapter* adapter, uint32_t* preemptionFence) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!adapter || adapter->state != DxgkPnpState::Started) return STATUS_INVALID_DEVICE_STATE;
  if (!s.table.DxgkDdiPreemptCommand) return STATUS_NOT_SUPPORTED;
  DXGKARG_PREEMPTCOMMAND p{};
  p.PreemptionFenceId = ++adapter->preemptionFence;
  if (preemptionFence) *preemptionFence = p.PreemptionFenceId;
  return s.table.DxgkDdiPreemptCommand(adapter->miniportContext, &p);
}

NTSTATUS dxgkCreateSyncObject(D3DKMT_HANDLE hDevice, D3DKMT_HANDLE* hSync) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!hSync) return STATUS_INVALID_PARAMETER;
  *hSync = 0;
  auto it = s.objects.find(hDevice);
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Device || it->second.process != dxgkCallingProcess())
    return STATUS_INVALID_HANDLE;
  const D3DKMT_HANDLE h = s.nextHandle++;
  DxgkSyncObject o;
  o.process = dxgkCallingProcess();
  o.device = hDevice;
  o.adapter = it->second.adapter;
  s.syncObjects[h] = o;
  *hSync = h;
  return STATUS_SUCCESS;
}

NTSTATUS dxgkDestroySyncObject(D3DKMT_HANDLE hSync) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.syncObjects.find(hSync);
  if (it == s.syncObjects.end() || it->second.process != dxgkCallingProcess()) return STATUS_INVALID_HANDLE;
  s.syncObjects.erase(it);
  return STATUS_SUCCESS;
}

NTSTATUS dxgkSignalSyncObject(D3DKMT_HANDLE hContext, D3DKMT_HANDLE hSync) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  DxgkObject* c = lookupContext(s, hContext);
  auto it = s.syncObjects.find(hSync);
  if (!c || it == s.syncObjects.end() || it->second.device != c->device) return STATUS_INVALID_HANDLE;
  it->second.fence = c->lastFence;
  it->second.armed = true;
  return STATUS_SUCCESS;
}

NTSTATUS dxgkWaitSyncObject(D3DKMT_HANDLE hSync, uint32_t limitMs) {
  DxgkAdapter* adapter = nullptr;
  uint32_t fence = 0;
  {
    DxgkState& s = dxgkState();
    std::lock_guard g(s.pnpLock);
    auto it = s.syncObjects.find(hSync);
    if (it == s.syncObjects.end() || it->second.process != dxgkCallingProcess()) return STATUS_INVALID_HANDLE;
    if (!it->second.armed) return STATUS_SUCCESS;  // never signalled behind a submission: nothing to wait for
    adapter = it->second.adapter;
    fence = it->second.fence;
  }
  return dxgkWaitForFence(adapter, fence, limitMs);
}

}  // namespace ztplat
