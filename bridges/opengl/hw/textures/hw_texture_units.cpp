// The texture units of the dirty-state mapping: a unit's binding makes its
// texture resident and current and binds its view; its sampler words, border
// colour and point-sprite replacement are derived from the texture and unit
// state; the variant key's cube-map, shadow-compare and coordinate-replace
// fields follow.
#include <cmath>

#include <cstring>

#include "hw/device/hw_context.h"
#include "hw/textures/hw_textures.h"
#include "hw/state/hw_dirty_state.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "chip/cil_surface_slots.h"
#include "chip/cil_views.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

constexpr uint32_t kGlNearest = 0x2600;
constexpr uint32_t kGlLinear = 0x2601;
constexpr uint32_t kGlNearestMipmapNearest = 0x2700;
constexpr uint32_t kGlLinearMipmapNearest = 0x2701;
constexpr uint32_t kGlNearestMipmapLinear = 0x2702;
constexpr uint32_t kGlLinearMipmapLinear = 0x2703;
constexpr uint32_t kGlClamp = 0x2900;
constexpr uint32_t kGlRepeat = 0x2901;
constexpr uint32_t kGlClampToBorder = 0x812D;
constexpr uint32_t kGlClampToEdge = 0x812F;
constexpr uint32_t kGlMirroredRepeat = 0x8370;
constexpr uint32_t kGlCompareRToTexture = 0x884E;
constexpr uint32_t kGlNone = 0;
constexpr uint32_t kGlDepthComponent = 0x1902;
constexpr uint32_t kGlRed = 0x1903;
constexpr uint32_t kGlAlpha = 0x1906;
constexpr uint32_t kGlRgb = 0x1907;
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlLuminance = 0x1909;
constexpr uint32_t kGlLuminanceAlpha = 0x190A;
constexpr uint32_t kGlIntensity = 0x8049;
constexpr uint32_t kGlRg = 0x8227;
constexpr uint32_t kGlDepthStencil = 0x84F9;

constexpr uint32_t kTargetKind3D = 3;
constexpr uint32_t kTargetKindRectangle = 5;
constexpr uint32_t kMipLevelSettingNone = 0x40000000u;
constexpr uint32_t kAnisotropyFromTexture = 0x80000000u;
constexpr uint32_t kRectScaleRegister = 248;

// Unit word bits.
constexpr uint32_t kW0Binding = 0x2;
constexpr uint32_t kW0BaseFormat = 0x4;
constexpr uint32_t kW0LodBias = 0x10;
constexpr uint32_t kW0CoordReplace = 0x80000000u;
constexpr uint32_t kW1Binding = 0x1608;
constexpr uint32_t kW1Sampler = 0x3EF9F;
constexpr uint32_t kW1Border = 0x1020;
constexpr uint32_t kW1Wrap = 0x7;
constexpr uint32_t kW1MinFilter = 0x8;
constexpr uint32_t kW1MagFilter = 0x10;
constexpr uint32_t kW1BaseLevel = 0x80;
constexpr uint32_t kW1Levels = 0x780;  // base, maximum level, minimum, maximum LOD
constexpr uint32_t kW1LodBias = 0xA00;
constexpr uint32_t kW1CompareMode = 0x2000;
constexpr uint32_t kW1CompareFunc = 0x4000;
constexpr uint32_t kW1CompareFail = 0x8000;
constexpr uint32_t kW1Anisotropy = 0x20000;

bool isNonMipmapFilter(uint32_t filter) { return filter == kGlNearest || filter == kGlLinear; }

uint32_t anisotropyOf(const HwContext* hw, const HwBoundTexture* t) {
  if (t->maxAnisotropy == 1.0f && t->minFilter == kGlNearest && t->magFilter == kGlNearest) return 1;
  const uint32_t setting = hw->device.settings.ZTGDW_OGL_AnisotropicFilter;
  uint32_t a = setting;
  if (setting == kAnisotropyFromTexture) a = t->maxAnisotropy >= 1.0f ? static_cast<uint32_t>(t->maxAnisotropy) : 1;
  if (a == 0) a = 1;
  return a > 16 ? 16 : a;
}

// The 4-bit level field at `shift`; 16 or more fills the field and the bits
// between it and the field below.
uint32_t placeLevel(uint32_t word, int32_t level, uint32_t shift, uint32_t rangeMask) {
  word &= ~rangeMask;
  if (level >= 16) return word | rangeMask;
  return word | (static_cast<uint32_t>(level < 0 ? 0 : level) & 0xF) << shift;
}

void updateSampler(GlContext* gc, HwContext* hw, uint32_t u, const HwTextureUnitState* unit, uint32_t w0,
                   uint32_t w1) {
  const HwBoundTexture* t = unit->texture;
  SamplerRecord& s = hw->samplers[u];
  const bool nonMip = isNonMipmapFilter(t->minFilter);
  if (w1 & kW1Wrap) {
    uint32_t word = s.word0 & ~0xFF800u;
    bool border = false;
    for (int i = 0; i < 3; ++i) {
      word |= hwWrapModeCode(t->wrap[i]) << (11 + 3 * i);
      border |= t->wrap[i] == kGlClamp || t->wrap[i] == kGlClampToBorder;
    }
    s.word0 = word;
    s.clampToBorder = border ? 1 : 0;
  }
  if (w1 & (kW1Levels | kW1MinFilter)) {
    const int32_t base = t->baseLevel;
    int32_t first = base, last = base;
    if (!nonMip) {
      first = base + static_cast<int32_t>(std::fmax(0.0f, t->minLod + 0.5f));
      const float lodLast = static_cast<float>(base) + std::fmax(0.0f, t->maxLod + 0.5f);
      int32_t limit = gc->limits.maxTextureLevels - 1;
      if (t->maxLevel < limit) limit = t->maxLevel;
      last = lodLast < static_cast<float>(limit) ? static_cast<int32_t>(lodLast) : limit;
    }
    const uint32_t setting = hw->device.settings.ZTGDW_OGL_MipmapLOD;
    if (setting != kMipLevelSettingNone) {
      const int32_t level = static_cast<int32_t>(setting);
      if (level > last) {
        first = last;
      } else if (level > first && level < last) {
        first = level;
      }
    }
    uint32_t word = placeLevel(s.word2, first, 6, 0x3FF);
    s.word2 = placeLevel(word, last, 16, 0xFFC00);
  }
  if ((w0 & kW0LodBias) || (w1 & (kW1LodBias | kW1BaseLevel | kW1MinFilter))) {
    const float sum = nonMip ? 0.0f : unit->lodBias + t->lodBias + static_cast<float>(t->baseLevel);
    const int32_t bias = static_cast<int32_t>(sum * 64.0f);
    s.word1 = (s.word1 & ~0x3FFFu) | (static_cast<uint32_t>(bias) & 0x3FFF);
  }
  if (w1 & (kW1MinFilter | kW1MagFilter | kW1Anisotropy)) {
    const uint32_t a = anisotropyOf(hw, t);
    const uint32_t minCode = a >= 2 ? 3 : (hwMinFilterIsLinear(t->minFilter) ? 1 : 0);
    const uint32_t magCode = a >= 2 ? 3 : (t->magFilter == kGlLinear ? 1 : 0);
    s.word0 = (s.word0 & ~0x6FFu) | ((a - 1) & 0xF) | magCode << 4 | minCode << 6 | hwMipFilterCode(t->minFilter) << 9;
  }
  if (w1 & kW1CompareMode) {
    if (t->compareMode == kGlCompareRToTexture) {
      s.word0 |= 1u << 25;
      s.shadowCompare = 1;
    } else if (t->compareMode == kGlNone) {
      s.word0 &= ~(1u << 25);
      s.shadowCompare = 0;
    }
  }
  if (w1 & kW1CompareFunc) s.word0 = (s.word0 & 0x1FFFFFFFu) | hwCompareFunctionCode(t->compareFunc) << 29;
  if (w1 & kW1CompareFail) {
    const float v = t->compareFailValue * 255.0f;
    const uint32_t fail = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint32_t>(v);
    s.word1 = (s.word1 & ~0x3FC000u) | fail << 14;
  }
}

void fillBorderColor(SamplerRecord& s, const HwBoundTexture* t) {
  const float r = t->borderColor[0], g = t->borderColor[1], b = t->borderColor[2], a = t->borderColor[3];
  uint32_t format = t->baseFormat;
  if (format == kGlDepthComponent || format == kGlDepthStencil) format = t->depthMode;
  float c[4];
  switch (format) {
    case kGlAlpha: c[0] = 0, c[1] = 0, c[2] = 0, c[3] = a; break;
    case kGlRgb: c[0] = r, c[1] = g, c[2] = b, c[3] = 1.0f; break;
    case kGlRgba: c[0] = r, c[1] = g, c[2] = b, c[3] = a; break;
    case kGlLuminance: c[0] = r, c[1] = r, c[2] = r, c[3] = 1.0f; break;
    case kGlLuminanceAlpha: c[0] = r, c[1] = r, c[2] = r, c[3] = a; break;
    case kGlIntensity: c[0] = r, c[1] = r, c[2] = r, c[3] = r; break;
    case kGlRed: c[0] = r, c[1] = 0, c[2] = 0, c[3] = 1.0f; break;
    case kGlRg: c[0] = r, c[1] = g, c[2] = 0, c[3] = 1.0f; break;
    default: return;
  }
  for (int i = 0; i < 4; ++i) s.borderColor[i] = c[i];
}

void releaseView(HwContext* hw, uint32_t u) {
  CilViewDesc* view = static_cast<CilViewDesc*>(hw->unitTextureView[u]);
  if (view) cilAdjustUseCount(view->resource, 0);
}

void bindTexture(GlContext* gc, HwContext* hw, uint32_t u, HwBoundTexture* t) {
  // The texture is made resident (re-created when its resource has too few
  // levels or another layout, stale levels uploaded) under the shared-object
  // lock; the unit then samples the view it answers, the depth view of its
  // depth texture mode for depth layouts. The GL side changes a texture's
  // levels under the same lock, so none is re-made or freed meanwhile; the
  // back end's own shared-state lock nests inside it.
  const bool locked = hw->services.lock && hw->services.unlock;
  CilViewDesc* view = nullptr;
  {
    SharedObjectsGuard shared(gc);
    if (locked) hw->services.lock(&HwSharedStateLock.cs);
    view = t->object ? hwPrepareTextureForDraw(gc, t->object) : nullptr;
    if (locked) hw->services.unlock(&HwSharedStateLock.cs);
  }
  releaseView(hw, u);
  hw->unitTextureView[u] = view;
  hw->dirty.textureViewDirty |= uint64_t{1} << u;
  if (view) cilAdjustUseCount(view->resource, 1);
  if (t->targetKind == kTargetKindRectangle) {
    float* scale = hw->rectScale[u];
    // A texture without an image yet has no size: its scale stays 0 rather
    // than infinite.
    scale[0] = t->width ? 1.0f / static_cast<float>(t->width) : 0.0f;
    scale[1] = t->height ? 1.0f / static_cast<float>(t->height) : 0.0f;
    scale[2] = 0.0f;
    scale[3] = 1.0f;
    hw->dirty.pixelStageDirty |= 0x10;
    const uint32_t reg = kRectScaleRegister + u;
    // Compiled programs scale a rectangle's texel coordinates by the
    // constant register of its unit: the next upload sends it.
    if (reg < 256) std::memcpy(hw->pixelConstantFile[reg], scale, sizeof hw->pixelConstantFile[reg]);
    hw->pixelConstantDirty[reg / 64] |= uint64_t{1} << (reg % 64);
  }
}

// The slot-to-unit map of the GLSL program in use when it drives the pixel
// stage (its fragment samplers come first in the program's unit table),
// else null. The program's own table is read: the stage's shader is bound
// only after this mapping, at the draw's stage binding.
const int32_t* pixelSamplerMap(const GlContext* gc, const HwContext* hw) {
  const GlslProgramObject* p = gc->glslInUse.program;
  return hw->fragmentPipelineMode == kHwPipelineGlsl && p ? p->samplerUnits : nullptr;
}

// Slot bits of a per-unit property: through the program's sampler map when
// it has one, else bit u for each unit u < 16 of `units`.
uint16_t slotBits(GlContext* gc, HwContext* hw, uint16_t current, uint64_t units, bool (*property)(GlContext*,
                  HwContext*, uint32_t)) {
  if (const int32_t* map = pixelSamplerMap(gc, hw)) {
    uint16_t bits = 0;
    for (uint32_t slot = 0; slot < kHwStageSlots; ++slot) {
      const int32_t unit = map[slot];
      if (unit >= 0 && unit < kHwTextureUnits && property(gc, hw, static_cast<uint32_t>(unit))) bits |= 1u << slot;
    }
    return bits;
  }
  uint16_t bits = current;
  for (uint32_t u = 0; u < 16; ++u) {
    if (!((units >> u) & 1)) continue;
    bits = static_cast<uint16_t>(property(gc, hw, u) ? bits | (1u << u) : bits & ~(1u << u));
  }
  return bits;
}

bool comparesOn(GlContext*, HwContext* hw, uint32_t u) { return u < kHwTextureUnits && hw->samplers[u].shadowCompare; }
bool keepsCoordinate(GlContext* gc, HwContext*, uint32_t u) {
  const HwTextureUnitState* unit = gcTextureUnitState(gc, u);
  return unit && !unit->coordReplace;
}

}  // namespace

uint32_t hwWrapModeCode(uint32_t wrap) {
  switch (wrap) {
    case kGlRepeat: return 0;
    case kGlMirroredRepeat: return 1;
    case kGlClampToEdge: return 2;
    case kGlClampToBorder: return 3;
    case kGlClamp: return hwTextureClampSetting == 2 ? 5 : 2;
    default: return 0;
  }
}

bool hwMinFilterIsLinear(uint32_t filter) {
  return filter == kGlLinear || filter == kGlLinearMipmapNearest || filter == kGlLinearMipmapLinear;
}

uint32_t hwMipFilterCode(uint32_t filter) {
  if (filter == kGlNearestMipmapNearest || filter == kGlLinearMipmapNearest) return 1;
  if (filter == kGlNearestMipmapLinear || filter == kGlLinearMipmapLinear) return 2;
  return 0;
}

uint32_t hwIdentityCode8(uint32_t value) { return value >= 1 && value <= 7 ? value : 0; }

void hwMapTextureUnits(GlContext* gc, HwContext* hw) {
  const uint64_t mask = gc->dirty.gl.unitMask;
  if (mask == 0) return;
  GlDirtyState& d = hw->dirty;
  uint16_t cube = hw->variantKey.cubeMapUnits;
  for (uint32_t u = 0; u < kHwTextureUnits; ++u) {
    if (!((mask >> u) & 1)) continue;
    const uint32_t w0 = gc->dirty.gl.unitWords[u][0];
    const uint32_t w1 = gc->dirty.gl.unitWords[u][1];
    HwTextureUnitState* unit = gcTextureUnitState(gc, u);
    HwBoundTexture* t = unit ? unit->texture : nullptr;
    if (t && ((w0 & kW0Binding) || (w1 & kW1Binding))) {
      bindTexture(gc, hw, u, t);
    } else if (!t && (w0 & kW0Binding)) {
      releaseView(hw, u);
      hw->unitTextureView[u] = nullptr;
      d.textureViewDirty |= uint64_t{1} << u;
    }
    if (t && ((w0 & kW0LodBias) || (w1 & kW1Sampler))) {
      updateSampler(gc, hw, u, unit, w0, w1);
      d.samplerDirty |= uint64_t{1} << u;
    }
    if (t && ((w0 & kW0BaseFormat) || (w1 & kW1Border))) {
      fillBorderColor(hw->samplers[u], t);
      d.borderColorDirty |= uint64_t{1} << u;
    }
    if (u < 16)
      cube = static_cast<uint16_t>(gc->enables.units[u].textureCubeMap ? cube | (1u << u) : cube & ~(1u << u));
    if (w0 & kW0CoordReplace) d.coordReplaceDirty |= uint64_t{1} << u;
  }
  if (cube != hw->variantKey.cubeMapUnits) {
    hw->variantKey.cubeMapUnits = cube;
    d.drawStateDirty |= kHwDrawStatePixelVariant;
  }
  if (d.samplerDirty) {
    const uint16_t slots = slotBits(gc, hw, hw->variantKey.shadowCompareSlots, d.samplerDirty, comparesOn);
    if (slots != hw->variantKey.shadowCompareSlots) {
      hw->variantKey.shadowCompareSlots = slots;
      d.drawStateDirty |= kHwDrawStatePixelVariant;
    }
  }
  if (d.coordReplaceDirty) {
    const uint16_t slots = slotBits(gc, hw, hw->variantKey.coordReplaceOffSlots, d.coordReplaceDirty, keepsCoordinate);
    if (slots != hw->variantKey.coordReplaceOffSlots) {
      hw->variantKey.coordReplaceOffSlots = slots;
      d.drawStateDirty |= kHwDrawStatePixelVariant;
      if (hw->featureFlags & kHwFeatureSmoothPoints) d.rasterDirty |= kHwRasterPointSmooth;
    }
  }
}

}  // namespace zticd
