// The dirty-state mapping of the fragment, raster, transform, lighting,
// clip-plane and program words; the texture units are mapped in
// hw_texture_units.cpp. Derived values are compared with the stored ones,
// so an unchanged result raises no hardware dirty bit.
#include "hw/state/hw_dirty_state.h"

#include "compiler/driver/sc_shader_object.h"
#include "hw/device/hw_context.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "context/gl_context.h"
#include "glcore/matrix_routines.h"

namespace zticd {

namespace {

constexpr uint32_t kGlNever = 0x200;
constexpr uint32_t kGlEqual = 0x202;
constexpr uint32_t kGlLess = 0x201;
constexpr uint32_t kGlLequal = 0x203;
constexpr uint32_t kGlGreater = 0x204;
constexpr uint32_t kGlNotEqual = 0x205;
constexpr uint32_t kGlGequal = 0x206;
constexpr uint32_t kGlAlways = 0x207;
constexpr uint32_t kGlFront = 0x404;
constexpr uint32_t kGlBack = 0x405;
constexpr uint32_t kGlFrontAndBack = 0x408;
constexpr uint32_t kGlPoint = 0x1B00;
constexpr uint32_t kGlLine = 0x1B01;
constexpr uint32_t kGlFill = 0x1B02;
constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlFragmentDepth = 0x8452;
constexpr uint32_t kGlPoints = 0;

// Depth/stencil word of the output-state key.
constexpr uint32_t kDsDepthTest = 1u << 0;
constexpr uint32_t kDsStencilTest = 1u << 1;
constexpr uint32_t kDsDepthBounds = 1u << 2;
constexpr uint32_t kDsDepthRead = 1u << 3;
constexpr uint32_t kDsDepthWritten = 1u << 4;
// Recomputed on the depth bits (13, 14, 15, 29); the rest but bit 2 on 13-23.
constexpr uint32_t kDsDepthPart = 0x1E0019;
// The complement takes every bit outside the depth part and the bounds bit, so the three masks
// never overlap and together cover the word. A new bit in hwDepthStencilKeyWord falls into this
// part, and is refreshed only on fragment bits 13-23, unless kDsDepthPart is widened to hold it.
constexpr uint32_t kDsStencilPart = ~(kDsDepthPart | kDsDepthBounds);

// The words' bits that the steps read. GL_DITHER (fragment bit 12) and
// GL_POLYGON_SMOOTH (raster bit 16) have mappings of their own, so a change
// of either alone must reach the hardware as well.
constexpr uint32_t kFragmentMapped = 0xF6FEEBFF | 0x1000;
constexpr uint32_t kRasterMapped = 0xE7FEFF41 | 0x10000;
// Exactly bits 0, 2, 5-9, 15 and 16, the ones hwMapTransformState reads. A step on a further bit
// must add it here, or a change of that bit alone ends at the early return.
constexpr uint32_t kTransformMapped = 0x183E5;

inline bool bit(uint32_t word, int b) { return (word >> b) & 1; }

// Sets or clears `mask` in a control word; true (and the change bits
// recorded) when the word changed.
bool setControl(HwStageControl& control, uint32_t mask, bool on, uint32_t change) {
  const uint32_t next = on ? control.word | mask : control.word & ~mask;
  if (next == control.word) return false;
  control.word = next;
  // ORed, not assigned, so several changes to one control word in the same pass all stay recorded.
  control.changeMask |= change;
  return true;
}

// The same compare-and-store for flag fields of any width. True means the value really changed,
// which callers use to decide whether to raise dirty bits. The cast is needed because | and ~
// promote the 8- and 16-bit fields to int.
template <typename T>
bool setFlag(T& field, T mask, bool on) {
  const T next = static_cast<T>(on ? field | mask : field & ~mask);
  if (next == field) return false;
  field = next;
  return true;
}

// One key bit stands for three features, so it is recomputed from all of them: turning line
// stipple off leaves it set while polygon stipple is still on. Call it after featureFlags has its
// new value, whenever one of the three changes. Line smoothing is not among them and needs no
// call.
void updateEmulationKeyBit(HwContext* hw) {
  constexpr uint32_t kToggling = kHwFeatureSmoothPoints | kHwFeatureLineStipple | kHwFeaturePolygonStipple;
  setFlag<uint8_t>(hw->outputKey.flags0, kHwKey0EmulationToggled, (hw->featureFlags & kToggling) != 0);
}

}  // namespace

// With a geometry shader in use, its output type decides whether point, line or polygon state
// applies, whatever mode the draw call names: points expanded to triangle strips count as
// polygons.
uint32_t hwDrawnPrimitive(const GlContext* gc) {
  const GlslInUse& use = gc->glslInUse;
  return use.program && use.hasGeometryShader ? gc->glsl.programOutputType : gc->currentDrawMode;
}

uint32_t hwTextureClampSetting = 2;

// The eight GL functions are consecutive, so subtracting the first gives codes 0-7: GL_LEQUAL,
// 0x203, gives 3. A value outside the range gets 7, the code of GL_ALWAYS.
uint32_t hwCompareFunctionCode(uint32_t func) {
  return func >= kGlNever && func <= kGlAlways ? func - kGlNever : 7;
}

// hwDepthStencilKeyWord depends on this numbering: 0 must stay the operation that changes nothing,
// and 0-2 must stay the operations whose result does not depend on the stored stencil value. An
// unknown operation counts as GL_KEEP.
uint32_t hwStencilOpCode(uint32_t op) {
  switch (op) {
    case 0x1E00: return 0;  // GL_KEEP
    case 0: return 1;       // GL_ZERO
    case 0x1E01: return 2;  // GL_REPLACE
    case 0x1E02: return 3;  // GL_INCR
    case 0x1E03: return 4;  // GL_DECR
    case 0x150A: return 5;  // GL_INVERT
    case 0x8507: return 6;  // GL_INCR_WRAP
    case 0x8508: return 7;  // GL_DECR_WRAP
    default: return 0;
  }
}

// Modes past the table's 14 entries give all ones. Some modes share a code, for example 6 and 9,
// so a code cannot be turned back into a GL mode.
uint32_t hwPrimitiveCodeOf(uint32_t glMode) {
  static constexpr uint32_t kCodes[] = {1, 2, 0, 15, 4, 13, 14, 7, 8, 14, 9, 10, 11, 11};
  return glMode < sizeof kCodes / sizeof kCodes[0] ? kCodes[glMode] : 0xFFFFFFFFu;
}

// Modes 0xC and 0xD are the triangle adjacency modes; 0xA and 0xB below are their line
// counterparts. Points, and values above 0xD, satisfy neither test.
bool hwIsPolygonPrimitive(uint32_t glMode) { return (glMode >= 4 && glMode <= 9) || glMode == 0xC || glMode == 0xD; }
bool hwIsLinePrimitive(uint32_t glMode) { return (glMode >= 1 && glMode <= 3) || glMode == 0xA || glMode == 0xB; }

// Works in three steps: collect the stencil operations of both faces, zero those that the current
// functions make unreachable, then derive the summary bits from what remains. It only reads GL
// state and always builds the whole word; hwMapFragmentState decides which bits of it to take.
uint32_t hwDepthStencilKeyWord(const GlContext* gc, uint32_t chipClass) {
  const bool depthTest = gc->enables.depthTest != 0;
  const uint32_t depthFunc = gc->depthFunc;
  const bool stencilTest = gc->enables.stencilTest != 0;
  const bool bounds = gc->enables.depthBoundsTest != 0;
  const StencilFaceState* faces = gc->fragment.effectiveStencil;

  // Nibbles 0-2 front depth-fail, stencil-fail, depth-pass; 4-6 the back.
  uint32_t nibbles[8] = {};
  for (int f = 0; f < 2; ++f) {
    // With the test off or no writable stencil bit, a face cannot alter the buffer, so its nibbles
    // stay 0 as if every operation were GL_KEEP.
    if (!stencilTest || faces[f].writeMask == 0) continue;
    nibbles[4 * f + 0] = hwStencilOpCode(faces[f].depthFailOp);
    nibbles[4 * f + 1] = hwStencilOpCode(faces[f].failOp);
    nibbles[4 * f + 2] = hwStencilOpCode(faces[f].depthPassOp);
  }
  bool anyNibble = false;
  for (uint32_t n : nibbles) anyNibble |= n != 0;
  if (anyNibble) {
    // Without a depth test that can fail, the depth-fail operation is unreachable; under GL_NEVER
    // the depth-pass operation is.
    if (!depthTest || depthFunc == kGlAlways) nibbles[0] = nibbles[4] = 0;
    if (depthTest && depthFunc == kGlNever) nibbles[2] = nibbles[6] = 0;
    // The stencil function rules out operations in the same way: GL_ALWAYS never reaches
    // stencil-fail, and GL_NEVER never reaches the two depth outcomes. For example, a GL_ALWAYS
    // face with depth-fail keep, stencil-fail replace and depth-pass increment goes from {0, 2, 3}
    // to {0, 0, 3}.
    for (int f = 0; f < 2; ++f) {
      if (faces[f].func == kGlAlways) nibbles[4 * f + 1] = 0;
      if (faces[f].func == kGlNever) nibbles[4 * f + 0] = nibbles[4 * f + 2] = 0;
    }
  }

  uint32_t word = 0;
  if (depthTest) word |= kDsDepthTest;
  if (stencilTest) word |= kDsStencilTest;
  if (bounds) word |= kDsDepthBounds;
  // GL_NEVER and GL_ALWAYS decide without the stored depth. The bounds test compares the stored
  // depth itself, so it forces a read even with the depth test off.
  const bool depthRead = (depthTest && depthFunc != kGlNever && depthFunc != kGlAlways) || bounds;
  if (depthRead) word |= kDsDepthRead;
  // GL updates no depth while the depth test is disabled, so the write mask alone is not enough.
  const bool depthWritten = depthTest && gc->depthWriteMask && depthFunc != kGlNever;
  if (depthWritten) word |= kDsDepthWritten;

  auto neverOrAlways = [](uint32_t func) { return func == kGlNever || func == kGlAlways; };
  const bool fixedFunctions = neverOrAlways(faces[0].func) && neverOrAlways(faces[1].func);
  if (stencilTest) {
    bool simpleOps = true;
    for (uint32_t n : nibbles) simpleOps &= n <= 2;
    // Bit 5 stays clear only when the stored stencil value matters to neither the functions nor
    // the operations left. A GL_LESS function sets it, and so does a remaining GL_INCR, code 3.
    if (!(fixedFunctions && simpleOps)) word |= 1u << 5;
    if (!(faces[0].func == kGlAlways && faces[1].func == kGlAlways)) word |= 1u << 12;
  }
  // anyNibble still tells whether there were operations before the unreachable ones were zeroed,
  // so this block can run with all nibbles 0; the face bits then stay clear and bit 14 is set.
  if (anyNibble) {
    const bool frontSet = nibbles[0] | nibbles[1] | nibbles[2];
    const bool backSet = nibbles[4] | nibbles[5] | nibbles[6];
    if (frontSet) word |= 1u << 6;
    if (backSet) word |= 1u << 7;
    if (!gc->depthWriteMask) {
      for (int f = 0; f < 2; ++f) {
        if (!(f == 0 ? frontSet : backSet)) continue;
        // The face has at least one operation left, so two zero nibbles mean the third is its only
        // one: bits 8 and 9 mark depth-pass alone, bits 10 and 11 depth-fail alone. A front face
        // of {0, 0, 3} with depth writes off sets bits 6 and 8.
        if (nibbles[4 * f + 0] == 0 && nibbles[4 * f + 1] == 0) word |= 1u << (8 + f);
        if (nibbles[4 * f + 1] == 0 && nibbles[4 * f + 2] == 0) word |= 1u << (10 + f);
      }
    }
    if ((nibbles[0] | nibbles[1] | nibbles[4] | nibbles[5]) == 0) word |= 1u << 14;
    // Written unconditionally: each face's operations all zero or all
    // replace, full write masks, functions that never look at the buffer.
    auto uniformFace = [&](int f) {
      uint32_t op = 0;
      for (int k = 0; k < 3; ++k) {
        const uint32_t n = nibbles[4 * f + k];
        // Zero nibbles are passed over, not rejected: {0, 0, 2} counts as uniform, {1, 2, 0} does
        // not, and {0, 0, 0} fails at the end because no operation was found.
        if (n == 0) continue;
        if (n > 2 || (op != 0 && op != n)) return false;
        op = n;
      }
      return op != 0;
    };
    if (stencilTest && faces[0].writeMask == 0xFF && faces[1].writeMask == 0xFF && fixedFunctions &&
        uniformFace(0) && uniformFace(1))
      word |= 1u << 15;
  }
  if (chipClass == kCilChipClass14) {
    if (nibbles[0] | nibbles[4]) word |= 1u << 16;
    if (depthFunc == kGlAlways || depthFunc == kGlNotEqual) word |= 1u << 17;
    if (depthFunc == kGlNever || depthFunc == kGlEqual) word |= 1u << 18;
    // A two-bit direction in bits 19-20: 0 for the less functions, 1 for the greater ones, 2 for
    // the other four. GL_GEQUAL gives 0x80000. These bits follow the depth function even with the
    // depth test off.
    uint32_t sense = 2;
    if (depthFunc == kGlLess || depthFunc == kGlLequal) sense = 0;
    if (depthFunc == kGlGreater || depthFunc == kGlGequal) sense = 1;
    word |= sense << 19;
  }
  return word;
}

void hwMapFragmentState(GlContext* gc, HwContext* hw, uint32_t f) {
  if ((f & kFragmentMapped) == 0) return;
  GlDirtyState& d = hw->dirty;
  if (bit(f, 0)) d.rasterDirty |= kHwRasterViewport;
  if (bit(f, 1)) d.rasterDirty |= kHwRasterDepthRange;
  if (bit(f, 25) || bit(f, 26)) d.rasterDirty |= kHwRasterScissor;

  uint32_t out = 0;
  if (bit(f, 28)) out |= 1u << 28;
  if (bit(f, 11)) out |= 1u << 16;
  if (bit(f, 2)) out |= 1u << 29;
  if (bit(f, 3)) out |= 1u << 30;
  // The two tables pair up by index, and each bit moves four places up: 13 to 17, 23 to 27. Bit 16
  // has no entry, so output bit 20 is not raised here.
  static constexpr int kDepthStencilFrom[] = {13, 14, 15, 17, 18, 19, 20, 21, 22, 23};
  static constexpr int kDepthStencilTo[] = {17, 18, 19, 21, 22, 23, 24, 25, 26, 27};
  for (int i = 0; i < 10; ++i)
    if (bit(f, kDepthStencilFrom[i])) out |= 1u << kDepthStencilTo[i];
  // Fragment bits 4-9 become output bits 8-13; bit 7, for instance, raises bit 11.
  out |= ((f >> 4) & 0x3F) << 8;
  if (bit(f, 12)) out |= 1u << 14;
  if (bit(f, 31)) out |= 1u << 15;
  d.outputDirty |= out;

  // The second byte has one bit per colour target in use: a target mask of 0x3 raises 0x300.
  // hwMapTransformState raises the low byte from the same mask.
  if (bit(f, 7) || bit(f, 9) || bit(f, 11)) d.renderTargetDirty |= (hw->colorTargetMask & 0xFF) << 8;
  if (bit(f, 11)) {
    // The key bit looks at target 0 only and is set when at least one of its channels is writable.
    const uint8_t* m = gc->fragment.colorMasks[0];
    setFlag<uint8_t>(hw->outputKey.flags1, kHwKey1ColorWrites, (m[0] | m[1] | m[2] | m[3]) != 0);
  }

  const bool stencilPart = (f & 0xFFE000) != 0;  // bits 13-23
  const bool depthPart = bit(f, 13) || bit(f, 14) || bit(f, 15) || bit(f, 29);
  if (stencilPart || depthPart) {
    const uint32_t full = hwDepthStencilKeyWord(gc, cilChipClassOf(&hw->device));
    uint32_t word = hw->outputKey.depthStencil;
    // Only the parts whose GL bits changed are merged; the rest keeps its stored value. Bits 13-15
    // select both parts, because the depth function also decides which stencil operations are
    // reachable. Bit 29 takes the depth part along with the bounds bit, because the bounds test
    // can turn kDsDepthRead on.
    if (stencilPart) word = (word & ~kDsStencilPart) | (full & kDsStencilPart);
    if (depthPart) word = (word & ~kDsDepthPart) | (full & kDsDepthPart);
    if (bit(f, 29)) word = (word & ~kDsDepthBounds) | (full & kDsDepthBounds);
    hw->outputKey.depthStencil = word;
  }

  if (bit(f, 1) && hw->device.caps && (hw->device.caps->flags & 0x300)) {
    // glDepthRange(1, 0) counts as reversed; equal ends do not.
    const bool reversed = gc->depthRange[1] < gc->depthRange[0];
    setControl(hw->vertexStageControl, 1u << 11, reversed, kHwVertexChangeDepthReversed);
  }
  if (bit(f, 2) || bit(f, 3)) {
    // GL_ALWAYS rejects nothing, so an enabled alpha test with that function is keyed as off.
    const bool alpha = gc->enables.alphaTest && gc->fragment.alphaFunc != kGlAlways;
    setFlag<uint8_t>(hw->outputKey.flags0, kHwKey0AlphaTest, alpha);
  }
}

void hwMapRasterState(GlContext* gc, HwContext* hw, uint32_t r) {
  if ((r & kRasterMapped) == 0) return;
  GlDirtyState& d = hw->dirty;
  // These bits carry over eight places lower without a comparison: raster bit 16 raises bit 8. The
  // mask leaves out bits 18, 20, 22, 23, 24 and 31, which the steps below handle.
  d.rasterDirty |= (r >> 8) & 0x662BFF;
  if (bit(r, 23)) {
    d.constantReemit |= 1;
    // A vertex variant that outputs the GL point size holds it in a literal
    // word: the stage is finalised again to take the new value.
    if (HwShader* vertex = hw->drawStages.vertex.bound) vertex->linkageChanged = 1;
  }

  const uint32_t prim = hwDrawnPrimitive(gc);
  const bool polygonClass = hwIsPolygonPrimitive(prim);
  const uint32_t front = gc->polygonFrontMode;
  const uint32_t back = gc->polygonBackMode;

  if (bit(r, 9) || bit(r, 10)) {
    const bool cull = gc->enables.cullFace != 0;
    const uint32_t mode = gc->cullFaceMode;
    // Both face bits are changed in a copy, so one comparison covers them and the encoder is
    // marked once even when GL_FRONT_AND_BACK flips both.
    uint8_t flags = hw->outputKey.flags1;
    setFlag<uint8_t>(flags, kHwKey1FrontCulled, cull && (mode == kGlFront || mode == kGlFrontAndBack));
    setFlag<uint8_t>(flags, kHwKey1BackCulled, cull && (mode == kGlBack || mode == kGlFrontAndBack));
    if (flags != hw->outputKey.flags1) {
      hw->outputKey.flags1 = flags;
      hw->drawEncoderDirty |= kHwEncoderFaces;
    }
  }

  if (bit(r, 17)) hwUpdatePolygonStippleTexture(gc, hw);
  if (bit(r, 11) || bit(r, 17) || bit(r, 18) || bit(r, 31)) {
    // Stippling counts only for polygons filled on both sides, and a pattern flagged as all set is
    // treated as no stippling.
    const bool stipple = gc->enables.polygonStipple && !hw->polygonStippleAllSet && front == kGlFill &&
                         back == kGlFill && polygonClass;
    if (setFlag<uint32_t>(hw->featureFlags, kHwFeaturePolygonStipple, stipple)) {
      updateEmulationKeyBit(hw);
      setControl(hw->pixelStageControl, 1u << 17, stipple, kHwPixelChangePolygonStipple);
      d.rasterDirty |= kHwRasterPolygonStipple;
      d.drawStateDirty |= kHwDrawStateOutputModeA;
    } else if (bit(r, 31) && polygonClass) {
      // A new draw mode raises the output mode for polygons even when the stipple feature itself
      // stays as it was.
      d.drawStateDirty |= kHwDrawStateOutputModeA;
    }
  }

  if (bit(r, 31)) {
    // Uses the mode of the draw call and not prim: the code describes the primitives fed in,
    // before a geometry shader changes them.
    const uint32_t code = hwPrimitiveCodeOf(gc->currentDrawMode);
    // The old code must be read before it is overwritten below. Only entering or leaving an
    // adjacency class marks a stage change: going from code 4 to 9 does, going from 9 to 10 does
    // not.
    const uint32_t old = hw->primitiveCode;
    auto lineAdjacency = [](uint32_t c) { return c == 9 || c == 10; };
    auto triangleAdjacency = [](uint32_t c) { return c == 11 || c == 12; };
    if (lineAdjacency(old) != lineAdjacency(code) || triangleAdjacency(old) != triangleAdjacency(code))
      hw->stageChange |= 0x2;
    hw->primitiveCode = code;
    hw->drawEncoderDirty |= kHwEncoderPrimitive;
  }

  if (bit(r, 21)) hwUpdateLineStippleTexture(gc, hw);
  // Polygons drawn as outlines on either side take the line features too.
  const bool lineTest = hwIsLinePrimitive(prim) || (polygonClass && (front == kGlLine || back == kGlLine));
  const bool stippleInForce = gc->enables.lineStippleActive != 0;
  if (bit(r, 11) || bit(r, 22) || bit(r, 31)) {
    const bool stipple = stippleInForce && lineTest;
    if (setFlag<uint32_t>(hw->featureFlags, kHwFeatureLineStipple, stipple)) {
      setControl(hw->pixelStageControl, 1u << 5, stipple, kHwPixelChangeLineStipple);
      d.rasterDirty |= kHwRasterLineStipple;
      updateEmulationKeyBit(hw);
      d.drawStateDirty |= kHwDrawStateOutputModeB;
    }
  }
  if (bit(r, 11) || bit(r, 20) || bit(r, 22) || bit(r, 31)) {
    // Stippling wins over smoothing, which is why bit 22 triggers this step as well as the one
    // above: switching stippling on has to switch smoothing off.
    const bool smooth = gc->enables.lineSmooth && !stippleInForce && lineTest;
    if (setFlag<uint32_t>(hw->featureFlags, kHwFeatureLineSmooth, smooth)) {
      setControl(hw->pixelStageControl, 1u << 1, smooth, kHwPixelChangeLineSmooth);
      d.rasterDirty |= kHwRasterLineSmooth;
    }
  }

  if (bit(r, 11) || bit(r, 23) || bit(r, 24) || bit(r, 29) || bit(r, 31)) {
    // Unlike the line test, which one face in GL_LINE mode satisfies, polygons count as points
    // only when both faces are in GL_POINT mode.
    const bool points = prim == kGlPoints || (front == kGlPoint && back == kGlPoint && polygonClass);
    if (setFlag<uint16_t>(hw->variantKey.shading, kHwVariantPoints, points)) {
      // The pixel, vertex and geometry control words must agree on whether points are drawn, so
      // all three change together with the variant key.
      setControl(hw->pixelStageControl, 1u << 0, points, kHwPixelChangePoints);
      setControl(hw->vertexStageControl, 1u << 6, points, kHwVertexChangePoints);
      setControl(hw->geometryStageControl, 1u << 6, points, kHwVertexChangePoints);
      d.drawStateDirty |= kHwDrawStatePixelVariant;
    }
    const bool sprite = gc->enables.pointSprite != 0;
    // Sprites take precedence over smoothing, and a point size of exactly 1.0 is not smoothed.
    const bool smoothPoints = points && gc->enables.pointSmooth && !sprite && gc->pointSize > 1.0f;
    if (setFlag<uint32_t>(hw->featureFlags, kHwFeatureSmoothPoints, smoothPoints)) {
      setControl(hw->pixelStageControl, 1u << 18, smoothPoints, kHwPixelChangePointSmooth);
      updateEmulationKeyBit(hw);
      d.rasterDirty |= kHwRasterPointSmooth | kHwRasterPointSprite;
    }
    // Kept outside the branch above because sprites can be switched while smoothPoints stays
    // false. smoothPoints already implies points, so other primitives never get this variant bit.
    if (setFlag<uint16_t>(hw->variantKey.shading, kHwVariantSpritePoints, smoothPoints || (points && sprite)))
      d.drawStateDirty |= kHwDrawStatePixelVariant;
  }

  if (bit(r, 6))
    setControl(hw->pixelStageControl, 1u << 21, gc->fogCoordSource == kGlFragmentDepth, kHwPixelChangeFogDepth);
}

void hwMapTransformState(GlContext* gc, HwContext* hw, uint32_t t) {
  if ((t & kTransformMapped) == 0) return;
  GlDirtyState& d = hw->dirty;
  d.outputDirty |= (t >> 5) & 0x1F;
  if (bit(t, 6)) d.rasterDirty |= kHwRasterMultisample;
  if (bit(t, 2)) {
    const int32_t planes = gc->limits.maxClipPlanes;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; a limit of 6 gives
    // 0x3F, and zero or less gives an empty mask. All planes within the limit are queued here,
    // enabled or not, for hwTransformClipPlanes.
    hw->clipPlanesToTransform = planes >= 32 ? 0xFFFFFFFFu : (1u << (planes > 0 ? planes : 0)) - 1;
  }
  // Alpha to coverage has no effect without multisampling, so a change of either enable recomputes
  // the combined bit.
  if (bit(t, 6) || bit(t, 7))
    setFlag<uint8_t>(hw->outputKey.flags0, kHwKey0AlphaToCoverage,
                     gc->enables.multisample && gc->enables.sampleAlphaToCoverage);
  if (bit(t, 0)) hw->drawEncoderDirty |= kHwEncoderTransform;
  if (bit(t, 15)) {
    d.geometryStageDirty |= 0x10;
    hw->rasterizerDiscard = gc->enables.rasterizerDiscard ? 1 : 0;
  }
  if (bit(t, 16)) d.renderTargetDirty |= hw->colorTargetMask & 0xFF;
}

void hwMapLightingState(GlContext* gc, HwContext* hw, uint32_t l) {
  GlDirtyState& d = hw->dirty;
  if (bit(l, 0)) {
    d.rasterDirty |= kHwRasterShadeModel;
    const bool flat = gc->shadeModel == kGlFlat;
    // Bits 6 and 7 exclude each other: both are cleared and exactly one is set, 0x40 for flat and
    // 0x80 for smooth. The variant key gets the same choice, and if either copy differs both are
    // stored, so they cannot drift apart.
    const uint32_t control = (hw->pixelStageControl.word & ~0xC0u) | (flat ? 0x40u : 0x80u);
    const uint16_t shading =
        static_cast<uint16_t>((hw->variantKey.shading & ~(kHwVariantFlat | kHwVariantSmooth)) |
                              (flat ? kHwVariantFlat : kHwVariantSmooth));
    if (control != hw->pixelStageControl.word || shading != hw->variantKey.shading) {
      hw->pixelStageControl.word = control;
      hw->pixelStageControl.changeMask |= kHwPixelChangeShading;
      hw->variantKey.shading = shading;
      d.drawStateDirty |= kHwDrawStatePixelVariant;
    }
  }
  // The lighting model's two-sided setting counts only in the fixed pipeline. In the other modes
  // hwMapProgramState drives the same variant bit from the program enable, so the two never
  // compete.
  if (bit(l, 4) && hw->vertexPipelineMode == kHwPipelineFixed) {
    if (setFlag<uint16_t>(hw->variantKey.shading, kHwVariantTwoSided, gc->lighting.twoSide != 0))
      d.drawStateDirty |= kHwDrawStatePixelVariant;
  }
}

void hwMapClipPlaneState(GlContext* gc, HwContext* hw, uint32_t c) {
  if (c == 0) return;
  // Bits 16-30 report changed enables, while the low bits report changed equations, one per plane.
  if (c & 0x7FFF0000u) {
    const uint32_t enables = gc->enables.clipPlanes & 0x3F;
    // All six enables are replaced at once, since setControl can only set or only clear its mask.
    // The vertex and geometry stages get the same set.
    auto apply = [&](HwStageControl& control) {
      if ((control.word & 0x3F) == enables) return;
      control.word = (control.word & ~0x3Fu) | enables;
      control.changeMask |= kHwVertexChangeClipPlanes;
    };
    apply(hw->vertexStageControl);
    apply(hw->geometryStageControl);
  }
  for (int k = 0; k < kHwClipPlanes; ++k) {
    if (!bit(c, k)) continue;
    hw->eyeClipPlanes[k].word0 = 0;
    for (int i = 0; i < 4; ++i) hw->eyeClipPlanes[k].equation[i] = gc->clipPlanes[k][i];
    // The eye-space equation is only stored here; hwTransformClipPlanes does the projection later
    // and clears the queue.
    hw->clipPlanesToTransform |= 1u << k;
  }
}

void hwMapProgramState(GlContext* gc, HwContext* hw, uint32_t p) {
  // Control bit 12: a vertex program's own point size holds (else the GL
  // point size does, see hwApplyStageControls).
  if (bit(p, 1))
    setControl(hw->vertexStageControl, 1u << 12, gc->enables.vertexProgramPointSize != 0,
               kHwVertexChangeProgramPointSize);
  if (!bit(p, 2) || hw->vertexPipelineMode == kHwPipelineFixed) return;
  if (setFlag<uint16_t>(hw->variantKey.shading, kHwVariantTwoSided, gc->enables.vertexProgramTwoSide != 0))
    hw->dirty.drawStateDirty |= kHwDrawStatePixelVariant;
}

void hwTransformClipPlanes(GlContext* gc, HwContext* hw) {
  const uint32_t waiting = hw->clipPlanesToTransform;
  // With no plane enabled the queue is kept, not dropped, so planes changed in the meantime are
  // still transformed once one is enabled.
  if ((gc->enables.clipPlanes & 0x3F) == 0 || waiting == 0) return;
  MatrixRecord* projection = gc->transform.projection.top;
  for (int k = 0; k < kHwClipPlanes; ++k) {
    if (!bit(waiting, k)) continue;
    hw->programClipPlanes[k].word0 = 0;
    // A plane transforms by the inverse of the projection: row vector times
    // the inverse, the inverse transpose times the column.
    if (projection) gcTransformByInverse(gc, projection, hw->eyeClipPlanes[k].equation,
                                         hw->programClipPlanes[k].equation, false);
  }
  // Plane k goes to bit k + 1, because bit 0 is the one hwMapRasterState raises with the point
  // size. All six planes waiting, 0x3F, gives 0x7E.
  hw->dirty.constantReemit |= static_cast<uint8_t>((waiting & 0x3F) << 1);
  hw->clipPlanesToTransform = 0;
}

// Without a hardware context nothing is mapped. This function clears none of the GL words itself.
void hwMapDirtyState(GlContext* gc) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return;
  const uint32_t* words = gc->dirty.gl.words;
  hwMapFragmentState(gc, hw, words[1]);
  hwMapRasterState(gc, hw, words[2]);
  hwMapTransformState(gc, hw, words[3]);
  hwMapLightingState(gc, hw, words[4]);
  hwMapClipPlaneState(gc, hw, words[6]);
  hwMapTextureUnits(gc, hw);
  hwMapProgramState(gc, hw, words[8]);
  // Must follow the transform and clip-plane steps, which queue the planes it works on; run
  // earlier, it would leave this pass's changes waiting until the next one.
  hwTransformClipPlanes(gc, hw);
}

}  // namespace zticd
