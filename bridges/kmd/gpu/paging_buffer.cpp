// BuildPagingBuffer: transfers and fills as 2D-engine and DMA-copy commands
// with their flush and invalidate sequence, aperture mapping through the
// GART, and the paging statistics.
#include "gpu/paging_buffer.h"

#include <cstring>
#include <initializer_list>

#include "adapter/adapter_lifecycle.h"
#include "adapter/chip_id.h"
#include "gpu/gart_buffers.h"
#include "gpu/gpu_neighbours.h"

namespace {

// These sizes must match the dwords written per command: 12 dwords for a fill or a swizzling blit,
// 3 for a copy packet. The room checks divide or compare DmaSize with them, so a command that
// grows without its constant would run past the DMA buffer.
constexpr uint32_t kFillCommandBytes = 48;
constexpr uint32_t kSwizzleCommandBytes = 48;
constexpr uint32_t kCopyPacketBytes = 12;
constexpr uint32_t kCopyChunkBytes = 0x80000;
constexpr uint32_t kFillPagesPerCommand = 2048;
constexpr uint32_t kPageBytes = 4096;

constexpr uint32_t kAllocationTiled = 0x80;
constexpr uint32_t kAllocationPrivateDmaBuffer = 0x20000;
// Two bits, tested with a plain AND, so either one set is enough to select the single-adapter
// path.
constexpr uint32_t kAllocationSingleAdapterGart = 0x3000;

// Adds through memcpy because the counter is reached by byte offset, which avoids aliasing and
// alignment assumptions about the block.
void count(AdapterContext* adapter, uint32_t offset, uint64_t amount) {
  uint64_t v;
  std::memcpy(&v, adapter->gpu.statisticsBlock + offset, 8);
  v += amount;
  std::memcpy(adapter->gpu.statisticsBlock + offset, &v, 8);
}

// Surface descriptor of the 2D engine.
uint32_t surfaceDescriptor(const KmdAllocation* allocation, bool tiled) {
  // Every depth other than 16 bits gets format 0x50. A tiled 16-bit surface with pitch 0x800 gives
  // 0x1000000 | 0x520000 | 0x800 = 0x1520800; pitch bits above the low 16 are dropped.
  const uint32_t format = allocation->bitsPerElement == 16 ? 0x52u : 0x50u;
  return (tiled ? 0x1000000u : 0u) | format << 16 | (allocation->pitch & 0xFFFFu);
}

// The 112-byte record of a paging DMA buffer.
void writePrivateData(DXGKARG_BUILDPAGINGBUFFER* args) {
  // Needs pDmaBuffer still at the start of this pass, since word 0 keeps its low 32 bits; call it
  // before any command is written. The caller has checked the size, otherwise the unsigned
  // subtraction below would wrap.
  auto* record = static_cast<uint32_t*>(args->pDmaBufferPrivateData);
  record[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(args->pDmaBuffer));
  record[1] = 0;
  record[3] = 8;
  record[7] = 0;
  args->pDmaBufferPrivateData = static_cast<uint8_t*>(args->pDmaBufferPrivateData) + kPagingPrivateDataBytes;
  args->DmaBufferPrivateDataSize -= kPagingPrivateDataBytes;
}

// Moves the DMA pointer past what was written.
void advance(DXGKARG_BUILDPAGINGBUFFER* args, uint32_t* end) {
  // The length is taken from the old pDmaBuffer, so it has to be computed before the pointer
  // moves.
  const uint32_t bytes = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(end) - static_cast<uint8_t*>(args->pDmaBuffer));
  args->pDmaBuffer = end;
  args->DmaSize -= bytes;
}

// The checks a swizzling transfer must pass; each failure is reported.
bool swizzleAllowed(const DXGK_BUILDPAGINGBUFFER_TRANSFER& t, const KmdAllocation* allocation) {
  // A failed check does not fail the paging operation: ZtgBuildPagingBuffer then passes swizzle as
  // false and the transfer becomes a plain linear copy. The checks do not stop at the first
  // failure, so one call can print several messages.
  bool ok = true;
  if (allocation->resource && allocation->bitsPerElement != 16 && allocation->bitsPerElement != 32) {
    ZTG_PRINT(0, "Unsupported resource paging with Swizzle/Unswizzle flag!!!\n");
    ok = false;
  }
  if (!(allocation->flags & kAllocationTiled)) {
    ZTG_PRINT(0, "Paging non-tiled allocation with Swizzle/Unswizzle flag!!!\n");
    ok = false;
  }
  // The blit in buildTransfer covers the full width and height of the allocation in one command,
  // so it cannot express a part of it.
  if (t.TransferOffset != 0 || t.TransferSize != allocation->size) {
    ZTG_PRINT(0, "Partial paging transfer with Swizzle/Unswizzle flag!!!\n");
    ok = false;
  }
  // One surface takes alignedHeight * pitch bytes; a larger allocation must hold something beyond
  // it. With 1024 rows of 4096 bytes, the surface is 4 MiB and a 5 MiB allocation is refused. The
  // cast keeps the product from overflowing 32 bits.
  if (allocation->resource &&
      static_cast<uint64_t>(allocation->alignedHeight) * allocation->pitch < allocation->size) {
    ZTG_PRINT(0, "Paging allocation with more than one subresource !!!\n");
    ok = false;
  }
  return ok;
}

// Fills whole pages from MultipassOffset onwards, one rectangle per command. When the buffer runs
// out, the offset stays where it got to and the insufficient-buffer status makes the graphics
// kernel call again with more room, so the fill resumes there.
NTSTATUS buildFill(AdapterContext* working, DXGKARG_BUILDPAGINGBUFFER* args) {
  const DXGK_BUILDPAGINGBUFFER_FILL& f = args->Fill;
  count(working, kPagingStatFills, 1);
  count(working, kPagingStatFillBytes, f.FillSize);
  uint32_t room = args->DmaSize / kFillCommandBytes;
  if (room == 0) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  auto* cursor = static_cast<uint32_t*>(args->pDmaBuffer);
  const uint32_t target = static_cast<uint32_t>(f.Destination.SegmentAddress.QuadPart);
  bool complete = false;
  for (;;) {
    uint32_t pages = static_cast<uint32_t>((f.FillSize - args->MultipassOffset) / kPageBytes);
    if (pages == 0) {
      complete = true;
      break;
    }
    // The cap keeps the page count inside its 13-bit field. A 20 MiB fill is 5120 pages and takes
    // three commands of 2048, 2048 and 1024 pages.
    if (pages > kFillPagesPerCommand) pages = kFillPagesPerCommand;
    // Each page is one row: the last word holds the height in pages above a width of 0x400, and
    // 1024 elements of 4 bytes make 4096. 0x501000 is the value surfaceDescriptor gives for a
    // linear surface of that pitch.
    const uint32_t words[12] = {0x25006810u, f.FillPattern, 0x25006804u, 0xFFFFFFFFu,
                                0x25016808u, 0xFFFFFFFFu,   0xFFFFFFFFu, 0x11F0A780u,
                                target + args->MultipassOffset, 0x501000u, 0u, (pages & 0x1FFFu) << 13 | 0x400u};
    std::memcpy(cursor, words, sizeof(words));
    cursor += 12;
    args->MultipassOffset += pages * kPageBytes;
    // Tested before the room count, so a fill whose last command uses the last free slot still
    // ends as complete.
    if (args->MultipassOffset >= f.FillSize) {
      complete = true;
      break;
    }
    if (--room == 0) break;
  }
  advance(args, cursor);
  if (!complete) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  // Zero marks a fresh operation, so it is restored only on completion.
  args->MultipassOffset = 0;
  return STATUS_SUCCESS;
}

// Writes either one swizzling blit or a run of linear copy packets, resumed through
// MultipassOffset like a fill. A true swizzle requires a non-null allocation, which the caller has
// tested.
NTSTATUS buildTransfer(AdapterContext* adapter, AdapterContext* working, DXGKARG_BUILDPAGINGBUFFER* args,
                       bool swizzle) {
  const DXGK_BUILDPAGINGBUFFER_TRANSFER& t = args->Transfer;
  const auto* allocation = static_cast<const KmdAllocation*>(t.hAllocation);
  // A segment id of 0 means there is no invisible segment; without the first test, a source in
  // segment 0 would be counted as one.
  const bool invisibleSource = working->gpu.invisibleSegmentId && t.Source.SegmentId == working->gpu.invisibleSegmentId;
  count(working, invisibleSource ? kPagingStatInvisibleTransfers : kPagingStatTransfers, 1);
  count(working, invisibleSource ? kPagingStatInvisibleTransferBytes : kPagingStatTransferBytes, t.TransferSize);
  const uint32_t source = static_cast<uint32_t>(t.Source.SegmentAddress.QuadPart);
  const uint32_t target = static_cast<uint32_t>(t.Destination.SegmentAddress.QuadPart);
  auto* cursor = static_cast<uint32_t*>(args->pDmaBuffer);

  // The flush covers the whole target range, so it goes out on the first pass only. If no copy
  // packet fits behind it, the offset is still 0 and the next call writes the flush again.
  if (args->MultipassOffset == 0 && allocation) {
    if (args->DmaSize < kPagingFlushBytes) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
    cursor = ZtgmEmitPagingFlush(adapter, cursor, target, static_cast<uint32_t>(t.TransferSize));
    advance(args, cursor);
  }

  if (swizzle) {
    if (args->DmaSize < kSwizzleCommandBytes) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
    const bool toTiled = (t.Flags & DXGK_TRANSFERFLAGS_SWIZZLE) != 0;
    const bool fromTiled = (t.Flags & DXGK_TRANSFERFLAGS_UNSWIZZLE) != 0;
    const uint32_t words[12] = {0x25006804u,
                                0xFFFFFFFFu,
                                0x25006820u,
                                0xFFFFFFFFu,
                                0x11CCB100u,
                                target,
                                surfaceDescriptor(allocation, toTiled),
                                source,
                                surfaceDescriptor(allocation, fromTiled),
                                0u,
                                0u,
                                (allocation->height & 0x1FFFu) << 13 | (allocation->width & 0x1FFFu)};
    std::memcpy(cursor, words, sizeof(words));
    advance(args, cursor + 12);
    args->MultipassOffset = 0;
    return STATUS_SUCCESS;
  }

  // Computed after the flush, because advance has already taken those bytes off DmaSize.
  uint32_t room = args->DmaSize / kCopyPacketBytes;
  if (room == 0) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  // The copy engine moves multiples of 32 bytes; a short last chunk is
  // rounded up only while that stays inside the allocation. Otherwise the
  // last 32 bytes of the transfer are copied again, ending exactly at its end.
  uint64_t limit = UINT64_MAX;
  // Bytes from the start of this transfer to the end of the allocation. Without an allocation
  // there is no known end, so rounding up is unrestricted.
  if (allocation) limit = allocation->size > t.TransferOffset ? allocation->size - t.TransferOffset : 0;
  bool complete = false;
  while (room--) {
    const uint64_t remaining = t.TransferSize - args->MultipassOffset;
    if (remaining == 0) {
      complete = true;
      break;
    }
    uint32_t start = args->MultipassOffset;
    uint32_t bytes = kCopyChunkBytes;
    if (remaining < kCopyChunkBytes) {
      bytes = (static_cast<uint32_t>(remaining) + 31u) & ~31u;
      // Take a transfer of 0x80010 bytes that ends with its allocation. The first chunk moves
      // 0x80000, 16 bytes remain and round up to 32, but 0x80020 exceeds the limit. The start
      // steps back to 0x7FFF0, and 32 bytes end exactly at 0x80010.
      if (start + static_cast<uint64_t>(bytes) > limit) {
        if (t.TransferSize >= 32) {
          start = static_cast<uint32_t>(t.TransferSize) - 32u;
          bytes = 32;
        } else {
          bytes = static_cast<uint32_t>(remaining);
        }
      }
    }
    // The byte count sits above the low four bits; a full chunk gives 0x30800004. Its maximum of
    // 0x80000 stays clear of the header's top bits.
    cursor[0] = 0x30000004u | bytes << 4;
    cursor[1] = source + start;
    cursor[2] = target + start;
    cursor += 3;
    // Progress after the last chunk is set to the transfer size instead of adding the packet's
    // bytes, which may have been rounded up or may repeat earlier ones.
    args->MultipassOffset = remaining < kCopyChunkBytes ? static_cast<uint32_t>(t.TransferSize)
                                                        : args->MultipassOffset + kCopyChunkBytes;
    if (args->MultipassOffset >= t.TransferSize) {
      complete = true;
      break;
    }
  }
  advance(args, cursor);
  if (!complete) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  args->MultipassOffset = 0;
  return STATUS_SUCCESS;
}

// Maps the pages through the GART or an aperture segment and, for a private DMA buffer, also into
// kernel address space. A failed kernel mapping is only printed; the returned status depends on
// the GART or segment mapping alone.
NTSTATUS mapAperture(AdapterContext* adapter, AdapterContext* working, const KmdContext* pagingContext,
                     DXGKARG_BUILDPAGINGBUFFER* args) {
  DXGK_BUILDPAGINGBUFFER_MAPAPERTURESEGMENT& m = args->MapApertureSegment;
  auto* allocation = static_cast<KmdAllocation*>(m.hAllocation);
  count(working, kPagingStatApertureOps, 1);
  if (allocation && (allocation->flags & kAllocationPrivateDmaBuffer)) {
    if (allocation->privateStreamAddress) ZTG_PRINT(0, "Private DMA Buffer Maped again!!!!\n");
    allocation->privateStreamAddress = ZtgmMapLockedPages(m.pMdl, nullptr, KernelMode, MmNonCached);
    // Stored as page plus one so that 0 can mean no mapping; offset 0 is kept as 1. unmapAperture
    // subtracts the one again.
    allocation->privateStreamPage = allocation->privateStreamAddress ? static_cast<uint32_t>(m.OffsetInPages) + 1 : 0;
    if (!allocation->privateStreamAddress) ZTG_PRINT(0, "MmMap Private DMA Buffer Failed!!!!\n");
  }
  const ULONG coherent = (m.Flags & DXGK_MAPAPERTUREFLAGS_CACHECOHERENT) ? 1u : 0u;
  const ULONG pages = static_cast<ULONG>(m.NumberOfPages);
  ULONG first = static_cast<ULONG>(m.OffsetInPages);
  const bool singleAdapter = allocation && (allocation->flags & kAllocationSingleAdapterGart);
  BOOLEAN ok;
  // Among linked adapters, a single-adapter allocation is mapped on the working adapter alone,
  // provided there is a paging context; everything else goes through the GART of the adapter
  // passed in.
  if (ZtgmLinkedAdapterCount(adapter) > 1) {
    if (pagingContext && singleAdapter)
      ok = ZtgmMapApertureSegmentPages(working, m.pMdl, pages, first, m.MdlOffset, coherent);
    else
      ok = ZtgmGartMapPages(adapter, m.pMdl, pages, &first, coherent);
  } else {
    const uint32_t chainIndex = pagingContext ? pagingContext->engineAffinity - 1 : 0;
    // A segment mapping on the chain member is chosen only when the MDL offset is non-zero too.
    // Both branches mark the adapter concerned as having a changed GART.
    if (chainIndex != 0 && m.MdlOffset != 0) {
      AdapterContext* member = ZtgmFindAdapter(adapter, chainIndex);
      ok = ZtgmMapApertureSegmentPages(member, m.pMdl, pages, first, m.MdlOffset, coherent);
      member->flags |= kAdapterFlagGartChanged;
    } else {
      ok = ZtgmGartMapPages(adapter, m.pMdl, pages, &first, coherent);
      working->flags |= kAdapterFlagGartChanged;
    }
  }
  // 0xFFFFFFFF is negative as an NTSTATUS, so it counts as a failure.
  return ok ? STATUS_SUCCESS : static_cast<NTSTATUS>(0xFFFFFFFFu);
}

NTSTATUS unmapAperture(AdapterContext* adapter, AdapterContext* working, const KmdContext* pagingContext,
                       DXGKARG_BUILDPAGINGBUFFER* args) {
  const DXGK_BUILDPAGINGBUFFER_UNMAPAPERTURESEGMENT& u = args->UnmapApertureSegment;
  auto* allocation = static_cast<KmdAllocation*>(u.hAllocation);
  count(working, kPagingStatApertureOps, 1);
  const ULONG pages = static_cast<ULONG>(u.NumberOfPages);
  const ULONG first = static_cast<ULONG>(u.OffsetInPages);
  // The kernel mapping of a private stream in these pages dies with them:
  // Render and Patch must not write through it once the pages are freed.
  if (allocation && allocation->privateStreamAddress && allocation->privateStreamPage) {
    const uint64_t page = allocation->privateStreamPage - 1;
    // Subtracting after the lower-bound test avoids overflow in offset plus count. A stored value
    // of 11 is page 10; unmapping 4 pages from 8 gives 2 < 4, so the mapping is forgotten, while
    // unmapping from 12 leaves it.
    if (page >= u.OffsetInPages && page - u.OffsetInPages < u.NumberOfPages) {
      allocation->privateStreamAddress = nullptr;
      allocation->privateStreamPage = 0;
    }
  }
  const auto dummy = static_cast<uint64_t>(u.DummyPage.QuadPart);
  const auto high = static_cast<UCHAR>(dummy >> 32);
  // Same condition as the linked case of mapAperture, so the pages are removed through the path
  // that mapped them.
  if (ZtgmLinkedAdapterCount(adapter) > 1 && pagingContext && allocation &&
      (allocation->flags & kAllocationSingleAdapterGart)) {
    ZtgmUnmapApertureSegmentPages(working, pages, first, dummy, high);
  } else {
    ZtgmGartUnmapPages(adapter, pages, first, dummy, high);
  }
  return STATUS_SUCCESS;
}

}  // namespace

// Finds the highest bit, from 8 up, in which the start and the exclusive end differ, and keeps the
// bits above it. For a = 0x1000 and size = 0x300 the difference is 0x300, the highest bit is 9 and
// the mask is 0xFFFFFC00, covering 0x1000 to 0x13FF.
uint32_t ZtgmRangeMask(uint32_t a, uint32_t size) {
  const uint32_t differ = (a + size) ^ (a & ~0xFFu);
  for (int n = 31; n >= 8; --n) {
    // Bit 31 is handled apart because shifting a 32-bit value by 32 is undefined; the mask is then
    // 0, which matches every address.
    if (differ & (1u << n)) return n == 31 ? 0u : 0xFFFFFFFFu << (n + 1);
  }
  return 0xFFFFFF00u;
}

// Does not check room: the caller must have kPagingFlushBytes free, which is the longer, 38-dword
// form. All range commands share one address and mask, so the range touched may be wider than the
// one asked for.
uint32_t* ZtgmEmitPagingFlush(AdapterContext* adapter, uint32_t* cursor, uint32_t a, uint32_t size) {
  *cursor++ = 0x54002806u;
  *cursor++ = 0x5400280Au;
  *cursor++ = 0x54003406u;
  if (adapter->genericChipId == kChipKorvu) {
    // One atomic increment supplies the number for both words below, so they carry the same value.
    // Only 16 bits are kept, so it returns to 0 after 0xFFFF.
    const uint32_t n = static_cast<uint32_t>(ZtgmAtomicIncrement(&adapter->gpu.syncCounter)) & 0xFFFFu;
    const uint32_t e = g_ztEngineCode & 0xFu;
    *cursor++ = (0x2200u | e) << 17 | n;
    *cursor++ = 0x44010000u | e << 17 | n;
  } else {
    *cursor++ = 0x55000008u;
    *cursor++ = 1;
    *cursor++ = 0x55360004u;
    *cursor++ = 1;
    *cursor++ = 0x18040000u;
  }
  const uint32_t m = ZtgmRangeMask(a, size);
  for (uint32_t header : {0x56002804u, 0x56003404u, 0x56002820u}) {
    *cursor++ = header;
    *cursor++ = a;
    *cursor++ = m;
  }
  *cursor++ = 0x54005C01u;
  for (uint32_t header : {0x56002818u, 0x56003418u, 0x56002808u, 0x56003408u, 0x56002848u, 0x56003448u}) {
    *cursor++ = header;
    *cursor++ = a;
    *cursor++ = m;
  }
  *cursor++ = 0x55004802u;
  *cursor++ = a;
  return cursor;
}

// Picks the adapter to work on, then dispatches by operation. Transfers and fills write commands
// and may return the insufficient-buffer status to be called again; aperture operations act at
// once and write no commands here.
NTSTATUS ZtgBuildPagingBuffer(const HANDLE hAdapter, DXGKARG_BUILDPAGINGBUFFER* args) {
  ZTG_PRINT(2, "ZtgBuildPagingBuffer() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  const auto* pagingContext = static_cast<const KmdContext*>(args->hSystemContext);
  AdapterContext* working = adapter;
  if (pagingContext) {
    // The affinity counts from one: 1 is the adapter passed in, 2 becomes chain index 1 and is
    // looked up. Without a system context the adapter itself is used.
    const uint32_t chainIndex = pagingContext->engineAffinity - 1;
    if (chainIndex != 0) {
      ZTG_PRINT(2, "ZtgBuildPagingBuffer() happens on second card.\n");
      working = ZtgmFindAdapter(adapter, chainIndex);
    }
  }
  count(working, kPagingStatCalls, 1);

  switch (args->Operation) {
    case DXGK_OPERATION_TRANSFER:
    case DXGK_OPERATION_FILL: {
      const bool fill = args->Operation == DXGK_OPERATION_FILL;
      // An empty request succeeds before the buffer is examined, so it uses no DMA space or
      // private data.
      if ((fill ? args->Fill.FillSize : args->Transfer.TransferSize) == 0) return STATUS_SUCCESS;
      if (args->DmaSize == 0) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
      if (args->pDmaBufferPrivateData) {
        if (args->DmaBufferPrivateDataSize < kPagingPrivateDataBytes) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
        // Has to come before buildFill and buildTransfer, which move pDmaBuffer.
        writePrivateData(args);
      }
      if (fill) return buildFill(working, args);
      const auto* allocation = static_cast<const KmdAllocation*>(args->Transfer.hAllocation);
      const bool swizzle = (args->Transfer.Flags & (DXGK_TRANSFERFLAGS_SWIZZLE | DXGK_TRANSFERFLAGS_UNSWIZZLE)) &&
                           allocation && swizzleAllowed(args->Transfer, allocation);
      return buildTransfer(adapter, working, args, swizzle);
    }
    // These operations are accepted without writing any command.
    case DXGK_OPERATION_DISCARD_CONTENT:
    case DXGK_OPERATION_READ_PHYSICAL:
    case DXGK_OPERATION_WRITE_PHYSICAL:
    case DXGK_OPERATION_SPECIAL_LOCK_TRANSFER:
      return STATUS_SUCCESS;
    case DXGK_OPERATION_MAP_APERTURE_SEGMENT:
      return mapAperture(adapter, working, pagingContext, args);
    case DXGK_OPERATION_UNMAP_APERTURE_SEGMENT:
      return unmapAperture(adapter, working, pagingContext, args);
    default:
      break;
  }
  return STATUS_INVALID_PARAMETER;
}
