// Promotion of a resource's allocations to allocations shared by every GPU
// of a linked adapter.
#include "cil_linked_allocations.h"

#include <cstring>

#include "alloc_manager.h"
#include "alloc_thunks.h"
#include "allocation_private_data.h"
#include "cil_device.h"
#include "cil_neighbours.h"
#include "cil_packets.h"
#include "cil_resource_create.h"
#include "cil_resource_destroy.h"
#include "cil_resource_neighbours.h"
#include "cm_context.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "svc_allocation.h"

namespace zticd {

namespace {

// With any of these bits set, the records after a resource's first one reuse the first one's
// private data; see isFurtherMain.
constexpr uint32_t kPerSubresourceUsage = kCilUsageVideoTiled | kCilUsagePerSubresource | kCilUsageCopiesOfFirst;
// Update request: a whole-allocation copy.
constexpr uint32_t kCopyAllocationFlags = 0x100 | 0x0D;

// The records a linked adapter shares: every record of the resource and its
// companions but the side buffer.
void linkedRecords(CilResource* r, CilRecordList* list) {
  cilCollectAllocationRecords(r, list);
  if (!r->sideBuffer) return;
  // Closes the gap in place. kept never passes i, so no unread entry is overwritten, and the
  // remaining records keep their order.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    if (list->records[i] != &r->sideBuffer->allocation) list->records[kept++] = list->records[i];
  }
  list->count = kept;
}

// Tells by address whether the record lies in the resource's own array after the first element. A
// count of 0 is read as 1, which leaves no further records.
bool isFurtherMain(const CilResource* r, const CilAllocRecord* record) {
  return (r->usage & kPerSubresourceUsage) && record > r->allocations &&
         record < r->allocations + (r->allocationCount ? r->allocationCount : 1);
}

// The device uses the allocation: its instance entry is in use.
bool usedByDevice(const CilDevice* device, const CilAllocRecord* record) {
  for (uint32_t k = 0; k < record->instanceCount; ++k) {
    const CilAllocInstance& e = record->instances[k];
    if (e.value == static_cast<int32_t>(device->deviceIndex) && e.state != kCilInstanceFree) return true;
  }
  return false;
}

// The old record takes the new allocation; the old one is released.
void swapIn(CilDevice* device, CilAllocRecord* old, const CilAllocRecord* fresh) {
  // Kept aside because the next line overwrites the only pointer to it in this record.
  SvcAllocation* previous = old->allocation;
  old->allocation = fresh->allocation;
  old->addressWord = fresh->addressWord;
  old->firstSegment = fresh->firstSegment;
  old->secondSegment = fresh->secondSegment;
  old->flagsWord = fresh->flagsWord | kCilLinkedAllocationFlag;
  // Only the two aperture bits come from the new record, since they depend on where the new
  // allocation may lie; all other flags of the old record survive.
  old->flags = static_cast<uint16_t>((old->flags & ~(kCilAllocRecordAperture | kCilAllocRecordApertureBuffer)) |
                                     (fresh->flags & (kCilAllocRecordAperture | kCilAllocRecordApertureBuffer)));
  if (previous) {
    MmFreeRequest free = {nullptr, 1, &previous};
    mmFree(device->cmContext, &free);
  }
}

// Entries of the current engine's allocation list that name an old kernel
// allocation are pointed at the new one. Blocks of a shared pool keep their
// entry: other blocks of the same pool may stand behind it.
void renameListed(CmContext* context, CilAllocRecord* const* old, const CilAllocRecord* fresh, uint32_t count) {
  // An engine index outside the two entries falls back to the first.
  CmEngine& engine = context->engines[context->currentEngine < 2 ? context->currentEngine : 0];
  if (!engine.allocationList) return;
  for (uint32_t i = 0; i < count; ++i) {
    const SvcAllocation* from = old[i]->allocation;
    const SvcAllocation* to = fresh[i].allocation;
    // Matching goes by kernel handle, which pool blocks may share, so a pooled block on either
    // side rules out the change.
    if (!from || !to || from->subAllocated || to->subAllocated) continue;
    for (uint32_t e = 1; e < engine.allocationCount && e < engine.allocationListSize; ++e) {
      if (engine.allocationList[e].hAllocation == from->kernelHandle) engine.allocationList[e].hAllocation = to->kernelHandle;
    }
  }
}

// Clears each pointer after the release, so a second pass over the same records would do nothing.
void releaseFresh(CilDevice* device, CilAllocRecord* fresh, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!fresh[i].allocation) continue;
    SvcAllocation* a = fresh[i].allocation;
    MmFreeRequest free = {nullptr, 1, &a};
    mmFree(device->cmContext, &free);
    fresh[i].allocation = nullptr;
  }
}

}  // namespace

// Leaves the resource's records as they are and describes the new allocations in newRecords, at
// the same index as their counterparts in oldRecords. Both arrays need room for the whole list.
// The count stays 0 on failure, so the caller then has nothing to release.
HRESULT cilCreateLinkedAllocations(CilDevice* device, CilResource* r, CilAllocRecord* newRecords,
                                   CilAllocRecord** oldRecords, uint32_t* count) {
  CilRecordList list;
  linkedRecords(r, &list);
  *count = 0;
  // The upper limit protects the fixed arrays below; an empty list is refused as well.
  if (list.count == 0 || list.count > kMmMaxEntries) return static_cast<HRESULT>(0x80070057);
  AllocationPrivateData data[kMmMaxEntries];
  MmAllocationEntry entries[kMmMaxEntries] = {};
  const uint32_t keep = device->gpuCount > 1 ? (r->creation & kCilCreateMultiGpu) >> 9 : 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    CilAllocRecord* old = list.records[i];
    oldRecords[i] = old;
    // The test on i makes sure data[0] was built in an earlier round before it is copied.
    if (i > 0 && isFurtherMain(r, old)) {
      data[i] = data[0];
    } else {
      CilResource* owner = old->resource;
      // A record without a resource of its own borrows the placement of r and passes its class
      // code; otherwise the owner supplies the placement and the class code is 0.
      CilAllocDesc desc = {old->size, 0, owner ? owner->placement : r->placement, owner ? 0 : old->classCode,
                           owner, &data[i], 1, keep};
      cilBuildAllocationPrivateData(device, &desc);
    }
    entries[i].privateData = &data[i];
    entries[i].privateDataSize = sizeof(AllocationPrivateData);
  }
  ResourcePrivateData marker = {};
  marker.marker = kResourcePrivateMarker;
  // One request covers the whole list. The entries point into data, so the loop after the call
  // reads addresses, segment sets and flags from the same array.
  MmAllocRequest create = {nullptr, &marker, sizeof(marker), list.count, entries, 0, 1};
  const HRESULT status = mmAlloc(device->cmContext, &create);
  if (status < 0) return status;
  for (uint32_t i = 0; i < list.count; ++i) {
    CilAllocRecord& fresh = newRecords[i];
    // Starts as a full copy, so size and owning resource carry over, and then replaces what
    // belongs to the allocation.
    fresh = *oldRecords[i];
    fresh.allocation = entries[i].allocation;
    fresh.addressWord = data[i].addressWord;
    fresh.firstSegment = data[i].readSegmentSet;
    fresh.secondSegment = data[i].writeSegmentSet;
    fresh.flagsWord = data[i].flags;
    uint16_t flags = 0;
    // Both segment sets must contain the bit: read 6 with write 2 qualifies, read 2 with write 4
    // does not.
    if ((data[i].readSegmentSet & 2) && (data[i].writeSegmentSet & 2)) {
      flags |= kCilAllocRecordAperture;
      if (fresh.resource && (fresh.resource->usage & 0xE0)) flags |= kCilAllocRecordApertureBuffer;
    }
    fresh.flags = flags;
  }
  *count = list.count;
  return 0;
}

// Creates the new allocations, copies the contents over, and only then swaps them into the
// existing records. The records stay at their addresses, so pointers to them remain valid.
HRESULT cilPromoteToLinkedAllocations(CilDevice* device, CilResource* r) {
  CmContext* context = device->cmContext;
  if (!context) return static_cast<HRESULT>(0x80070057);
  // Allocations that hang on an owner are released with it in one call; new
  // allocations beside them would outlive the resource.
  if (r->owner) return static_cast<HRESULT>(0x80070057);
  const uint32_t savedMask = context->engineMask;
  // One bit per GPU, so two GPUs give 3. Each exit after this point has to put savedMask back.
  if (device->linkedAdapter) context->engineMask = (1u << device->gpuCount) - 1;

  CilRecordList list;
  linkedRecords(r, &list);
  const uint32_t n = list.count;
  void* block = nullptr;
  // One block holds n records followed by n pointers, and a single free releases both. The list
  // here is needed only for its size; cilCreateLinkedAllocations gathers the records again.
  if (osAllocMem(n * (sizeof(CilAllocRecord) + sizeof(CilAllocRecord*)), kOsTagPool, &block) != kOsMemOk) {
    context->engineMask = savedMask;
    return kCilOutOfMemory;
  }
  auto* fresh = static_cast<CilAllocRecord*>(block);
  auto** old = reinterpret_cast<CilAllocRecord**>(fresh + n);
  uint32_t count = 0;
  HRESULT status = cilCreateLinkedAllocations(device, r, fresh, old, &count);
  if (status >= 0) status = cilEmitPipelineFlush(device, nullptr);
  if (status >= 0) {
    // Flush and sync are issued ahead of the copies, which read the old allocations.
    cilEmitSurfaceSync(device, r, nullptr, 1);
    for (uint32_t i = 0; i < count && status >= 0; ++i) {
      CilUpdateRequest copy = {};
      copy.target = &fresh[i];
      copy.flags = kCopyAllocationFlags;
      copy.staging = old[i];  // the old allocation is the copy's source
      copy.byteCount = old[i]->size;
      status = cilUpdateResourceData(&copy, device, nullptr);
    }
  }
  // The copies read allocations that swapIn is about to release, so they are submitted while the
  // records still hold them.
  if (status >= 0) cmSubmitBuffer(context);
  // No old record has changed yet, so giving back the new allocations leaves the resource as it
  // was.
  if (status < 0) {
    releaseFresh(device, fresh, count);
    osFreeMem(block);
    context->engineMask = savedMask;
    return status;
  }

  // Has to run before any swap: afterwards the old records already name the new allocations and
  // the old handles could not be matched.
  renameListed(context, old, fresh, count);
  uint32_t* cursor = nullptr;
  CmSpaceRequest room = {0, kCilLinkedSwapDwords * count, 0, 0, &cursor, {0, 0}};
  // A failed reservation does not stop the promotion; the swap goes ahead without the sync
  // commands.
  const bool reserved = cmReserveSpace(context, &room) >= 0 && cursor;
  uint32_t* const start = cursor;

  bool swapped[CilRecordList::kCapacity] = {};
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    // Records in use by this device go first. The sync is written once, after the first of them is
    // swapped, so it sees the record with its new allocation.
    if (!usedByDevice(device, old[i])) continue;
    swapIn(device, old[i], &fresh[i]);
    swapped[i] = true;
    if (first && reserved) cilSyncResourceBeforeUse(device, r, old[i], 1, &cursor);
    first = false;
  }
  if (reserved) {
    // Commits only the dwords written, which may be fewer than reserved or none.
    room.dwords = static_cast<uint32_t>(cursor - start);
    cmCommitSpace(context, &room);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Every remaining record must be swapped too, because freeing the block below discards the
    // last other pointers to the new allocations.
    if (!swapped[i]) swapIn(device, old[i], &fresh[i]);
  }
  osFreeMem(block);
  context->engineMask = savedMask;
  return 0;
}

}  // namespace zticd
