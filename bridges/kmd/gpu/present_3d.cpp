// Presents drawn with the 3D engine: each rectangle becomes one blit
// program (scaling, format conversion, source colour key, linear-to-sRGB
// conversion, rotation by the scan-out orientation) copied into the DMA
// buffer with its patch entries; and the shadow copies that keep the
// shadow scan-out buffer of each IGA up to date after a present to the
// primary.
#include <cstring>
#include <utility>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/paging_buffer.h"
#include "gpu/render_patch.h"

namespace {

// Turns the rectangles of a present into 3D-engine work through one pool buffer that holds a
// program followed by its index table: slots common to the whole present are filled once, geometry
// is rebuilt for each rectangle, and the finished program is copied out. DMA position, remaining
// size and patch position travel in the DXGKARG_PRESENT and are left advanced for the next step.
// ZtgmPresentShadowCopies reuses that path by putting a temporary target and new rectangles into
// the same arguments, then restoring them. Shadow records, counters and rotation settings live in
// the adapter.
constexpr uint32_t kKorvu = 14;
constexpr uint32_t kFormatArgb = 80;
constexpr uint32_t kFormatRgb565 = 82;
constexpr uint32_t kFormatA2Rgb10 = 88;
constexpr uint32_t kFormatPalettised = 126;
constexpr uint32_t kFormatIndex8 = 61;
constexpr uint32_t kPrivateDataBytes = sizeof(DmaBufferPrivateData);

// Formats that need no sRGB conversion when copied onto themselves, and the
// target formats that convert on write.
constexpr uint32_t kPlainSrgbPairs[] = {2, 6, 10, 16, 26, 34, 40, 41, 53, 54, 123, 125};
constexpr uint32_t kSelfConverting[] = {28, 29, 30, 31, 32, 68, 69, 80, 81, 87, 94, 107, 110};

// Index-table entries this present writes.
enum Entry : uint32_t {
  // Values here are positions in the index table, not in the program; the table gives the dword
  // offset, so a slot is reached as program[index[entry]].
  kSync1a = 0, kSync1b = 1, kVertexAddress = 2, kKeyConstant = 4, kKeyConstant2 = 13, kKeyConstant3 = 14,
  kFenceAddress = 15, kSourceTexture = 16, kSourceTextureKorvu = 17, kSync2a = 20, kSync2b = 21,
  kRangeMask = 25, kConstantBase = 26, kConstantBase2 = 27, kRangeEnd = 28, kVertexProgram = 29,
  kKeyProgram = 33, kPixelProgram = 35, kFenceHeader = 36, kFenceLine = 37, kFenceAddress2 = 39,
  kSourceAddress = 54, kTargetAddress = 59, kSync3a = 67, kSync3b = 68, kSourceAddress2 = 72,
};

template <size_t N>
bool inList(const uint32_t (&list)[N], uint32_t v) {
  for (uint32_t x : list)
    if (x == v) return true;
  return false;
}

KmdAllocation* listAllocation(const DXGKARG_PRESENT* p, uint32_t index) {
  if (!p->pAllocationList || p->AllocationListSize <= index) return nullptr;
  return static_cast<KmdAllocation*>(p->pAllocationList[index].hDeviceSpecificAllocation);
}

DmaBufferPrivateData* privateRecord(const DXGKARG_PRESENT* p) {
  if (!p->pDmaBufferPrivateData || p->DmaBufferPrivateDataSize < kPrivateDataBytes) return nullptr;
  return static_cast<DmaBufferPrivateData*>(p->pDmaBufferPrivateData);
}

uint32_t sourceIdOf(const KmdAllocation* a) { return a->descriptor[kDescriptorSourceId] & 3; }

bool scanOutSurface(const KmdAllocation* a) {
  return ZtgmIsSharedPrimary(a) || (!a->standard && (a->flags & kAllocFlagBudget));
}

uint32_t formatOf(uint32_t format) { return format == kFormatPalettised ? kFormatIndex8 : format; }

// In clone mode a nonzero multi-path rotation wins for scan-out surfaces even without the rotate
// flag; otherwise the flag selects the rotation of the target's source view, and 0 means
// unrotated.
uint32_t rotationOf(AdapterContext* adapter, const DXGKARG_PRESENT* p, const KmdAllocation* t) {
  const GpuAdapterState& gpu = adapter->gpu;
  if (ZtgmCloneMode(gpu) && scanOutSurface(t) && gpu.present.multiPathRotation)
    return gpu.present.multiPathRotation;
  if (p->Flags & DXGK_PRESENT_ROTATE) return gpu.present.views[sourceIdOf(t)].rotation;
  return 0;
}

}  // namespace

// Flags are added with OR, so the request must start zeroed. Formats are copied as the allocations
// hold them; ZtGPresent3D_mrd then replaces both with the formatOf results, so its assignments
// must stay after this call.
void ZtgmFillBlitRequest(BlitRequest* r, const KmdAllocation* s, const KmdAllocation* t) {
  r->sourceWidth = s->width;
  r->sourceHeight = s->height;
  r->sourcePitch = s->pitch;
  r->sourceTilePitch = s->tilesAcross;
  r->sourcePixelPitch = s->pitchInElements;
  r->sourceRows = s->alignedHeight ? s->alignedHeight : s->height;
  r->targetWidth = t->width;
  r->targetHeight = t->height;
  r->targetPitch = t->pitch;
  r->targetTilePitch = t->tilesAcross;
  r->targetPixelPitch = t->pitchInElements;
  r->targetRows = t->alignedHeight ? t->alignedHeight : t->height;
  r->sourceFormat = s->format;
  r->targetFormat = t->format;
  if (s->swizzled) r->flags |= kBlitSourceTiled;
  if (t->swizzled) r->flags |= kBlitTargetTiled;
}

// Runs for each program copied out on chip 14, after the build, so that each copy draws new
// counter values. Counter 0 is stepped twice and counter 1 once; both headers of a pair share one
// 16-bit value, and 0xFFFF is followed by 0.
void ZtgmChip14BlitSlots(AdapterContext* adapter, uint32_t* program, const uint32_t* index, uint32_t b) {
  program[index[kFenceAddress]] = b + 0x700;
  program[index[kFenceAddress2]] = b + 0x700;
  program[index[kFenceLine]] = (b + 0x700) & 0xFFFFFF00u;
  program[index[kFenceHeader]] = ZtgmChip14BlitHeader;
  auto next = [adapter](uint32_t counter) {
    return static_cast<uint32_t>(
               InterlockedIncrement(reinterpret_cast<volatile LONG*>(&adapter->gpu.ring.syncCounters[counter]))) &
           0xFFFF;
  };
  const uint32_t v1 = next(0);
  program[index[kSync1a]] = ZtgmCounterPacketHeader(2, 0, v1);
  program[index[kSync1b]] = ZtgmCounterPacketHeader(2, 1, v1);
  const uint32_t v2 = next(1);
  program[index[kSync2a]] = ZtgmCounterPacketHeader(3, 0, v2);
  program[index[kSync2b]] = ZtgmCounterPacketHeader(3, 1, v2);
  const uint32_t v3 = next(0);
  program[index[kSync3a]] = ZtgmCounterPacketHeader(2, 0, v3);
  program[index[kSync3b]] = ZtgmCounterPacketHeader(2, 1, v3);
}

// Writes as many whole programs as fit and moves the positions in p past them. When space runs
// out, MultipassOffset receives the index of the first rectangle not drawn, and a call with that
// offset goes on from there. dmaAtEntry can lie before p->pDmaBuffer, as it does after border
// fills.
NTSTATUS ZtGPresent3D_mrd(KmdContext* context, DXGKARG_PRESENT* p, uint8_t* dmaAtEntry) {
  ZTG_PRINT(2, "ZtGPresent3D_mrd() entered.\n");
  AdapterContext* adapter = context->device->adapter;
  const int32_t dw = p->DstRect.right - p->DstRect.left, dh = p->DstRect.bottom - p->DstRect.top;
  const int32_t sw = p->SrcRect.right - p->SrcRect.left, sh = p->SrcRect.bottom - p->SrcRect.top;
  // An empty rectangle counts as done, not as an error. The test also keeps zero out of the
  // divisions by dw and dh in the loop.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return STATUS_SUCCESS;
  KmdAllocation* source = listAllocation(p, 1);
  KmdAllocation* target = listAllocation(p, 2);
  if (!source || !target) return STATUS_INVALID_HANDLE;
  // Holds the program at its front and the index table from kBlitProgramDwords on. The loop below
  // leaves by break, not return, so that the free at the end is reached.
  auto* work = static_cast<uint32_t*>(ZtgmAllocPool(0, kBlitWorkAreaBytes, ZTGM_POOL_TAG));
  if (!work) return STATUS_INSUFFICIENT_RESOURCES;
  uint32_t* program = work;
  uint32_t* index = work + kBlitProgramDwords;
  const uint32_t chip = adapter->genericChipId;
  const uint32_t k = chip == kKorvu ? 8 : 0;
  const uint32_t count = p->SubRectCnt ? p->SubRectCnt : 1;

  BlitRequest request{};
  ZtgmFillBlitRequest(&request, source, target);
  request.sourceFormat = formatOf(source->format);
  request.targetFormat = formatOf(target->format);
  const bool keyed = (p->Flags & DXGK_PRESENT_SRCCOLORKEY) != 0;
  const bool srgb = (p->Flags & DXGK_PRESENT_LINEARTOSRGB) &&
                    !(source->format == target->format && inList(kPlainSrgbPairs, source->format));
  // Without a colour key, a target that converts on write gets the gamma flag and keeps the
  // ordinary pixel program at 0x200; other targets need the program at 0x600 for the conversion.
  // Using both would convert twice.
  const bool selfConverting = inList(kSelfConverting, target->format);
  if (srgb && selfConverting) request.flags |= kBlitGammaTarget;
  const uint32_t rotation = rotationOf(adapter, p, target);
  const bool rotated = rotation >= 2 && rotation <= 4;
  if (rotated) request.flags |= rotation << kBlitRotationShift | kBlitKeepTargetSize;
  if (target->format == kFormatPalettised && source->format == kFormatPalettised) request.flags |= kBlitNoFilter;

  ZtgmInitBlitProgram(chip, program);
  ZtgmGetBlitProgramIndex(index);
  const uint32_t b = adapter->gartBuffers.shaderBase + kShaderAreaOffset;
  if (keyed) {
    program[index[kPixelProgram]] = b + 0x300;
    program[index[kKeyProgram]] = b + 0x300;
    program[index[kKeyConstant]] = b + 0x300 + k;
    program[index[kKeyConstant2]] = b + 0x368 + k;
    program[index[kKeyConstant3]] = b + 0x398 + k;
    request.flags |= kBlitColourConstant;
    request.colour = p->Color;
  } else {
    program[index[kPixelProgram]] = srgb && !selfConverting ? b + 0x600 : b + 0x200;
  }
  program[index[kVertexAddress]] = b;
  program[index[kConstantBase]] = b;
  program[index[kConstantBase2]] = b;
  program[index[kRangeEnd]] = b + 0xFC;
  program[index[kVertexProgram]] = b + 0x100;
  program[index[kRangeMask]] = ZtgmRangeMask(b, 256);

  uint32_t surfaceW = target->width, surfaceH = target->height;
  // Rotations 2 and 4 are quarter turns, so ZtgmRotateRect gets the sides exchanged: a 1080 by
  // 1920 target is passed as 1920 by 1080.
  if (rotation == 2 || rotation == 4) std::swap(surfaceW, surfaceH);
  // A palettised surface presented onto itself reads from its lower half: with a height of 2160,
  // source rows 0 to 100 become 1080 to 1180.
  const bool samePalettised = source == target && source->format == kFormatPalettised;
  auto* start = static_cast<uint8_t*>(p->pDmaBuffer);
  const uint8_t* end = start + p->DmaSize;
  Dma2DWriter w{adapter, dmaAtEntry, static_cast<uint32_t*>(p->pDmaBuffer), p->pPatchLocationListOut,
                p->pAllocationList, 0};
  NTSTATUS status = STATUS_SUCCESS;
  for (uint32_t i = p->MultipassOffset; i < count; ++i) {
    RECT t = p->DstRect;
    RECT s = p->SrcRect;
    if (p->pDstSubRects) {
      t = p->pDstSubRects[i];
      const auto udw = static_cast<uint32_t>(dw), udh = static_cast<uint32_t>(dh);
      const auto usw = static_cast<uint32_t>(sw), ush = static_cast<uint32_t>(sh);
      // Maps the sub-rectangle back to source scale. With DstRect 200 wide and SrcRect 100 wide,
      // both from 0, a sub-rectangle from 50 to 150 starts at 50 * 100 / 200 = 25 and is 50 wide.
      // The arithmetic is unsigned, so sub-rectangles are expected to lie inside DstRect.
      const uint32_t left = static_cast<uint32_t>(t.left - p->DstRect.left) * usw / udw + p->SrcRect.left;
      const uint32_t top = static_cast<uint32_t>(t.top - p->DstRect.top) * ush / udh + p->SrcRect.top;
      const uint32_t width = static_cast<uint32_t>(t.right - t.left) * usw / udw;
      const uint32_t height = static_cast<uint32_t>(t.bottom - t.top) * ush / udh;
      s = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
               static_cast<LONG>(top + height)};
    }
    if (samePalettised) {
      s.top += static_cast<LONG>(source->height / 2);
      s.bottom += static_cast<LONG>(source->height / 2);
    }
    // Truncation can shrink a narrow source to nothing, as 1 * 100 / 300 = 0 does; one pixel is
    // kept so that there is something to sample.
    if (s.right == s.left) s.right = s.left + 1;
    if (s.bottom == s.top) s.bottom = s.top + 1;
    // Only the target rectangle is turned; the rotation bits in the request tell the builder the
    // rest. This has to follow the source mapping, which compares t with the unrotated DstRect.
    if (rotated) {
      int32_t r[4] = {t.left, t.top, t.right, t.bottom};
      ZtgmRotateRect(surfaceW, surfaceH, rotation, r);
      t = RECT{r[0], r[1], r[2], r[3]};
    }
    if (t.right <= t.left || t.bottom <= t.top) continue;
    if (reinterpret_cast<uint8_t*>(w.write) + kBlitProgramBytes > end) {
      p->MultipassOffset = i;
      status = STATUS_GRAPHICS_INSUFFICIENT_DMA_BUFFER;
      break;
    }
    ++adapter->blit3dCount;
    request.sourceRect = BlitRect{s.left, s.top, s.right, s.bottom};
    request.targetRect = BlitRect{t.left, t.top, t.right, t.bottom};
    request.clipRect = request.targetRect;
    PVOID fp = nullptr;
    const bool saved = ZtgmSaveFloatingPointState(&fp) == STATUS_SUCCESS;
    // Each build starts again at the front of the work area, over the previous rectangle's
    // program, so the slots filled before the loop must survive it.
    auto* cursor = reinterpret_cast<uint8_t*>(program);
    ZtgmBuild3DBlit(&request, chip, &cursor);
    if (saved) ZtgmRestoreFloatingPointState(fp);
    if (chip == kKorvu) ZtgmChip14BlitSlots(adapter, program, index, b);
    w.splitOffset = Ztgm2DOffset(&w);
    uint32_t* copy = w.write;
    std::memcpy(copy, program, kBlitProgramBytes);
    w.write += kBlitProgramDwords;
    // Patch entries must refer to the words in the DMA buffer, hence copy and not program. The
    // target is named by one slot and the source by three, one of which sits elsewhere on chip 14.
    Ztgm2DPatchDword(&w, copy + index[kTargetAddress], 2, 2, 48, 0, true);
    Ztgm2DPatchDword(&w, copy + index[chip == kKorvu ? kSourceTextureKorvu : kSourceTexture], 1, 1, 35, 0, false);
    Ztgm2DPatchDword(&w, copy + index[kSourceAddress], 1, 1, 100, 0, false);
    Ztgm2DPatchDword(&w, copy + index[kSourceAddress2], 1, 1, 100, 0, false);
  }
  if (privateRecord(p)) p->pDmaBufferPrivateData = static_cast<uint8_t*>(p->pDmaBufferPrivateData) + kPrivateDataBytes;
  const auto used = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(w.write) - start);
  p->pDmaBuffer = w.write;
  p->DmaSize -= used < p->DmaSize ? used : p->DmaSize;
  p->pPatchLocationListOut = w.patch;
  ZtgmFreePool(work);
  return status;
}

// ---------------------------------------------------------------- shadow copies
uint32_t* ZtgmShadowBlackFill(uint32_t* dma, const IgaShadowRecord* s, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) {
  // Writes one fixed 12-dword fill and returns the position after it. The caller must have 48
  // bytes left; ZtgmClearShadowBorders can ask for four fills, 192 bytes.
  const uint32_t f = s->bufferFormat;
  const uint32_t bytes = (f == kFormatArgb || f == kFormatA2Rgb10) ? 4 : f == kFormatRgb565 ? 2 : 1;
  const uint32_t pitch = (s->bufferWidth * bytes + 127) & ~127u;
  const auto height = static_cast<uint32_t>(bottom - top);
  const uint32_t words[12] = {0x25006804u, 0xFFFFFFFFu, 0x25006810u, 0, 0x25016808u, 0xFFFFFFFFu, 0xFFFFFFFFu,
                              0x11F0A780u, s->bufferAddress, Ztgm2DDescriptor(s->bufferTiled, f, pitch),
                              Ztgm2DPoint(left, top, false),
                              Ztgm2DSize(static_cast<uint32_t>(right - left), height == 4096 ? 0 : height, false)};
  std::memcpy(dma, words, sizeof(words));
  return dma + 12;
}

// Blackens what the last image covered and the new one does not. image holds left, top, width and
// height, while covered holds left, top, right and bottom. Covered 0, 0, 1920, 1080 with a
// full-height image 1440 wide at 240 gives bars from 0 to 240 and from 1680 to 1920.
uint32_t* ZtgmClearShadowBorders(uint32_t* dma, AdapterContext* adapter, uint32_t iga) {
  const IgaShadowRecord& s = adapter->gpu.present.shadow[iga & 1];
  const auto nl = static_cast<int32_t>(s.image[0]), nt = static_cast<int32_t>(s.image[1]);
  const auto nr = nl + static_cast<int32_t>(s.image[2]), nb = nt + static_cast<int32_t>(s.image[3]);
  const auto pl = static_cast<int32_t>(s.covered[0]), pt = static_cast<int32_t>(s.covered[1]);
  const auto pr = static_cast<int32_t>(s.covered[2]), pb = static_cast<int32_t>(s.covered[3]);
  if (pr <= pl || pb <= pt) return dma;
  // The limits keep a bar within the covered area even if the new image lies outside it: with nt
  // past pb this bar takes the entire area.
  if (pt < nt) dma = ZtgmShadowBlackFill(dma, &s, pl, pt, pr, nt < pb ? nt : pb);
  if (pb > nb) dma = ZtgmShadowBlackFill(dma, &s, pl, nb > pt ? nb : pt, pr, pb);
  // Side bars span just the rows both rectangles share, so they do not fill the corners again.
  const int32_t top = pt > nt ? pt : nt, bottom = pb < nb ? pb : nb;
  if (bottom > top) {
    if (pl < nl) dma = ZtgmShadowBlackFill(dma, &s, pl, top, nl < pr ? nl : pr, bottom);
    if (pr > nr) dma = ZtgmShadowBlackFill(dma, &s, nr > pl ? nr : pl, top, pr, bottom);
  }
  return dma;
}

uint32_t ZtgmPresentShadowCopies(uint8_t* dmaAtEntry, DXGKARG_PRESENT* p, KmdContext* context) {
  AdapterContext* adapter = context->device->adapter;
  GpuPresentState& ps = adapter->gpu.present;
  KmdAllocation* primary = listAllocation(p, 2);
  if (!primary || !p->pDmaBuffer) return 0;
  for (uint32_t iga = 0; iga < 2; ++iga) {
    IgaShadowRecord& s = ps.shadow[iga];
    if (!s.active) continue;
    // Bit 0 of imageFlags asks for the borders once: it is cleared after covered has taken over
    // the new image. The fills go in front of the copy, and p is advanced so that the copy starts
    // behind them.
    if (s.modeWord == 1 && (s.imageFlags & 1)) {
      auto* at = static_cast<uint32_t*>(p->pDmaBuffer);
      uint32_t* after = ZtgmClearShadowBorders(at, adapter, iga);
      const auto used = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(after) - reinterpret_cast<uint8_t*>(at));
      p->pDmaBuffer = after;
      p->DmaSize -= used < p->DmaSize ? used : p->DmaSize;
      s.covered[0] = s.image[0];
      s.covered[1] = s.image[1];
      s.covered[2] = s.image[0] + s.image[2];
      s.covered[3] = s.image[1] + s.image[3];
      s.imageFlags &= ~1u;
    }
    // The shadow buffer as a target allocation of its own.
    KmdAllocation shadow = *primary;
    shadow.format = s.bufferFormat;
    shadow.bitsPerElement = ZtgmFormatBitsPerElement(s.bufferFormat);
    const uint32_t bytes = shadow.bitsPerElement / 8 ? shadow.bitsPerElement / 8 : 1;
    shadow.width = s.bufferWidth;
    shadow.height = s.bufferHeight;
    shadow.pitch = (s.bufferWidth * bytes + 63) & ~63u;
    shadow.swizzled = s.bufferTiled ? 1 : 0;
    uint32_t tileW = 0, tileH = 0;
    shadow.pitchInElements = shadow.pitch / bytes;
    // Counts round up to whole tiles: 1080 rows with tiles 32 high give 34 tiles and an
    // alignedHeight of 1088. Without a tile shape alignedHeight is reset, as the copied value
    // belongs to the primary.
    if (ZtgmTileShape(shadow.bitsPerElement, &tileW, &tileH) && tileW && tileH) {
      shadow.tilesAcross = (shadow.pitchInElements + tileW - 1) / tileW;
      shadow.alignedHeight = (shadow.height + tileH - 1) / tileH * tileH;
      shadow.tilesDown = shadow.alignedHeight / tileH;
    } else {
      shadow.alignedHeight = shadow.height;
    }
    // Not a surface of the graphics kernel: no surface references follow it.
    shadow.flags &= ~(kAllocFlagShrinkScanOut | kAllocFlagShrinkSecond | kAllocFlagPrivateStream);
    // Arguments are saved before the first is changed. The private data pointer is kept separately
    // because ZtGPresent3D_mrd moves it, and the copies are not to use up further records.
    const PresentArgsKept kept = ZtgmKeepPresentArgs(p);
    PVOID privateData = p->pDmaBufferPrivateData;
    // The primary moves from the target entry to the source entry. Entry 2 then points at a local
    // variable, so the restore must come before this pass of the loop ends.
    p->pAllocationList[1] = kept.target;
    p->pAllocationList[2].hDeviceSpecificAllocation = &shadow;
    p->pAllocationList[2].PhysicalAddress.QuadPart = s.bufferAddress;
    const auto pw = static_cast<LONG>(primary->width);
    const auto ph = static_cast<LONG>(primary->format == kFormatPalettised ? primary->height / 2 : primary->height);
    p->SrcRect = RECT{0, 0, pw, ph};
    p->DstRect = RECT{static_cast<LONG>(s.image[0]), static_cast<LONG>(s.image[1]),
                      static_cast<LONG>(s.image[0] + s.image[2]), static_cast<LONG>(s.image[1] + s.image[3])};
    // The primary already holds the turned picture; leaving the flag would apply the view's
    // rotation again.
    p->Flags &= ~DXGK_PRESENT_ROTATE;
    // Sub-rectangles and offset belong to the original present. An offset of 1 left in place would
    // skip the copy, since there is now one rectangle.
    p->SubRectCnt = 1;
    p->pDstSubRects = nullptr;
    p->MultipassOffset = 0;
    // Marks where this copy's patch entries begin, so that those written earlier are left alone.
    D3DDDI_PATCHLOCATIONLIST* first = p->pPatchLocationListOut;
    ZtGPresent3D_mrd(context, p, dmaAtEntry);
    // The shadow buffer stays where it is: its address goes in now, and the
    // later patch (which sees the primary in entry 2 again) leaves it.
    ZtgmPatchEntriesNow(adapter, dmaAtEntry, first, p->pPatchLocationListOut, 2, &p->pAllocationList[2]);
    ZtgmRestorePresentArgs(p, kept);
    p->pDmaBufferPrivateData = privateData;
  }
  return 0;
}
