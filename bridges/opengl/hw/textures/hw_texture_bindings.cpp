// Texture bindings of the shader stages: each stage's block of texture
// descriptors, the pixel stage's texture-slot registers, and the
// preparation of a view's resource before a stage reads it (hazard checks,
// chip class 14's reads of bound render targets).
#include <cstring>

#include "chip/cil_fast_clear.h"
#include "cil/cil_neighbours.h"
#include "cil/cil_resource.h"
#include "chip/cil_resource_update.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "context/gl_context.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/hw_stage_state.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

// The chip layer's synchronisation of a resource before a read (its resource
// neighbours' header declares it too, but cannot be included beside the
// views header: both define CilViewRequest).
void cilSyncResourceBeforeUse(CilDevice* device, CilResource* resource, CilAllocRecord* record, uint32_t stillBound,
                              uint32_t** cursor);

namespace {

constexpr uint32_t kDescriptorKindVertex = 20, kDescriptorKindGeometry = 26, kDescriptorKindPixel = 35;
constexpr uint32_t kSlotKindPixelTexture = 35;
// View flags word bits and the target bits of the fourth descriptor word.
constexpr uint32_t kViewKeepsTargetBits = 0x1000;
constexpr uint32_t kViewSyncBits = 0x46000;
constexpr uint32_t kViewSyncAlways = 0x40000;
constexpr uint32_t kTargetBit0 = 0x2000, kTargetBit1 = 0x4000;
constexpr uint32_t kNoViewWord = 0x10000000u;

HwShaderState* stateOf(HwContext* hw, uint32_t stage) {
  void* s = stage == kHwStageVertex ? hw->vertexShaderState
            : stage == kHwStageGeometry ? hw->geometryShaderState
                                        : hw->pixelShaderState;
  return static_cast<HwShaderState*>(s);
}

bool chipClass14(HwContext* hw) { return cilChipClassOf(&hw->device) == kCilChipClass14; }
uint32_t capsOf(const HwContext* hw) { return hw->device.caps ? hw->device.caps->flags : 0; }

CilViewDesc* viewOf(HwContext* hw, int32_t u) {
  return u >= 0 && u < kHwTextureUnits ? static_cast<CilViewDesc*>(hw->unitTextureView[u]) : nullptr;
}

// The render target whose surface a view reads on chip class 14, -1 when
// the view takes the normal form.
struct Preparation {
  int32_t target;
};

Preparation prepareView(HwContext* hw, CilViewDesc* v, bool pixel) {
  Preparation out = {-1};
  if (!v || !v->resource) return out;
  CilResource* r = v->resource;
  if (r->usage & 0x17) {
    // The view's levels and slices, from its first subresource.
    const HwResourceRange range = {r, v->subresource, v->mipCount ? v->mipCount : 1, v->sliceCount ? v->sliceCount : 1};
    hwCheckResourceReads(hw, &range, pixel ? kHwReadTexture : kHwReadOther);
  }
  uint32_t& flags = v->words[0];
  uint32_t& fourth = v->words[kCilTexA + 3];
  if (chipClass14(hw)) {
    const bool small = v->format < kCilFormatCount && kCilViewBitsPerPixel[v->format] <= 64;
    int32_t target = -1;
    for (int32_t t = 0; t < kHwColorTargets && small; ++t) {
      const CilViewDesc* rt = hw->colorTargetViews[t];
      if (rt && rt->resource == r) {
        target = t;
        break;
      }
    }
    if (target >= 0 && cilUpdateSubresourceStates(&hw->device, v, &hw->cmdCursor))
      out.target = target;
    else
      cilPrepareResourceForUse(&hw->device, v, &hw->cmdCursor);
    if (!(flags & kViewKeepsTargetBits)) {
      uint32_t bits = 0;
      if (out.target >= 0 && (r->usage & 1)) bits = kTargetBit0;
      else if (out.target >= 0 && (r->usage & 2)) bits = kTargetBit1;
      fourth = (fourth & ~(kTargetBit0 | kTargetBit1)) | bits;
    }
    if ((flags | fourth) & kViewSyncBits) cilSyncResourceBeforeUse(&hw->device, r, r->allocations, 1, &hw->cmdCursor);
    return out;
  }
  if (!pixel) {
    if (r->usage & 7) cilPrepareResourceForUse(&hw->device, v, &hw->cmdCursor);
    return out;
  }
  bool prepared = false;
  if (r->usage & 7) {
    prepared = cilPrepareResourceForUse(&hw->device, v, &hw->cmdCursor) >= 0;
    if (prepared && !(r->usage & 4)) fourth |= (r->usage & 1) ? kTargetBit0 : (r->usage & 2) ? kTargetBit1 : 0;
  }
  if (prepared || (flags & kViewSyncAlways)) cilSyncResourceBeforeUse(&hw->device, r, r->allocations, 1, &hw->cmdCursor);
  return out;
}

// The unit of sampler slot j: the stage's map (vertex, geometry), the GLSL
// program's map when it has one (GLSL pixel), the slot itself otherwise.
int32_t unitOf(const HwShaderState* s, uint32_t stage, bool glsl, uint32_t j) {
  if (stage != kHwStagePixel || (glsl && s->hasSamplerUnitMap)) return s->samplerUnitMap[j];
  return static_cast<int32_t>(j);
}

void bindDescriptorBlock(HwContext* hw, uint32_t stage, bool glsl, bool full) {
  HwShaderState* s = stateOf(hw, stage);
  if (!s || !s->descriptorBlock) return;
  const bool pixel = stage == kHwStagePixel;
  const uint64_t filter = full ? ~uint64_t{0} : hw->dirty.textureViewDirty;
  const uint32_t usage = static_cast<uint32_t>(s->samplerUsage & 0xFFFF);
  if (!usage) return;
  // GLSL and the vertex and geometry stages: slots 0 to the highest sampled
  // one; the other pixel paths: the sampled units themselves.
  const uint32_t highest = 31 - static_cast<uint32_t>(__builtin_clz(usage));
  const uint32_t kind = pixel ? kDescriptorKindPixel : stage == kHwStageVertex ? kDescriptorKindVertex : kDescriptorKindGeometry;
  bool written = false;
  uint32_t targets = 0;
  for (uint32_t j = 0; j <= highest; ++j) {
    if (pixel && !glsl && !(usage >> j & 1)) continue;
    const int32_t u = unitOf(s, stage, glsl, j);
    if (u < 0 || u >= kHwTextureUnits || !(filter >> u & 1)) continue;
    CilViewDesc* v = viewOf(hw, u);
    const Preparation prep = prepareView(hw, v, pixel);
    if (prep.target >= 0) targets |= 1u << prep.target;
    CilUpdateRequest request = {};
    request.target = s->descriptorBlock;
    request.targetOffset = 16 * j;
    request.flags = kind;
    // The descriptor's address word is patched by the stage's descriptor
    // slot kind, which keeps its format bits.
    request.descriptorSlotKind = kind;
    request.descriptorSlotBase = j;
    request.sourceFlags = kCilUpdateViewSource;
    CilViewDesc* const views[1] = {v};
    request.source = views;
    request.byteCount = 16;
    cilUpdateResourceData(&request, &hw->device, &hw->cmdCursor);
    written = true;
  }
  if (targets && chipClass14(hw)) {
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      if (!(targets >> t & 1)) continue;
      const CilViewDesc* rt = hw->colorTargetViews[t];
      const uint32_t pair[2] = {rt->words[kCilRtvAddress], rt->words[kCilRtvAddress + 1]};
      hwPutPlain(&hw->cmdCursor, 2, 224 + 2 * t, pair, 2);
    }
  }
  if (!written) return;
  scEmitConstantPackets(&hw->device, pixel ? 14 : 5, s->descriptorBlock, 256, 0, &hw->cmdCursor);
  if (!pixel && (capsOf(hw) & 0x30300)) scEmitConstantPackets(&hw->device, 6, s->descriptorBlock, 256, 0, &hw->cmdCursor);
}

void bindPixelTextureSlots(HwContext* hw, bool glsl, bool full) {
  HwShaderState* s = stateOf(hw, kHwStagePixel);
  if (!s) return;
  const uint64_t filter = full ? ~uint64_t{0} : hw->dirty.textureViewDirty;
  for (uint32_t e = 0; e < kHwStageSlots; ++e) {
    if (!(s->textureSlotMask >> e & 1)) continue;
    const int32_t u = glsl && s->hasSamplerUnitMap ? s->samplerUnitMap[e] : static_cast<int32_t>(e);
    if (u < 0 || u >= kHwTextureUnits || !(filter >> u & 1)) continue;
    const uint32_t hs = s->textureSlotHw[e] & 0xF;
    hw->pixelInputsToRetype |= s->slotInputMask[hs];
    CilViewDesc* v = viewOf(hw, u);
    uint32_t words[4] = {kNoViewWord, 0, 0, 0};
    SvcAllocation* a = nullptr;
    if (v) {
      std::memcpy(words, &v->words[kCilTexA], sizeof words);
      if (v->resource && v->resource->allocations) a = v->resource->allocations->allocation;
    }
    if (hw->cmContext) cmAddAllocationRef(hw->cmContext, kSlotKindPixelTexture, hw->cmdCursor, a, hs, 0, 0, 1);
    hwPutPlain(&hw->cmdCursor, 17, 4 * (hs + 5), words, 4);
    // The read check after the words: the chip reads them as written.
    prepareView(hw, v, true);
  }
}

}  // namespace

void hwBindStageTextures(GlContext*, HwContext* hw, uint32_t stage, bool full) {
  bindDescriptorBlock(hw, stage, true, full);
}

void hwBindPixelTextures(GlContext*, HwContext* hw, bool full) {
  bindDescriptorBlock(hw, kHwStagePixel, false, full);
  bindPixelTextureSlots(hw, false, full);
}

void hwBindGlslPixelTextures(GlContext*, HwContext* hw, bool full) {
  bindDescriptorBlock(hw, kHwStagePixel, true, full);
  bindPixelTextureSlots(hw, true, full);
}

}  // namespace zticd
