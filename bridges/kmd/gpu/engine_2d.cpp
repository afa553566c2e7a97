// The 2D engine's packet encoders, the DMA writer that present and RenderKm
// share, and the two 8-bit palettised presents: the overlap copy of a
// surface onto itself and the colour fill done as 16-bit pixels.
#include "gpu/engine_2d.h"

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/render_patch.h"

namespace {

constexpr uint32_t kSyncCodes[5] = {12, 13, 14, 15, 4};
// Format codes the 2D engine cannot read or write.
constexpr uint32_t kNot2D[] = {2, 6, 10, 16, 26, 34, 40, 41, 53, 54, 123, 125};

constexpr uint32_t kFillWord = 0x11F0A780u;
constexpr uint32_t kCopyWord = 0x11CCB100u;
constexpr uint32_t kFormat16Lanes = 0x55;
constexpr uint32_t kFormat32Overlap = 0x50;
constexpr uint32_t kMaskUpperLane = 0xFF00FF00u;
constexpr uint32_t kMaskLowerLane = 0x00FF00FFu;

}  // namespace

// The count is stored less one, so it must be 1 to 256; a 0 would wrap to 0xFF and read as 256.
// Wider block and index values are cut to 5 and 8 bits.
uint32_t ZtgmRegPacketHeader(uint32_t flag, uint32_t count, uint32_t block, uint32_t index) {
  return 0x24000000u | (flag & 1) << 24 | ((count - 1) & 0xFF) << 16 | (block & 0x1F) << 10 | (index & 0xFF) << 2;
}

uint32_t Ztgm2DRegPacketHeader(uint32_t count, uint32_t block, uint32_t index) {
  return ZtgmRegPacketHeader(1, count, block, index);
}

// The index picks the code from kSyncCodes: index 4, bit 1 and value 3 give 0x44090003. The value
// is cut to 16 bits.
uint32_t ZtgmCounterPacketHeader(uint32_t index, uint32_t bit, uint32_t value) {
  // An index past the table names no code (0).
  const uint32_t code = index < 5 ? kSyncCodes[index] : 0;
  return 0x44000000u | (code & 0xF) << 17 | (bit & 1) << 16 | (value & 0xFFFF);
}

// The smallest n with 2^n >= x: 1 gives 0, 5 and 8 both give 3, and 0 gives -1. The 64-bit shift
// lets values above 0x80000000 reach 32.
int32_t ZtgmCeilLog2(uint32_t x) {
  if (x == 0) return -1;
  int32_t n = 0;
  while (n < 32 && (uint64_t{1} << n) < x) ++n;
  return n;
}

// Works by exclusion, so a code missing from the list, even an unknown one, counts as a 2D format.
BOOLEAN ZtgmIs2DFormat(uint32_t format) {
  for (uint32_t f : kNot2D)
    if (f == format) return FALSE;
  return TRUE;
}

// Rotations 2 to 4 become 1 to 3 in the top two bits; any other value means no rotation bits.
uint32_t ZtgmRotationBits(uint32_t rotation) {
  switch (rotation) {
    case 2: return 0x40000000u;
    case 3: return 0x80000000u;
    case 4: return 0xC0000000u;
    default: return 0;
  }
}

// A tiled surface of format 0x55 and pitch 2048 gives 0x01550800. A pitch above 65535 loses its
// upper bits.
uint32_t Ztgm2DDescriptor(uint32_t tiled, uint32_t format, uint32_t pitch) {
  return (tiled & 1) << 24 | (format & 0xFF) << 16 | (pitch & 0xFFFF);
}

// The narrow form has 12 bits for each coordinate, so 4096 would wrap to 0; the wide form has 16.
// The form must match the command word in front of it.
uint32_t Ztgm2DPoint(int32_t x, int32_t y, bool wide) {
  const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  return wide ? (uy << 16 | (ux & 0xFFFF)) : ((uy & 0xFFF) << 13 | (ux & 0xFFF));
}

// Narrow sizes have 13 bits each, one more than narrow points: 640 x 480 gives 0x3C0280.
uint32_t Ztgm2DSize(uint32_t width, uint32_t height, bool wide) {
  return wide ? (height << 16 | (width & 0xFFFF)) : ((height & 0x1FFF) << 13 | (width & 0x1FFF));
}

// Clears bits 26 and 29 and sets bits 27, 28 and 30, which turns the fill word 0x11F0A780 into
// 0x59F0A780.
uint32_t Ztgm2DWideWord(uint32_t word) { return (word & 0xDBFFFFFFu) | 0x58000000u; }

// ---------------------------------------------------------------- writer
void Ztgm2DPut(Dma2DWriter* w, uint32_t value) { *w->write++ = value; }

// In bytes from base, the unit that patch and split offsets use.
uint32_t Ztgm2DOffset(const Dma2DWriter* w) {
  return static_cast<uint32_t>(reinterpret_cast<uint8_t*>(w->write) - w->base);
}

void Ztgm2DPutAddress(Dma2DWriter* w, uint32_t allocationIndex, uint32_t slot, uint32_t driverId,
                      uint32_t allocationOffset, bool target) {
  // A zero holds the place until the address is patched in; the patch entry must therefore name
  // the dword just written.
  Ztgm2DPut(w, 0);
  Ztgm2DPatchDword(w, w->write - 1, allocationIndex, slot, driverId, allocationOffset, target);
}

// Appends one patch entry without checking for room, so the caller must have enough entries left.
// The dword must lie in the buffer that starts at base, since its offset is taken from there.
void Ztgm2DPatchDword(Dma2DWriter* w, const uint32_t* dword, uint32_t allocationIndex, uint32_t slot,
                      uint32_t driverId, uint32_t allocationOffset, bool target) {
  D3DDDI_PATCHLOCATIONLIST* e = w->patch++;
  *e = D3DDDI_PATCHLOCATIONLIST{};
  e->AllocationIndex = allocationIndex;
  e->Value = slot;
  e->DriverId = driverId;
  e->AllocationOffset = allocationOffset;
  e->PatchOffset = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(dword) - w->base);
  e->SplitOffset = w->splitOffset;
  if (!w->list) return;
  DXGK_ALLOCATIONLIST& entry = w->list[allocationIndex];
  // Bit 0 marks the allocation as written. When one list index is used more than once, the last
  // call decides.
  entry.Flags = target ? (entry.Flags | 1u) : (entry.Flags & ~1u);
  // An allocation that already has a segment gets its address written at once; the entry stays in
  // the list either way.
  if (DXGK_ALLOCATIONLIST_SEGMENT(&entry) != 0) PatchDmaBuffer_st(w->adapter, w->base, e, &entry);
}

bool ZtgmIsSharedPrimary(const KmdAllocation* a) {
  return a && a->standard && a->standardType == D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE;
}

// True when several adapters are linked, the target is the shared primary, and the lead adapter
// runs a surround mode with more than two views.
bool ZtgmPresentSurroundCopy(AdapterContext* adapter, const KmdAllocation* target) {
  if (ZtgmLinkedAdapterCount(adapter) <= 1 || !ZtgmIsSharedPrimary(target)) return false;
  const GpuPresentState& lead = ZtgmFindAdapter(adapter, 0)->gpu.present;
  return lead.surround && lead.viewCount > 2;
}

namespace {

KmdAllocation* listAllocation(const DXGKARG_PRESENT* p, uint32_t index) {
  if (!p->pAllocationList || p->AllocationListSize <= index) return nullptr;
  return static_cast<KmdAllocation*>(p->pAllocationList[index].hDeviceSpecificAllocation);
}

// Writing starts at the present's current DMA position, while offsets count from base, which may
// lie earlier in the buffer.
Dma2DWriter writerAt(AdapterContext* adapter, DXGKARG_PRESENT* p, uint8_t* base) {
  return Dma2DWriter{adapter, base, static_cast<uint32_t*>(p->pDmaBuffer), p->pPatchLocationListOut,
                     p->pAllocationList, 0};
}

// One 16-bit fill piece of an 8-bit fill: a byte-lane mask other than all
// ones fills one edge pixel of each 16-bit pair.
void fillPiece(Dma2DWriter* w, const KmdAllocation* target, uint32_t colour, uint32_t mask, uint32_t x, uint32_t y,
               uint32_t width, uint32_t height, uint32_t driverId, bool wide) {
  const uint32_t word = wide ? Ztgm2DWideWord(kFillWord) : kFillWord;
  if (mask == 0xFFFFFFFFu) {
    Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
    Ztgm2DPut(w, 0xFFFFFFFFu);
    Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 4));
    Ztgm2DPut(w, colour);
  } else {
    // An edge piece narrows the write mask here and sets it back to all ones at the end, so the
    // mask does not leak into later commands. A whole piece takes 12 dwords, an edge piece 14.
    Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 4));
    Ztgm2DPut(w, colour);
    Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
    Ztgm2DPut(w, mask);
  }
  Ztgm2DPut(w, Ztgm2DRegPacketHeader(2, kBlock2D, 2));
  Ztgm2DPut(w, 0xFFFFFFFFu);
  Ztgm2DPut(w, 0xFFFFFFFFu);
  Ztgm2DPut(w, word);
  Ztgm2DPutAddress(w, 2, 2, driverId, 0, true);
  Ztgm2DPut(w, Ztgm2DDescriptor(target->swizzled, kFormat16Lanes, target->pitch));
  Ztgm2DPut(w, Ztgm2DPoint(static_cast<int32_t>(x), static_cast<int32_t>(y), wide));
  Ztgm2DPut(w, Ztgm2DSize(width, height, wide));
  if (mask != 0xFFFFFFFFu) {
    Ztgm2DPut(w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
    Ztgm2DPut(w, 0xFFFFFFFFu);
  }
}

}  // namespace

NTSTATUS ZtGPresentFor8bppOverlap_mrd(KmdContext* context, DXGKARG_PRESENT* present, uint8_t* dma) {
  ZTG_PRINT(2, "ZtGPresentFor8bppOverlap_mrd() entered.\n");
  AdapterContext* adapter = context->device->adapter;
  KmdAllocation* surface = listAllocation(present, 2);
  auto* start = static_cast<uint8_t*>(present->pDmaBuffer);
  const uint8_t* end = start + present->DmaSize;
  if (!surface || !dma || dma < start || dma > end || static_cast<size_t>(end - dma) < 36 * 4) {
    ZTG_PRINT(0, "ZtGPresentFor8bppOverlap_mrd(): not enough Dma buffer.\n");
    return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  }
  // The upper half goes onto the lower half as 32-bit pixels; the 3D
  // present then reads the lower half.
  Dma2DWriter w = writerAt(adapter, present, start);
  // Moves the start to dma, while base stays at the buffer's start so that patch offsets remain
  // right.
  w.write = reinterpret_cast<uint32_t*>(dma);
  Ztgm2DPut(&w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
  Ztgm2DPut(&w, 0xFFFFFFFFu);
  Ztgm2DPut(&w, kCopyWord);
  Ztgm2DPutAddress(&w, 2, 2, 2, 0, true);
  Ztgm2DPut(&w, Ztgm2DDescriptor(surface->swizzled, kFormat32Overlap, surface->pitch));
  Ztgm2DPutAddress(&w, 1, 1, 1, 0, false);
  Ztgm2DPut(&w, Ztgm2DDescriptor(surface->swizzled, kFormat32Overlap, surface->pitch));
  Ztgm2DPut(&w, Ztgm2DPoint(0, 0, false));
  Ztgm2DPut(&w, Ztgm2DPoint(0, static_cast<int32_t>(surface->height / 2), false));
  // One 32-bit pixel carries four 8-bit ones: a 1024 x 1536 surface is copied as 256 x 768, with
  // the target starting at row 768.
  Ztgm2DPut(&w, Ztgm2DSize(surface->width / 4, surface->height / 2, false));
  // Counted from the buffer's start, so it includes whatever lies before dma as well as this copy.
  // The 3D present then goes on with the remaining room and the next free patch entry.
  const uint32_t used = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(w.write) - start);
  present->pDmaBuffer = w.write;
  present->DmaSize -= used;
  present->pPatchLocationListOut = w.patch;
  return ZtGPresent3D_mrd(context, present, start);
}

// Fills byte pixels in 16-bit units: a whole piece for the aligned middle and a masked piece for
// an odd left or right edge. Bytes 3 to 7 become the upper lane of unit 1, then units 2 and 3.
NTSTATUS ZtGColorFillfor8bpp_mrd(KmdContext* context, DXGKARG_PRESENT* present) {
  ZTG_PRINT(2, "ZtGColorFillfor8bpp_mrd() entered.\n");
  AdapterContext* adapter = context->device->adapter;
  KmdAllocation* target = listAllocation(present, 2);
  if (!target) return STATUS_INVALID_HANDLE;
  auto* base = static_cast<uint8_t*>(present->pDmaBuffer);
  const uint8_t* end = base + present->DmaSize;
  const bool surround = ZtgmPresentSurroundCopy(adapter, target);
  const uint32_t copies = surround ? 2 : 1;
  // The worst case for one rectangle is a whole piece and two edge pieces: 12 + 14 + 14 = 40
  // dwords, or 160 bytes, doubled when the fill is written twice.
  const uint32_t room = 160 * copies;
  // Repeats the palette index in both bytes of a 16-bit pixel: 0x2A becomes 0x2A2A.
  const uint32_t colour = present->Color * 0x101u;
  const uint32_t count = present->SubRectCnt ? present->SubRectCnt : 1;
  Dma2DWriter w = writerAt(adapter, present, base);
  NTSTATUS status = STATUS_SUCCESS;
  // Starts at the rectangle where an earlier pass ran out of room.
  for (uint32_t i = present->MultipassOffset; i < count; ++i) {
    // Checked before anything of the rectangle is written, so none is left half done. The commands
    // written so far are still handed back below, and the next pass resumes at i.
    if (static_cast<size_t>(end - reinterpret_cast<uint8_t*>(w.write)) < room) {
      present->MultipassOffset = i;
      status = STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
      break;
    }
    const RECT r = present->pDstSubRects ? present->pDstSubRects[i] : present->DstRect;
    // Patch entries of this rectangle carry its start as the split point, so a split falls between
    // rectangles.
    w.splitOffset = Ztgm2DOffset(&w);
    if (r.right > r.left && r.bottom > r.top) {
      const auto left = static_cast<uint32_t>(r.left), right = static_cast<uint32_t>(r.right);
      const uint32_t top = static_cast<uint32_t>(r.top), height = static_cast<uint32_t>(r.bottom - r.top);
      const uint32_t width = right - left;
      const uint32_t oddLeft = left & 1, oddRight = right & 1;
      for (uint32_t c = 0; c < copies; ++c) {
        // In surround the fill is emitted twice, and the driver id tells the patching which copy
        // an address belongs to.
        const uint32_t driverId = surround && c == 0 ? 112 : 2;
        // No aligned pair exists in a single byte, nor in two bytes from an odd start such as 3
        // and 4; the edge pieces cover these, and a whole piece of width 0 is never sent.
        if (!(width == 1 || (width == 2 && oddLeft))) {
          const uint32_t x = oddLeft ? (left + 1) / 2 : left / 2;
          fillPiece(&w, target, colour, 0xFFFFFFFFu, x, top, (width - oddLeft - oddRight) / 2, height, driverId,
                    surround);
        }
        if (oddLeft) fillPiece(&w, target, colour, kMaskUpperLane, (left - 1) / 2, top, 1, height, driverId, surround);
        if (oddRight)
          fillPiece(&w, target, colour, kMaskLowerLane, (right - 1) / 2, top, 1, height, driverId, surround);
      }
    }
  }
  present->pDmaBuffer = w.write;
  present->pPatchLocationListOut = w.patch;
  return status;
}
