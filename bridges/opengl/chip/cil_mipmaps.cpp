// Mipmap generation: method choice, the downsampling pass and the 3D-engine
// blits.
#include "chip/cil_mipmaps.h"

#include <initializer_list>

#include "chip/cil_blt.h"
#include "chip/cil_blt3d.h"
#include "chip/cil_companions.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_resolve.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr uint32_t kLayoutPaired = 0x2;
constexpr uint32_t kLayoutTiled = 0x8;
constexpr uint32_t kLayoutBlitTableFormat = 0x400;
constexpr uint32_t kViewVolume = 4;
constexpr uint32_t kCapsWideFormats = 0x300;
constexpr uint64_t kBltMipLevels = 0x4000;
constexpr uint64_t kBltVolume = 0x10000000;
constexpr uint32_t kResolveTemplateWord = 63;  // 0xD4401001

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
uint32_t engineMode(const CilDevice* device) {
  const uint32_t f = device->clientKind;
  return (f == 0x40000 || f == 0x90000 || f == 0x90001) ? 52 : 53;
}

// Subresource of level l of array slice k.
uint32_t indexOf(const CilResource* r, const CilViewDesc* v, uint32_t level, uint32_t slice) {
  // Subresources are numbered slice by slice with the levels of a slice next to each other, so
  // index + 1 is the next smaller level of the same slice; both generators rely on that. With 10
  // levels per slice and a view starting at subresource 2, level 1 of slice 3 is 3 * 10 + 2 + 1 =
  // 33.
  return slice * r->mipLevels + v->subresource + level;
}

// Every level the view names, and the one below it, exists.
bool levelsExist(const CilResource* r, const CilViewDesc* v) {
  // The index grows with both level and slice, so testing the last level of the last slice covers
  // the rest. Rejecting mipCount below 2 first also keeps mipCount - 1 from wrapping.
  if (!r->subresources || v->mipCount < 2) return false;
  const uint32_t slices = v->sliceCount ? v->sliceCount : 1;
  return indexOf(r, v, v->mipCount - 1, slices - 1) < r->subresourceCount;
}

}  // namespace

int cilGenerateMips(CilDevice* device, const CilMipRequest* request) {
  if (!device || !request || !request->view || !request->view->resource) return static_cast<HRESULT>(0x80070057u);
  const CilViewDesc* v = request->view;
  CilResource* r = v->resource;
  if (!levelsExist(r, v)) return 0;  // nothing below the first level
  // Runs before either path is chosen, because the view's first level is the source of the first
  // reduction on both.
  if (r->layout & kLayoutPaired)
    for (uint32_t k = 0; k < v->sliceCount; ++k) cilResolveSubresource(device, r, indexOf(r, v, 0, k), 0);
  const uint32_t caps = device->caps ? device->caps->flags : 0;
  // An 8-bit resource passes only when its width or height is 1. The pass then stops at its first
  // level and hands the whole chain to the 3D engine.
  const bool downsample = (request->filter == 2 || request->filter == 3) && (r->layout & kLayoutTiled) &&
                          v->dimension != kViewVolume && (r->bitsPerElement != 8 || r->width == 1 || r->height == 1) &&
                          !((v->format == 83 || v->format == 84) && (caps & kCapsWideFormats)) && v->format != 150 &&
                          v->format != 151;
  return downsample ? cilGenerateMipsDownsample(device, request) : cilGenerateMips3D(device, request);
}

int cilGenerateMipsDownsample(CilDevice* device, const CilMipRequest* request) {
  const CilViewDesc* v = request->view;
  CilResource* r = v->resource;
  if (!levelsExist(r, v)) return 0;
  const uint32_t levels = v->mipCount, slices = v->sliceCount;
  // Paired with the call passing 0 on the failure exit and after the commit; a new early return
  // between them needs that call too.
  cilAdjustUseCount(r, 1);
  // The flush takes its own room: with the slots it retires it can outgrow
  // the fixed part of the pass's reservation.
  if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, nullptr);
  // An upper bound: 6 slices and 5 levels give (24 * 6 + 55) * 4 + 185 = 981 dwords, and class 14
  // adds 3 * 6 * 4 = 72. The loop itself puts 24 words per level and one per slice, and the
  // helpers' packets share the rest, so words added there must be counted here.
  uint32_t dwords = (24 * slices + 55) * (levels - 1) + 185;
  if (isClass14(device)) dwords += 3 * slices * (levels - 1);
  uint32_t* at = nullptr;
  CmSpaceRequest space = {0, dwords, 0, 0, &at, {0, 0}};
  if (cmReserveSpace(device->cmContext, &space) < 0 || !at) {
    cilAdjustUseCount(r, 0);
    return kFail;
  }
  uint32_t* start = at;
  cilSyncCompanions(device, r, v->subresource, 0, &at);
  put(&at, 0x24000000);
  put(&at, engineMode(device));
  put(&at, 0x24001404);
  put(&at, 0);

  const uint32_t* w = device->controlWords;
  // Keeping the value at levels means nothing is left over, and the test after the commit is then
  // false.
  uint32_t deferred = levels;  // first level left to the 3D engine
  for (uint32_t l = 0; l + 1 < levels; ++l) {
    const CilSubresource& level = r->subresources[indexOf(r, v, l, 0)];
    // For 16x4 with five levels, the pass makes 8x2 and 4x1, then stops at l = 2 because the
    // height is 1. The 3D engine makes 2x1 and 1x1 from there.
    if (level.width == 1 || level.height == 1) {
      deferred = l;
      break;
    }
    const CilSubresource& next = r->subresources[indexOf(r, v, l + 1, 0)];
    for (uint32_t word : {0x24001400u, 3u, 0x24001C00u, 0x8060u}) put(&at, word);
    cilEmitPendingSync(device, &at);
    for (uint32_t word : {w[21], w[24], 0x24001814u, 0x30u, 0x24001800u, 0xEu, 0x24001804u, 0xFFFFu, w[22], w[25],
                          w[28], 0x24001C10u, 0u, 0x24001C04u, 0u, w[26], 0x24005804u})
      put(&at, word);
    put(&at, 0x1Bu | (device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix ? 0x40000000u : 0u));
    put(&at, 0x24001408);
    // Height goes in the upper half and width in the lower, 13 bits each: a 512x256 target gives
    // 0x01000200.
    put(&at, (next.height & 0x1FFF) << 16 | (next.width & 0x1FFF));
    for (uint32_t k = 0; k < slices; ++k) {
      const uint32_t n = indexOf(r, v, l, k);
      if (v->format != r->format) {
        // The pass reads and writes both levels in the view's format.
        if (r->subresources[n].slices) r->subresources[n].slices[0].formatOverride = v->format;
        if (r->subresources[n + 1].slices) r->subresources[n + 1].slices[0].formatOverride = v->format;
      }
      const CilColorTargetRecord target = {r, n + 1, 0, r, n};
      cilEmitColorTarget0(device, &target, &at);
      put(&at, device->packetTemplates[kResolveTemplateWord]);
    }
    // The next round reads the level this one wrote, so the sync follows all slices of a level.
    // Slices of one level do not depend on each other.
    cilEmitSyncByFlags(device, 12, &at);
  }
  cilEmitRestoreDefaultMode(device, &at);
  // Commits only the words written, which are fewer than reserved when the loop stopped early.
  CmSpaceRequest commit = {0, static_cast<uint32_t>(at - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &commit);
  cilAdjustUseCount(r, 0);
  cilSubmitPerDraw(device);
  if (deferred + 1 < levels) {
    CilViewDesc rest = *v;
    // Moving the start is enough for every slice, since indexOf adds the slice offset to it. The
    // last level stays the same because mipCount shrinks by the same amount.
    rest.subresource = v->subresource + deferred;
    rest.mipCount = levels - deferred;
    const CilMipRequest tail = {&rest, request->filter};
    return cilGenerateMips3D(device, &tail);
  }
  return 0;
}

int cilGenerateMips3D(CilDevice* device, const CilMipRequest* request) {
  const CilViewDesc* v = request->view;
  CilResource* r = v->resource;
  if (!levelsExist(r, v)) return 0;
  CilBltDesc d = {};
  d.source = d.target = r;
  d.flags = kBltMipLevels | (r->dimension == kCilDimVolume ? kBltVolume : 0);
  d.filterMode = request->filter;
  d.sourceViewFormat = d.targetViewFormat =
      (r->layout & kLayoutBlitTableFormat) ? cilBlt3dCopyFormat(v->format) : v->format;
  const uint32_t slices = v->sliceCount ? v->sliceCount : 1;
  // Levels must stay the outer loop and run downwards in size: each target is the source of the
  // next step.
  for (uint32_t l = 0; l + 1 < v->mipCount; ++l)
    for (uint32_t k = 0; k < slices; ++k) {
      const uint32_t s = indexOf(r, v, l, k);
      const CilSubresource& from = r->subresources[s];
      const CilSubresource& to = r->subresources[s + 1];
      d.sourceSubresource = s;
      d.targetSubresource = s + 1;
      d.sourceBox = {0, 0, static_cast<int32_t>(from.width), static_cast<int32_t>(from.height), 0, 1};
      d.targetBox = {0, 0, static_cast<int32_t>(to.width), static_cast<int32_t>(to.height), 0, 1};
      // Steps through the slices of the smaller level, as the target has to be filled; a count of
      // zero still draws once.
      for (uint32_t j = 0; j < (to.sliceCount ? to.sliceCount : 1); ++j) {
        d.sourceSlice = d.targetSlice = j;
        cilBlt3dDraw(device, &d, nullptr);
      }
    }
  return 0;
}

}  // namespace zticd
