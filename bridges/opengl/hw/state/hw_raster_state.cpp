// The rasteriser register emission of a draw, one sub-emitter per group of
// rasterDirty bits.
#include "hw/state/hw_raster_state.h"

#include <algorithm>
#include <cstring>

#include "cil/cil_neighbours.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "chip/cil_views.h"
#include "compiler/patch/sc_constant_packets.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

namespace {

constexpr uint32_t kGlFront = 0x404, kGlBack = 0x405;
constexpr uint32_t kGlCw = 0x900, kGlCcw = 0x901;
constexpr uint32_t kGlPoint = 0x1B00, kGlLine = 0x1B01;
constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlLowerLeft = 0x8CA2;
constexpr uint32_t kNoColorOutput = 7;

constexpr uint32_t kGroup3 = 3, kGroup4 = 4, kGroup8 = 8, kGroup9 = 9, kGroup17 = 17;
// The pixel stage's descriptor block: slot 15 holds the emulation textures.
constexpr uint32_t kPixelDescriptorKind = 35;
constexpr uint32_t kPixelDescriptorSlot = 15;
constexpr uint32_t kPixelDescriptorBlockBytes = 256;
constexpr uint32_t kPixelConstantKind = 14;

// Adapter feature flags read here.
constexpr uint32_t kAdapterNoLineOffset = 0x1000000;
constexpr uint32_t kAdapterScaledOffset = 0x10000;
constexpr uint32_t kScaledOffsetChipCode = 82;

inline bool bit(uint32_t word, int b) { return (word >> b) & 1; }

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
void putFloat(uint32_t** cursor, uint32_t group, uint32_t index, float value) {
  const uint32_t w = floatBits(value);
  hwPutPlain(cursor, group, index, &w, 1);
}
void putWord(uint32_t** cursor, uint32_t group, uint32_t index, uint32_t value) {
  hwPutPlain(cursor, group, index, &value, 1);
}

// A context without a feature record reads as having no flags, so each flag test in the emitters
// then takes its plain path.
uint32_t adapterFlags(const HwContext* hw) { return hw->appFeatures ? hw->appFeatures->flags : 0; }
uint32_t capabilities(const HwContext* hw) { return hw->device.caps ? hw->device.caps->flags : 0; }
bool chipClass14(const HwContext* hw) { return cilChipClassOf(&hw->device) == kCilChipClass14; }

// Line is 1, point is 2 and any other mode counts as fill, 0. The same code is placed in both
// group 3 and group 4 registers.
uint32_t polygonModeCode(uint32_t mode) { return mode == kGlLine ? 1 : mode == kGlPoint ? 2 : 0; }

// The GL enable is chosen by how the face is drawn, not by the primitive, so a change of polygon
// mode can change the answer; hwEmitRasterState therefore runs the offset enables on a mode change
// too.
bool offsetEnableFor(const GlContext* gc, uint32_t mode) {
  if (mode == kGlPoint) return gc->enables.polygonOffsetPoint;
  if (mode == kGlLine) return gc->enables.polygonOffsetLine;
  return gc->enables.polygonOffsetFill;
}

// Writes an emulation texture's descriptor into slot 15 of the pixel
// descriptor block.
void writeDescriptorSlot15(HwContext* hw, const HwEmulationTexture& texture) {
  // Slot 15 starts at byte 16 * 15 = 240, so its 16 bytes are the last of the 256-byte block. This
  // only updates the block; the callers follow it with the packets that bring the block to the
  // chip.
  CilUpdateRequest request = {};
  request.target = hw->pixelDescriptorBlock;
  request.targetOffset = 16 * kPixelDescriptorSlot;
  request.flags = kPixelDescriptorKind;
  request.sourceFlags = kCilUpdateViewSource;
  request.source = &texture.view;
  request.byteCount = 16;
  cilUpdateResourceData(&request, &hw->device, &hw->cmdCursor);
}

// Binds an emulation texture into pixel texture slot 15: the allocation
// reference and the four descriptor words.
void bindSlot15(HwContext* hw, const HwEmulationTexture& texture) {
  // These words stand when the texture has no view: word 0 keeps 0x10000000, the others are zero,
  // and the allocation reference is made with a null allocation.
  uint32_t words[4] = {0x10000000u, 0, 0, 0};
  SvcAllocation* a = nullptr;
  if (texture.view) {
    std::memcpy(words, &texture.view->words[kCilTexA], sizeof words);
    const CilResource* r = texture.view->resource;
    if (r && r->allocations) a = r->allocations->allocation;
  }
  // The reference patches the texture's address into word A.
  if (hw->cmContext) cmAddAllocationRef(hw->cmContext, kPixelDescriptorKind, hw->cmdCursor, a, kPixelDescriptorSlot, 0, 0, 1);
  // The reference above was given the cursor as it stood before this write, so the two must stay
  // adjacent and in this order.
  hwPutPlain(&hw->cmdCursor, kGroup17, 80, words, 4);
}

void writeSampler15(HwContext* hw, const HwEmulationTexture& texture) {
  const uint32_t words[4] = {texture.sampler.word0, texture.sampler.word1, texture.sampler.word2, texture.sampler.word3};
  hwPutPlain(&hw->cmdCursor, kGroup17, 144, words, 4);
}

}  // namespace

// The end is exclusive on input and inclusive in the register: lo 10, hi 20 gives 0x0013000A. An
// empty box at 5 gives 0x00040005, and one at the origin gives 0x00000001.
uint32_t hwBoxRegister(int32_t lo, int32_t hi) {
  if (hi <= lo) {
    // Maximum below minimum; at the origin the minimum moves to 1.
    const uint32_t min = lo > 0 ? static_cast<uint32_t>(lo) : 1u;
    return ((min - 1) & 0xFFFF) << 16 | (min & 0xFFFF);
  }
  return (static_cast<uint32_t>(hi - 1) & 0xFFFF) << 16 | (static_cast<uint32_t>(lo) & 0xFFFF);
}

// Group 3 register 161 is shared with polygon mode, line smoothing, point sprites and shade model.
// The mask is built from the dirty bits alone, so state that did not change, and the other
// emitters' bits, stay as they are.
void hwEmitCullState(HwContext* hw, GlContext* gc, uint32_t dirty) {
  uint32_t mask = 0, value = 0;
  if (bit(dirty, 2)) {
    mask |= 0x40;
    if (gc->enables.cullFace) value |= 0x40;
  }
  if (bit(dirty, 1)) {
    mask |= 0x80;
    if (gc->cullFaceMode == kGlBack) value |= 0x80;
  }
  if (bit(dirty, 0)) {
    mask |= 0x100;
    // Flipping the image vertically reverses the winding on screen, so under yFlip the bit is set
    // for clockwise front faces. It is written only with dirty bit 0, so a change of yFlip has to
    // raise that bit to take effect.
    if (gc->frontFace == (hw->yFlip ? kGlCw : kGlCcw)) value |= 0x100;
  }
  hwPutMasked(&hw->cmdCursor, kGroup3, 161, value, mask);
}

void hwEmitPolygonMode(HwContext* hw, GlContext* gc) {
  uint32_t f = gc->polygonFrontMode;
  const uint32_t b = gc->polygonBackMode;
  // With front faces culled only back faces can be seen, so the back mode drives the single-mode
  // path below.
  if (gc->enables.cullFace && gc->cullFaceMode == kGlFront) f = b;
  // Two modes are needed only when both faces can survive and differ. Bit 0 turns the pair on,
  // bits 1-2 hold the front code and bits 3-4 the back code: front point with back line gives 1 |
  // 2 << 1 | 1 << 3 = 0xD. The single-mode bits of register 161 are cleared along with it.
  if (!gc->enables.cullFace && f != b) {
    hwPutMasked(&hw->cmdCursor, kGroup3, 165, 1 | polygonModeCode(f) << 1 | polygonModeCode(b) << 3, 0x1F);
    hwPutMasked(&hw->cmdCursor, kGroup3, 161, 0, 0x80000200);
    return;
  }
  // Only the pair's enable bit is cleared; the old codes in bits 1-4 stay. Register 165 also holds
  // the reversed-depth bit (5) and the scissor enable (13), which the mask leaves alone.
  hwPutMasked(&hw->cmdCursor, kGroup3, 165, 0, 1);
  const uint32_t v161 = (f == kGlLine ? 0x200u : 0u) | (f == kGlPoint ? 0x80000000u : 0u);
  hwPutMasked(&hw->cmdCursor, kGroup3, 161, v161, 0x80000200);
  hwPutMasked(&hw->cmdCursor, kGroup4, 0, polygonModeCode(f) << 15, 0x18000);
  if (f == kGlLine) hw->dirty.drawStateDirty |= kHwDrawStateOutputModeA;
}

void hwEmitPolygonOffsetEnables(HwContext* hw, GlContext* gc, uint32_t dirty) {
  uint32_t value = 0;
  if (!((adapterFlags(hw) & kAdapterNoLineOffset) && bit(dirty, 6))) {
    if (offsetEnableFor(gc, gc->polygonFrontMode)) value |= 1u << 20;
    if (offsetEnableFor(gc, gc->polygonBackMode)) value |= 1u << 19;
  }
  hwPutMasked(&hw->cmdCursor, kGroup4, 0, value, 0x180000);
}

void hwEmitPolygonOffset(HwContext* hw, GlContext* gc) {
  const CilViewDesc* depth = hw->depthStencilView;
  // Without a depth view the registers keep their old values, and hwEmitRasterState still clears
  // the dirty bit, so binding a view later must raise bit 4 again. The same holds for a change of
  // depth format, which changes the divisor.
  if (!depth) return;
  const float k =
      (adapterFlags(hw) & kAdapterScaledOffset) && hw->chipInformationCode == kScaledOffsetChipCode ? 4.0f : 1.0f;
  // Units per depth step of the format's depth resolution.
  uint32_t steps = 0;
  switch (depth->format) {
    case 20:
    case 40: steps = 0x3FFF; break;
    case 45:
    case 149: steps = 0xFFFFFF; break;
    case 55: steps = 0xFFFF; break;
    default: break;
  }
  // GL units count smallest depth steps, while the register takes a depth value: 2 units on a
  // 24-bit format become 2 / 16777215, about 1.2e-7. A format not listed gets zero units, but its
  // slope factor is still written.
  const float units = steps ? gc->polygonOffsetUnits * k / static_cast<float>(steps) : 0.0f;
  const uint32_t words[2] = {floatBits(units), floatBits(gc->polygonOffsetFactor)};
  hwPutPlain(&hw->cmdCursor, kGroup4, 5, words, 2);
}

void hwEmitPolygonStippleTexture(HwContext* hw) {
  // Polygon stipple, line stipple and smooth points share texture slot 15. hwEmitRasterState emits
  // them in that order, so changing the order of its blocks changes which texture is left in the
  // slot when several are dirty.
  if (!(hw->featureFlags & kHwFeaturePolygonStipple)) return;
  writeDescriptorSlot15(hw, hw->polygonStippleTexture);
  scEmitConstantPackets(&hw->device, kPixelConstantKind, hw->pixelDescriptorBlock, kPixelDescriptorBlockBytes, 0,
                        &hw->cmdCursor);
  // The chip samples slot 15 by its registers, as for the line stipple.
  bindSlot15(hw, hw->polygonStippleTexture);
}

void hwEmitPolygonStippleSampler(HwContext* hw) {
  if (hw->featureFlags & kHwFeaturePolygonStipple) writeSampler15(hw, hw->polygonStippleTexture);
}

// Smoothing is one flag repeated in four registers, and all four are written together so that they
// agree.
void hwEmitLineSmooth(HwContext* hw) {
  const uint32_t l = (hw->featureFlags & kHwFeatureLineSmooth) ? 1 : 0;
  hwPutMasked(&hw->cmdCursor, kGroup3, 161, l << 3, 1u << 3);
  hwPutMasked(&hw->cmdCursor, kGroup4, 0, l << 17, 1u << 17);
  hwPutMasked(&hw->cmdCursor, kGroup9, 0, l << 31, 1u << 31);
  hwPutMasked(&hw->cmdCursor, kGroup8, 0, l << 21, 1u << 21);
}

void hwEmitLineWidth(HwContext* hw, GlContext* gc) {
  // The fractional width applies to smoothed lines, and to multisampled ones when there is a
  // colour output; other lines use the integer width. The choice rests on the smoothing flag,
  // which is why its dirty bit also re-emits the width.
  const bool smooth = (hw->featureFlags & kHwFeatureLineSmooth) ||
                      (hw->outputMode != kNoColorOutput && gc->enables.multisample);
  const float w = smooth ? gc->lineWidth : static_cast<float>(gc->lineWidthInteger);
  // The shift drops the sign bit, leaving the exponent in bits 24-31 and the top 16 mantissa bits
  // in bits 8-23. Width 1.0 is 0x3F800000 and is written as 0x7F000000; the register's low 8 bits
  // are kept.
  hwPutMasked(&hw->cmdCursor, kGroup3, 162, floatBits(w) << 1, 0xFFFFFF00);
}

void hwEmitLineStipple(HwContext* hw, GlContext* gc, uint32_t dirty) {
  if (bit(dirty, 13)) {
    // The pattern is 16 bits long and each bit covers `factor` pixels, so the register takes
    // pattern repeats per pixel: factor 3 gives 1/48. Raising a factor below 1 to 1 avoids a
    // division by zero.
    const int32_t factor = gc->lineStippleRepeat > 0 ? gc->lineStippleRepeat : 1;
    putFloat(&hw->cmdCursor, kGroup3, 164, 1.0f / (16.0f * static_cast<float>(factor)));
  }
  if (bit(dirty, 14)) {
    const uint32_t s = (hw->featureFlags & kHwFeatureLineStipple) ? 1 : 0;
    hwPutMasked(&hw->cmdCursor, kGroup4, 0, s << 14, 1u << 14);
    hwPutMasked(&hw->cmdCursor, kGroup3, 160, s << 28, 1u << 28);
    // The third copy of the stipple enable lives in a different register on chip class 14.
    if (chipClass14(hw))
      hwPutMasked(&hw->cmdCursor, kGroup8, 0, s << 26, 1u << 26);
    else
      hwPutMasked(&hw->cmdCursor, kGroup9, 0, s << 25, 1u << 25);
  }
}

void hwEmitLineStippleTexture(HwContext* hw) {
  if (hw->featureFlags & kHwFeatureLineStipple) bindSlot15(hw, hw->lineStippleTexture);
}

void hwEmitLineStippleTextureC14(HwContext* hw) {
  if (!(hw->featureFlags & kHwFeatureLineStipple)) return;
  writeDescriptorSlot15(hw, hw->lineStippleTexture);
  scEmitConstantRangeRefs(hw->pixelDescriptorBlock, &hw->device, &hw->cmdCursor);
}

void hwEmitLineStippleSampler(HwContext* hw) {
  if (hw->featureFlags & kHwFeatureLineStipple) writeSampler15(hw, hw->lineStippleTexture);
}

void hwEmitSmoothPointTexture(HwContext* hw) {
  if (!(hw->featureFlags & kHwFeatureSmoothPoints)) return;
  // The slot's bit is part of the pixel variant key, so clearing it asks for a new variant.
  // Testing it first keeps repeated calls from raising the draw-state bit when the key has not
  // changed.
  if (hw->variantKey.coordReplaceOffSlots & 0x8000) {
    hw->variantKey.coordReplaceOffSlots &= 0x7FFF;
    hw->dirty.drawStateDirty |= kHwDrawStatePixelVariant;
  }
  bindSlot15(hw, hw->smoothPointTexture);
}

void hwEmitSmoothPointTextureC14(HwContext* hw) {
  if (!(hw->featureFlags & kHwFeatureSmoothPoints)) return;
  writeDescriptorSlot15(hw, hw->smoothPointTexture);
  scEmitConstantRangeRefs(hw->pixelDescriptorBlock, &hw->device, &hw->cmdCursor);
}

void hwEmitSmoothPointSampler(HwContext* hw) {
  if (hw->featureFlags & kHwFeatureSmoothPoints) writeSampler15(hw, hw->smoothPointTexture);
}

void hwEmitPointSprite(HwContext* hw, GlContext* gc) {
  // Smooth points are drawn by sampling a texture across the point, so they need sprite
  // coordinates even when the application has not enabled point sprites.
  const uint32_t p = (gc->enables.pointSprite || (hw->featureFlags & kHwFeatureSmoothPoints)) ? 1 : 0;
  hwPutMasked(&hw->cmdCursor, kGroup3, 161, p << 1, 2);
  hwPutMasked(&hw->cmdCursor, kGroup4, 0, p << 13, 0x2000);
}

void hwEmitShadeModel(HwContext* hw, GlContext* gc) {
  hwPutMasked(&hw->cmdCursor, kGroup3, 161, gc->shadeModel == kGlFlat ? 0x30 : 0x20, 0x30);
}

void hwEmitViewport(HwContext* hw, GlContext* gc, uint32_t dirty) {
  if (bit(dirty, 19)) {
    // The sums are done in 64 bits so that x + w and H - y - h cannot overflow. The results depend
    // on the target size and yFlip, so a change of either needs bit 19 raised again.
    const int64_t W = hw->renderTargetWidth, H = hw->renderTargetHeight;
    const int64_t x = gc->viewport.x, y = gc->viewport.y, w = gc->viewport.width, h = gc->viewport.height;
    const int64_t x0 = std::max<int64_t>(x, 0);
    // Keeping the end at or above the start makes a viewport outside the target an empty box: x
    // 900, width 100 on an 800-wide target gives 900 to 900, which hwBoxRegister encodes so that
    // nothing passes.
    const int64_t x1 = std::max(x0, std::min(W, x + w));
    const float sx = static_cast<float>(w) / 2.0f;
    const float ox = static_cast<float>(x) + sx;
    int64_t y0, y1;
    float sy, oy;
    if (!hw->yFlip) {
      y0 = std::max<int64_t>(y, 0);
      y1 = std::min(H, y + h);
      sy = static_cast<float>(h) / 2.0f;
      oy = static_cast<float>(y) + sy;
    } else {
      // GL counts y from the bottom, so the flipped box is measured from the target height and the
      // scale turns negative. With H 600, y 100 and h 200 the box is 300 to 500, the scale -100
      // and the offset 400.
      y0 = std::max<int64_t>(H - y - h, 0);
      y1 = std::min(H, H - y);
      sy = -(static_cast<float>(h) / 2.0f);
      oy = static_cast<float>(H - y) + sy;
    }
    y1 = std::max(y0, y1);
    // Scale and offset come from the unclipped viewport; only the box is clipped. Deriving them
    // from the box would squeeze the image whenever the viewport reaches past the target.
    putFloat(&hw->cmdCursor, kGroup3, 0, sx);
    putFloat(&hw->cmdCursor, kGroup3, 16, ox);
    putFloat(&hw->cmdCursor, kGroup3, 32, sy);
    putFloat(&hw->cmdCursor, kGroup3, 48, oy);
    putWord(&hw->cmdCursor, kGroup3, 128, hwBoxRegister(static_cast<int32_t>(std::min<int64_t>(x0, 0xFFFF)),
                                                        static_cast<int32_t>(std::min<int64_t>(x1, 0x10000))));
    putWord(&hw->cmdCursor, kGroup3, 144, hwBoxRegister(static_cast<int32_t>(std::min<int64_t>(y0, 0xFFFF)),
                                                        static_cast<int32_t>(std::min<int64_t>(y1, 0x10000))));
  }
  if (bit(dirty, 20)) {
    const float n = gc->depthRange[0], f = gc->depthRange[1];
    const uint32_t caps = capabilities(hw);
    float lo, hi;
    uint32_t reversed;
    // These chips get the range sorted and the reversed bit clear; the others get it as given,
    // with the bit telling the order. A range of 1 to 0 is written as 0, 1 with bit 0 here, and as
    // 1, 0 with bit 1 there.
    if (caps & 0x300) {
      lo = std::min(n, f);
      hi = std::max(n, f);
      reversed = 0;
    } else {
      lo = n;
      hi = f;
      reversed = n > f ? 1 : 0;
    }
    // This comes after the sorting because the adjustment takes both ends as they will be written.
    // Its mask includes 0x300, so chips with a sorted range pass through it as well.
    if (caps & 0x3030300) lo = cilFixDepthRange(&hw->device, lo, hi);
    putFloat(&hw->cmdCursor, kGroup3, 64, lo);
    putFloat(&hw->cmdCursor, kGroup3, 80, hi);
    hwPutMasked(&hw->cmdCursor, kGroup3, 165, reversed << 5, 0x20);
  }
}

void hwEmitScissor(HwContext* hw, GlContext* gc) {
  if (!gc->enables.scissorTest) {
    // Turning the test off clears only the enable; the old box stays in its registers. On the
    // enabled path the new box is written before the enable bit.
    hwPutMasked(&hw->cmdCursor, kGroup3, 165, 0, 0x2000);
    return;
  }
  const int64_t H = hw->renderTargetHeight;
  const int64_t sx = gc->scissor.x, sy = gc->scissor.y, sw = gc->scissor.width, sh = gc->scissor.height;
  const int64_t x0 = std::max<int64_t>(sx, 0);
  const int64_t x1 = std::min<int64_t>(std::max(x0, sx + sw), 0xFFFF);
  int64_t y0, y1;
  if (!hw->yFlip) {
    y0 = std::max<int64_t>(sy, 0);
    y1 = sy + sh;
  } else {
    // With H 600, sy 0 and sh 50 the flipped rows are 550 to 600, written as 0x02570226. Unlike
    // the viewport box, the upper end is not clipped to the target height.
    y0 = std::max<int64_t>(H - sy - sh, 0);
    y1 = H - sy;
  }
  y1 = std::max(y0, y1);
  // The start is capped at the same 0xFFFF as the end, so a scissor that begins beyond the range
  // becomes an empty box and not a one-pixel one.
  const int32_t lx = static_cast<int32_t>(std::min<int64_t>(x0, 0xFFFF));
  const int32_t ly = static_cast<int32_t>(std::min<int64_t>(y0, 0xFFFF));
  putWord(&hw->cmdCursor, kGroup3, 96, hwBoxRegister(lx, static_cast<int32_t>(x1)));
  // The largest maximum is 0xFFFE.
  putWord(&hw->cmdCursor, kGroup3, 112, hwBoxRegister(ly, static_cast<int32_t>(std::min<int64_t>(y1, 0xFFFF))));
  hwPutMasked(&hw->cmdCursor, kGroup3, 165, 0x2000, 0x2000);
}

void hwEmitRasterState(HwContext* hw, GlContext* gc) {
  // The bits are read once here and all cleared at the end, so a sub-emitter must not raise new
  // rasterDirty bits: they would be lost. Those that need follow-up work raise drawStateDirty
  // instead.
  const uint32_t d = hw->dirty.rasterDirty;
  if (!d) return;
  if (d & 0x7) hwEmitCullState(hw, gc, d);
  if (d & 0x7FF) {
    // The culling bits count here as well, because culling decides which face's mode is used and
    // whether two modes are needed.
    if (d & 0xF) hwEmitPolygonMode(hw, gc);
    if (d & 0xE8) hwEmitPolygonOffsetEnables(hw, gc, d);
    if (bit(d, 4)) hwEmitPolygonOffset(hw, gc);
    // Bit 10 brings in texture and sampler; bit 9 alone means a new pattern, for which the sampler
    // words already written still serve.
    if (bit(d, 10)) {
      hwEmitPolygonStippleTexture(hw);
      hwEmitPolygonStippleSampler(hw);
    } else if (bit(d, 9)) {
      hwEmitPolygonStippleTexture(hw);
    }
  }
  if (d & 0x7800) {
    if (bit(d, 12)) hwEmitLineSmooth(hw);
    if (bit(d, 11) || bit(d, 12)) hwEmitLineWidth(hw, gc);
    if (bit(d, 13) || bit(d, 14)) {
      hwEmitLineStipple(hw, gc, d);
      if (bit(d, 14)) {
        if (chipClass14(hw))
          hwEmitLineStippleTextureC14(hw);
        else
          hwEmitLineStippleTexture(hw);
        hwEmitLineStippleSampler(hw);
      } else {
        // A new pattern sits in another copy of the texture: chip class 14
        // takes it into the descriptor block as well.
        if (chipClass14(hw)) hwEmitLineStippleTextureC14(hw);
        hwEmitLineStippleTexture(hw);
      }
    }
  }
  if (d & 0x70000) {
    if (bit(d, 16)) {
      if (chipClass14(hw))
        hwEmitSmoothPointTextureC14(hw);
      else
        hwEmitSmoothPointTexture(hw);
      hwEmitSmoothPointSampler(hw);
    }
    // The two limits sit in consecutive registers, 167 and 168, and are written as a pair when
    // either changes.
    if (bit(d, 17) || bit(d, 18)) {
      const uint32_t words[2] = {floatBits(gc->pointSizeMin), floatBits(gc->pointSizeMax)};
      hwPutPlain(&hw->cmdCursor, kGroup3, 167, words, 2);
    }
  }
  if (d & 0x600000) {
    if (bit(d, 21)) hwEmitPointSprite(hw, gc);
    if (bit(d, 22)) putWord(&hw->cmdCursor, kGroup4, 9, gc->pointSpriteOrigin == kGlLowerLeft ? 0u : 0xFFFFFFFFu);
  }
  if (bit(d, 15)) hwEmitShadeModel(hw, gc);
  if (d & 0x180000) hwEmitViewport(hw, gc, d);
  if (bit(d, 23)) hwEmitScissor(hw, gc);
  // Bits whose emitter wrote nothing, because its feature was off or no depth view was bound, are
  // cleared too. Whoever changes such a condition must raise the bit again.
  hw->dirty.rasterDirty = 0;
}

}  // namespace zticd
