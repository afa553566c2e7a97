// DxgkDdiPresent: copies, colour fills and flips written as 2D-engine
// commands into the graphics kernel's DMA buffer, or handed to the 3D, the
// rotated, the 8-bit and the packed-pixel presents; with the dirty boxes,
// the overlay's colour-key fills and the GPU-load statistic beside them.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "gpu/engine_2d.h"
#include "gpu/render_patch.h"
#include "gpu/submission.h"

namespace {

// Bytes held back for each active shadow copy and for each packed-pixel conversion, both of which
// are written after the present's own commands.
constexpr uint32_t kShadowReserve = 0x68C;
constexpr int64_t kBusySampleInterval = 10000000;  // one second in 100 ns
// Indices in 32-bit words into the shared status block: the lock is word 2, and the busy figure of
// linked member k is word 3 + k.
constexpr uint32_t kStatusLockWord = 8 / 4;
constexpr uint32_t kStatusBusyWord = 12 / 4;
constexpr uint32_t kOverlayKey32 = 0x00100010u;
constexpr uint32_t kOverlayKey16 = 0x1002u;
constexpr uint16_t kOverlayVideoKind = 7;
constexpr uint32_t kFormatArgb = 80;
constexpr uint32_t kFormatXrgb = 81;
constexpr uint32_t kFormatRgb565 = 82;
constexpr uint32_t kFormatPalettised = 126;

// The answer of bltRoute. Overlap8 is an 8-bit copy within one allocation.
enum class Route { TwoD, ThreeD, Overlap8 };

// The state of one present, handed from step to step. dmaAtEntry is kept because finish moves
// args->pDmaBuffer on, while the copies that follow the commands still need the buffer's start.
struct PresentCall {
  KmdContext* context;
  AdapterContext* adapter;
  DXGKARG_PRESENT* args;
  KmdAllocation* source;
  KmdAllocation* target;
  uint8_t* dmaAtEntry;
  uint32_t reserved;  // DmaSize given up for the shadow copies
  bool rotateAtEntry;
};

// The entry point reads index 1 as source and index 2 as target. A missing or too short list gives
// null, which later steps test for.
KmdAllocation* entryAllocation(const DXGKARG_PRESENT* p, uint32_t index) {
  if (!p->pAllocationList || p->AllocationListSize <= index) return nullptr;
  return static_cast<KmdAllocation*>(p->pAllocationList[index].hDeviceSpecificAllocation);
}

// Null gives 0, the same as a real source 0, so a caller that must tell them apart tests the
// pointer too.
uint32_t sourceIdOf(const KmdAllocation* a) { return a ? a->descriptor[kDescriptorSourceId] : 0; }

int32_t widthOf(const RECT& r) { return r.right - r.left; }
int32_t heightOf(const RECT& r) { return r.bottom - r.top; }

// The box is left, top, right, bottom and only widens. It has to start with a large left and top
// and a small right and bottom for the first rectangle to set it.
void grow(uint32_t* box, const RECT& r) {
  const auto l = static_cast<uint32_t>(r.left), t = static_cast<uint32_t>(r.top);
  const auto rt = static_cast<uint32_t>(r.right), b = static_cast<uint32_t>(r.bottom);
  if (l < box[0]) box[0] = l;
  if (t < box[1]) box[1] = t;
  if (rt > box[2]) box[2] = rt;
  if (b > box[3]) box[3] = b;
}

DmaBufferPrivateData* privateRecord(const DXGKARG_PRESENT* p) {
  if (!p->pDmaBufferPrivateData || p->DmaBufferPrivateDataSize < sizeof(DmaBufferPrivateData)) return nullptr;
  return static_cast<DmaBufferPrivateData*>(p->pDmaBufferPrivateData);
}

// Entry step 2: the rectangles of the sub-rectangles still to do.
void markDirty(PresentCall& c) {
  // Starts at MultipassOffset, so a present called again for its remainder adds only the
  // rectangles not yet drawn. With the software cursor in force, a present to the primary notes
  // them in the DMA buffer's private record; otherwise both of the source's boxes on the adapter
  // grow.
  DXGKARG_PRESENT* p = c.args;
  const uint32_t source = sourceIdOf(c.target);
  if (!c.target || source >= kPackedPixelSources) return;
  DmaBufferPrivateData* pd = privateRecord(p);
  GpuAdapterState& gpu = c.adapter->gpu;
  const bool toRecord = ZtgmSoftwareCursorActive(c.adapter) && pd && ZtgmIsSharedPrimary(c.target) &&
                        source < kPresentSources;
  for (uint32_t i = p->MultipassOffset; i < p->SubRectCnt; ++i) {
    const RECT& r = p->pDstSubRects ? p->pDstSubRects[i] : p->DstRect;
    if (toRecord) {
      grow(pd->presentRects[source], r);
      pd->sourceMask |= 1u << source;
    } else {
      grow(gpu.dirtyBoxes[source][0], r);
      grow(gpu.dirtyBoxes[source][1], r);
    }
  }
}

// Bits 0 and 1 of register 0x65 are set for a non-zero interval and cleared for 0. With sammFlag
// only the bit of the source's controller changes: for an igaWord of 0, bits is 2 and keep 0xFD,
// so the other controller's bit survives. A spanning desktop repeats the write on the second
// adapter.
void writeFlipIntervalBits(AdapterContext* adapter, uint32_t source, uint32_t flipInterval) {
  GpuAdapterState& gpu = adapter->gpu;
  uint32_t bits = 3;
  if (gpu.sammFlag) bits = gpu.present.views[source & 3].igaWord ? 1 : 2;
  const UCHAR value = static_cast<UCHAR>(flipInterval ? bits : 0);
  const UCHAR keep = static_cast<UCHAR>(~bits);
  ZtgmCBiosWriteReg(adapter, 0, 0x65, value, keep);
  if (ZtgmSpanningDesktop(gpu)) {
    AdapterContext* linked = ZtgmFindAdapterByIndex(adapter, 1);
    if (linked && linked != adapter) ZtgmCBiosWriteReg(linked, 0, 0x65, value, keep);
  }
}

// Entry step 3: the per-second busy sample and the flip-interval bits.
void flipBookkeeping(PresentCall& c) {
  AdapterContext* adapter = c.adapter;
  GpuPresentState& ps = adapter->gpu.present;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  // A clock set back takes no sample until it has passed the last one again. The time is stored
  // before the members are read, so a failed reading also waits out the full interval.
  if (now.QuadPart >= ps.lastBusySample && now.QuadPart - ps.lastBusySample > kBusySampleInterval) {
    ps.lastBusySample = now.QuadPart;
    const uint32_t count = ZtgmLinkedAdapterCount(adapter);
    for (uint32_t k = 0; k < count && k < kMaxLinkedAdapters; ++k) {
      AdapterContext* member = ZtgmFindAdapter(adapter, k);
      uint32_t percent = 0;
      // A member that cannot be read keeps its previous figure in the block.
      if (ZtgmQueryEngineBusyRate(member, &percent) != STATUS_SUCCESS || !adapter->shareInfo) continue;
      auto* lock = reinterpret_cast<LONG volatile*>(&adapter->shareInfo[kStatusLockWord]);
      // The exchange returns the old value, so non-zero means someone else holds the lock. The
      // figure is then dropped for this round instead of making the present wait.
      if (ZtgmAtomicExchange(lock, 1) != 0) continue;
      adapter->shareInfo[kStatusBusyWord + k] = percent;
      ZtgmAtomicExchange(lock, 0);
    }
  }
  if (!(adapter->genericChipId == 13 && adapter->revisionByte == 0)) {
    // A flip names its source; the target stands in only when there is none.
    const KmdAllocation* shown = c.source ? c.source : c.target;
    writeFlipIntervalBits(adapter, sourceIdOf(shown), c.args->FlipInterval);
  }
}

// Sets single fields and does not clear the record, because markDirty has already put presentRects
// and sourceMask into it.
void fillPrivateData(DXGKARG_PRESENT* p) {
  DmaBufferPrivateData* pd = privateRecord(p);
  if (!pd) return;
  pd->buffer = p->pDmaBuffer;
  pd->hwContextBufferId = 0;
  pd->flags = 4;
  pd->privateDma = 0;
}

// Layout kinds 6 to 8 take the room of two conversions, the others that of one.
uint32_t conversions(AdapterContext* adapter, uint32_t source) {
  const uint32_t kind = ZtgmPackedPixelLayoutKind(adapter, source);
  return kind >= 6 && kind <= 8 ? 2 : 1;
}

// Entry step 6. The room taken is checked against what is left before it
// is taken: a buffer smaller than the reserve is too small for the present
// (STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER). A rotated present whose target
// cannot hold the packed-pixel surface's layout in its memory is refused
// (STATUS_INVALID_PARAMETER) with the room given back and the target as it
// was: drawing at that size would write past the allocation.
NTSTATUS reserveForPrimary(PresentCall& c) {
  DXGKARG_PRESENT* p = c.args;
  AdapterContext* adapter = c.adapter;
  GpuPresentState& ps = adapter->gpu.present;
  if (!ZtgmIsSharedPrimary(c.target)) return STATUS_SUCCESS;
  // DmaSize is lowered so that the command writers stop early and the shadow copies still fit
  // behind them. With two active records that is 2 * 0x68C = 3352 bytes.
  uint32_t shadow = 0;
  for (const IgaShadowRecord& s : ps.shadow)
    if (s.active) shadow += kShadowReserve;
  // Equality is refused too, as no byte would be left for the commands. c.reserved is still 0
  // here, so the caller's give-back adds nothing.
  if (p->DmaSize <= shadow) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  p->DmaSize -= shadow;
  c.reserved = shadow;
  if (!(adapter->featureByte & kFeaturePackedPixel)) return STATUS_SUCCESS;
  ps.primaryPresented = 1;
  const uint32_t own = sourceIdOf(c.target) & 3;
  // The presented source is counted in any case, the others only when due, by the same test
  // afterCommands uses. If the own source counts 2 and one other counts 1, packed is 16 + 3 * 1676
  // = 5044 bytes.
  uint32_t count = conversions(adapter, own);
  for (uint32_t s = 0; s < kPackedPixelSources; ++s)
    if (s != own && ZtgmPackedPixelConversionDue(adapter, s)) count += conversions(adapter, s);
  const uint32_t packed = 16 + count * kShadowReserve;
  if (p->DmaSize <= packed) return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  p->DmaSize -= packed;
  // Looks at rotateAtEntry because the entry point has taken the rotate flag out of Flags on
  // packed-pixel adapters. Only the packed part is given back here; the caller returns the shadow
  // part from c.reserved.
  if (c.rotateAtEntry && !ZtgmApplyPackedPixelSurface(adapter, c.target)) {
    p->DmaSize += packed;
    return STATUS_INVALID_PARAMETER;
  }
  return STATUS_SUCCESS;
}

// Moves the output pointers past what was written: patch list, one private record and the DMA
// buffer. The byte count must be taken before pDmaBuffer is overwritten. DmaSize stops at 0
// instead of wrapping.
void finish(PresentCall& c, Dma2DWriter& w) {
  DXGKARG_PRESENT* p = c.args;
  p->pPatchLocationListOut = w.patch;
  if (privateRecord(p)) p->pDmaBufferPrivateData = static_cast<uint8_t*>(p->pDmaBufferPrivateData) + sizeof(DmaBufferPrivateData);
  const uint32_t used = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(w.write) - static_cast<uint8_t*>(p->pDmaBuffer));
  p->pDmaBuffer = w.write;
  p->DmaSize -= used < p->DmaSize ? used : p->DmaSize;
}

// The bits that take part in the colour-key comparison: the top byte of an XRGB pixel carries no
// colour and is left out.
uint32_t keyMask(const KmdAllocation* source) {
  if (source->bitsPerElement == 16) return 0xFFFF;
  return source->format == kFormatXrgb ? 0x00FFFFFFu : 0xFFFFFFFFu;
}

// Packs 8:8:8 into 5:6:5 for a 16-bit target: 0x00FF8040 gives 0xF800 + 0x400 + 8 = 0xFC08. Other
// formats take the colour as it stands.
uint32_t fillColour(const DXGKARG_PRESENT* p, const KmdAllocation* target) {
  const uint32_t c = p->Color;
  if (target->format != kFormatRgb565) return c;
  return ((c >> 8) & 0xF800) + ((c >> 5) & 0x7E0) + ((c >> 3) & 0x1F);
}

// Writes a fill, a colour-keyed copy or a plain copy for each rectangle, twice for a surround
// target. When the buffer runs out it stops between two rectangles and reports where to go on.
NTSTATUS path2D(PresentCall& c) {
  DXGKARG_PRESENT* p = c.args;
  AdapterContext* adapter = c.adapter;
  const KmdAllocation* target = c.target;
  const KmdAllocation* source = c.source;
  const bool fill = (p->Flags & DXGK_PRESENT_COLORFILL) != 0;
  if (!target || (!fill && !source)) return STATUS_INVALID_HANDLE;
  const bool surround = ZtgmPresentSurroundCopy(adapter, target);
  // Wide coordinates change the command word, points and sizes together; all of them must be
  // written with the same setting.
  const bool wide = surround || adapter->gpu.present.views[sourceIdOf(target) & 3].largeSource;
  const uint32_t copies = surround ? 2 : 1;
  // An upper bound in bytes for one rectangle's commands, doubled when it is drawn twice. It is
  // checked before the first word, so no rectangle is left half written.
  const uint32_t room = surround ? 0x120 : 0x90;
  auto* start = static_cast<uint8_t*>(p->pDmaBuffer);
  const uint8_t* last = start + p->DmaSize - 1;
  // Without sub-rectangles the whole DstRect counts as one.
  const uint32_t count = p->SubRectCnt ? p->SubRectCnt : 1;
  Dma2DWriter w{adapter, start, static_cast<uint32_t*>(p->pDmaBuffer), p->pPatchLocationListOut, p->pAllocationList, 0};
  NTSTATUS status = STATUS_SUCCESS;
  for (uint32_t i = p->MultipassOffset; i < count; ++i) {
    RECT r = p->DstRect;
    int32_t sx = p->SrcRect.left, sy = p->SrcRect.top;
    if (p->pDstSubRects) {
      r = p->pDstSubRects[i];
      // The source point moves with the sub-rectangle: with SrcRect.left 10, DstRect.left 100 and
      // r.left 130 the copy reads from 10 - 100 + 130 = 40.
      sx = p->SrcRect.left - p->DstRect.left + r.left;
      sy = p->SrcRect.top - p->DstRect.top + r.top;
    }
    if (reinterpret_cast<const uint8_t*>(w.write) + room > last) {
      // The next call starts its loop at this index. finish still runs after the break, so the
      // rectangles already written are handed over.
      p->MultipassOffset = i;
      status = STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
      break;
    }
    // An empty or inverted rectangle writes nothing but still counts as done.
    if (widthOf(r) > 0 && heightOf(r) > 0) {
      for (uint32_t k = 0; k < copies; ++k) {
        uint32_t word;
        Ztgm2DPut(&w, Ztgm2DRegPacketHeader(1, kBlock2D, 1));
        Ztgm2DPut(&w, 0xFFFFFFFFu);
        if (fill) {
          Ztgm2DPut(&w, Ztgm2DRegPacketHeader(1, kBlock2D, 4));
          Ztgm2DPut(&w, fillColour(p, target));
          Ztgm2DPut(&w, Ztgm2DRegPacketHeader(2, kBlock2D, 2));
          Ztgm2DPut(&w, 0xFFFFFFFFu);
          Ztgm2DPut(&w, 0xFFFFFFFFu);
          word = 0x11F0A780u;
        } else if (p->Flags & DXGK_PRESENT_SRCCOLORKEY) {
          Ztgm2DPut(&w, Ztgm2DRegPacketHeader(1, kBlock2D, 8));
          Ztgm2DPut(&w, keyMask(source));
          Ztgm2DPut(&w, Ztgm2DRegPacketHeader(1, kBlock2D, 9));
          Ztgm2DPut(&w, p->Color);
          word = 0x11CCB110u;
        } else {
          word = 0x11CCB100u;
        }
        Ztgm2DPut(&w, wide ? Ztgm2DWideWord(word) : word);
        Ztgm2DPutAddress(&w, 2, 2, surround && k == 0 ? 112 : 2, 0, true);
        Ztgm2DPut(&w, Ztgm2DDescriptor(target->swizzled, target->format, target->pitch));
        // A fill has no source address, descriptor or point, which is why path2D accepts a null
        // source for it.
        if (!fill) {
          Ztgm2DPutAddress(&w, 1, 1, 1, 0, false);
          Ztgm2DPut(&w, Ztgm2DDescriptor(source->swizzled, source->format, source->pitch));
          Ztgm2DPut(&w, Ztgm2DPoint(sx, sy, wide));
        }
        Ztgm2DPut(&w, Ztgm2DPoint(r.left, r.top, wide));
        Ztgm2DPut(&w, Ztgm2DSize(static_cast<uint32_t>(widthOf(r)), static_cast<uint32_t>(heightOf(r)), wide));
      }
    }
    // Moved on only after a complete rectangle, so a split falls between rectangles and not inside
    // one's commands.
    w.splitOffset = Ztgm2DOffset(&w);
  }
  finish(c, w);
  return status;
}

// Writes the new scan-out address for each controller that has devices. With sammFlag only the
// controller whose devices match the source's view is flipped, so the other display keeps its
// picture.
NTSTATUS pathFlip(PresentCall& c) {
  DXGKARG_PRESENT* p = c.args;
  AdapterContext* adapter = c.adapter;
  GpuAdapterState& gpu = adapter->gpu;
  if (p->FlipInterval != 0 && p->FlipInterval != 1)
    ZTG_PRINT(0, "ZtGPresent_mrd() wrong way, should go MMIO flip path!\n");
  const bool waiting = p->FlipInterval == 1 || c.context->device->windowSlotHeld == 2;
  const uint32_t source = sourceIdOf(c.source) & 3;
  auto* start = static_cast<uint8_t*>(p->pDmaBuffer);
  Dma2DWriter w{adapter, start, static_cast<uint32_t*>(p->pDmaBuffer), p->pPatchLocationListOut, p->pAllocationList, 0};
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t devices = adapter->igaCurrentDevices[k];
    if (devices == 0) continue;
    if (gpu.sammFlag && gpu.present.views[source].firstLitDevice != devices) continue;
    // Four dwords at most per controller; a buffer without them is too small.
    if (static_cast<size_t>(start + p->DmaSize - reinterpret_cast<uint8_t*>(w.write)) < 16) {
      p->MultipassOffset = 0;
      return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
    }
    const uint32_t reg = k == 0 ? 0x70 : 0x6C;
    // The register number sits in bits 16 and up: without waiting, the first controller's word is
    // 0x61700001.
    Ztgm2DPut(&w, 0x61000001u | reg << 16 | (waiting ? (k == 0 ? 0x10u : 0x20u) : 0u));
    Ztgm2DPutAddress(&w, 1, 4 + k, 4 + k, gpu.present.scanOutStartOffset[k], false);
    // A waiting flip adds one word and the other kind two, which makes four dwords with the header
    // and the address.
    if (waiting) {
      Ztgm2DPut(&w, k == 0 ? 0x18000010u : 0x18000020u);
    } else {
      Ztgm2DPut(&w, k == 0 ? 0x18000004u : 0x18000008u);
      Ztgm2DPut(&w, k == 0 ? 0x18000004u : 0x18000008u);
    }
  }
  finish(c, w);
  return STATUS_SUCCESS;
}

// The overlay route: a video surface presented to a standard allocation.
void overlayRoute(PresentCall& c) {
  // Records where the overlay is to appear and then, if it is showing, turns the blit into a fill
  // with its key colour. path2D reads Flags afresh afterwards, so this has to run before it.
  DXGKARG_PRESENT* p = c.args;
  OverlayState& o = c.adapter->gpu.present.overlay;
  const KmdAllocation* src = c.source;
  const KmdAllocation* primary = c.target;
  if (ZtgmIsSharedPrimary(primary)) {
    const uint32_t key = primary->bitsPerElement == 32 ? kOverlayKey32 : kOverlayKey16;
    RECT target = p->DstRect;
    RECT from = p->SrcRect;
    // A source rectangle at the origin is taken as the whole surface, shown unscaled and clipped
    // to the primary. Any other pair of rectangles is recorded as given.
    if (p->SrcRect.left == 0 && p->SrcRect.top == 0) {
      const PresentViewWords& view0 = c.adapter->gpu.present.views[0];
      const auto w = static_cast<LONG>(src->width), h = static_cast<LONG>(src->height);
      if (src->width == view0.modeWidth && src->height == view0.modeHeight && o.mode == 2) {
        // Both rectangles of the present itself are replaced too, so that the key fill in path2D
        // covers the full surface.
        p->DstRect = p->SrcRect = RECT{0, 0, w, h};
        target = p->DstRect;
      } else {
        target = RECT{p->DstRect.left, p->DstRect.top, p->DstRect.left + w, p->DstRect.top + h};
      }
      from = RECT{0, 0, w, h};
      const auto pw = static_cast<LONG>(primary->width), ph = static_cast<LONG>(primary->height);
      // Both rectangles are cut by the same amount, keeping the picture unscaled. A 640 wide
      // surface at left 1500 on a 1920 wide primary ends at 2140, so 220 columns go and from.right
      // becomes 420. A left of -40 moves to 0 and from.left to 40.
      if (target.right > pw) {
        from.right -= target.right - pw;
        target.right = pw;
      }
      if (target.bottom > ph) {
        from.bottom -= target.bottom - ph;
        target.bottom = ph;
      }
      if (target.left < 0) {
        from.left -= target.left;
        target.left = 0;
      }
      if (target.top < 0) {
        from.top -= target.top;
        target.top = 0;
      }
    }
    const uint16_t t16[4] = {static_cast<uint16_t>(target.left), static_cast<uint16_t>(target.top),
                             static_cast<uint16_t>(target.right), static_cast<uint16_t>(target.bottom)};
    // Has to be compared before the new values are stored below. The source rectangle takes no
    // part: if it alone changes, it is stored but the state still becomes 5.
    const bool same = o.sourceKind == kOverlayVideoKind && std::memcmp(o.targetRect, t16, sizeof(t16)) == 0 &&
                      o.colourKey == key;
    if (same) {
      o.updateState = 5;
    } else {
      o.updateState = 4;
      o.geometryChanged = 1;
    }
    o.sourceKind = kOverlayVideoKind;
    std::memcpy(o.targetRect, t16, sizeof(t16));
    o.sourceRect[0] = static_cast<uint16_t>(from.left);
    o.sourceRect[1] = static_cast<uint16_t>(from.top);
    o.sourceRect[2] = static_cast<uint16_t>(from.right);
    o.sourceRect[3] = static_cast<uint16_t>(from.bottom);
    o.colourKey = key;
    o.manySubRects = p->SubRectCnt > 30 ? 1 : 0;
  }
  if (o.enabled && o.visible && o.sourceKind == kOverlayVideoKind) {
    p->Flags = (p->Flags & ~DXGK_PRESENT_BLT) | DXGK_PRESENT_COLORFILL;
    // The 32-bit key also serves a 16-bit target, since fillColour packs 0x00100010 into 0x1000 +
    // 2 = 0x1002, which is kOverlayKey16.
    p->Color = kOverlayKey32;
  }
}

// Needs both allocations; present has refused a blit without a source and route one without a
// target. The 2D engine gets only unscaled copies without colour key, gamma conversion or
// rotation, between equal formats or ARGB and XRGB, which differ only in the meaning of the top
// byte.
Route bltRoute(const PresentCall& c) {
  const DXGKARG_PRESENT* p = c.args;
  const KmdAllocation* s = c.source;
  const KmdAllocation* t = c.target;
  const bool pair = (s->format == kFormatArgb && t->format == kFormatXrgb) ||
                    (s->format == kFormatXrgb && t->format == kFormatArgb);
  const bool exact = ZtgmIs2DFormat(s->format) && ZtgmIs2DFormat(t->format) &&
                     !(p->Flags & (DXGK_PRESENT_SRCCOLORKEY | DXGK_PRESENT_LINEARTOSRGB)) &&
                     widthOf(p->DstRect) == widthOf(p->SrcRect) && heightOf(p->DstRect) == heightOf(p->SrcRect) &&
                     !(p->Flags & DXGK_PRESENT_ROTATE) && (s->format == t->format || pair);
  if (!exact) return Route::ThreeD;
  // Of the 8-bit copies only one within the same allocation goes to the overlap path.
  if (s->format == kFormatPalettised && t->format == kFormatPalettised) return s == t ? Route::Overlap8 : Route::ThreeD;
  return Route::TwoD;
}

// The order of the tests matters: blit and fill flags win over flip, 8-bit fills and unscaled
// rotations leave before the general paths, and lastPresentedSource is recorded only for what
// remains.
NTSTATUS route(PresentCall& c) {
  DXGKARG_PRESENT* p = c.args;
  if (!(p->Flags & (DXGK_PRESENT_BLT | DXGK_PRESENT_COLORFILL))) {
    if (p->Flags & DXGK_PRESENT_FLIP) return pathFlip(c);
    ZTG_PRINT(0, "ZtGPresent_mrd() Flags value unsupported!\n");
    // Success with no commands written.
    return STATUS_SUCCESS;
  }
  const bool fill = (p->Flags & DXGK_PRESENT_COLORFILL) != 0;
  if (!c.target) return STATUS_INVALID_HANDLE;
  if (fill && c.target->format == kFormatPalettised) return ZtGColorFillfor8bpp_mrd(c.context, p);
  // On packed-pixel adapters this does not match, as their rotate flag was taken out at the entry.
  if ((p->Flags & DXGK_PRESENT_ROTATE) && (fill || (c.source && c.source->format == c.target->format)) &&
      widthOf(p->DstRect) == widthOf(p->SrcRect) && heightOf(p->DstRect) == heightOf(p->SrcRect))
    return ZtgmPresentRotated(c.context, p);
  if (ZtgmIsSharedPrimary(c.target)) c.context->device->lastPresentedSource = sourceIdOf(c.target);
  if (fill) return path2D(c);
  const Route r = bltRoute(c);
  // A video surface going to a standard allocation takes the 2D path whatever bltRoute chose, as a
  // key fill or as a plain copy.
  if ((c.source->flags & kAllocFlagVideoSource) && c.target->standard) {
    overlayRoute(c);
    return path2D(c);
  }
  if (r == Route::ThreeD) return ZtGPresent3D_mrd(c.context, p, c.dmaAtEntry);
  if (r == Route::Overlap8) return ZtGPresentFor8bppOverlap_mrd(c.context, p, static_cast<uint8_t*>(p->pDmaBuffer));
  return path2D(c);
}

// What follows the commands of a present to the primary: the shadow copies
// and the packed-pixel conversions.
void afterCommands(PresentCall& c) {
  // Runs whatever route returned, so that the room held back is returned to DmaSize after a
  // failure or a partial pass as well.
  DXGKARG_PRESENT* p = c.args;
  AdapterContext* adapter = c.adapter;
  GpuPresentState& ps = adapter->gpu.present;
  if (!ZtgmIsSharedPrimary(c.target)) return;
  // Given back only now, because the shadow copies written next use exactly this room.
  p->DmaSize += c.reserved;
  c.reserved = 0;
  if (ps.shadow[0].active || ps.shadow[1].active) ZtgmPresentShadowCopies(c.dmaAtEntry, p, c.context);
  if (!(adapter->featureByte & kFeaturePackedPixel) || ZtgmSoftwareCursorActive(adapter)) return;
  const uint32_t own = sourceIdOf(c.target) & 3;
  // While the output is busy the conversion is only noted as pending, and the remembered last
  // target stays that of an earlier present.
  if (ZtgmPackedPixelOutputBusy(adapter, own)) {
    ps.conversionPending[own] = 1;
    return;
  }
  const KmdAllocation* shown = c.source ? c.source : c.target;
  ps.presentedGeometry[own][0] = shown->width;
  ps.presentedGeometry[own][1] = shown->height;
  ps.presentedGeometry[own][2] = shown->pitch;
  ps.presentedGeometry[own][3] = shown->tilesAcross;
  ZtgmPresentPackedPixel(adapter, c.context, p, own, c.dmaAtEntry);
  ps.conversionPending[own] = 0;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  ps.conversionTime[own] = now.QuadPart;
  DXGK_ALLOCATIONLIST& entry = p->pAllocationList[2];
  // A copy of the allocation's record, not a pointer: a later present to another source may
  // convert from it, when this target is no longer in the allocation list.
  std::memcpy(&ps.lastTarget[own], c.target, sizeof(KmdAllocation));
  ps.lastTargetHandle[own] = entry.hDeviceSpecificAllocation;
  ps.lastTargetAddress[own] = static_cast<uint64_t>(entry.PhysicalAddress.QuadPart);
  for (uint32_t s = 0; s < kPackedPixelSources; ++s) {
    if (s == own || !ZtgmPackedPixelConversionDue(adapter, s)) continue;
    // The converter finds its surface in list entry 2, so the other source's last target is put
    // there for the call. The entry belongs to the caller's list and must be restored before the
    // next source or the return.
    const DXGK_ALLOCATIONLIST saved = entry;
    entry.hDeviceSpecificAllocation = &ps.lastTarget[s];
    entry.PhysicalAddress.QuadPart = static_cast<LONGLONG>(ps.lastTargetAddress[s]);
    ZtgmPresentPackedPixel(adapter, c.context, p, s, c.dmaAtEntry);
    entry = saved;
    ps.conversionPending[s] = 0;
  }
}

NTSTATUS present(PresentCall& c) {
  DXGKARG_PRESENT* p = c.args;
  // Done before the buffer checks, so rectangles are noted even when the present is then refused
  // for lack of room.
  markDirty(c);
  if (p->Flags & DXGK_PRESENT_FLIP) flipBookkeeping(c);
  const bool flipOnly = (p->Flags & DXGK_PRESENT_FLIP) && !(p->Flags & (DXGK_PRESENT_BLT | DXGK_PRESENT_COLORFILL));
  if (!p->pDmaBuffer || p->DmaSize == 0) {
    // A plain flip without a DMA buffer has nothing to write; its bookkeeping above is already
    // done.
    if (flipOnly) return STATUS_SUCCESS;
    ZTG_PRINT(0, "ZtGPresent_mrd() DMA buffer too small.\n");
    return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  }
  fillPrivateData(p);
  const NTSTATUS reserved = reserveForPrimary(c);
  // Both failure paths return the shadow reserve, so the caller sees the size it passed in.
  if (reserved == STATUS_INVALID_PARAMETER) {
    p->DmaSize += c.reserved;
    ZTG_PRINT(0, "ZtGPresent_mrd() target allocation too small for the packed-pixel surface!\n");
    return reserved;
  }
  if (!NT_SUCCESS(reserved)) {
    p->DmaSize += c.reserved;
    ZTG_PRINT(0, "ZtGPresent_mrd() DMA buffer too small.\n");
    return reserved;
  }
  // Tested after the reserve was taken and before route, whose blit path reads the source without
  // a check.
  if (!c.source && !(p->Flags & DXGK_PRESENT_COLORFILL)) {
    p->DmaSize += c.reserved;
    ZTG_PRINT(0, "ZtGPresent_mrd() No valid source allocation and not fill operation!\n");
    return STATUS_INVALID_HANDLE;
  }
  const NTSTATUS status = route(c);
  afterCommands(c);
  return status;
}

}  // namespace

// Collects the call's state, runs the present and hands the flags back. Value-initialising c
// leaves reserved at 0, which the give-back on early failures relies on.
NTSTATUS ZtGPresent_mrd(const HANDLE hContext, DXGKARG_PRESENT* args) {
  ZTG_PRINT(2, "ZtGPresent_mrd() entered.\n");
  auto* context = static_cast<KmdContext*>(hContext);
  if (!context || !context->device || !args) return STATUS_INVALID_PARAMETER;
  PresentCall c{};
  c.context = context;
  c.adapter = context->device->adapter;
  c.args = args;
  c.source = entryAllocation(args, 1);
  c.target = entryAllocation(args, 2);
  c.dmaAtEntry = static_cast<uint8_t*>(args->pDmaBuffer);
  LARGE_INTEGER entered;
  ZtgmQuerySystemTime(&entered);
  const UINT rotate = args->Flags & DXGK_PRESENT_ROTATE;
  c.rotateAtEntry = rotate != 0;
  // On packed-pixel adapters the commands are drawn unrotated; rotateAtEntry keeps the request for
  // reserveForPrimary.
  if (c.adapter->featureByte & kFeaturePackedPixel) args->Flags &= ~DXGK_PRESENT_ROTATE;
  const NTSTATUS status = present(c);
  // Puts back the rotate bit alone, so another change to Flags, such as the overlay's switch from
  // blit to fill, remains visible to the caller.
  args->Flags = (args->Flags & ~DXGK_PRESENT_ROTATE) | rotate;
  return status;
}
