// The rotated present: fills and copies into or out of a rotated primary
// surface with the 2D engine's rotation unit, a tiled source staged strip by
// strip through the linear scratch buffer.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/engine_2d.h"
#include "gpu/render_patch.h"

namespace {

constexpr uint32_t kFormatArgb = 80;
constexpr uint32_t kFormatXrgb = 81;
constexpr uint32_t kFormatRgb565 = 82;
constexpr uint32_t kFormatA2Rgb10 = 88;
constexpr uint32_t kScratchBytes = 0x100000;
constexpr uint32_t kRectRoom = 144;
constexpr uint32_t kStripRoom = 160;
constexpr uint32_t kRotationRegister = 0x25000424u;  // block 1 index 9
constexpr uint32_t kRotationCopyWord = 0x11CCAE00u;
constexpr uint32_t kOddWidthBits = 0x60;
constexpr uint32_t kKeyBit = 0x10;
constexpr uint32_t kPrivateKeepFlag = 0x10;

KmdAllocation* listAllocation(const DXGKARG_PRESENT* p, uint32_t index) {
  if (!p->pAllocationList || p->AllocationListSize <= index) return nullptr;
  return static_cast<KmdAllocation*>(p->pAllocationList[index].hDeviceSpecificAllocation);
}

DmaBufferPrivateData* privateRecord(const DXGKARG_PRESENT* p) {
  if (!p->pDmaBufferPrivateData || p->DmaBufferPrivateDataSize < sizeof(DmaBufferPrivateData)) return nullptr;
  return static_cast<DmaBufferPrivateData*>(p->pDmaBufferPrivateData);
}

bool scanOutSurface(const KmdAllocation* a) {
  return a && (ZtgmIsSharedPrimary(a) || (!a->standard && (a->flags & kAllocFlagBudget)));
}

uint32_t viewRotation(AdapterContext* adapter, const KmdAllocation* a) {
  return adapter->gpu.present.views[a->descriptor[kDescriptorSourceId] & 3].rotation;
}

struct Box {
  int32_t l, t, r, b;
  int32_t w() const { return r - l; }
  int32_t h() const { return b - t; }
};

// A rectangle of a surface whose size (already rotated) is w x h.
Box rotated(uint32_t w, uint32_t h, uint32_t rotation, Box box) {
  int32_t r[4] = {box.l, box.t, box.r, box.b};
  ZtgmRotateRect(w, h, rotation, r);
  return Box{r[0], r[1], r[2], r[3]};
}

// The format bits of the rotation copy; false for a format it cannot copy.
bool rotationWord(uint32_t format, bool wide, bool oddFix, bool keyed, uint32_t* word) {
  uint32_t v = kRotationCopyWord | (oddFix ? kOddWidthBits : 0u) | (keyed ? kKeyBit : 0u);
  switch (format) {
    case kFormatRgb565: v = (v & ~0x200u) | 0xD80u; break;
    case kFormatA2Rgb10: v |= 0xE80u; break;
    case kFormatArgb:
    case kFormatXrgb: break;
    default: return false;
  }
  *word = wide ? Ztgm2DWideWord(v) : v;
  return true;
}

uint32_t clipField(int32_t v, bool wide) {
  if (v < 0) v = 0;
  return static_cast<uint32_t>(v) & (wide ? 0xFFFFu : 0x3FFFu);
}

void putClip(Dma2DWriter* w, const Box& c, bool wide) {
  Ztgm2DPut(w, clipField(c.t, wide) << 16 | clipField(c.l, wide));
  Ztgm2DPut(w, clipField(c.b - 1, wide) << 16 | clipField(c.r - 1, wide));
}

uint32_t keyMask(const KmdAllocation* source) { return source->bitsPerElement == 16 ? 0xFFFF : 0xFFFFFFFFu; }

struct RotatedCall {
  AdapterContext* adapter;
  DXGKARG_PRESENT* p;
  KmdAllocation* source;
  KmdAllocation* target;
  bool wide;
  bool keyed;
  bool sourceScanOut;
  bool targetScanOut;
  uint32_t rotation;  // of the scan-out surface
  uint32_t sourceW, sourceH, targetW, targetH;  // rotated sizes
};

// Widens an odd 16-bit-per-pixel strip to an even width: on the right
// when its right edge is odd, else on the left (the target's origin moving
// left by one where it can). The clip keeps the area before widening.
bool oddWidthFix(const RotatedCall& c, Box* source, Box* target) {
  if (c.source->bitsPerElement != 16 || !(source->w() & 1)) return false;
  if (source->r & 1) {
    ++source->r;
    ++target->r;
  } else {
    --source->l;
    if (target->l > 0) {
      --target->l;
    } else {
      ++target->r;
    }
  }
  return true;
}

Box physicalSource(const RotatedCall& c, const Box& b) {
  return c.sourceScanOut ? rotated(c.sourceW, c.sourceH, c.rotation, b) : b;
}
Box physicalTarget(const RotatedCall& c, const Box& b) {
  return c.targetScanOut ? rotated(c.targetW, c.targetH, c.rotation, b) : b;
}

void writeFill(RotatedCall& c, Dma2DWriter* w, const Box& target) {
  const Box t = rotated(c.targetW, c.targetH, c.rotation, target);
  uint32_t colour = c.p->Color;
  if (c.target->format == kFormatRgb565)
    colour = ((colour >> 8) & 0xF800) + ((colour >> 5) & 0x7E0) + ((colour >> 3) & 0x1F);
  Ztgm2DPut(w, 0x25006804u);
  Ztgm2DPut(w, 0xFFFFFFFFu);
  Ztgm2DPut(w, 0x25006810u);
  Ztgm2DPut(w, colour);
  Ztgm2DPut(w, 0x25016808u);
  Ztgm2DPut(w, 0xFFFFFFFFu);
  Ztgm2DPut(w, 0xFFFFFFFFu);
  Ztgm2DPut(w, c.wide ? 0x59F0A780u : 0x11F0A780u);
  Ztgm2DPutAddress(w, 2, 2, 2, 0, true);
  Ztgm2DPut(w, Ztgm2DDescriptor(c.target->swizzled, c.target->format, c.target->pitch));
  Ztgm2DPut(w, Ztgm2DPoint(t.l, t.t, c.wide));
  Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(t.w()), static_cast<uint32_t>(t.h()), c.wide));
}

void writeStrips(RotatedCall& c, Dma2DWriter* w, const Box& source, const Box& target, uint32_t pathRotation,
                 uint32_t rows) {
  const uint32_t scratch = c.adapter->region1MOffset;
  const uint32_t pitch = c.source->pitch & ~3u;
  const uint32_t bytes = c.source->bitsPerElement / 8 ? c.source->bitsPerElement / 8 : 1;
  for (int32_t y = 0; y < source.h(); y += static_cast<int32_t>(rows)) {
    const int32_t n = source.h() - y < static_cast<int32_t>(rows) ? source.h() - y : static_cast<int32_t>(rows);
    Box s{source.l, source.t + y, source.r, source.t + y + n};
    Box t{target.l, target.t + y, target.r, target.t + y + n};
    const Box clip = physicalTarget(c, t);
    const bool odd = oddWidthFix(c, &s, &t);
    const Box ps = physicalSource(c, s);
    const Box pt = physicalTarget(c, t);
    uint32_t word = 0;
    rotationWord(c.source->format, c.wide, odd, false, &word);
    // Stage the strip into the scratch buffer.
    Ztgm2DPut(w, c.wide ? 0x59CCB100u : 0x11CCB100u);
    Ztgm2DPut(w, scratch);
    Ztgm2DPut(w, (c.source->format & 0xFF) << 16 | (c.source->pitch & 0xFFFC));
    Ztgm2DPutAddress(w, 1, 1, 1, 0, false);
    Ztgm2DPut(w, Ztgm2DDescriptor(c.source->swizzled, c.source->format, c.source->pitch));
    Ztgm2DPut(w, Ztgm2DPoint(ps.l, ps.t, c.wide));
    Ztgm2DPut(w, Ztgm2DPoint(0, 0, c.wide));
    Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(ps.w()), static_cast<uint32_t>(ps.h()), c.wide));
    // Wait for the copy, then rotate it into the target.
    const uint32_t flush[5] = {0x55000008u, 1, 0x55360004u, 1, 0x18040000u};
    for (uint32_t f : flush) Ztgm2DPut(w, f);
    Ztgm2DPut(w, kRotationRegister);
    Ztgm2DPut(w, ZtgmRotationBits(pathRotation));
    Ztgm2DPut(w, word);
    Ztgm2DPutAddress(w, 2, 2, 2, 0, true);
    Ztgm2DPut(w, Ztgm2DDescriptor(c.target->swizzled, c.target->format, c.target->pitch));
    if (odd) putClip(w, clip, c.wide);
    Ztgm2DPut(w, Ztgm2DPoint(pt.l, pt.t, c.wide));
    Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(pt.w()), static_cast<uint32_t>(pt.h()), c.wide));
    Ztgm2DPut(w, static_cast<uint32_t>(ps.h()) | 0x80000000u);
    Ztgm2DPut(w, scratch);
    Ztgm2DPut(w, pitch << 16 | ((static_cast<uint32_t>(ps.w()) * bytes) & 0xFFFF));
    Ztgm2DPut(w, kRotationRegister);
    Ztgm2DPut(w, 0);
  }
}

void writeLinearCopy(RotatedCall& c, Dma2DWriter* w, Box s, Box t, uint32_t pathRotation) {
  const Box clip = physicalTarget(c, t);
  const bool odd = oddWidthFix(c, &s, &t);
  const Box ps = physicalSource(c, s);
  const Box pt = physicalTarget(c, t);
  const uint32_t bytes = c.source->bitsPerElement / 8 ? c.source->bitsPerElement / 8 : 1;
  uint32_t word = 0;
  rotationWord(c.source->format, c.wide, odd, c.keyed, &word);
  Ztgm2DPut(w, kRotationRegister);
  Ztgm2DPut(w, ZtgmRotationBits(pathRotation));
  if (c.keyed) {
    Ztgm2DPut(w, 0x25006820u);
    Ztgm2DPut(w, keyMask(c.source));
    Ztgm2DPut(w, 0x25006824u);
    Ztgm2DPut(w, c.p->Color);
  }
  Ztgm2DPut(w, word);
  Ztgm2DPutAddress(w, 2, 2, 2, 0, true);
  Ztgm2DPut(w, Ztgm2DDescriptor(c.target->swizzled, c.target->format, c.target->pitch));
  if (odd) putClip(w, clip, c.wide);
  Ztgm2DPut(w, Ztgm2DPoint(pt.l, pt.t, c.wide));
  Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(pt.w()), static_cast<uint32_t>(pt.h()), c.wide));
  Ztgm2DPut(w, static_cast<uint32_t>(ps.h()) | 0x80000000u);
  uint32_t offset = static_cast<uint32_t>(ps.t) * c.source->pitch + static_cast<uint32_t>(ps.l) * bytes;
  if (odd) offset &= ~3u;
  Ztgm2DPutAddress(w, 1, 1, 3, offset, false);
  Ztgm2DPut(w, ((static_cast<uint32_t>(pt.w()) * bytes) & 0xFFFF) | c.source->pitch << 16);
  Ztgm2DPut(w, kRotationRegister);
  Ztgm2DPut(w, 0);
}

void writeSameSurfaceCopy(RotatedCall& c, Dma2DWriter* w, const Box& s, const Box& t) {
  const Box ps = rotated(c.targetW, c.targetH, c.rotation, s);
  const Box pt = rotated(c.targetW, c.targetH, c.rotation, t);
  Ztgm2DPut(w, 0x25006804u);
  Ztgm2DPut(w, 0xFFFFFFFFu);
  uint32_t word = 0x11CCB100u;
  if (c.keyed) {
    Ztgm2DPut(w, 0x25006820u);
    Ztgm2DPut(w, keyMask(c.source));
    Ztgm2DPut(w, 0x25006824u);
    Ztgm2DPut(w, c.p->Color);
    word |= kKeyBit;
  }
  Ztgm2DPut(w, c.wide ? Ztgm2DWideWord(word) : word);
  Ztgm2DPutAddress(w, 2, 2, 2, 0, true);
  Ztgm2DPut(w, Ztgm2DDescriptor(c.target->swizzled, c.target->format, c.target->pitch));
  Ztgm2DPutAddress(w, 1, 1, 1, 0, false);
  Ztgm2DPut(w, Ztgm2DDescriptor(c.source->swizzled, c.source->format, c.source->pitch));
  Ztgm2DPut(w, Ztgm2DPoint(ps.l, ps.t, c.wide));
  Ztgm2DPut(w, Ztgm2DPoint(pt.l, pt.t, c.wide));
  Ztgm2DPut(w, Ztgm2DSize(static_cast<uint32_t>(pt.w()), static_cast<uint32_t>(pt.h()), c.wide));
}

// Rows per strip of a staged copy: as many as the scratch buffer holds,
// rounded down to 32 (wide pitches keep what fits).
uint32_t stripRows(uint32_t pitch) {
  const uint32_t p = pitch & ~3u;
  if (p == 0) return 0;
  const uint32_t rows = (kScratchBytes / p) & ~0x1Fu;
  return rows ? rows : kScratchBytes / p;
}

}  // namespace

NTSTATUS ZtgmPresentRotated(KmdContext* context, DXGKARG_PRESENT* p) {
  ZTG_PRINT(2, "ZtGPresent_mrd() entered.\n");
  AdapterContext* adapter = context->device->adapter;
  const bool fill = (p->Flags & DXGK_PRESENT_COLORFILL) != 0;
  if (!p->pDmaBuffer || p->DmaSize == 0) {
    if (p->Flags & DXGK_PRESENT_FLIP) return STATUS_SUCCESS;
    ZTG_PRINT(0, "ZtGPresent_mrd() DMA buffer too small.\n");
    return STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
  }
  if (DmaBufferPrivateData* pd = privateRecord(p)) {
    pd->buffer = p->pDmaBuffer;
    pd->flags &= ~kPrivateKeepFlag;
  }
  RotatedCall c{};
  c.adapter = adapter;
  c.p = p;
  c.source = listAllocation(p, 1);
  c.target = listAllocation(p, 2);
  if (!c.target || (!c.source && !fill)) {
    ZTG_PRINT(0, "ZtGPresent_mrd() No valid source allocation and not fill operation!\n");
    return STATUS_INVALID_HANDLE;
  }
  c.wide = adapter->gpu.present.views[c.target->descriptor[kDescriptorSourceId] & 3].largeSource != 0;
  c.keyed = !fill && (p->Flags & DXGK_PRESENT_SRCCOLORKEY);
  c.sourceScanOut = scanOutSurface(c.source);
  c.targetScanOut = scanOutSurface(c.target);
  c.rotation = fill || !c.sourceScanOut ? viewRotation(adapter, c.target) : viewRotation(adapter, c.source);
  c.targetW = c.target->width, c.targetH = c.target->height;
  ZtgmRotateSize(c.rotation, &c.targetW, &c.targetH);
  if (c.source) {
    c.sourceW = c.source->width, c.sourceH = c.source->height;
    ZtgmRotateSize(c.rotation, &c.sourceW, &c.sourceH);
  }
  const bool same = c.source == c.target;
  const bool staged = !fill && !same && c.source->swizzled;
  uint32_t pathRotation = 0;
  if (!fill) {
    if (c.sourceScanOut) {
      pathRotation = ZtgmGetInverseRotation(adapter, c.rotation);
    } else if (c.targetScanOut || !staged) {
      pathRotation = c.rotation;
    }
  }
  // The rotation unit copies 16- and 32-bit colour formats only: a copy of
  // any other format is refused before anything is written.
  uint32_t probe = 0;
  if (!fill && !same && !rotationWord(c.source->format, false, false, false, &probe)) {
    ZTG_PRINT(0, "ZtGPresent_mrd() rotated copy of format %u not supported.\n", c.source->format);
    return STATUS_NOT_SUPPORTED;
  }
  const uint32_t rows = staged ? stripRows(c.source->pitch) : 0;

  auto* start = static_cast<uint8_t*>(p->pDmaBuffer);
  const uint8_t* end = start + p->DmaSize;
  Dma2DWriter w{adapter, start, static_cast<uint32_t*>(p->pDmaBuffer), p->pPatchLocationListOut, p->pAllocationList, 0};
  const uint32_t count = p->SubRectCnt ? p->SubRectCnt : 1;
  NTSTATUS status = STATUS_SUCCESS;
  for (uint32_t i = p->MultipassOffset; i < count; ++i) {
    const RECT r = p->pDstSubRects ? p->pDstSubRects[i] : p->DstRect;
    const Box target{r.left, r.top, r.right, r.bottom};
    const int32_t dx = p->SrcRect.left - p->DstRect.left, dy = p->SrcRect.top - p->DstRect.top;
    const Box source = p->pDstSubRects ? Box{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}
                                       : Box{p->SrcRect.left, p->SrcRect.top, p->SrcRect.right, p->SrcRect.bottom};
    uint32_t room = kRectRoom;
    if (staged && rows && source.h() > 0) {
      const uint32_t strips = (static_cast<uint32_t>(source.h()) + rows - 1) / rows;
      room = strips * kStripRoom > room ? strips * kStripRoom : room;
    }
    if (reinterpret_cast<const uint8_t*>(w.write) + room > end) {
      p->MultipassOffset = i;
      status = STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
      break;
    }
    w.splitOffset = Ztgm2DOffset(&w);
    if (target.w() <= 0 || target.h() <= 0) continue;
    if (fill) {
      writeFill(c, &w, target);
    } else if (same) {
      writeSameSurfaceCopy(c, &w, source, target);
    } else if (staged) {
      if (pathRotation && rows) writeStrips(c, &w, source, target, pathRotation, rows);
    } else {
      writeLinearCopy(c, &w, source, target, pathRotation);
    }
  }
  if (privateRecord(p))
    p->pDmaBufferPrivateData = static_cast<uint8_t*>(p->pDmaBufferPrivateData) + sizeof(DmaBufferPrivateData);
  const auto used = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(w.write) - start);
  p->pDmaBuffer = w.write;
  p->DmaSize -= used < p->DmaSize ? used : p->DmaSize;
  p->pPatchLocationListOut = w.patch;
  return status;
}
