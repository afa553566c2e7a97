// One draw of the 3D-engine blit: the device's default state image copied
// into the command buffer, adapted to the blit, patched for fast-clear and
// solid-colour state and given its allocation references.
#include <bit>
#include <cstring>
#include <initializer_list>

#include "chip/cil_blt3d.h"
#include "chip/cil_companions.h"
#include "cil/cil_device.h"
#include "chip/cil_draw_bindings.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "chip/cil_state_image.h"
#include "chip/cil_surface_slots.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"

namespace zticd {

// The surface sync after a GPU write (cil_surface_sync.cpp).
void cilEmitSurfaceSync(CilDevice* device, CilResource* resource, uint32_t** cursor, uint32_t markOthers);

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kBadArgument = static_cast<HRESULT>(0x80070057);
// The masked write of 22:41 (target 0's back-end control), bits 10-13 set.
constexpr uint32_t kBlitChannelMaskHeader = 0x250058A5;
constexpr uint32_t kBlitAllChannels = 0x3C00;

constexpr uint32_t kLayoutSpecialSource = 1u << 16;
constexpr uint32_t kLayoutSpecialTarget = 1u << 17;
constexpr uint32_t kLayoutSampleTable = 1u << 12;
constexpr uint32_t kStateOneLevel = 1u << 15;
constexpr uint32_t kStateClearedState = 1u << 18;
constexpr uint32_t kSubDepthLayout = 0x100;
constexpr uint32_t kCapsThreadedCopy = 0x2;
constexpr uint32_t kCapsWideFormats = 0x3000000;
constexpr uint32_t kCapsSampleRegister = 0x10300;

// The solid-colour fill program's eight data dwords (the second half on
// chip class 14). Placeholder words: the programs themselves are the device
// set-up's; only their place in the image is fixed here.
constexpr uint32_t kSolidFillProgram[2][8] = {
    {0, 0x3F04C0, 0, 0x3F0540, 0, 0x3F05C0, 3, 0x3E0078},
    {0, 0x3F04C0, 0, 0x3F0540, 0, 0x3F05C0, 3, 0x3E0078},
};

const CilSubresource* subOf(const CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
const CilSliceRecord* sliceOf(const CilResource* r, uint32_t n, uint32_t slice) {
  const CilSubresource* s = subOf(r, n);
  if (!s || !s->slices) return nullptr;
  const uint32_t count = s->sliceCount ? s->sliceCount : 1;
  return &s->slices[slice < count ? slice : 0];
}
bool fastClearValid(const CilSliceRecord* c) { return c && (c->clearFlags & 1) && !(c->clearFlags & 2); }
bool subFlag(const CilResource* r, uint32_t n, uint32_t bit) {
  const CilSubresource* s = subOf(r, n);
  return s && (s->flags & bit);
}
uint32_t capsOf(const CilDevice* device) { return device->caps ? device->caps->flags : 0; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

// Reference of `offset` bytes into an allocation record for dword `at` of
// the image; nothing for a record without an allocation.
void ref(CilDevice* device, uint32_t kind, uint32_t* image, const CilAllocRecord* record, uint32_t write,
         uint32_t offset, uint32_t at) {
  if (!device->cmContext || !record || !record->allocation) return;
  cmAddAllocationRef(device->cmContext, kind, image, record->allocation, 0, write, offset, at);
}
void blitRef(CilDevice* device, uint32_t kind, uint32_t* image, uint32_t offset, uint32_t at) {
  ref(device, kind, image, device->blitBuffer, 0, offset, at);
}
const CilAllocRecord* firstRecord(const CilResource* r) { return r && r->allocations ? &r->allocations[0] : nullptr; }

// Where a texture is read from: offset 0 (its descriptor picks level and
// slice), or the slice itself for single-level resources.
uint32_t textureOffset(const CilResource* r, uint32_t n, uint32_t slice) {
  if (!r || !(r->state & kStateOneLevel)) return 0;
  const CilSliceRecord* c = sliceOf(r, n, slice);
  return c ? c->byteOffset & ~0x3FFFu : 0;
}

// Fill colour bytes for the format the source is sampled with: unsigned
// normalised. Placeholder conversion: the per-format conversion table is the
// device set-up's.
uint32_t fillChannel(uint32_t colour, uint32_t i) {
  return std::bit_cast<uint32_t>(static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f);
}

bool lookupAcceptable(const CilBltDesc* d) {
  if (!(cilBltFlags(d) & kCilBltLookupFill)) return true;
  if ((d->fillColor & 0xFFFF) >= kCilBltLookupModes) return false;
  return !d->lookupData || (d->fillColor2 >> 16) <= kCilBltLookupMaxBytes;
}

}  // namespace

uint32_t cilBlt3dProgram(const CilDevice* device, const CilBltDesc* d) {
  const uint32_t flags = cilBltFlags(d);
  const CilResource* src = d->source;
  const CilResource* dst = d->target;
  if (flags & kCilBltDepthCopy) return kCilBlitDepthCopy;
  if (src && dst && (src->layout & kLayoutSpecialSource) && (dst->layout & kLayoutSpecialTarget))
    return kCilBlitSpecialLayout;
  if (flags & kCilBltColourFill) return kCilBlitColourFill;
  if (dst && (dst->state & kStateClearedState)) return kCilBlitClearedTarget;
  if (flags & kCilBltSolidFill) return kCilBlitSolidFill;
  if (cilBltFlags2(d) & kCilBlt2TargetAsTexture) return kCilBlitTwoTextures;
  const uint32_t caps = capsOf(device);
  const uint32_t bpp = dst ? dst->bitsPerElement : 0;
  if ((caps & kCapsThreadedCopy) && (!(caps & kCapsWideFormats) || (bpp != 128 && bpp != 96)))
    return kCilBlitCopyThreaded;
  return kCilBlitCopy;
}

void cilBlt3dClass14Refs(uint32_t* image, CilDevice* device, const CilBltDesc* d) {
  if (device->clientKind == 0xA0000) {
    image[3] = image[71];
    image[4] = image[72] & ~4u;
  }
  cilBlt3dInlineProgramRefs(image, device);
  auto waitAndFlush = [&](uint32_t kind, uint32_t at) {
    device->flushValue[kind] = ++device->fenceValue[kind];
    uint32_t* p = image + at;
    cilEmitEngineWaitClass14(device, kind, &p);
    cilEmitEngineFlushClass14(device, kind, &p);
  };
  waitAndFlush(5, 5);
  waitAndFlush(8, 66);
  if (cilBltFlags(d) & kCilBltDepthCopy) waitAndFlush(5, 351);
}

void cilBlt3dInlineProgramRefs(uint32_t* image, CilDevice* device) {
  blitRef(device, 100, image, kCilBlitScratch, 57);
  image[137] = 0x56003448;
  blitRef(device, 62, image, kCilBlitScratch, 138);
  blitRef(device, 73, image, kCilBlitScratch, 141);
}

HRESULT cilBlt3dDraw(CilDevice* device, CilBltDesc* d, uint32_t** cursor) {
  if (!device || !d) return kBadArgument;
  // A lookup fill names one of the six modes, and its data fit the
  // program write of the image.
  if (!lookupAcceptable(d)) return kBadArgument;
  const uint32_t flags = cilBltFlags(d);
  const uint32_t flags2 = cilBltFlags2(d);
  CilResource* src = d->source;
  CilResource* dst = d->target;
  const bool c14 = isClass14(device);
  const uint32_t chipClass = cilChipClassOf(device);
  device->blit3dEmitted = 1;
  const uint32_t program = cilBlt3dProgram(device, d);

  uint32_t* own = nullptr;
  uint32_t* start = nullptr;
  uint32_t** at = cursor;
  if (!cursor) {
    CmSpaceRequest request = {0, kCilBlt3dDrawDwords, 0, 0, &own, {0, 0}};
    if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !own) return kFail;
    start = own;
    at = &own;
    if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, at);
  }

  const bool depth = flags & kCilBltDepthCopy;
  const CilSliceRecord* sourceSlice = sliceOf(src, d->sourceSubresource, d->sourceSlice);
  const CilSliceRecord* targetSlice = sliceOf(dst, d->targetSubresource, d->targetSlice);
  const bool syncSource = src && ((depth && subFlag(src, d->sourceSubresource, kSubDepthLayout)) ||
                                  fastClearValid(sourceSlice) || (src->state & kStateClearedState));
  const bool syncTarget = dst && ((depth && subFlag(dst, d->targetSubresource, kSubDepthLayout)) ||
                                  (dst->state & kStateClearedState) ||
                                  (flags & (kCilBltSolidFill | kCilBltTargetCleared)));
  if (syncSource) {
    cilAdjustUseCount(src, 1);
    cilSyncCompanions(device, src, d->sourceSubresource, 0, at);
  }
  if (syncTarget) {
    cilAdjustUseCount(dst, 1);
    cilSyncCompanions(device, dst, d->targetSubresource, 0, at);
  }

  cilEmitPendingSync(device, at);
  // The image leaves the back end's channel mask of target 0 (22:41 bits
  // 10-13) as the last draw wrote it, the GL colour mask: a blit writes every
  // channel of what it copies.
  if (device->blitChannelMaskStale) {
    *(*at)++ = kBlitChannelMaskHeader;
    *(*at)++ = kBlitAllChannels;
    *(*at)++ = kBlitAllChannels;
    device->blitChannelMaskStale = 0;
  }
  uint32_t* image = *at;
  std::memcpy(image, device->defaultStateImage, kCilDefaultStateImageDwords * sizeof(uint32_t));
  ++device->blt3dDrawCount;
  cilBlt3dTexturedRect(image, chipClass, d);
  if (device->settings.ZTGDW_SendPerDrawCounter) {
    uint32_t* counter = image + 346;
    cilEmitPerDrawCounter(device, &counter);
  }

  // Fast-clear state of the source and the target.
  if (depth && fastClearValid(sourceSlice)) {
    image[295] = (image[295] | 1u << 14) & ~(1u << 13);
    image[270] = (image[270] & ~0xF00000u) | 1u << 24;
    image[274] = 0x24034650;
    std::memcpy(image + 275, sourceSlice->clearValues, 4 * sizeof(uint32_t));
  } else if (src && (src->state & kStateClearedState)) {
    image[270] = (image[270] & ~0xF00000u) | 1u << 24;
    image[295] = (image[295] | 1u << 13) & ~(1u << 14);
    image[274] = 0x24034650;
    if (sourceSlice) std::memcpy(image + 275, sourceSlice->clearValues, 4 * sizeof(uint32_t));
  }
  const bool clearedTarget = dst && (dst->state & kStateClearedState);
  if (clearedTarget || (flags & (kCilBltSolidFill | kCilBltTargetCleared))) {
    image[327] |= 1u << 18;
    image[335] = 0x24035924;
    if (targetSlice) std::memcpy(image + 336, targetSlice->clearValues, 4 * sizeof(uint32_t));
    if (clearedTarget || (flags & kCilBltSolidFill))
      image[312] |= (chipClass == kCilChipClass14 || chipClass == kCilChipClass16) ? 1u << 28 : 1u << 6;
    if (flags & kCilBltSolidFill) {
      image[132] = 0x56003418;
      image[134] = 0xFFFFF000;
      image[36] = 0x41440007;
      std::memcpy(image + 38, kSolidFillProgram[c14 ? 1 : 0], sizeof(kSolidFillProgram[0]));
      for (uint32_t i = 0; i < 4; ++i) image[38 + 2 * i] = fillChannel(d->fillColor, i);
    }
  }
  if (depth && !(capsOf(device) & kCapsSampleRegister) && dst && (dst->layout & kLayoutSampleTable) &&
      subFlag(src, d->sourceSubresource, kSubDepthLayout) && !c14) {
    const uint32_t index = (device->caps ? device->caps->word26 : 0) * 4 + 3;
    image[233] = cmMakeRegWriteHeader24(0, 1, 2, index).header;
    image[234] = 0x50 | cilSampleIndexOf(dst) << 7;
  }
  if (c14) cilBlt3dClass14Refs(image, device, d);
  else if (flags2 & kCilBlt2InlineProgram) cilBlt3dInlineProgramRefs(image, device);
  if (program == kCilBlitCopyThreaded) {
    image[129] = (image[129] & 0x3F3F3F3F) | 0u << 6 | 1u << 14 | 2u << 22 | 3u << 30;
    image[127] = (image[127] & 0x1FFF) | 0x10408000;
    image[303] = (image[303] | 1u << 24) & ~(1u << 23);
    image[310] = (image[310] | 1u << 4) & ~(1u << 3);
  }

  // Allocation references.
  blitRef(device, 64, image, kCilBlitVertices, 11);
  if (flags & kCilBltColourFill) {
    blitRef(device, 100, image, c14 ? kCilBlitColourFill14 : kCilBlitColourFill, 37);
    blitRef(device, 100, image, c14 ? kCilBlitFillConstantA14 : kCilBlitFillConstantA, 47);
    blitRef(device, 100, image, c14 ? kCilBlitFillConstantB14 : kCilBlitFillConstantB, 53);
    blitRef(device, 62, image, kCilBlitColourFill, 133);
  }
  const uint32_t sourceOffset = textureOffset(src, d->sourceSubresource, d->sourceSlice);
  const bool targetTexture = flags2 & kCilBlt2TargetAsTexture;
  if (targetTexture) {
    blitRef(device, 100, image, kCilBlitTwoTexturesConstants, 37);
    blitRef(device, 100, image, kCilBlitTwoTexturesConstants, 144);
    blitRef(device, 36, image, kCilBlitTwoTexturesConstants, 147);
    ref(device, 100, image, firstRecord(dst), 0, sourceOffset, 290);
    ref(device, 72, image, firstRecord(dst), 0, sourceOffset, 296);
  }
  if (flags & kCilBltSolidFill) {
    blitRef(device, 100, image, kCilBlitSolidFill, 37);
    blitRef(device, 62, image, kCilBlitSolidFill, 133);
  }
  uint32_t targetKind = depth ? 66 : 74;
  if (flags & kCilBltOtherGpu) targetKind = (depth ? 144 : 128) + ((flags >> 24) & 0xF);
  uint32_t targetOffset = targetSlice ? targetSlice->byteOffset : 0;
  if (dst && (dst->state & kStateOneLevel)) targetOffset &= ~0x3FFFu;
  ref(device, targetKind, image, firstRecord(dst), 1, targetOffset, depth ? 226 : 225);
  blitRef(device, 70, image, kCilBlitConstants, 104);
  blitRef(device, 71, image, program, 136);
  if (targetTexture) image[288] = d->fillColor;
  else ref(device, 100, image, firstRecord(src), 0, sourceOffset, 288);
  if (c14) ref(device, 72, image, firstRecord(src), 0, sourceOffset, 58);
  else if (targetTexture) image[292] = (image[292] & ~0x3FFFFu) | ((d->fillColor >> 14) & 0x3FFFF);
  else ref(device, 72, image, firstRecord(src), 0, sourceOffset, 292);
  blitRef(device, 62, image, 0, 87);
  blitRef(device, 63, image, 0, 88);
  blitRef(device, 64, image, 0, 90);
  blitRef(device, 64, image, 0, 96);
  if ((flags & kCilBltPredicated) && device->predicateActive) image[kCilImageDraw] |= 1u << 31;
  if (targetTexture) image[367] = d->fillColor;
  else ref(device, 100, image, firstRecord(src), 0, sourceOffset, 367);

  *at = image + kCilDefaultStateImageDwords;
  cilEmitSurfaceSync(device, dst, at, 1);
  if (device->cmContext)
    for (uint32_t kind : {64u, 70u, 71u, 72u, 74u, 66u}) cmAddPatchRef(device->cmContext, kind, *at, 0);
  if (clearedTarget || (flags & kCilBltSolidFill)) cilEmitPipelineDrain(device, 1, at);

  if (!cursor) {
    if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, at);
    CmSpaceRequest done = {0, static_cast<uint32_t>(own - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(device->cmContext, &done);
    cilSubmitPerDraw(device);
  }
  if (syncSource) cilAdjustUseCount(src, 0);
  if (syncTarget) cilAdjustUseCount(dst, 0);
  device->syncPending = (flags & (kCilBltPendingSync | kCilBltDepthCopy)) ? 1 : 0;
  return 0;
}

}  // namespace zticd
