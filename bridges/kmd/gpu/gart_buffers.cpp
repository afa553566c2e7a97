// The engine's system-memory buffers: allocated and mapped through the GART
// at StartDevice from the last entries of the table down, pointed back at
// the dummy page at StopDevice; the default-state slots, the shader area and
// the packed-pixel outputs' scan-out buffers carved from the top of local
// memory.
#include "gpu/gart_buffers.h"

#include <cstring>

#include "adapter/adapter_lifecycle.h"

namespace {

constexpr uint32_t kChipIntegrated = 14;
constexpr uint32_t kOsWindows7 = 0x601;
// Pages come from below 4 GB, so their physical addresses fit in 32 bits;
// ZtgmBuildDefaultStateSlot stores the fence buffer's third page in a single dword and would
// otherwise cut it off.
constexpr LONGLONG kBelow4Gb = 0xFFFFFFFFLL;
constexpr uint64_t kContiguousHighSystemMemory = 0xD0000000ull;
constexpr uint64_t kContiguousHighest = 0xBFFFFFFFull;
constexpr uint32_t kFenceFilledDwords = 4;

// Rounds up, so one byte takes a whole page and zero bytes take none.
uint32_t pagesOf(uint32_t bytes) { return (bytes + kGartPageBytes - 1) / kGartPageBytes; }

// A buffer of pages through the GART, mapped write-combined for the CPU.
NTSTATUS allocBuffer(AdapterContext* adapter, ZtgmGartBuffer& buffer, uint32_t bytes, bool coherent) {
  const NTSTATUS status = ZtgmAllocGartPages(pagesOf(bytes), adapter, &buffer.gpuAddress, &buffer.cpu, &buffer.mdl,
                                             MmWriteCombined, coherent ? TRUE : FALSE);
  // The size is kept as requested, not rounded; freeBuffer passes it through pagesOf again and
  // arrives at the same page count.
  if (status == STATUS_SUCCESS) buffer.size = bytes;
  return status;
}

// Entries of a buffer back to the dummy page (all adapters of the chain),
// its pages given back.
void freeBuffer(AdapterContext* adapter, ZtgmGartBuffer& buffer) {
  // The MDL marks a buffer as existing. Since the whole record is cleared at the end, freeing a
  // buffer twice, or one that was never allocated, does nothing.
  if (!buffer.mdl) return;
  const uint32_t pages = pagesOf(buffer.size);
  AdapterGartState& gart = adapter->gart;
  // A buffer allocated while there was no GART table has GPU address 0 and holds no entries.
  // Otherwise the entry index is the distance from the end of video memory in pages: with 4 KB
  // pages, 0x3000 past it is entry 3.
  if (gart.entryCount && buffer.gpuAddress >= adapter->videoMemorySize) {
    const uint32_t first = static_cast<uint32_t>((buffer.gpuAddress - adapter->videoMemorySize) / kGartPageBytes);
    ZtgmGartUnmapPages(adapter, pages, first, 0, 0);
    // takenFromTop is a plain count, not a free list, so it is right again only once all buffers
    // are released together, as releaseBuffers does. Allocating after freeing just one from the
    // middle could hand out entries still in use.
    gart.takenFromTop = gart.takenFromTop > pages ? gart.takenFromTop - pages : 0;
  }
  // The GART entries are turned away first, then the CPU mapping goes, and only then the pages, so
  // neither the engine nor the CPU still maps memory that has been given back.
  if (buffer.cpu) MmUnmapLockedPages(buffer.cpu, buffer.mdl);
  ZtgmFreePagesFromMdl(buffer.mdl);
  buffer = ZtgmGartBuffer{};
}

// The highest physical address the contiguous block may use; 0 when none
// is to be allocated (the adapter keeps no memory-limit value of its own).
uint64_t contiguousHighest(const AdapterContext* adapter) {
  uint64_t system = adapter->systemMemorySize;
  // The size reported in deviceInfo takes precedence over the adapter's own value. With 4 GB the
  // limit is 0xBFFFFFFF; with 2 GB, or exactly 0xD0000000 bytes, the result is 0 and no block is
  // allocated.
  if (adapter->deviceInfo) system = static_cast<uint64_t>(adapter->deviceInfo->SystemMemorySize.QuadPart);
  return system > kContiguousHighSystemMemory ? kContiguousHighest : 0;
}

// Works downwards from availableMemory: the shader carve at the top, the default-state slots below
// it, then the scan-out buffers. Each step lowers availableMemory, which is how the next one knows
// where to start. If a mapping fails, releaseBuffers undoes whichever one was already recorded in
// the set.
NTSTATUS carveLocalMemory(AdapterContext* adapter) {
  ZtgmGartBufferSet& set = adapter->gartBuffers;
  set.slotBytes = adapter->genericChipId == kChipIntegrated ? kDefaultStateSlotBytesChip14 : kDefaultStateSlotBytes;
  const uint32_t top = adapter->availableMemory;
  const uint32_t slotsBytes = kDefaultStateSlots * set.slotBytes;
  // Checked before the subtractions, which are unsigned and would wrap to huge offsets if local
  // memory were too small.
  if (top < kShaderCarveBytes + slotsBytes) return STATUS_INVALID_PARAMETER;
  set.shaderBase = top - kShaderCarveBytes;
  set.defaultStateOffset = set.shaderBase - slotsBytes;
  adapter->availableMemory = set.defaultStateOffset;
  // The engine loads its default state from slot 0, the start of the
  // slots; a context's first restore loads the same image.
  adapter->gpu.engine.defaultImageGpu = set.defaultStateOffset;

  UCHAR flags = ZTGM_MAP_WRITE_COMBINED;
  // The first mapping covers the slots and the first kShaderAreaOffset bytes of the shader carve,
  // so it ends exactly where the second one begins.
  ULONG length = slotsBytes + kShaderAreaOffset;
  PVOID mapped = nullptr;
  if (!NT_SUCCESS(ZtgmMapMemory(adapter, static_cast<LONGLONG>(adapter->apertureAddress + set.defaultStateOffset),
                                &length, &flags, &mapped)) ||
      !mapped)
    return STATUS_INVALID_PARAMETER;
  set.defaultStateCpu = static_cast<uint8_t*>(mapped);
  // Flags, length and pointer were passed by address to the first call, so all three are set
  // afresh for the second.
  flags = ZTGM_MAP_WRITE_COMBINED;
  length = kShaderAreaBytes;
  mapped = nullptr;
  if (!NT_SUCCESS(ZtgmMapMemory(adapter,
                                static_cast<LONGLONG>(adapter->apertureAddress + set.shaderBase + kShaderAreaOffset),
                                &length, &flags, &mapped)) ||
      !mapped)
    return STATUS_INVALID_PARAMETER;
  set.shaderArea = static_cast<uint8_t*>(mapped);
  // Has to follow the carve above, because it takes its space from the lowered availableMemory. It
  // reports no failure: without room the scan-out places stay 0 and the start goes on.
  ZtgmReservePackedPixelScanOut(adapter);
  return STATUS_SUCCESS;
}

}  // namespace

// Allocates pages, gives them GART entries and optionally maps them for the CPU; each later
// failure undoes the earlier steps. Without a GART table the call still succeeds, but with GPU
// address 0. Once the arguments are accepted, the outputs are cleared first and filled only on
// success.
NTSTATUS ZtgmAllocGartPages(uint32_t pages, AdapterContext* adapter, uint64_t* gpuAddress, void** cpuAddress,
                            PMDL* mdlOut, ULONG cacheType, BOOLEAN coherent) {
  if (!adapter || !pages || !gpuAddress || !mdlOut) return STATUS_INSUFFICIENT_RESOURCES;
  *gpuAddress = 0;
  *mdlOut = nullptr;
  if (cpuAddress) *cpuAddress = nullptr;
  const SIZE_T bytes = static_cast<SIZE_T>(pages) * kGartPageBytes;
  PMDL mdl = ZtgmAllocatePagesForMdl(0, kBelow4Gb, 0, bytes);
  if (!mdl) return STATUS_INSUFFICIENT_RESOURCES;
  // The page allocator may return an MDL that covers fewer bytes than requested, so a non-null
  // result is not enough.
  if (MmGetMdlByteCount(mdl) < bytes) {
    ZtgmFreePagesFromMdl(mdl);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  AdapterGartState& gart = adapter->gart;
  uint64_t gpu = 0;
  uint32_t first = 0;
  const bool mapped = gart.entryCount != 0;
  if (mapped) {
    // The buffers take entries from the top; never below entry 0.
    if (gart.takenFromTop > gart.entryCount || pages > gart.entryCount - gart.takenFromTop) {
      ZtgmFreePagesFromMdl(mdl);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Entries are handed out from the top down: with 1024 entries, 10 taken and 4 pages wanted,
    // first is 1010, entries 1010 to 1013 are used and takenFromTop becomes 14.
    first = gart.entryCount - gart.takenFromTop - pages;
    if (!ZtgmGartMapMdlPages(adapter, mdl, pages, &first, coherent)) {
      ZtgmFreePagesFromMdl(mdl);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    gart.takenFromTop += pages;
    gpu = adapter->videoMemorySize + static_cast<uint64_t>(first) * kGartPageBytes;
  }
  if (cpuAddress) {
    *cpuAddress = ZtgmMapLockedPages(mdl, nullptr, KernelMode, cacheType);
    if (!*cpuAddress) {
      // The entries are withdrawn before the pages are freed, and the count drops by the same
      // number so that the next buffer can use these places.
      if (mapped) {
        ZtgmUnmapApertureSegmentPages(adapter, pages, first, 0, 0);
        gart.takenFromTop -= pages;
      }
      ZtgmFreePagesFromMdl(mdl);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  *gpuAddress = gpu;
  *mdlOut = mdl;
  return STATUS_SUCCESS;
}

// Like ZtgmAllocGartPages, but for one physically contiguous, cached block without an MDL, whose
// entries are written straight into the table. The block must not cross a 4 GB boundary, because
// the high address bits are worked out once for all pages.
NTSTATUS ZtgmAllocContiguousGart(AdapterContext* adapter, uint32_t pages, uint64_t lowest, uint64_t highest) {
  ZtgmGartBuffer& block = adapter->gartBuffers.contiguous;
  AdapterGartState& gart = adapter->gart;
  const SIZE_T bytes = static_cast<SIZE_T>(pages) * kGartPageBytes;
  // Checking for room before allocating means that no failure path here has memory to give back.
  if (gart.entryCount && (gart.takenFromTop > gart.entryCount || pages > gart.entryCount - gart.takenFromTop))
    return STATUS_INSUFFICIENT_RESOURCES;
  void* cpu = ZtgmAllocateContiguousMemory(adapter, bytes, static_cast<LONGLONG>(lowest), static_cast<LONGLONG>(highest),
                                           0, MmCached);
  if (!cpu) return STATUS_INSUFFICIENT_RESOURCES;
  block.cpu = cpu;
  block.size = static_cast<uint32_t>(bytes);
  block.physical = static_cast<uint64_t>(ZtgmGetPhysicalAddress(cpu));
  if (gart.entryCount) {
    const uint32_t first = gart.entryCount - gart.takenFromTop - pages;
    volatile uint32_t* table = gart.table + ZtgmGartLocalOffset(adapter);
    // Address bits 32 to 35 go to entry bits 24 to 27, and bits 12 to 31 to entry bits 4 to 23.
    // Physical 0x123456000 gives 0x0123456C for the first page and, 16 higher, 0x0123457C for the
    // page 4 KB further on.
    const uint32_t high = static_cast<uint32_t>((block.physical >> 32) & 0xF) << 24;
    const uint32_t base = (static_cast<uint32_t>(block.physical >> 8) & 0xFFFFF0u) | 0xC;
    ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
    for (uint32_t k = 0; k < pages; ++k) table[first + k] = (base + 16 * k) | high;
    ZtgmReleaseGartLock(&adapter->gartLockWord);
    gart.takenFromTop += pages;
    block.gpuAddress = adapter->videoMemorySize + static_cast<uint64_t>(first) * kGartPageBytes;
  }
  return STATUS_SUCCESS;
}

namespace {

// Every buffer back to the dummy page and freed, the local-memory mappings
// undone; what does not exist is skipped.
void releaseBuffers(AdapterContext* adapter) {
  ZtgmGartBufferSet& set = adapter->gartBuffers;
  // Decided before the loop, since freeBuffer clears set.ring and the comparison would then fail.
  // A ring whose memory came from elsewhere is left alone.
  const bool ringIsSystem = adapter->gpu.ring.base && adapter->gpu.ring.base == set.ring.cpu;
  ZtgmGartBuffer* buffers[] = {&set.fence, &set.hwContextSlots, &set.ring, &set.dummy, &set.display,
                               &set.coherentPage};
  for (ZtgmGartBuffer* buffer : buffers) {
    // The GART state lets go of this MDL before freeBuffer releases it; with no dummy page set,
    // ZtgmFillGartWithDummyPage returns without touching the table.
    if (buffer == &set.dummy && buffer->mdl) adapter->gart.dummyPage = nullptr;
    freeBuffer(adapter, *buffer);
  }
  if (ringIsSystem) adapter->gpu.ring = GpuRing{};
  GpuEngineState& engine = adapter->gpu.engine;
  engine.fencePage = nullptr;
  engine.fencePageGpu = 0;
  engine.slotBuffer = nullptr;
  engine.slotBufferGpu = 0;
  engine.defaultImageGpu = 0;
  if (set.defaultStateCpu) ZtgmUnmapMemory(adapter, set.defaultStateCpu);
  if (set.shaderArea) ZtgmUnmapMemory(adapter, set.shaderArea);
  set.defaultStateCpu = nullptr;
  set.shaderArea = nullptr;

  ZtgmGartBuffer& block = set.contiguous;
  // This block has no MDL, so its CPU address shows whether it exists, and freeBuffer cannot be
  // used for it.
  if (block.cpu) {
    const uint32_t pages = block.size / kGartPageBytes;
    AdapterGartState& gart = adapter->gart;
    if (gart.entryCount && block.gpuAddress >= adapter->videoMemorySize) {
      ZtgmGartUnmapPages(adapter, pages, static_cast<uint32_t>((block.gpuAddress - adapter->videoMemorySize) / kGartPageBytes),
                         0, 0);
      gart.takenFromTop = gart.takenFromTop > pages ? gart.takenFromTop - pages : 0;
    }
    ZtgmFreeContiguousMemory(adapter, block.cpu, block.size, MmCached);
    block = ZtgmGartBuffer{};
  }
}

// The order of the allocations fixes the GART layout, as each buffer lands below the one before
// it. On failure it returns at once and leaves what it has taken recorded in the set, for
// ZtgmInitGartBuffers to release.
NTSTATUS initBuffers(AdapterContext* adapter) {
  ZtgmGartBufferSet& set = adapter->gartBuffers;
  const bool chip14 = adapter->genericChipId == kChipIntegrated;
  const bool qtDriver = (adapter->featureFlags & kGartForceWriteFlag) != 0;

  if (chip14 && adapter->osVersion == kOsWindows7) {
    const uint64_t highest = contiguousHighest(adapter);
    if (highest) {
      const NTSTATUS status = ZtgmAllocContiguousGart(adapter, kContiguousBlockBytes / kGartPageBytes, 0, highest);
      if (status != STATUS_SUCCESS) {
        set.contiguous = ZtgmGartBuffer{};
        return status;
      }
    }
  }
  NTSTATUS status = allocBuffer(adapter, set.coherentPage, kCoherentPageBytes, true);
  if (status != STATUS_SUCCESS) return status;

  if (!(chip14 && qtDriver)) {
    status = allocBuffer(adapter, set.fence, kFenceBufferBytes, false);
    if (status != STATUS_SUCCESS) return status;
    std::memset(set.fence.cpu, 0, kFenceBufferBytes);
    uint32_t* words = static_cast<uint32_t*>(set.fence.cpu);
    for (uint32_t i = 0; i < kFenceFilledDwords; ++i) words[i] = kFenceFillWord;
    adapter->gpu.engine.fencePage = static_cast<uint8_t*>(set.fence.cpu);
    adapter->gpu.engine.fencePageGpu = static_cast<uint32_t>(set.fence.gpuAddress);
    const PPFN_NUMBER pfns = MmGetMdlPfnArray(set.fence.mdl);
    // The pages need not be physically adjacent, so the third and fourth are looked up separately
    // in the MDL's page array (indexes 2 and 3) rather than computed from the first. The fence
    // buffer therefore has to span at least four pages.
    set.fencePage3Physical = static_cast<uint64_t>(pfns[2]) * kGartPageBytes;
    set.fencePage4Physical = static_cast<uint64_t>(pfns[3]) * kGartPageBytes;
    if (adapter->shareBuffer) {
      const uint32_t gpu = static_cast<uint32_t>(set.fence.gpuAddress);
      std::memcpy(adapter->shareBuffer + kShareFenceGpuAddressByte, &gpu, sizeof(gpu));
    }
  }

  status = allocBuffer(adapter, set.hwContextSlots, kHwContextSlotBufferBytes, false);
  if (status != STATUS_SUCCESS) return status;
  adapter->gpu.engine.slotBuffer = static_cast<uint32_t*>(set.hwContextSlots.cpu);
  adapter->gpu.engine.slotBufferGpu = static_cast<uint32_t>(set.hwContextSlots.gpuAddress);

  // On chip 14 the ring is not set up here, and adapter->gpu.ring is left as it was.
  if (!chip14) {
    status = allocBuffer(adapter, set.ring, kSystemRingBytes, false);
    if (status != STATUS_SUCCESS) return status;
    GpuRing& ring = adapter->gpu.ring;
    ring.base = static_cast<uint32_t*>(set.ring.cpu);
    ring.gpuAddress = static_cast<uint32_t>(set.ring.gpuAddress);
    ring.sizeDwords = kSystemRingBytes / 4;
  }

  status = allocBuffer(adapter, set.dummy, kDummyPageBytes, false);
  if (status != STATUS_SUCCESS) return status;
  // From here on ZtgmFillGartWithDummyPage has a page to point unused entries at; before this it
  // does nothing.
  adapter->gart.dummyPage = set.dummy.mdl;
  adapter->gart.dummyPagePhysical = static_cast<uint64_t>(MmGetMdlPfnArray(set.dummy.mdl)[0]) * kGartPageBytes;

  return carveLocalMemory(adapter);
}

}  // namespace

// A failed start gives back what it took: the graphics kernel does not stop
// an adapter whose start failed.
NTSTATUS ZtgmInitGartBuffers(AdapterContext* adapter) {
  const NTSTATUS status = initBuffers(adapter);
  if (status != STATUS_SUCCESS) releaseBuffers(adapter);
  return status;
}

void ZtgmReservePackedPixelScanOut(AdapterContext* adapter) {
  uint32_t (&reserved)[4][2] = adapter->gpu.reservedScanOut;
  // Cleared first, so that each early return leaves offsets of 0, meaning nothing is reserved.
  for (auto& pair : reserved) pair[0] = pair[1] = 0;
  if (!(adapter->featureByte & kFeaturePackedPixel)) return;
  constexpr uint32_t kPlaces = 2 * kPackedPixelScanOutOutputs;
  uint32_t places[kPlaces];
  // A non-zero first offset means the places are already chosen; they are taken over as they are
  // and availableMemory does not change.
  if (adapter->packedPixelOffsets[0]) {
    for (uint32_t i = 0; i < kPlaces; ++i) places[i] = adapter->packedPixelOffsets[i];
  } else {
    // Works on a local copy, so running out of room halfway leaves availableMemory and the
    // reserved offsets untouched.
    uint32_t top = adapter->availableMemory;
    for (uint32_t i = 0; i < kPlaces; ++i) {
      const uint32_t bytes = kPackedPixelScanOutBytes[i % kPackedPixelScanOutOutputs];
      if (top < bytes) return;
      // Rounds down to the alignment, which must be a power of two for this mask. With an
      // alignment of 0x1000, 0xDC00 would become 0xD000.
      top = (top - bytes) & ~(kPackedPixelScanOutAlign - 1);
      places[i] = top;
    }
    adapter->availableMemory = top;
  }
  for (uint32_t o = 0; o < kPackedPixelScanOutOutputs; ++o)
    for (uint32_t b = 0; b < 2; ++b) reserved[o][b] = places[b * kPackedPixelScanOutOutputs + o];
}

void ZtgmFillGartWithDummyPage(AdapterContext* adapter) {
  AdapterGartState& gart = adapter->gart;
  if (!gart.dummyPage || !gart.table) return;
  const uint32_t value =
      (static_cast<uint32_t>(MmGetMdlPfnArray(gart.dummyPage)[0]) & kGartPageMask) * 16 + kGartEntryValid;
  volatile uint32_t* table = gart.table + ZtgmGartLocalOffset(adapter);
  // Stops below the entries held by the buffers, which must keep their mappings: with 1024 entries
  // and 22 taken, 0 to 1001 are written. If the count ever exceeded the table, end would be 0
  // rather than wrap.
  const uint32_t end = gart.takenFromTop < gart.entryCount ? gart.entryCount - gart.takenFromTop : 0;
  for (uint32_t i = 0; i < end; ++i) table[i] = value;
}

void ZtgmFreeGartBuffers(AdapterContext* adapter) {
  // The engine may still be reading the ring or writing fences, so it has to be idle before these
  // pages are unmapped and freed.
  ZtgmWaitForEngineIdle(adapter);
  releaseBuffers(adapter);
}
