// Allocations: the client driver's allocations made from its private data,
// the standard allocations' records, the resources that group them, their
// destruction with every adapter reference to them, and the opening of a
// shared allocation on another device.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "gpu/kmd_gpu.h"

namespace {

// Keeps one KmdAllocation record per allocation and uses its address as the handle given to the
// graphics kernel, so later calls cast the handle straight back. Creation fills the record and the
// kernel's information, links the record into its resource if it has one, and adds its size to the
// statistics and the shared budget. Destruction undoes the same steps, and a failed creation runs
// through the same release code. The segment numbers in the adapter state must be set before
// creation, because preferences and segment sets are built from them.
constexpr uint32_t kStandardAlignment = 0x4000;
// Layout of a preferred-segment word: bits 0-4 hold the first segment, bit 5 its direction, bits
// 6-10 the second segment and bit 11 its direction.
constexpr uint32_t kSegmentDirection = 0x20;
constexpr uint32_t kSecondPreferenceShift = 6;
constexpr uint32_t kSecondDirection = 0x800;
constexpr uint32_t kFormatSystemOnly = 95;

// Size of one tile in elements, not bytes.
struct TileShape {
  uint32_t width;
  uint32_t height;
};
// By ceil(log2(bits per element)); 2 bits per element has no tile shape.
constexpr TileShape kTileTable[8] = {{512, 256}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {256, 128}, {128, 128},
                                     {128, 64},  {64, 64},                   {64, 32},   {32, 32}};

// ceil(log2(bits)); 8 for anything past 128 bits (no table row).
uint32_t tileIndex(uint32_t bits) {
  // Rounds up to the next power of two: 24 and 32 bits both give 5, 128 gives 7 and 129 gives 8.
  // An input of 0 gives 0, which is a valid row, so callers must treat zero bits on their own.
  uint32_t index = 0;
  while (index < 8 && (1u << index) < bits) ++index;
  return index;
}

// Takes a byte offset into the statistics block, which must be one of a 64-bit counter.
uint64_t* statistic(AdapterContext* adapter, uint32_t byte) {
  return reinterpret_cast<uint64_t*>(adapter->gpu.statisticsBlock + byte);
}

// Each allocation counts twice, in the total and in the group of its kind. Size and kind must stay
// the same between the adding and the removing call, or the counters drift apart.
void countSize(AdapterContext* adapter, const KmdAllocation* a, bool add) {
  const uint64_t size = a->size;
  auto apply = [&](uint32_t byte) {
    // A removal larger than the counter sets it to 0 instead of wrapping to a huge value.
    uint64_t* counter = statistic(adapter, byte);
    *counter = add ? *counter + size : (*counter >= size ? *counter - size : 0);
  };
  apply(kStatsTotalByte);
  if (a->kind >= 4 && a->kind <= 6) {
    apply(kStatsKinds456Byte);
  } else if (a->kind == 7 || a->kind == 8) {
    apply(kStatsKinds78Byte);
  } else {
    apply(kStatsOtherKindsByte);
  }
}

// Shared primary surfaces count even without the flag; any other allocation needs the budget flag.
bool countsAgainstBudget(const KmdAllocation* a) {
  return (a->standard && a->standardType == D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE) ||
         (a->flags & kAllocFlagBudget);
}

// Taking lowers the shared budget and releasing raises it by the same size. The decision is made
// afresh from the record each time, so its flags, standard type and size must not change while it
// lives.
void chargeBudget(AdapterContext* adapter, const KmdAllocation* a, bool take) {
  if (!adapter->shareInfo || !countsAgainstBudget(a)) return;
  uint32_t& budget = adapter->shareInfo[kStatusBudgetByte / 4];
  budget = take ? budget - a->size : budget + a->size;
}

// Adds at the tail, so the list keeps the order of creation.
void appendToResource(KmdResource* resource, KmdAllocation* a) {
  a->resource = resource;
  a->previous = resource->tail;
  a->next = nullptr;
  if (resource->tail) {
    resource->tail->next = a;
  } else {
    resource->head = a;
  }
  resource->tail = a;
  ++resource->count;
}

// Also works for a record without a resource. It never frees the resource, even when the count
// reaches 0; that is left to the caller.
void unlinkFromResource(KmdAllocation* a) {
  KmdResource* r = a->resource;
  if (a->previous) a->previous->next = a->next;
  if (a->next) a->next->previous = a->previous;
  if (r) {
    if (r->head == a) r->head = a->next;
    if (r->tail == a) r->tail = a->previous;
    if (r->count) --r->count;
  }
  a->previous = a->next = nullptr;
  a->resource = nullptr;
}

// Everything destruction does for one record except unlinking it.
void releaseRecord(AdapterContext* adapter, KmdAllocation* a) {
  // References go first, since the adapter would otherwise keep pointers to freed memory. The pool
  // is freed last because the two accounting steps still read the record.
  ZtgmClearAllocationReferences(adapter, a);
  countSize(adapter, a, false);
  chargeBudget(adapter, a, false);
  ZtgmFreePool(a);
}

// Frees every record and then the resource. The records aren't unlinked one by one, as the whole
// list disappears.
void destroyResource(AdapterContext* adapter, KmdResource* resource) {
  KmdAllocation* a = resource->head;
  while (a) {
    // The link must be read before the record that holds it is freed.
    KmdAllocation* next = a->next;
    releaseRecord(adapter, a);
    a = next;
  }
  ZtgmFreePool(resource);
}

// The checks of one client record, made before anything is allocated.
bool clientDataUsable(const DXGK_ALLOCATIONINFO& info) {
  // The size must match exactly, because the data is then read as one fixed structure.
  if (!info.pPrivateDriverData || info.PrivateDriverDataSize != sizeof(AllocationPrivateData)) return false;
  const auto* p = static_cast<const AllocationPrivateData*>(info.pPrivateDriverData);
  if (p->size == 0) return false;
  // The format code and the element size index the driver's tables.
  if (p->format > kMaxFormatCode) return false;
  // Zero bits per element is allowed and marks a linear buffer, which describeClient handles
  // separately.
  if (p->bitsPerElement != 0 && tileIndex(p->bitsPerElement) >= 8) return false;
  return true;
}

// Makes the single record of a standard allocation from a finished KmdAllocation in the private
// data, then derives the kernel's placement fields from it. The pool allocation is the one step
// that can fail, and it comes before any counter changes.
NTSTATUS createStandard(AdapterContext* adapter, DXGKARG_CREATEALLOCATION* args) {
  DXGK_ALLOCATIONINFO& info = args->pAllocationInfo[0];
  auto* a = static_cast<KmdAllocation*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KmdAllocation), ZTGM_POOL_TAG));
  if (!a) return STATUS_NO_MEMORY;
  std::memcpy(a, info.pPrivateDriverData, sizeof(KmdAllocation));
  // The record came from outside the driver: its kernel pointers are the
  // driver's own, never the caller's.
  a->adapter = adapter;
  a->resource = nullptr;
  a->previous = a->next = nullptr;
  a->privateStreamAddress = nullptr;
  std::memset(a->swizzlingRanges, 0, sizeof(a->swizzlingRanges));
  // Segment numbers are five bits wide and also set a shift count, so a value past 31 becomes 0,
  // meaning no segment.
  if (a->segmentId > 31) a->segmentId = 0;

  GpuAdapterState& gpu = adapter->gpu;
  const bool maximum = a->standard && a->standardType == D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
  args->hResource = nullptr;
  info.AllocationPriority = maximum ? D3DDDI_ALLOCATIONPRIORITY_MAXIMUM : D3DDDI_ALLOCATIONPRIORITY_HIGH;
  info.Flags = a->flags;
  info.Alignment = kStandardAlignment;
  info.Size = a->size;
  info.PitchAlignedSize = 0;
  info.HintedBank = 0;
  info.PreferredSegment = a->segmentId;
  // Segment n is bit n - 1 of a set, so segment 3 gives 4. Segment 0 gives an empty set and avoids
  // a shift by -1.
  const uint32_t set = a->segmentId ? 1u << (a->segmentId - 1) : 0;
  info.SupportedReadSegmentSet = set;
  info.SupportedWriteSegmentSet = set;
  info.EvictionSegmentSet = gpu.apertureSegmentId ? 1u << (gpu.apertureSegmentId - 1) : 0;
  info.MaximumRenamingListLength = 0;
  info.hAllocation = a;
  // An absent segment has number 0 in the adapter state, so the nonzero test keeps an allocation
  // without a segment from matching it.
  if (!maximum && a->segmentId &&
      (a->segmentId == gpu.localSegmentId || a->segmentId == gpu.invisibleSegmentId)) {
    info.PreferredSegment |= kSegmentDirection;
    if (a->segmentId == gpu.invisibleSegmentId) {
      // Invisible memory gets local memory as second choice. With invisible segment 3 and local
      // segment 1 the word is 3 | 0x20 | 0x40 | 0x800 = 0x863, and both sets grow from 4 to 5.
      info.PreferredSegment |= (gpu.localSegmentId << kSecondPreferenceShift) | kSecondDirection;
      info.SupportedReadSegmentSet |= 1u << (gpu.localSegmentId - 1);
      info.SupportedWriteSegmentSet |= 1u << (gpu.localSegmentId - 1);
    }
  }
  countSize(adapter, a, true);
  chargeBudget(adapter, a, true);
  return STATUS_SUCCESS;
}

// Turns one client record into the driver's record and the graphics
// kernel's allocation information.
void describeClient(AdapterContext* adapter, const AllocationPrivateData* p, KmdAllocation* a,
                    DXGK_ALLOCATIONINFO& info) {
  std::memcpy(a->descriptor, p->descriptor, sizeof(a->descriptor));
  a->format = p->format;
  a->priority = p->priority;
  a->kind = p->kind;
  if (p->bitsPerElement) {
    a->bitsPerElement = p->bitsPerElement;
    a->width = p->width;
    a->height = p->height;
    a->pitch = p->pitch;
  } else {
    // Without an element size the allocation is described as one row of single-bit elements whose
    // width and pitch are its size in bytes. This also keeps the division by bitsPerElement below
    // from dividing by zero.
    a->bitsPerElement = 1;
    a->width = p->size;
    a->height = 1;
    a->pitch = p->size;
  }
  // For 32 bits per element a tile is 64 by 64. A pitch of 5120 bytes is 1280 elements, or 20
  // tiles across; a height of 720 rounds up to 768, or 12 tiles down. The sums are made in 64 bits
  // because the 0xFFFFFFFF row of the table would overflow 32 bits.
  const TileShape& tile = kTileTable[tileIndex(a->bitsPerElement)];
  a->pitchInElements = static_cast<uint32_t>(static_cast<uint64_t>(a->pitch) * 8 / a->bitsPerElement);
  a->tilesAcross = static_cast<uint32_t>((static_cast<uint64_t>(a->pitchInElements) + tile.width - 1) / tile.width);
  const uint64_t aligned = (static_cast<uint64_t>(a->height) + tile.height - 1) / tile.height * tile.height;
  a->alignedHeight = static_cast<uint32_t>(aligned);
  a->tilesDown = static_cast<uint32_t>(aligned / tile.height);
  a->swizzled = (p->flags & kAllocFlagSwizzled) ? 1 : 0;
  // Splits the preference word: the low five bits are the segment and bit 5 its direction. The
  // kernel's copy below gets the word whole.
  a->segmentId = static_cast<uint8_t>(p->preferredSegment & 0x1F);
  a->segmentDirection = static_cast<uint8_t>((p->preferredSegment >> 5) & 1);
  a->readSegmentSet = static_cast<uint8_t>(p->readSegmentSet & 0xFF);
  a->size = p->size;
  a->flags = p->flags;
  a->adapter = adapter;
  a->standard = 0;
  a->reservedWord = 0;

  info.pAllocationUsageHint = nullptr;
  info.AllocationPriority = p->priority;
  // The driver's private flag bits are masked out here, while the record keeps all of them for
  // later decisions such as the budget.
  info.Flags = p->flags & kAllocFlagGraphicsKernelMask;
  info.Alignment = p->alignment;
  info.Size = p->size;
  info.PitchAlignedSize = p->pitchAlignedSize;
  info.HintedBank = p->hintedBank;
  info.PreferredSegment = p->preferredSegment;
  info.SupportedReadSegmentSet = p->readSegmentSet;
  info.SupportedWriteSegmentSet = p->writeSegmentSet;
  info.EvictionSegmentSet = p->evictionSegmentSet;
  info.MaximumRenamingListLength = p->maxRenamingListLength;
  info.hAllocation = a;

  GpuAdapterState& gpu = adapter->gpu;
  const uint32_t apertureBit = gpu.apertureSegmentId ? 1u << (gpu.apertureSegmentId - 1) : 0;
  // Large allocations are steered to the aperture to spare video memory. They must reach an eighth
  // of it, 64 MB on a 512 MB adapter, be readable and writable there and not be CPU-visible.
  if (apertureBit && p->size >= adapter->videoMemorySize / 8 && (info.SupportedReadSegmentSet & apertureBit) &&
      (info.SupportedWriteSegmentSet & apertureBit) && !(info.Flags & DXGK_ALLOC_CPU_VISIBLE)) {
    a->segmentId = static_cast<uint8_t>(gpu.apertureSegmentId);
    info.PreferredSegment = gpu.apertureSegmentId;
  }
  // This runs after the aperture choice and overrides it in the kernel's information. Both sets
  // shrink to the system segment alone, so the kernel has no other place to put the allocation.
  if (adapter->osVersion >= 0x601 && adapter->genericChipId == 14 && gpu.systemSegmentId && !a->swizzled &&
      a->format == kFormatSystemOnly) {
    info.Flags &= ~DXGK_ALLOC_CACHED;
    info.PreferredSegment = gpu.systemSegmentId;
    info.SupportedReadSegmentSet = 1u << (gpu.systemSegmentId - 1);
    info.SupportedWriteSegmentSet = info.SupportedReadSegmentSet;
  }
  if (ZtgmLinkedAdapterCount(adapter) > 1) {
    // Link flags are passed on just for a linked set, after the mask above has been applied to the
    // others.
    info.Flags |= p->flags & (DXGK_ALLOC_LINK_MIRRORED | DXGK_ALLOC_LINK_INSTANCED);
    // Tests the segment the client asked for, not the one chosen above, so a mirrored allocation
    // moved to the aperture can still qualify.
    if ((p->preferredSegment & 0x1F) == gpu.localSegmentId && (info.Flags & DXGK_ALLOC_LINK_MIRRORED) &&
        (p->flags & 0x1) && !(p->flags & 0x38) && !(p->flags & kAllocFlagBudget)) {
      info.Flags |= DXGK_ALLOC_PERMANENT_SYS_MEM;
    }
  }
}

}  // namespace

BOOLEAN ZtgmTileShape(uint32_t bitsPerElement, uint32_t* tileWidth, uint32_t* tileHeight) {
  const uint32_t index = tileIndex(bitsPerElement);
  // Zero needs its own test because tileIndex maps it to a valid row. On FALSE neither output is
  // written.
  if (bitsPerElement == 0 || index >= 8) return FALSE;
  *tileWidth = kTileTable[index].width;
  *tileHeight = kTileTable[index].height;
  return TRUE;
}

// Drops each pointer the adapter state holds to this allocation: the two eye surfaces, the two
// shrink surfaces and the scan-out records. It must run before the record is freed.
void ZtgmClearAllocationReferences(AdapterContext* adapter, KmdAllocation* a) {
  GpuAdapterState& gpu = adapter->gpu;
  SurfaceReference* refs[4] = {&gpu.leftEye, &gpu.rightEye, &gpu.shrinkScanOut[0], &gpu.shrinkScanOut[1]};
  // Every reference goes, not only the first: a patch can name a surface
  // in a slot other than the one its creation chose.
  for (SurfaceReference* r : refs) {
    if (r->allocation == a) {
      r->allocation = nullptr;
      r->companion = 0;
    }
  }
  for (ScanOutRecord& record : gpu.scanOut) {
    if (record.allocation != a) continue;
    // The source's mark is cleared first, since the memset wipes the index that finds it. The
    // range test keeps an index past the four entries from being used.
    if (record.sourceIndex < 4) gpu.sourceHasScanOut[record.sourceIndex] = 0;
    std::memset(&record, 0, sizeof(record));
  }
}

// Creates one record per entry, all or nothing. Standard allocations take their own path; the
// others need the marked resource data and are checked entry by entry. On failure every record
// made by this call is released again.
NTSTATUS ZtGCreateAllocation_mrd(const HANDLE hAdapter, DXGKARG_CREATEALLOCATION* args) {
  ZTG_PRINT(2, "ZtGCreateAllocation_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args || (args->NumAllocations && !args->pAllocationInfo)) return STATUS_INVALID_PARAMETER;

  // Only the graphics kernel makes standard allocations, from a record that
  // GetStandardAllocationDriverData built; user mode never reaches this path.
  if ((args->Flags & DXGK_CREATEALLOCATION_STANDARD) && args->PrivateDriverDataSize == 0 && args->NumAllocations &&
      args->pAllocationInfo[0].PrivateDriverDataSize == sizeof(KmdAllocation) &&
      args->pAllocationInfo[0].pPrivateDriverData) {
    return createStandard(adapter, args);
  }

  const auto* resourceData = static_cast<const ResourcePrivateData*>(args->pPrivateDriverData);
  if (!resourceData || args->PrivateDriverDataSize < sizeof(ResourcePrivateData) ||
      resourceData->marker != kResourcePrivateMarker || resourceData->zero != 0) {
    return STATUS_INVALID_PARAMETER;
  }

  // An existing handle means that the new allocations join an earlier resource. A new resource is
  // made when the flag is set and no handle came in.
  KmdResource* resource = static_cast<KmdResource*>(args->hResource);
  KmdResource* created = nullptr;
  if ((args->Flags & DXGK_CREATEALLOCATION_RESOURCE) && !resource) {
    created = static_cast<KmdResource*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KmdResource), ZTGM_POOL_TAG));
    if (!created) return STATUS_NO_MEMORY;
    std::memset(created, 0, sizeof(*created));
    resource = created;
  }

  GpuAdapterState& gpu = adapter->gpu;
  NTSTATUS status = STATUS_SUCCESS;
  uint32_t made = 0;
  for (; made < args->NumAllocations; ++made) {
    DXGK_ALLOCATIONINFO& info = args->pAllocationInfo[made];
    // Checking comes before allocating, so when the loop stops, made counts just the finished
    // records and the failing entry owns nothing.
    if (!clientDataUsable(info)) {
      status = STATUS_INVALID_PARAMETER;
      break;
    }
    const auto* p = static_cast<const AllocationPrivateData*>(info.pPrivateDriverData);
    auto* a = static_cast<KmdAllocation*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(KmdAllocation), ZTGM_POOL_TAG));
    if (!a) {
      status = STATUS_NO_MEMORY;
      break;
    }
    std::memset(a, 0, sizeof(*a));
    if (resource) appendToResource(resource, a);
    describeClient(adapter, p, a, info);
    countSize(adapter, a, true);
    // Position in the request decides the eye: entry 0 is the left and entry 1 the right. Later
    // entries get the priority but no reference.
    if (gpu.stereoEnabled && (p->flags & kAllocFlagStereoEyes)) {
      info.AllocationPriority = D3DDDI_ALLOCATIONPRIORITY_MAXIMUM;
      if (made == 0) gpu.leftEye.allocation = a;
      if (made == 1) gpu.rightEye.allocation = a;
    }
    if (p->flags & kAllocFlagShrinkScanOut) {
      gpu.shrinkScanOut[(p->flags & kAllocFlagShrinkSecond) ? 1 : 0].allocation = a;
    }
    // Must follow describeClient, which fills in the flags and the size that the charge is
    // computed from.
    chargeBudget(adapter, a, true);
  }
  if (status == STATUS_SUCCESS) {
    // The new handle is published after all entries have succeeded, so a failed request never
    // returns a resource that has been freed.
    if (created) args->hResource = created;
    return STATUS_SUCCESS;
  }

  // Nothing made by a refused request stays behind: the graphics kernel never
  // learns of these records and could not destroy them.
  for (uint32_t i = 0; i < made; ++i) {
    auto* a = static_cast<KmdAllocation*>(args->pAllocationInfo[i].hAllocation);
    args->pAllocationInfo[i].hAllocation = nullptr;
    // Records of a new resource are released together with it below. Those added to an existing
    // resource are taken out singly: if it held 2 records and the third of 3 new ones fails, the 2
    // finished ones go and the count is 2 again.
    if (!a || created) continue;
    unlinkFromResource(a);
    releaseRecord(adapter, a);
  }
  if (created) destroyResource(adapter, created);
  return status;
}

// Null arguments count as nothing to do and return success. With the destroy-resource flag and a
// handle, the whole resource goes with all its records and the allocation list isn't read.
NTSTATUS ZtGDestroyAllocation_mrd(const HANDLE hAdapter, const DXGKARG_DESTROYALLOCATION* args) {
  ZTG_PRINT(2, "ZtGDestroyAllocation_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_SUCCESS;
  if ((args->Flags & DXGK_DESTROYALLOCATION_DESTROY_RESOURCE) && args->hResource) {
    destroyResource(adapter, static_cast<KmdResource*>(args->hResource));
    return STATUS_SUCCESS;
  }
  for (uint32_t i = 0; i < args->NumAllocations && args->pAllocationList; ++i) {
    auto* a = static_cast<KmdAllocation*>(args->pAllocationList[i]);
    if (!a) continue;
    // Saved first because unlinking clears the pointer, and the resource is still needed for the
    // empty test below.
    KmdResource* resource = a->resource;
    unlinkFromResource(a);
    releaseRecord(adapter, a);
    // The last record takes its resource with it, so the resource handle must not be used after
    // that.
    if (resource && resource->count == 0) ZtgmFreePool(resource);
  }
  return STATUS_SUCCESS;
}

// Gives each opened allocation a device-specific handle by asking the graphics kernel for the
// driver's data behind its own handle. Nothing is allocated per device, so the record is shared by
// all openers.
NTSTATUS ZtGOpenAllocation_mrd(const HANDLE hDevice, const DXGKARG_OPENALLOCATION* args) {
  ZTG_PRINT(2, "ZtGOpenAllocation_mrd() entered.\n");
  auto* device = static_cast<KmdDevice*>(hDevice);
  AdapterContext* adapter = device ? device->adapter : nullptr;
  if (!adapter || !adapter->dxgkInterface || !adapter->dxgkInterface->DxgkCbGetHandleData) {
    ZTG_PRINT(0, "ZtGOpenAllocation_mrd() Invalid Device Handle.\n");
    return STATUS_INVALID_PARAMETER;
  }
  if (!args || (args->NumAllocations && !args->pOpenAllocation)) return STATUS_INVALID_PARAMETER;
  for (uint32_t i = 0; i < args->NumAllocations; ++i) {
    DXGK_OPENALLOCATIONINFO& open = args->pOpenAllocation[i];
    DXGKARGCB_GETHANDLEDATA query{};
    query.hObject = open.hAllocation;
    query.Type = DXGK_HANDLE_ALLOCATION;
    query.Flags = 0;
    open.hDeviceSpecificAllocation = adapter->dxgkInterface->DxgkCbGetHandleData(&query);
  }
  return STATUS_SUCCESS;
}

// Opening allocated nothing, so closing has nothing to free; the record lives until it is
// destroyed.
NTSTATUS ZtGCloseAllocation_mrd(const HANDLE, const DXGKARG_CLOSEALLOCATION*) {
  ZTG_PRINT(2, "ZtGCloseAllocation_mrd() entered.\n");
  return STATUS_SUCCESS;
}
