// The software cursor inside a conversion of the primary: before it, the
// screen under the cursor goes to the source's save area and the cursor
// image is copied over the primary; after it, the save area goes back. Also
// the reset that turns the software cursor off and the surface
// descriptions' release.
#include <dxgk/dxgk_present.h>

#include <allocation_private_data.h>

#include <cstring>
#include <initializer_list>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/ztgm_os.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_2d.h"
#include "gpu/present_geometry.h"
#include "gpu/software_cursor.h"

namespace {

constexpr uint32_t kImageDesc = 0, kPrimaryDesc = 1, kSaveDesc = 2;
constexpr uint32_t kImageFormat = 80;
constexpr uint32_t kCursorPitch = 256;
constexpr uint32_t kCopyWords = 10;
constexpr uint32_t kCopyBytes = kCopyWords * 4;
constexpr uint32_t kPrimaryEntry = 2;  // the present's target in its allocation list
// Pool tags of the three descriptions ('ptrs', 'pmrs', 'pkrs') and of the
// draw and restore work areas ('begi'), in memory order.
constexpr ULONG kSurfaceTags[3] = {0x73727470u, 0x73726D70u, 0x73726B70u};
constexpr ULONG kWorkTag = 0x69676562u;
// The draw's work area holds the save copy and, 40 bytes in, the draw's
// commands (a 3D blend program at most); the restore's only its copy.
constexpr uint32_t kDrawWorkBytes = kCopyBytes + 372 * 4;
constexpr uint32_t kRestoreWorkBytes = kCopyBytes;

struct DescBlock {
  CursorSurfaceDesc desc;
  BlitSurface surface;
};

uint32_t* recordOf(AdapterContext* adapter, uint32_t source) {
  return adapter->shareInfo ? adapter->shareInfo + kSoftwareCursorRecordWord + source * kSoftwareCursorRecordWords
                            : nullptr;
}

KmdAllocation* primaryOf(const DXGKARG_PRESENT* p) {
  if (!p->pAllocationList || p->AllocationListSize <= kPrimaryEntry) return nullptr;
  return static_cast<KmdAllocation*>(p->pAllocationList[kPrimaryEntry].hDeviceSpecificAllocation);
}

void freeSurfaces(AdapterContext* adapter) {
  for (CursorSurfaceDesc*& d : adapter->gpu.cursorSurfaces) {
    if (d) ZtgmFreePool(d);
    d = nullptr;
  }
}

// The three descriptions, made on first use: the 64x64 cursor image, the
// primary as the present's target allocation has it, the save area in the
// primary's format.
bool setupSurfaces(AdapterContext* adapter, const KmdAllocation* primary) {
  CursorSurfaceDesc** d = adapter->gpu.cursorSurfaces;
  for (uint32_t i = 0; i < 3; ++i) {
    if (d[i]) continue;
    auto* block = static_cast<DescBlock*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(DescBlock), kSurfaceTags[i]));
    if (!block) return false;
    *block = DescBlock{};
    block->desc.surface = &block->surface;
    d[i] = &block->desc;
  }
  const auto square = [](CursorSurfaceDesc* s, uint32_t format) {
    s->width = s->height = s->rows = kCursorSize;
    s->pitch = kCursorPitch;
    s->tilePitch = 0;
    s->pixelPitch = kCursorSize;
    s->tiled = 0;
    s->kind = 0;
    s->format = format;
  };
  square(d[kImageDesc], kImageFormat);
  square(d[kSaveDesc], primary->format);
  CursorSurfaceDesc* p = d[kPrimaryDesc];
  p->width = primary->width;
  p->height = primary->height;
  p->pitch = primary->pitch;
  p->tilePitch = primary->tilesAcross;
  p->pixelPitch = primary->pitchInElements;
  p->rows = primary->alignedHeight ? primary->alignedHeight : primary->height;
  p->tiled = primary->swizzled;
  p->kind = primary->segmentId != 1;
  p->format = primary->format;
  return true;
}

// The software cursor cannot get its memory: it is off from here on.
uint32_t turnOff(AdapterContext* adapter, void* work) {
  if (work) ZtgmFreePool(work);
  freeSurfaces(adapter);
  adapter->softwareCursorEnabled = 0;
  return 0;
}

// Copies one operation's ten command dwords to the DMA position, patching
// the primary's address dword and writing the cursor buffer's address.
void emitCopy(AdapterContext* adapter, DXGKARG_PRESENT* p, uint8_t* dmaStart, const uint32_t* words,
              uint32_t primaryDword, uint32_t slot, uint32_t driverId, bool primaryIsTarget, uint32_t bufferDword,
              uint32_t bufferAddress) {
  auto* at = static_cast<uint32_t*>(p->pDmaBuffer);
  Dma2DWriter w{adapter, dmaStart, at, p->pPatchLocationListOut, p->pAllocationList,
                static_cast<uint32_t>(reinterpret_cast<uint8_t*>(at) - dmaStart)};
  for (uint32_t i = 0; i < kCopyWords; ++i) Ztgm2DPut(&w, words[i]);
  at[bufferDword] = bufferAddress;
  Ztgm2DPatchDword(&w, at + primaryDword, kPrimaryEntry, slot, driverId, 0, primaryIsTarget);
  p->pDmaBuffer = w.write;
  p->pPatchLocationListOut = w.patch;
}

// The 3D blend of an image that came as mono: the built blit program with
// the shader area's cursor-blend program, vertex program and constants;
// the image buffer as its source (written directly) and the primary as
// its target and as the second source, the screen the blend reads.
void emitBlend(AdapterContext* adapter, DXGKARG_PRESENT* p, uint8_t* dmaStart, const uint32_t* words,
               uint32_t image) {
  uint32_t index[kBlitIndexEntries];
  ZtgmGetBlitProgramIndex(index);
  auto* at = static_cast<uint32_t*>(p->pDmaBuffer);
  Dma2DWriter w{adapter, dmaStart, at, p->pPatchLocationListOut, p->pAllocationList,
                static_cast<uint32_t>(reinterpret_cast<uint8_t*>(at) - dmaStart)};
  std::memcpy(at, words, kBlitProgramBytes);
  w.write += kBlitProgramDwords;
  const uint32_t area = adapter->gartBuffers.shaderBase + 0x10000;
  for (uint32_t e : {2u, 26u, 27u}) at[index[e]] = area;
  for (uint32_t e : {4u, 43u, 44u}) at[index[e]] = area + 0x1300;
  at[index[28]] = area + 0x5F;
  at[index[29]] = area + 0x100;
  at[index[35]] = area + 0x1200;
  at[index[54]] = image;
  at[index[72]] = image;
  at[index[16]] = (at[index[16]] & ~0x3FFFFu) | image >> 14;
  // One allocation-list entry is both target and second source: it stays
  // marked as written.
  Ztgm2DPatchDword(&w, at + index[59], kPrimaryEntry, 2, 48, 0, true);
  Ztgm2DPatchDword(&w, at + index[19], kPrimaryEntry, 1, 35, 0, true);
  Ztgm2DPatchDword(&w, at + index[55], kPrimaryEntry, 1, 100, 0, true);
  Ztgm2DPatchDword(&w, at + index[56], kPrimaryEntry, 1, 100, 0, true);
  ++adapter->blit3dCount;
  p->pDmaBuffer = w.write;
  p->pPatchLocationListOut = w.patch;
}

struct Step {
  uint32_t source;
  uint32_t* record;
  KmdAllocation* primary;
};

// The conditions both steps share: the software cursor on and the present's
// source showing a visible cursor.
bool stepFor(AdapterContext* adapter, const DXGKARG_PRESENT* p, Step* s) {
  if (!adapter->softwareCursorEnabled) return false;
  s->primary = primaryOf(p);
  if (!s->primary) return false;
  s->source = s->primary->descriptor[kDescriptorSourceId];
  if (s->source >= kSoftwareCursorSources) return false;
  s->record = recordOf(adapter, s->source);
  return s->record && (s->record[13] & kCursorVisible);
}

void fillCursor(AdapterContext* adapter, const Step& s, CursorRecord* c, uint8_t* output, int32_t x, int32_t y) {
  *c = CursorRecord{};
  c->screenWidth = s.primary->width;
  c->screenHeight = s.primary->height;
  c->cursorX = x;
  c->cursorY = y;
  c->cursorType = s.record[7];
  c->chipId = adapter->genericChipId;
  c->output = output;
}

}  // namespace

uint32_t ZtgmSoftwareCursorDraw(AdapterContext* adapter, DXGKARG_PRESENT* args, uint8_t* dmaStart) {
  Step s{};
  if (!stepFor(adapter, args, &s)) return 1;
  auto* work = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kDrawWorkBytes, kWorkTag));
  if (!work || !setupSurfaces(adapter, s.primary)) return turnOff(adapter, work);
  std::memset(work, 0, kDrawWorkBytes);
  CursorSurfaceDesc** d = adapter->gpu.cursorSurfaces;
  uint32_t* r = s.record;
  const auto x = static_cast<int32_t>(r[1]), y = static_cast<int32_t>(r[2]);
  const uint32_t image = r[r[0] ? 11 : 10];

  CursorRecord c{};
  fillCursor(adapter, s, &c, work, x, y);
  c.operation = kCursorSave;
  c.source = d[kPrimaryDesc];
  c.target = d[kSaveDesc];
  uint32_t result = 0;
  if (ZtgmBuildCursorOperation(&c)) {
    emitCopy(adapter, args, dmaStart, reinterpret_cast<uint32_t*>(work), 5, 1, 1, false, 3, r[12]);
    // The restore puts the saved area back where it was taken, also when
    // the draw below writes nothing.
    r[5] = r[1];
    r[6] = r[2];
    fillCursor(adapter, s, &c, work, x, y);
    c.operation = kCursorDraw;
    c.source = d[kImageDesc];
    c.target = d[kPrimaryDesc];
    // A colour image is copied over the screen and one that came as mono
    // blended with it; a masked colour shape is never drawn.
    if (c.cursorType == kCursorImageCopy && ZtgmBuildCursorOperation(&c)) {
      emitCopy(adapter, args, dmaStart, reinterpret_cast<uint32_t*>(work + kCopyBytes), 3, 2, 2, true, 5, image);
      result = 1;
    } else if (c.cursorType == kCursorImageBlend && ZtgmBuildCursorOperation(&c)) {
      emitBlend(adapter, args, dmaStart, reinterpret_cast<uint32_t*>(work + kCopyBytes), image);
      result = 1;
    }
  }
  ZtgmFreePool(work);
  return result;
}

uint32_t ZtgmSoftwareCursorRestore(AdapterContext* adapter, DXGKARG_PRESENT* args, uint8_t* dmaStart) {
  Step s{};
  if (!stepFor(adapter, args, &s)) return 1;
  auto* work = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kRestoreWorkBytes, kWorkTag));
  if (!work || !setupSurfaces(adapter, s.primary)) return turnOff(adapter, work);
  std::memset(work, 0, kRestoreWorkBytes);
  CursorSurfaceDesc** d = adapter->gpu.cursorSurfaces;
  uint32_t* r = s.record;
  // The saved area goes back where it was taken from: the drawn position,
  // which a position set since the draw has not changed.
  CursorRecord c{};
  fillCursor(adapter, s, &c, work, static_cast<int32_t>(r[5]), static_cast<int32_t>(r[6]));
  c.operation = kCursorRestore;
  c.source = d[kSaveDesc];
  c.target = d[kPrimaryDesc];
  uint32_t result = 0;
  if (ZtgmBuildCursorOperation(&c)) {
    emitCopy(adapter, args, dmaStart, reinterpret_cast<uint32_t*>(work), 3, 2, 2, true, 5, r[12]);
    result = 1;
  }
  ZtgmFreePool(work);
  return result;
}

void ZtgmResetSoftwareCursor(AdapterContext* adapter) {
  GpuAdapterState& g = adapter->gpu;
  for (uint32_t s = 0; s < kPresentSources; ++s) {
    g.fullRefresh[s] = 1;
    const PresentViewWords& v = g.present.views[s];
    if (!v.modeWidth || !v.modeHeight) continue;
    for (auto& box : g.dirtyBoxes[s]) {
      box[0] = box[1] = 0;
      box[2] = v.modeWidth;
      box[3] = v.modeHeight;
    }
  }
  adapter->softwareCursorEnabled = 0;
}

void ZtgmFreeSoftwareCursorBuffers(AdapterContext* adapter) { freeSurfaces(adapter); }
