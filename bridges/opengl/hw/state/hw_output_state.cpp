// The output-merger emission of a draw: the output-state cache and the
// value emitters, each run only when its dirty bits are set.
#include "hw/state/hw_output_state.h"

#include <cstring>

#include "hw/device/hw_context.h"
#include "hw/state/hw_dirty_state.h"
#include "hw/state/hw_validate_state.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "cil/cil_packets.h"
#include "chip/cil_output_state.h"
#include "chip/cil_views.h"
#include "cil/os/os_hash_table.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// Writes the output state of a draw as register commands at hw->cmdCursor: a cached register image
// first, then small masked writes for GL values that changed. hwEmitOutputState drives it: it
// finds or builds the image for hw->outputKey, replays it when it differs from the last one, and
// runs an emitter for each group of set bits in dirty.outputDirty. Several emitters share
// registers and rely on separate masks, and some set dirty bits that later steps consume, so the
// order there matters. The dirty words are cleared at its end, and command space must be open
// before it is called.
constexpr uint32_t kGlAlways = 0x207;
constexpr uint32_t kGlLess = 0x201;
constexpr uint32_t kGlEqual = 0x202;
constexpr uint32_t kGlGreater = 0x204;
constexpr uint32_t kGlGequal = 0x206;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlFuncAdd = 0x8006;
constexpr uint32_t kGlFuncSubtract = 0x800A;
constexpr uint32_t kGlClear = 0x1500;
constexpr uint32_t kNoColorOutput = 7;

constexpr uint32_t kGroup5 = 5, kGroup6 = 6, kGroup7 = 7, kGroup22 = 22;

inline bool bit(uint32_t word, int b) { return (word >> b) & 1; }

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint32_t colorMaskOf(const GlContext* gc, uint32_t drawBuffer) {
  // An index past the mask array falls back to draw buffer 0. Bit 0 is red and bit 3 alpha, and
  // any non-zero byte counts as set: red and alpha alone give 9.
  const uint8_t* m = gc->fragment.colorMasks[drawBuffer < kGcDrawBuffers ? drawBuffer : 0];
  return (m[0] ? 1u : 0u) | (m[1] ? 2u : 0u) | (m[2] ? 4u : 0u) | (m[3] ? 8u : 0u);
}

bool blendEnabledFor(const GlContext* gc, const HwContext* hw, uint32_t target) {
  const uint32_t buffer = hw->targetDrawBuffer[target];
  return gc->enables.blend[buffer < kGcBlendEnables ? buffer : 0] != 0;
}

// Layout: function in bits 0-2, depth-fail op 3-5, depth-pass op 6-8, fail op 9-11, value mask
// 12-19, write mask 20-27. An inverted depth sense runs the complementary comparison, so pass and
// fail trade fields. GL_ALWAYS with keep on both fails, replace on pass and full masks gives
// 0xFFFF087, inverted 0xFFFF017.
uint32_t stencilFaceWord(const StencilFaceState& face, bool inverted) {
  const uint32_t depthFail = hwStencilOpCode(face.depthFailOp);
  const uint32_t depthPass = hwStencilOpCode(face.depthPassOp);
  return hwCompareFunctionCode(face.func) | (inverted ? depthPass : depthFail) << 3 |
         (inverted ? depthFail : depthPass) << 6 | hwStencilOpCode(face.failOp) << 9 |
         (face.valueMask & 0xFF) << 12 | (face.writeMask & 0xFF) << 20;
}

// Clamps as GL does with an 8-bit stencil buffer: 300 becomes 255, where a plain mask would give
// 44.
uint32_t stencilRef(int32_t ref) { return ref < 0 ? 0 : ref > 0xFF ? 0xFF : static_cast<uint32_t>(ref); }

}  // namespace

namespace {
// 0x25000000 | (count - 1) << 16 | group << 10 | index << 2; bit 0 marks
// a masked write of one register.
uint32_t regHeader(uint32_t count, uint32_t group, uint32_t index) {
  // count must be 1-256, as the field holds count - 1. One register of group 22 at index 1 gives
  // 0x25005804, and the masked form 0x25005805.
  return 0x25000000u | ((count - 1) & 0xFF) << 16 | (group & 0x3F) << 10 | (index & 0xFF) << 2;
}
}  // namespace

// Takes three words and names the bits to change, which lets several emitters share one register.
// The caller must have reserved the room.
void hwPutMasked(uint32_t** cursor, uint32_t group, uint32_t index, uint32_t value, uint32_t mask) {
  uint32_t* p = *cursor;
  p[0] = regHeader(1, group, index) | 1;
  p[1] = value & mask;
  p[2] = mask;
  *cursor = p + 3;
}

void hwPutPlain(uint32_t** cursor, uint32_t group, uint32_t index, const uint32_t* values, uint32_t count) {
  uint32_t* p = *cursor;
  *p++ = regHeader(count, group, index);
  for (uint32_t i = 0; i < count; ++i) *p++ = values[i];
  *cursor = p;
}

// Sets one bit every 1/value samples. For 4 samples at 0.5 the reciprocal is 2: sums 0 and 2 each
// set a bit, c goes to 1 and then 5, and the loop ends at 4; inverted the result is 0xA. Rounding
// the step down keeps the top bit below the sample count.
uint32_t hwCoverageMask(uint32_t samples, float value, bool invert) {
  if (samples > 32) samples = 32;
  const uint32_t all = samples == 32 ? 0xFFFFFFFFu : (1u << samples) - 1;
  uint32_t c = 0;
  // Coverage 0 covers no sample: the loop's step 1/v has no value there.
  if (value > 0.0f) {
    const float v = value > 1.0f ? 1.0f : value;
    const float reciprocal = 1.0f / v;
    // The cap keeps a tiny coverage from overflowing the conversion and the shift; such a value
    // covers one sample.
    const uint32_t step = reciprocal >= 32.0f ? 32 : static_cast<uint32_t>(reciprocal);
    float sum = 0.0f;
    while (static_cast<float>(samples) > sum) {
      c = step >= 32 ? 1u : (c << step) | 1;
      sum += reciprocal;
    }
  }
  if (invert) c = ~c & all;
  return c;
}

// Repeats the mask until it fills 16 bits: 0x5 for 4 samples becomes 0x5555. A single-sampled
// surface gets all ones whatever the mask, and an unlisted count gets 0.
uint32_t hwCoverageRegister(uint32_t mask, uint32_t surfaceSamples) {
  switch (surfaceSamples) {
    case 0:
    case 1: return 0xFFFF;
    case 2: return (mask & 0x3) * 0x5555;
    case 4: return (mask & 0xF) * 0x1111;
    case 8: return (mask & 0xFF) * 0x101;
    case 16: return mask & 0xFFFF;
    default: return 0;
  }
}

void hwAdjustAlphaRef(uint32_t* reference, uint32_t* function) {
  // The codes are the GL enum minus 0x200. GL_GREATER against 255 could pass no 8-bit value, so
  // the reference becomes 254 and full alpha passes; the else keeps that pair from dropping on to
  // 253.
  const uint32_t f = *function;
  if (*reference == 255 && (f == 1 || f == 2 || f == 4 || f == 6)) {
    *reference = 254;
    if (f == 2) *function = 6;  // equal to 1.0 becomes at least 254
  } else if (*reference == 254 && f == 4) {
    *reference = 253;
  }
}

uint32_t hwBlendFactorCode(uint32_t factor) {
  if (factor == kGlZero) return 0;
  if (factor == kGlOne) return 1;
  if (factor >= 0x300 && factor <= 0x308) return 2 + (factor - 0x300);
  switch (factor) {
    case 0x8001: return 13;  // GL_CONSTANT_COLOR
    case 0x8002: return 14;  // GL_ONE_MINUS_CONSTANT_COLOR
    case 0x8003: return 19;  // GL_CONSTANT_ALPHA
    case 0x8004: return 20;  // GL_ONE_MINUS_CONSTANT_ALPHA
    default: return 0;
  }
}

uint32_t hwBlendEquationCode(uint32_t equation) {
  switch (equation) {
    case kGlFuncAdd: return 0;
    case kGlFuncSubtract: return 1;
    case 0x800B: return 2;  // GL_FUNC_REVERSE_SUBTRACT
    case 0x8007: return 3;  // GL_MIN
    case 0x8008: return 4;  // GL_MAX
    default: return 0;
  }
}

void hwCreateOutputStateCache(HwContext* hw) {
  hw->outputStateCache = osHashCreate(sizeof(OutputStateKey), sizeof(OutputStateEntry), kHwOutputStateBuckets,
                                      kHwOutputStateCapacity, kOsHashReportFull);
  // Forgets the last image, so that the next lookup counts as a change and its image is written.
  hw->outputStateIndex = kHwNoOutputState;
}

void hwDestroyOutputStateCache(HwContext* hw) {
  osHashDestroy(hw->outputStateCache);
  hw->outputStateCache = nullptr;
}

void hwEmitMultisampleState(GlContext* gc, HwContext* hw) {
  const uint32_t b = hw->dirty.outputDirty & 0xFF;
  // While this is false the sub-features are written as off whatever GL has enabled, so bit 1
  // rewrites them too: they come back when multisampling does.
  const bool f = gc->enables.multisample && hw->outputMode != kNoColorOutput;
  if (bit(b, 1)) {
    const uint32_t off = f ? 0 : 1;
    hwPutMasked(&hw->cmdCursor, kGroup5, 0, off << 7, 1u << 7);
    hwPutMasked(&hw->cmdCursor, kGroup6, 0, off << 20, 1u << 20);
    hwPutMasked(&hw->cmdCursor, kGroup7, 0, off << 16, 1u << 16);
    hwPutMasked(&hw->cmdCursor, kGroup22, 26, off << 22, 1u << 22);
  }
  uint32_t value = 0, mask = 0;
  if (bit(b, 1) || bit(b, 2)) {
    if (f && gc->enables.sampleAlphaToCoverage && !hw->noBlendTarget) value |= 1u << 12;
    mask |= 1u << 12;
  }
  if (bit(b, 1) || bit(b, 3)) {
    if (f && gc->enables.sampleAlphaToOne) value |= 1u << 22;
    mask |= 1u << 22;
  }
  if (mask) hwPutMasked(&hw->cmdCursor, kGroup22, 1, value, mask);
  if (b & 0x33) {
    uint32_t c = 0xFFFFFFFFu;
    if (f && gc->enables.sampleCoverage)
      c = hwCoverageMask(gc->visual.samples, gc->fragment.sampleCoverageValue, gc->fragment.sampleCoverageInvert != 0);
    // Two sample counts meet here: the pattern is made for the visual's and spread for target 0's.
    // With 4 in both and coverage 0.5 the mask 0x5 is written as 0x5555.
    const CilViewDesc* target = hw->colorTargetViews[0];
    const uint32_t samples = target && target->resource ? target->resource->sampleCount : 1;
    hwPutMasked(&hw->cmdCursor, kGroup6, 1, hwCoverageRegister(c, samples), 0xFFFF);
  }
}

void hwEmitColorMasks(GlContext* gc, HwContext* hw) {
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    if (!bit(hw->colorTargetMask, static_cast<int>(t))) continue;
    const uint32_t m = colorMaskOf(gc, hw->targetDrawBuffer[t]);
    hw->colorMaskCopies[t] = static_cast<uint8_t>(m);
    // Bits 10-13 of register 41 + t belong to this function; hwEmitBlendState writes bits 14, 15
    // and 22 of the same register.
    hwPutMasked(&hw->cmdCursor, kGroup22, 41 + t, m << 10, 0x3C00);
    // The engine's blits write target 0 with the mask the draws left.
    if (t == 0) hw->device.blitChannelMaskStale = m != 0xF ? 1 : 0;
  }
}

void hwEmitStencilState(GlContext* gc, HwContext* hw) {
  const uint32_t o = hw->dirty.outputDirty;
  const StencilFaceState& front = gc->fragment.effectiveStencil[0];
  const StencilFaceState& back = gc->fragment.effectiveStencil[1];
  const bool inverted = hw->depthSenseInverted != 0;
  const bool frontFunc = bit(o, 21), frontOps = bit(o, 22), backFunc = bit(o, 23), backOps = bit(o, 24);
  const bool frontWrite = bit(o, 25), backWrite = bit(o, 26);

  uint32_t g6Mask = 0, g6Value = 0;
  // One bit stands for both faces, so a change of either function writes it again; it is set when
  // neither face's comparison can fail.
  if (frontFunc || backFunc) {
    g6Mask = 1u << 6;
    if (front.func == kGlAlways && back.func == kGlAlways) g6Value = 1u << 6;
  }
  // The references go out twice, at bits 1 and 9 for group 7 and at bits 6 and 14 for group 22, so
  // the two masks below differ by a shift of five.
  const uint32_t refs7 = stencilRef(front.ref) << 1 | stencilRef(back.ref) << 9;
  const uint32_t refs22 = stencilRef(front.ref) << 6 | stencilRef(back.ref) << 14;
  const uint32_t refMask7 = (frontFunc ? 0x1FEu : 0u) | (backFunc ? 0x1FE00u : 0u);
  const uint32_t refMask22 = (frontFunc ? 0x3FC0u : 0u) | (backFunc ? 0x3FC000u : 0u);
  auto faceMask = [](bool func, bool ops, bool write) {
    // The function bit covers the value mask as well, since glStencilFunc sets both: bits 0-2 and
    // 12-19.
    return (func ? 0xFF007u : 0u) | (ops ? 0xFF8u : 0u) | (write ? 0xFF00000u : 0u);
  };
  const uint32_t frontMask = faceMask(frontFunc, frontOps, frontWrite);
  const uint32_t backMask = faceMask(backFunc, backOps, backWrite);
  const uint32_t frontWord = stencilFaceWord(front, inverted);
  const uint32_t backWord = stencilFaceWord(back, inverted);

  if (g6Mask) hwPutMasked(&hw->cmdCursor, kGroup6, 0, g6Value, g6Mask);
  if (refMask7) hwPutMasked(&hw->cmdCursor, kGroup7, 1, refs7, refMask7);
  if (frontMask) hwPutMasked(&hw->cmdCursor, kGroup7, 2, frontWord, frontMask);
  if (backMask) hwPutMasked(&hw->cmdCursor, kGroup7, 3, backWord, backMask);
  if (refMask22) hwPutMasked(&hw->cmdCursor, kGroup22, 26, refs22, refMask22);
  if (frontMask) hwPutMasked(&hw->cmdCursor, kGroup22, 29, frontWord, frontMask);
  if (backMask) hwPutMasked(&hw->cmdCursor, kGroup22, 30, backWord, backMask);
}

void hwEmitDepthFunc(GlContext* gc, HwContext* hw) {
  uint32_t k = hwCompareFunctionCode(gc->depthFunc);
  // Codes 0-7 pair off as complements, so 7 - k turns GL_LESS, 1, into GL_GEQUAL, 6.
  // stencilFaceWord swaps its ops to match.
  if (hw->depthSenseInverted) k = 7 - k;
  hwPutMasked(&hw->cmdCursor, kGroup6, 0, k << 1, 0xE);
  hwPutMasked(&hw->cmdCursor, kGroup7, 0, k, 0x7);
  hwPutMasked(&hw->cmdCursor, kGroup22, 26, k, 0x7);
}

void hwEmitDepthBounds(GlContext* gc, HwContext* hw) {
  if (!hw->depthStencilView) return;
  const float bounds[2] = {gc->depthBounds[0], gc->depthBounds[1]};
  const uint32_t plain[2] = {floatBits(bounds[0]), floatBits(bounds[1])};
  hwPutPlain(&hw->cmdCursor, kGroup6, 11, plain, 2);
  uint32_t converted[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const float b = clamp01(bounds[i]);
    switch (hw->depthStencilClass) {
      case 0: converted[i] = floatBits(bounds[i]); break;
      case 1: converted[i] = static_cast<uint32_t>(b * 65535.0f + 0.5f); break;
      // Double because a float cannot hold 16777215.5: a bound of 1.0 would round up to 16777216,
      // one past the 24-bit range. A bound of 0.5 gives 8388608.
      case 2: converted[i] = static_cast<uint32_t>(static_cast<double>(b) * 16777215.0 + 0.5); break;
      default: converted[i] = 0; break;
    }
  }
  hwPutPlain(&hw->cmdCursor, kGroup22, 132, converted, 2);
  hwPutPlain(&hw->cmdCursor, kGroup7, 17, converted, 2);
}

void hwEmitAlphaTest(GlContext* gc, HwContext* hw) {
  const uint32_t o = hw->dirty.outputDirty;
  uint32_t value = 0, mask = 0;
  if (bit(o, 29)) {
    float r = gc->fragment.alphaRef;
    if (hwFragmentColorClampOn(gc)) r = clamp01(r);
    const float scaled = r * 255.0f;
    // Truncates: 0.5 scales to 127.5 and becomes 127. With GL_GREATER the fields are 4 << 7 and
    // 127 << 13, together 0xFE200. The range test also bounds a reference that was not clamped
    // above.
    uint32_t reference = scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<uint32_t>(scaled);
    const uint32_t func = gc->fragment.alphaFunc;
    uint32_t code = func >= 0x200 && func <= kGlAlways ? func - 0x200 : 1;
    hwAdjustAlphaRef(&reference, &code);
    value |= code << 7 | reference << 13;
    mask |= 0x1FE380;
  }
  if (bit(o, 30)) {
    if (gc->enables.alphaTest && !hw->noBlendTarget && !hw->alphaTestSuppressed) value |= 0x40;
    mask |= 0x40;
  }
  if (mask) hwPutMasked(&hw->cmdCursor, kGroup22, 1, value, mask);
}

void hwEmitBlendState(GlContext* gc, HwContext* hw) {
  uint32_t b = (hw->dirty.outputDirty >> 8) & 0xFF;
  const FragmentState& fs = gc->fragment;
  const bool class12 = cilChipClassOf(&hw->device) == 12;
  const bool clamp = hwFragmentColorClampOn(gc);
  uint32_t value = 0, mask = 0;
  if (bit(b, 1)) {
    // Colour factors sit at bits 0 and 5, alpha factors at 13 and 18, the equations at 10 and 23
    // and the logic op at 26. GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA for both colour and alpha
    // gives 0x1480A4.
    value |= hwBlendFactorCode(fs.blendSrcRgb) | hwBlendFactorCode(fs.blendDstRgb) << 5 |
             hwBlendFactorCode(fs.blendSrcAlpha) << 13 | hwBlendFactorCode(fs.blendDstAlpha) << 18;
    mask |= 0x7FE3FF;
  }
  if (bit(b, 2)) {
    value |= hwBlendEquationCode(fs.blendEquationRgb) << 10 | hwBlendEquationCode(fs.blendEquationAlpha) << 23;
    mask |= 0x3801C00;
  }
  if (bit(b, 1) || bit(b, 2)) {
    auto addOrSubtract = [](uint32_t e) { return e == kGlFuncAdd || e == kGlFuncSubtract; };
    // Source times one plus or minus destination times zero is the source itself, so blending can
    // stay off. Reverse subtraction would negate it, and GL_MIN and GL_MAX ignore the factors, so
    // those equations do not count.
    const uint8_t identity = fs.blendSrcRgb == kGlOne && fs.blendDstRgb == kGlZero && fs.blendSrcAlpha == kGlOne &&
                                     fs.blendDstAlpha == kGlZero && addOrSubtract(fs.blendEquationRgb) &&
                                     addOrSubtract(fs.blendEquationAlpha)
                                 ? 1
                                 : 0;
    if (identity != hw->blendIsIdentity) {
      hw->blendIsIdentity = identity;
      // A change of identity reaches further than this register: bit 3 makes the per-target
      // enables below run again, and the target bits make hwEmitTargetWriteBits run later in
      // hwEmitOutputState.
      b |= 1u << 3;
      hw->dirty.renderTargetDirty |= (hw->colorTargetMask & 0xFF) << 8;
    }
  }
  if (bit(b, 4)) {
    value |= ((fs.logicOp - kGlClear) & 0xF) << 26;
    mask |= 0x3C000000;
  }
  if (bit(b, 1) || bit(b, 2) || bit(b, 4)) {
    hwPutMasked(&hw->cmdCursor, kGroup22, 2, value, mask);
    if (!class12)
      for (uint32_t t = 1; t < kHwColorTargets; ++t) hwPutMasked(&hw->cmdCursor, kGroup22, 134 + t, value, mask);
  }
  if (bit(b, 0)) {
    const float* c = fs.blendColor;
    const float order[4] = {c[3], c[0], c[1], c[2]};
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) words[i] = floatBits(clamp ? clamp01(order[i]) : order[i]);
    hwPutPlain(&hw->cmdCursor, kGroup22, 3, words, 4);
  }
  const bool logicOp = gc->enables.colorLogicOp != 0;
  if (bit(b, 3) || bit(b, 5)) {
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      if (!bit(hw->colorTargetMask, static_cast<int>(t))) continue;
      const bool e = blendEnabledFor(gc, hw, t) && !logicOp && !hw->noBlendTarget && !hw->blendIsIdentity;
      hwPutMasked(&hw->cmdCursor, kGroup22, 105 + t, e ? 0x30000u : 0u, 0x30000);
    }
  }
  if (bit(b, 5) || bit(b, 6)) {
    for (uint32_t t = 0; t < kHwColorTargets; ++t) {
      if (!bit(hw->colorTargetMask, static_cast<int>(t))) continue;
      uint32_t v = 0, m = 0;
      if (bit(b, 5)) {
        if (logicOp && !hw->noDitherTarget) v |= 0x404000;
        m |= 0x404000;
      }
      if (bit(b, 6)) {
        if (gc->enables.dither && !hw->noDitherTarget && !hw->noDitherChip) v |= 0x8000;
        m |= 0x8000;
      }
      hwPutMasked(&hw->cmdCursor, kGroup22, 41 + t, v, m);
    }
  }
}

void hwEmitTargetClamp(GlContext* gc, HwContext* hw) {
  const uint32_t v = hwFragmentColorClampOn(gc) ? 0x300000u : 0u;
  for (uint32_t t = 0; t < kHwColorTargets; ++t)
    if (bit(hw->colorTargetMask, static_cast<int>(t))) hwPutMasked(&hw->cmdCursor, kGroup22, 105 + t, v, 0x300000);
}

void hwEmitTargetWriteBits(GlContext* gc, HwContext* hw) {
  const uint32_t targets = (hw->dirty.renderTargetDirty >> 8) & 0xFF;
  // After a clear the format words keep the clear's channel mask (bits
  // 10-13), which the chip applies to draws on top of the back end's mask
  // (41 + t): a draw opens them to all four channels again.
  const uint32_t channels = (hw->dirty.renderTargetDirty & kHwTargetChannelsDirty) ? 0x3C00u : 0u;
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    if (!bit(targets, static_cast<int>(t))) continue;
    const CilViewDesc* view = hw->colorTargetViews[t];
    uint32_t write = 0;
    if (view) {
      const bool blends = blendEnabledFor(gc, hw, t) && !hw->noBlendTarget && !hw->blendIsIdentity;
      // Blending and logic ops read the target's old value, so the bit is set for them; a partial
      // channel mask leaves the choice to the view.
      if (blends || gc->enables.colorLogicOp) {
        write = 1;
      } else if (colorMaskOf(gc, hw->targetDrawBuffer[t]) != 0xF) {
        write = (view->words[0] >> 1) & 1;  // the view's partial-write flag
      }
    }
    const uint32_t open = view ? channels : 0u;
    hwPutMasked(&hw->cmdCursor, kGroup22, 105 + t, write << 19 | open, 0x80000 | open);
  }
}

void hwEmitOutputState(GlContext* gc, HwContext* hw) {
  const uint8_t wasInverted = hw->depthSenseInverted;
  OutputStateKey key = hw->outputKey;
  // The spare words are zeroed so that leftovers in them cannot make equal states look different
  // to the cache.
  key.spare[0] = key.spare[1] = 0;
  uint32_t index = kHwNoOutputState;
  OutputStateEntry* entry = nullptr;
  const uint32_t result = hw->outputStateCache ? osHashLookupInsert(&key, hw->outputStateCache, &index)
                                               : kOsHashNoMemory;
  if (result == kOsHashFound || result == kOsHashInserted) {
    entry = static_cast<OutputStateEntry*>(osHashPayload(hw->outputStateCache, index));
    // A new payload holds nothing for this key until it is built; later draws that find the key
    // skip the build.
    if (result == kOsHashInserted) {
      entry->key = key;
      cilBuildOutputStateEntry(entry, &hw->device);
    }
  } else {
    // A full cache: the image is built again, in place, every time.
    entry = &hw->outputScratch;
    index = kHwOutputStateScratch;
    entry->key = key;
    cilBuildOutputStateEntry(entry, &hw->device);
  }

  // An equal index means that this image was the last one written. The scratch index is shared by
  // whichever state was built last, so equality says nothing there and the image is written each
  // time.
  if (index != hw->outputStateIndex || index == kHwOutputStateScratch) {
    hw->dirty.drawStateDirty |= kHwDrawStateOutputImage;
    hw->dirty.outputDirty |= kHwOutDepthFunc;
    cilEmitPendingSync(&hw->device, &hw->cmdCursor);
    std::memcpy(hw->cmdCursor, entry->words, sizeof entry->words);
    hw->cmdCursor += kHwOutputImageWords;
    hw->outputStateIndex = index;
    hw->outputEntryFlags = entry->flags & (kHwEntryAlphaOverride | kHwEntryColorWrites);
    hw->depthSenseInverted = (entry->flags & kHwEntryDepthInverted) ? 1 : 0;
    if (hw->device.caps && (hw->device.caps->flags & 0x300))
      hw->depthOnlyHint = (entry->flags & kHwEntryDepthOnlyHint) ? 1 : 0;
  }

  const bool senseChanged = wasInverted != hw->depthSenseInverted;
  // A new depth sense swaps the depth-pass and depth-fail fields of both
  // stencil faces: they are written again.
  if (senseChanged) hw->dirty.outputDirty |= (1u << 22) | (1u << 24);
  // Read after the image step, which may have added bits. Emitters take their bits from hw->dirty
  // again, so a bit must be set there and not just in o.
  const uint32_t o = hw->dirty.outputDirty;
  if (o) {
    if (o & 0xFF) hwEmitMultisampleState(gc, hw);
    if (o & kHwOutColorMasks) hwEmitColorMasks(gc, hw);
    if (o & kHwOutStencilMask) hwEmitStencilState(gc, hw);
    if ((o & kHwOutDepthFunc) || senseChanged) hwEmitDepthFunc(gc, hw);
    if (o & kHwOutDepthBounds) hwEmitDepthBounds(gc, hw);
    if (o & (kHwOutAlphaFunc | kHwOutAlphaEnable)) hwEmitAlphaTest(gc, hw);
    if (o & 0x7F00) hwEmitBlendState(gc, hw);
    if (o & 0x8000) hwEmitTargetClamp(gc, hw);
  }
  hwEmitRenderTargets(gc, hw, &hw->dirty);
  // Must follow hwEmitBlendState, which can set these target bits, and precede the clearing of the
  // word.
  if (hw->dirty.renderTargetDirty & 0xFF00) hwEmitTargetWriteBits(gc, hw);
  hw->dirty.outputDirty = 0;
  hw->dirty.renderTargetDirty = 0;
}

}  // namespace zticd
