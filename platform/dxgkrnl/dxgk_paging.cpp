// The graphics kernel's paging: when an allocation must move (a lock of an
// allocation outside the CPU-visible segments, a full segment, residency for
// a submission) it asks the driver for paging buffers, submits them on the
// paging context like any DMA buffer and waits for their fence: the bytes
// move because the chip runs the driver's transfer commands. An allocation
// in the aperture segment lives in system pages that the driver maps into
// the GART (and unmaps when the allocation leaves).
#include <algorithm>
#include <cstring>

#include <dxgk/dxgk_paging.h>

#include "adapter_control.h"
#include "dxgk_state.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kDefaultPagingBufferBytes = 64 * 1024;
constexpr uint32_t kPagingPrivateBytes = 4096;
constexpr uint32_t kMaxPagingPasses = 4096;
constexpr NTSTATUS kInsufficientDmaBuffer = static_cast<NTSTATUS>(0xC01E0001L);
// Virtual time a paging buffer may take on the chip.
constexpr uint32_t kPagingWaitMs = 1000;
// Pages of one run of aperture backing (one MDL, one map operation).
constexpr uint64_t kApertureRunPages = 2048;

bool cpuVisible(const DxgkAdapter* a, uint32_t id) {
  if (id == 0 || id > a->segments.size()) return false;
  const DXGK_SEGMENTDESCRIPTOR& d = a->segments[id - 1];
  return d.Flags.CpuVisible && d.CpuTranslatedAddress.QuadPart;
}

bool aperture(const DxgkAdapter* a, uint32_t id) {
  return id >= 1 && id <= a->segments.size() && a->segments[id - 1].Flags.Aperture;
}

uint64_t gpuAddress(const DxgkAdapter* a, uint32_t id, uint64_t offset) {
  return static_cast<uint64_t>(a->segments[id - 1].BaseAddress.QuadPart) + offset;
}

uint32_t segmentBit(uint32_t id) { return id >= 1 && id <= 32 ? 1u << (id - 1) : 0; }

// Builds the paging buffers of one operation, submitting each as it fills.
// Returns the fence of the last buffer submitted in *fence (0: none).
NTSTATUS runPaging(DxgkAdapter* a, DXGKARG_BUILDPAGINGBUFFER* args, uint32_t* fence) {
  DxgkState& s = dxgkState();
  *fence = 0;
  if (!s.table.DxgkDdiBuildPagingBuffer) return STATUS_NOT_SUPPORTED;
  const uint32_t size = a->pagingBufferSize ? a->pagingBufferSize : kDefaultPagingBufferBytes;
  a->pagingDma.resize(size);
  a->pagingPrivate.resize(kPagingPrivateBytes);
  for (uint32_t pass = 0; pass < kMaxPagingPasses; ++pass) {
    std::fill(a->pagingPrivate.begin(), a->pagingPrivate.end(), 0);
    args->pDmaBuffer = a->pagingDma.data();
    args->DmaSize = size;
    args->pDmaBufferPrivateData = a->pagingPrivate.data();
    args->DmaBufferPrivateDataSize = kPagingPrivateBytes;
    const NTSTATUS status = s.table.DxgkDdiBuildPagingBuffer(a->miniportContext, args);
    const auto written = static_cast<uint32_t>(static_cast<uint8_t*>(args->pDmaBuffer) - a->pagingDma.data());
    const auto privateWritten =
        static_cast<uint32_t>(static_cast<uint8_t*>(args->pDmaBufferPrivateData) - a->pagingPrivate.data());
    if (written > size || privateWritten > kPagingPrivateBytes) return STATUS_INVALID_PARAMETER;
    if (status != STATUS_SUCCESS && status != kInsufficientDmaBuffer) return status;
    if (written) *fence = dxgkSubmitPagingBuffer(a, written, privateWritten);
    if (status == STATUS_SUCCESS) return STATUS_SUCCESS;
    if (!written) return kInsufficientDmaBuffer;  // no progress in a whole buffer
  }
  return kInsufficientDmaBuffer;
}

// Waits until the chip has run the paging buffers up to `fence`.
NTSTATUS waitForPaging(DxgkAdapter* a, uint32_t fence) {
  if (!fence) return STATUS_SUCCESS;
  return dxgkWaitForFence(a, fence, kPagingWaitMs);
}

// Frees the pages of an aperture placement.
void freeRuns(std::vector<PMDL>* runs, void** block) {
  for (PMDL mdl : *runs) IoFreeMdl(mdl);
  runs->clear();
  if (*block) MmFreeContiguousMemory(*block);
  *block = nullptr;
}

// Points the GART entries of the range back at the dummy page (the driver's
// own: none is given) and frees the pages.
void unmapAperturePages(DxgkObject* o, uint32_t id, uint64_t offset, std::vector<PMDL>* runs, void** block,
                        bool driverRecord) {
  DxgkAdapter* a = o->adapter;
  if (a && a->state == DxgkPnpState::Started && !runs->empty()) {
    DXGKARG_BUILDPAGINGBUFFER args{};
    args.Operation = DXGK_OPERATION_UNMAP_APERTURE_SEGMENT;
    args.UnmapApertureSegment.hAllocation = driverRecord ? o->driverHandle : nullptr;
    args.UnmapApertureSegment.SegmentId = id;
    args.UnmapApertureSegment.OffsetInPages = offset / 4096;
    args.UnmapApertureSegment.NumberOfPages = (o->size + 4095) / 4096;
    uint32_t fence = 0;
    if (runPaging(a, &args, &fence) == STATUS_SUCCESS) waitForPaging(a, fence);
  }
  freeRuns(runs, block);
}

// System pages for the allocation at `offset` of aperture segment `id`,
// mapped into the GART by the driver one run at a time.
NTSTATUS mapAperturePages(DxgkObject* o, uint32_t id, uint64_t offset, std::vector<PMDL>* runs, void** block) {
  DxgkAdapter* a = o->adapter;
  const uint64_t pages = (o->size + 4095) / 4096;
  PHYSICAL_ADDRESS high{};
  high.QuadPart = 0xFFFFFFFF;
  *block = MmAllocateContiguousMemory(static_cast<SIZE_T>(pages * 4096), high);
  if (!*block) return STATUS_NO_MEMORY;
  std::memset(*block, 0, pages * 4096);
  for (uint64_t done = 0; done < pages;) {
    const uint64_t count = std::min<uint64_t>(pages - done, kApertureRunPages);
    PMDL mdl = IoAllocateMdl(static_cast<uint8_t*>(*block) + done * 4096, static_cast<ULONG>(count * 4096), FALSE,
                             FALSE, nullptr);
    if (!mdl) {
      unmapAperturePages(o, id, offset, runs, block, true);
      return STATUS_NO_MEMORY;
    }
    MmBuildMdlForNonPagedPool(mdl);
    runs->push_back(mdl);
    DXGKARG_BUILDPAGINGBUFFER args{};
    args.Operation = DXGK_OPERATION_MAP_APERTURE_SEGMENT;
    args.MapApertureSegment.hAllocation = o->driverHandle;
    args.MapApertureSegment.SegmentId = id;
    args.MapApertureSegment.OffsetInPages = offset / 4096 + done;
    args.MapApertureSegment.NumberOfPages = count;
    args.MapApertureSegment.pMdl = mdl;
    args.MapApertureSegment.Flags =
        a->segments[id - 1].Flags.CacheCoherent ? DXGK_MAPAPERTUREFLAGS_CACHECOHERENT : 0;
    uint32_t fence = 0;
    NTSTATUS status = runPaging(a, &args, &fence);
    if (status == STATUS_SUCCESS) status = waitForPaging(a, fence);
    if (status != STATUS_SUCCESS) {
      unmapAperturePages(o, id, offset, runs, block, true);
      return status;
    }
    done += count;
  }
  return STATUS_SUCCESS;
}

}  // namespace

uint8_t* dxgkAllocationBytes(DxgkObject* o) {
  if (o->apertureBlock) return static_cast<uint8_t*>(o->apertureBlock);
  if (!o->backing.empty()) return o->backing.data();
  DxgkAdapter* a = o->adapter;
  if (!a || !o->segmentId || o->segmentId > a->segments.size()) return nullptr;
  const DXGK_SEGMENTDESCRIPTOR& d = a->segments[o->segmentId - 1];
  if (d.Flags.CpuVisible && d.CpuTranslatedAddress.QuadPart)
    return static_cast<uint8_t*>(
        ntosPhysicalToHost(static_cast<uint64_t>(d.CpuTranslatedAddress.QuadPart) + o->offset, o->size));
  // Local memory the CPU cannot reach: the memory manager looks at the
  // adapter's memory directly.
  if (!d.Flags.Aperture && a->hardware) {
    const uint64_t at = static_cast<uint64_t>(d.BaseAddress.QuadPart) + o->offset;
    if (at + o->size <= adapterVideoMemorySize(a->hardware)) return adapterVideoMemory(a->hardware) + at;
  }
  return nullptr;
}

NTSTATUS dxgkBackAllocation(DxgkObject* o) {
  DxgkAdapter* a = o->adapter;
  if (a->hardware && aperture(a, o->segmentId)) {
    const NTSTATUS status = mapAperturePages(o, o->segmentId, o->offset, &o->apertureMdls, &o->apertureBlock);
    if (status != STATUS_SUCCESS) {
      a->segmentUse[o->segmentId - 1].erase(o->offset);
      o->segmentId = 0;
    }
    return status;
  }
  if (cpuVisible(a, o->segmentId)) return STATUS_SUCCESS;
  if (uint8_t* bytes = dxgkAllocationBytes(o)) {
    std::memset(bytes, 0, o->size);
    return STATUS_SUCCESS;
  }
  o->backing.assign(o->size, 0);
  return STATUS_SUCCESS;
}

void dxgkReleaseBacking(DxgkObject* o) {
  if (o->apertureBlock) unmapAperturePages(o, o->segmentId, o->offset, &o->apertureMdls, &o->apertureBlock, false);
}

NTSTATUS dxgkMoveAllocationTo(DxgkObject* o, uint32_t target) {
  DxgkAdapter* a = o->adapter;
  if (!a || !o->segmentId || target == 0 || target > a->segments.size() || target == o->segmentId)
    return STATUS_INVALID_PARAMETER;
  uint64_t offset = 0;
  const uint64_t alignment = dxgkPlacementAlignment(o->info);
  if (!dxgkPlaceInSegment(a, target, o->size, alignment, &offset)) return STATUS_NO_MEMORY;
  const bool chip = a->hardware != nullptr;
  std::vector<PMDL> targetRuns;
  void* targetBlock = nullptr;
  if (chip && aperture(a, target)) {
    const NTSTATUS mapped = mapAperturePages(o, target, offset, &targetRuns, &targetBlock);
    if (mapped != STATUS_SUCCESS) {
      a->segmentUse[target - 1].erase(offset);
      return mapped;
    }
  }

  DXGKARG_BUILDPAGINGBUFFER args{};
  args.Operation = DXGK_OPERATION_TRANSFER;
  args.Transfer.hAllocation = o->driverHandle;
  args.Transfer.TransferSize = o->size;
  args.Transfer.Source.SegmentId = o->segmentId;
  args.Transfer.Source.SegmentAddress.QuadPart = static_cast<LONGLONG>(gpuAddress(a, o->segmentId, o->offset));
  args.Transfer.Destination.SegmentId = target;
  args.Transfer.Destination.SegmentAddress.QuadPart = static_cast<LONGLONG>(gpuAddress(a, target, offset));
  uint32_t fence = 0;
  NTSTATUS status = runPaging(a, &args, &fence);
  if (status == STATUS_SUCCESS && chip) status = waitForPaging(a, fence);
  if (status != STATUS_SUCCESS) {
    if (targetBlock) unmapAperturePages(o, target, offset, &targetRuns, &targetBlock, true);
    a->segmentUse[target - 1].erase(offset);
    return status;
  }

  // Without a chip nothing runs the paging buffers: the memory manager then
  // keeps the bytes itself.
  std::vector<uint8_t> bytes;
  if (!chip) {
    if (const uint8_t* from = dxgkAllocationBytes(o)) bytes.assign(from, from + o->size);
  }
  if (o->apertureBlock) unmapAperturePages(o, o->segmentId, o->offset, &o->apertureMdls, &o->apertureBlock, true);
  a->segmentUse[o->segmentId - 1].erase(o->offset);
  o->backing.clear();
  o->backing.shrink_to_fit();
  o->segmentId = target;
  o->offset = offset;
  o->apertureMdls.swap(targetRuns);
  o->apertureBlock = targetBlock;
  if (!chip) {
    if (uint8_t* to = dxgkAllocationBytes(o)) {
      if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    } else {
      o->backing = std::move(bytes);
      o->backing.resize(o->size);
    }
  }
  return STATUS_SUCCESS;
}

bool dxgkEvictFrom(DxgkAdapter* a, uint32_t segmentId, const DxgkObject* keep) {
  DxgkState& s = dxgkState();
  for (auto& [h, o] : s.objects) {
    if (&o == keep || o.type != DxgkObjectType::Allocation || o.adapter != a || o.segmentId != segmentId ||
        o.lockCount || o.opened)
      continue;
    const uint32_t sets = o.info.SupportedReadSegmentSet & o.info.SupportedWriteSegmentSet;
    for (uint32_t id = 1; id <= a->segments.size(); ++id) {
      if (id == segmentId || !(segmentBit(id) & sets)) continue;
      if (dxgkMoveAllocationTo(&o, id) == STATUS_SUCCESS) return true;
    }
  }
  return false;
}

NTSTATUS dxgkPageInForLock(DxgkObject* o) {
  DxgkAdapter* a = o->adapter;
  if (!a || !o->segmentId || cpuVisible(a, o->segmentId)) return STATUS_SUCCESS;
  const uint32_t sets = o->info.SupportedReadSegmentSet & o->info.SupportedWriteSegmentSet;
  const uint32_t home = o->segmentId;
  for (uint32_t id = 1; id <= a->segments.size(); ++id) {
    if (!(segmentBit(id) & sets) || !cpuVisible(a, id)) continue;
    if (dxgkMoveAllocationTo(o, id) == STATUS_SUCCESS) {
      o->lockHomeSegment = home;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_SUCCESS;  // no CPU-visible place: the lock reads the memory manager's copy
}

void dxgkPageBackAfterUnlock(DxgkObject* o) {
  const uint32_t home = o->lockHomeSegment;
  if (!home) return;
  o->lockHomeSegment = 0;
  dxgkMoveAllocationTo(o, home);
}

NTSTATUS dxgkMoveAllocation(D3DKMT_HANDLE hAllocation, uint32_t segmentId) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(hAllocation);
  if (it == s.objects.end() || it->second.type != DxgkObjectType::Allocation) return STATUS_INVALID_HANDLE;
  DxgkObject& o = it->second;
  if (o.lockCount) return STATUS_INVALID_PARAMETER;  // a locked allocation stays where it is
  if (o.segmentId == segmentId) return STATUS_SUCCESS;
  return dxgkMoveAllocationTo(&o, segmentId);
}

NTSTATUS dxgkRunPagingOperation(DxgkAdapter* a, DXGKARG_BUILDPAGINGBUFFER* args) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!a || !args || a->state != DxgkPnpState::Started) return STATUS_INVALID_PARAMETER;
  uint32_t fence = 0;
  const NTSTATUS status = runPaging(a, args, &fence);
  if (status != STATUS_SUCCESS) return status;
  return a->hardware ? waitForPaging(a, fence) : STATUS_SUCCESS;
}

}  // namespace ztplat
