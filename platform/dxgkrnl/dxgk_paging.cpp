// The graphics kernel's paging: when an allocation must move (a lock of an
// allocation outside the CPU-visible segments, a full segment, residency for
// a submission) it asks the driver for paging buffers and submits them on
// the paging context like any DMA buffer. The memory manager's own view of
// the bytes moves with the allocation.
#include <algorithm>
#include <cstring>

#include <dxgk/dxgk_paging.h>

#include "dxgk_state.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kDefaultPagingBufferBytes = 64 * 1024;
constexpr uint32_t kPagingPrivateBytes = 4096;
constexpr uint32_t kMaxPagingPasses = 4096;
constexpr NTSTATUS kInsufficientDmaBuffer = static_cast<NTSTATUS>(0xC01E0001L);

bool cpuVisible(const DxgkAdapter* a, uint32_t id) {
  if (id == 0 || id > a->segments.size()) return false;
  const DXGK_SEGMENTDESCRIPTOR& d = a->segments[id - 1];
  return d.Flags.CpuVisible && d.CpuTranslatedAddress.QuadPart;
}

uint64_t gpuAddress(const DxgkAdapter* a, uint32_t id, uint64_t offset) {
  return static_cast<uint64_t>(a->segments[id - 1].BaseAddress.QuadPart) + offset;
}

// Where the memory manager keeps the bytes of an allocation now.
uint8_t* bytesOf(DxgkObject* o) {
  if (!o->backing.empty()) return o->backing.data();
  if (!o->segmentId) return nullptr;
  const DXGK_SEGMENTDESCRIPTOR& d = o->adapter->segments[o->segmentId - 1];
  return static_cast<uint8_t*>(ntosPhysicalToHost(static_cast<uint64_t>(d.CpuTranslatedAddress.QuadPart) + o->offset,
                                                  o->size));
}

uint32_t segmentBit(uint32_t id) { return id >= 1 && id <= 32 ? 1u << (id - 1) : 0; }

// Builds the paging buffers of one operation, submitting each as it fills.
NTSTATUS runPaging(DxgkAdapter* a, DXGKARG_BUILDPAGINGBUFFER* args) {
  DxgkState& s = dxgkState();
  if (!s.table.DxgkDdiBuildPagingBuffer) return STATUS_NOT_SUPPORTED;
  const uint32_t size = a->pagingBufferSize ? a->pagingBufferSize : kDefaultPagingBufferBytes;
  a->pagingDma.resize(size);
  a->pagingPrivate.resize(kPagingPrivateBytes);
  for (uint32_t pass = 0; pass < kMaxPagingPasses; ++pass) {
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
    if (written) dxgkSubmitPagingBuffer(a, written, privateWritten);
    if (status == STATUS_SUCCESS) return STATUS_SUCCESS;
    if (!written) return kInsufficientDmaBuffer;  // no progress in a whole buffer
  }
  return kInsufficientDmaBuffer;
}

}  // namespace

NTSTATUS dxgkMoveAllocationTo(DxgkObject* o, uint32_t target) {
  DxgkAdapter* a = o->adapter;
  if (!a || !o->segmentId || target == 0 || target > a->segments.size() || target == o->segmentId)
    return STATUS_INVALID_PARAMETER;
  uint64_t offset = 0;
  const uint64_t alignment = std::max<uint64_t>(o->info.Alignment, 4096);
  if (!dxgkPlaceInSegment(a, target, o->size, alignment, &offset)) return STATUS_NO_MEMORY;

  DXGKARG_BUILDPAGINGBUFFER args{};
  args.Operation = DXGK_OPERATION_TRANSFER;
  args.Transfer.hAllocation = o->driverHandle;
  args.Transfer.TransferSize = o->size;
  args.Transfer.Source.SegmentId = o->segmentId;
  args.Transfer.Source.SegmentAddress.QuadPart = static_cast<LONGLONG>(gpuAddress(a, o->segmentId, o->offset));
  args.Transfer.Destination.SegmentId = target;
  args.Transfer.Destination.SegmentAddress.QuadPart = static_cast<LONGLONG>(gpuAddress(a, target, offset));
  const NTSTATUS status = runPaging(a, &args);
  if (status != STATUS_SUCCESS) {
    a->segmentUse[target - 1].erase(offset);
    return status;
  }

  std::vector<uint8_t> bytes;
  if (const uint8_t* from = bytesOf(o)) bytes.assign(from, from + o->size);
  a->segmentUse[o->segmentId - 1].erase(o->offset);
  o->backing.clear();
  o->backing.shrink_to_fit();
  o->segmentId = target;
  o->offset = offset;
  if (!cpuVisible(a, target)) o->backing.assign(o->size, 0);
  if (uint8_t* to = bytesOf(o); to && !bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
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

}  // namespace ztplat
