// gcValidateState: the dirty bits of the GL state setters are filtered
// against the shadow of what the back end last received, the derived state
// (effective stencil, texture targets and objects, program validity, colour
// clamps) is worked out, what survived is ORed into the software
// rasteriser's dirty set and handed once to the back end's validateState,
// and the GL dirty set is emptied.
#include "immediate/vc_validate_state.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "context/gl_context.h"
#include "globjects/texture_objects.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_arb_fragment_targets.h"
#include "shaderfe/glsl_sampler_tables.h"

namespace zticd {

namespace {

constexpr uint32_t kGlInvalidOperation = 0x0502;
constexpr uint32_t kGlDecal = 0x2101;
constexpr uint32_t kGlEyeLinear = 0x2400;
constexpr uint32_t kGlObjectLinear = 0x2401;
constexpr uint32_t kGlFixedOnly = 0x891D;
constexpr uint32_t kGlRg = 0x8227;

// The shadow is a byte image of the context from renderMode up to the dirty sets. A field's twin
// therefore lies at its context offset minus this base, and a field placed before renderMode or
// after the dirty sets cannot be listed in the tables below.
constexpr uint32_t kShadowBase = offsetof(GlContext, renderMode);
static_assert(offsetof(GlContext, dirty) - kShadowBase <= kGcShadowStateBytes,
              "the shadow covers the state area");

// One field of a state group: its place in the context (or, for a light,
// in light 0, with the distance to the next light), its bytes and whether
// it holds floats.
struct StateField {
  // Measured from the start of GlContext; kShadowBase is subtracted only when the twin is
  // addressed.
  uint32_t offset;
  uint16_t bytes;
  // Selects the comparison in sameValue: nonzero compares four bytes at a time as floats, zero
  // compares raw bytes.
  uint8_t floats;
  // Zero for fields that are not per light, so the light index then has no effect. A light's
  // record fields step by sizeof(LightRecord), while the enable bytes step by 1: the enable of
  // light 3 lies 3 bytes after that of light 0.
  uint16_t lightStride;
};

// A compared group: its dirty word and bit and up to three fields.
struct DirtyGroup {
  uint8_t word;
  // The mask of the group within its word, not a bit number.
  uint32_t bit;
  uint8_t fieldCount;
  // Only the first fieldCount entries are read.
  StateField fields[3];
};

// The null pointer is not dereferenced, since sizeof does not evaluate its operand.
#define ZT_SIZE(m) static_cast<uint16_t>(sizeof(static_cast<GlContext*>(nullptr)->m))
#define ZT_INT(m) {static_cast<uint32_t>(offsetof(GlContext, m)), ZT_SIZE(m), 0, 0}
#define ZT_FLT(m) {static_cast<uint32_t>(offsetof(GlContext, m)), ZT_SIZE(m), 1, 0}
// A run of fields from first to last (inclusive), compared as integers.
#define ZT_RUN(first, last)                                                                               \
  {static_cast<uint32_t>(offsetof(GlContext, first)),                                                     \
   static_cast<uint16_t>(offsetof(GlContext, last) + ZT_SIZE(last) - offsetof(GlContext, first)), 0, 0}
// The length runs from the start of the first field to the end of the last, so whatever is
// declared between them is compared and copied too. Reordering the members of GlContext can change
// what a run covers. This form compares as floats and so needs nothing but floats in between.
#define ZT_FRUN(first, last)                                                                              \
  {static_cast<uint32_t>(offsetof(GlContext, first)),                                                     \
   static_cast<uint16_t>(offsetof(GlContext, last) + ZT_SIZE(last) - offsetof(GlContext, first)), 1, 0}
// The bit given here must agree with the one the state setters mark. A wrong bit would compare the
// wrong field and could drop a real change.
#define ZT_G1(w, bit, a) {w, bit, 1, {a}}
#define ZT_G2(w, bit, a, b) {w, bit, 2, {a, b}}

// Words 1 to 4: every compared group with its fields. Bits not listed are
// passed on unfiltered.
const DirtyGroup kStateGroups[] = {
    // Word 1: per-fragment operations and framebuffer values.
    ZT_G1(1, 0x1, ZT_INT(viewport)),
    ZT_G1(1, 0x2, ZT_FLT(depthRange)),
    ZT_G2(1, 0x4, ZT_INT(fragment.alphaFunc), ZT_FLT(fragment.alphaRef)),
    ZT_G1(1, 0x8, ZT_INT(enables.alphaTest)),
    ZT_G1(1, 0x10, ZT_FLT(fragment.blendColor)),
    ZT_G1(1, 0x20, ZT_RUN(fragment.blendSrcRgb, fragment.blendDstAlpha)),
    ZT_G1(1, 0x40, ZT_RUN(fragment.blendEquationRgb, fragment.blendEquationAlpha)),
    ZT_G1(1, 0x80, ZT_INT(enables.blend)),
    ZT_G1(1, 0x100, ZT_INT(fragment.logicOp)),
    ZT_G1(1, 0x200, ZT_INT(enables.colorLogicOp)),
    ZT_G2(1, 0x400, ZT_FLT(fragment.clearColor), ZT_FLT(fragment.clearIndex)),
    ZT_G1(1, 0x800, ZT_INT(fragment.colorMasks)),
    ZT_G1(1, 0x1000, ZT_INT(enables.dither)),
    ZT_G1(1, 0x2000, ZT_INT(depthFunc)),
    ZT_G1(1, 0x4000, ZT_INT(depthWriteMask)),
    ZT_G1(1, 0x8000, ZT_INT(enables.depthTest)),
    ZT_G1(1, 0x10000, ZT_FLT(depthClear)),
    ZT_G1(1, 0x20000, ZT_RUN(fragment.effectiveStencil[0].func, fragment.effectiveStencil[0].valueMask)),
    ZT_G1(1, 0x40000, ZT_RUN(fragment.effectiveStencil[0].failOp, fragment.effectiveStencil[0].depthPassOp)),
    ZT_G1(1, 0x80000, ZT_RUN(fragment.effectiveStencil[1].func, fragment.effectiveStencil[1].valueMask)),
    ZT_G1(1, 0x100000, ZT_RUN(fragment.effectiveStencil[1].failOp, fragment.effectiveStencil[1].depthPassOp)),
    ZT_G1(1, 0x200000, ZT_INT(fragment.effectiveStencil[0].writeMask)),
    ZT_G1(1, 0x400000, ZT_INT(fragment.effectiveStencil[1].writeMask)),
    ZT_G1(1, 0x800000, ZT_INT(enables.stencilTest)),
    ZT_G1(1, 0x1000000, ZT_INT(fragment.clearStencil)),
    ZT_G1(1, 0x2000000, ZT_INT(scissor)),
    ZT_G1(1, 0x4000000, ZT_INT(enables.scissorTest)),
    ZT_G1(1, 0x8000000, ZT_FLT(accumClear)),
    ZT_G1(1, 0x10000000, ZT_FLT(depthBounds)),
    ZT_G1(1, 0x20000000, ZT_INT(enables.depthBoundsTest)),
    // Word 2: rasterisation, points, lines, polygons and fog.
    ZT_G1(2, 0x1, ZT_FLT(fogColor)),
    ZT_G1(2, 0x2, ZT_FLT(fogIndex)),
    ZT_G1(2, 0x4, ZT_FLT(fogDensity)),
    ZT_G1(2, 0x8, ZT_FLT(fogStart)),
    ZT_G1(2, 0x10, ZT_FLT(fogEnd)),
    ZT_G1(2, 0x20, ZT_INT(fogMode)),
    ZT_G1(2, 0x80, ZT_INT(enables.fog)),
    ZT_G1(2, 0x100, ZT_INT(frontFace)),
    ZT_G1(2, 0x200, ZT_INT(cullFaceMode)),
    ZT_G1(2, 0x400, ZT_INT(enables.cullFace)),
    ZT_G1(2, 0x800, ZT_RUN(polygonFrontMode, polygonBackMode)),
    ZT_G1(2, 0x1000, ZT_FRUN(polygonOffsetFactor, polygonOffsetUnits)),
    ZT_G1(2, 0x2000, ZT_INT(enables.polygonOffsetPoint)),
    ZT_G1(2, 0x4000, ZT_INT(enables.polygonOffsetLine)),
    ZT_G1(2, 0x8000, ZT_INT(enables.polygonOffsetFill)),
    ZT_G1(2, 0x10000, ZT_INT(enables.polygonSmooth)),
    ZT_G1(2, 0x40000, ZT_INT(enables.polygonStipple)),
    ZT_G1(2, 0x80000, ZT_FLT(lineWidth)),
    ZT_G1(2, 0x100000, ZT_INT(enables.lineSmooth)),
    ZT_G2(2, 0x200000, ZT_INT(lineStippleRepeat), ZT_INT(lineStipplePattern)),
    ZT_G1(2, 0x400000, ZT_INT(enables.lineStippleActive)),
    ZT_G1(2, 0x800000, ZT_FLT(pointSize)),
    ZT_G1(2, 0x1000000, ZT_INT(enables.pointSmooth)),
    ZT_G1(2, 0x2000000, ZT_FLT(pointSizeMin)),
    ZT_G1(2, 0x4000000, ZT_FLT(pointSizeMax)),
    ZT_G1(2, 0x8000000, ZT_FLT(pointFadeThreshold)),
    ZT_G1(2, 0x10000000, ZT_FLT(pointDistanceAttenuation)),
    ZT_G1(2, 0x20000000, ZT_INT(enables.pointSprite)),
    ZT_G1(2, 0x40000000, ZT_INT(pointSpriteOrigin)),
    // Word 3: transformation and sampling.
    ZT_G1(3, 0x8, ZT_INT(enables.normalize)),
    ZT_G1(3, 0x10, ZT_INT(enables.rescaleNormal)),
    ZT_G2(3, 0x20, ZT_FLT(fragment.sampleCoverageValue), ZT_INT(fragment.sampleCoverageInvert)),
    ZT_G1(3, 0x40, ZT_INT(enables.multisample)),
    ZT_G1(3, 0x80, ZT_INT(enables.sampleAlphaToCoverage)),
    ZT_G1(3, 0x100, ZT_INT(enables.sampleAlphaToOne)),
    ZT_G1(3, 0x200, ZT_INT(enables.sampleCoverage)),
    ZT_G1(3, 0x2000, ZT_INT(enables.colorSum)),
    ZT_G1(3, 0x8000, ZT_INT(enables.rasterizerDiscard)),
    ZT_G1(3, 0x10000, ZT_INT(enables.framebufferSrgb)),
    // Word 4: lighting model and material.
    ZT_G1(4, 0x1, ZT_INT(shadeModel)),
    ZT_G1(4, 0x2, ZT_INT(enables.lighting)),
    ZT_G1(4, 0x4, ZT_FLT(lighting.modelAmbient)),
    ZT_G1(4, 0x8, ZT_INT(lighting.localViewer)),
    ZT_G1(4, 0x10, ZT_INT(lighting.twoSide)),
    ZT_G1(4, 0x20, ZT_INT(lighting.colorControl)),
    ZT_G1(4, 0x40, ZT_FLT(lighting.front.colorIndexes)),
    ZT_G1(4, 0x80, ZT_FLT(lighting.front.emission)),
    ZT_G1(4, 0x100, ZT_FLT(lighting.front.specular)),
    ZT_G1(4, 0x200, ZT_FLT(lighting.front.shininess)),
    ZT_G1(4, 0x400, ZT_FLT(lighting.front.ambient)),
    ZT_G1(4, 0x800, ZT_FLT(lighting.front.diffuse)),
    ZT_G1(4, 0x1000, ZT_FLT(lighting.back.colorIndexes)),
    ZT_G1(4, 0x2000, ZT_FLT(lighting.back.emission)),
    ZT_G1(4, 0x4000, ZT_FLT(lighting.back.specular)),
    ZT_G1(4, 0x8000, ZT_FLT(lighting.back.shininess)),
    ZT_G1(4, 0x10000, ZT_FLT(lighting.back.ambient)),
    ZT_G1(4, 0x20000, ZT_FLT(lighting.back.diffuse)),
    ZT_G1(4, 0x40000, ZT_RUN(lighting.colorMaterialFace, lighting.colorMaterialMode)),
    ZT_G1(4, 0x80000, ZT_INT(enables.colorMaterial)),
};

// Takes the offset within light 0 and the size of one light record as the stride, so that one
// entry serves all lights. Light 2's field is found at the offset plus twice the record size.
#define ZT_LIGHT(m, floats)                                                                       \
  {static_cast<uint32_t>(offsetof(GlContext, lighting.lights[0].m)), ZT_SIZE(lighting.lights[0].m), floats, \
   static_cast<uint16_t>(sizeof(LightRecord))}

// The per-light groups (entry i of the light words), fields of light 0.
const DirtyGroup kLightGroups[] = {
    {5, 0x1, 1, {{static_cast<uint32_t>(offsetof(GlContext, enables.lights[0])), 1, 0, 1}}},
    {5, 0x2, 1, {ZT_LIGHT(ambient, 1)}},
    {5, 0x4, 1, {ZT_LIGHT(diffuse, 1)}},
    {5, 0x8, 1, {ZT_LIGHT(specular, 1)}},
    {5, 0x10, 1, {ZT_LIGHT(eyePosition, 1)}},
    {5, 0x20, 1, {ZT_LIGHT(constantAttenuation, 1)}},
    {5, 0x40, 1, {ZT_LIGHT(linearAttenuation, 1)}},
    {5, 0x80, 1, {ZT_LIGHT(quadraticAttenuation, 1)}},
    {5, 0x100, 1, {ZT_LIGHT(eyeSpotDirectionNormalized, 1)}},
    {5, 0x200, 1, {ZT_LIGHT(spotExponent, 1)}},
    {5, 0x400, 1, {ZT_LIGHT(spotCutoff, 1)}},
};

#undef ZT_LIGHT
#undef ZT_G1
#undef ZT_G2
#undef ZT_FRUN
#undef ZT_RUN
#undef ZT_FLT
#undef ZT_INT
#undef ZT_SIZE

// Enable bytes of word 8, compared.
struct ProgramEnable {
  uint32_t bit;
  // A single enable byte in the context; its twin in the shadow is found through kShadowBase.
  uint32_t offset;
};
const ProgramEnable kProgramEnables[] = {
    {0x1, offsetof(GlContext, enables.vertexProgram)},
    {0x2, offsetof(GlContext, enables.vertexProgramPointSize)},
    {0x4, offsetof(GlContext, enables.vertexProgramTwoSide)},
    {0x8, offsetof(GlContext, enables.fragmentProgram)},
    {0x800, offsetof(GlContext, enables.vertexShaderExt)},
    {0x2000, offsetof(GlContext, enables.fragmentShaderAti)},
};

// Texture-unit bits 5 to 30 compared by the unit table: a field of the
// unit's enables (enables) or of its TextureUnitState (state).
struct UnitField {
  uint32_t bit;
  // Chooses the base that offset is added to: nonzero for the unit's TextureUnitEnables, zero for
  // its TextureUnitState. The shadow side makes the same choice between shadowUnitEnables and
  // shadowUnits.
  uint8_t inEnables;
  uint32_t offset;
  uint16_t bytes;
  uint8_t floats;
};
#define ZT_UNIT(bit, m, floats) \
  {bit, 0, static_cast<uint32_t>(offsetof(TextureUnitState, m)), sizeof(TextureUnitState::m), floats}
// One four-byte element of an array member. In the table the even elements take the lower bits and
// the odd ones the higher: bit 18 is sources[2], while bit 20 is sources[1].
#define ZT_UNIT_AT(bit, m, i, floats) \
  {bit, 0, static_cast<uint32_t>(offsetof(TextureUnitState, m) + 4 * (i)), 4, floats}
const UnitField kUnitFields[] = {
    {1u << 5, 1, offsetof(TextureUnitEnables, texGen) + 0, 1, 0},
    {1u << 6, 1, offsetof(TextureUnitEnables, texGen) + 1, 1, 0},
    {1u << 7, 1, offsetof(TextureUnitEnables, texGen) + 2, 1, 0},
    {1u << 8, 1, offsetof(TextureUnitEnables, texGen) + 3, 1, 0},
    ZT_UNIT(1u << 13, envMode, 0),
    ZT_UNIT(1u << 14, envColor, 1),
    ZT_UNIT(1u << 15, combineAlpha, 0),
    ZT_UNIT(1u << 16, combineRgb, 0),
    ZT_UNIT_AT(1u << 17, sources, 0, 0),
    ZT_UNIT_AT(1u << 18, sources, 2, 0),
    ZT_UNIT_AT(1u << 19, sources, 4, 0),
    ZT_UNIT_AT(1u << 20, sources, 1, 0),
    ZT_UNIT_AT(1u << 21, sources, 3, 0),
    ZT_UNIT_AT(1u << 22, sources, 5, 0),
    ZT_UNIT_AT(1u << 23, operands, 0, 0),
    ZT_UNIT_AT(1u << 24, operands, 2, 0),
    ZT_UNIT_AT(1u << 25, operands, 4, 0),
    ZT_UNIT_AT(1u << 26, operands, 1, 0),
    ZT_UNIT_AT(1u << 27, operands, 3, 0),
    ZT_UNIT_AT(1u << 28, operands, 5, 0),
    ZT_UNIT(1u << 29, rgbScale, 1),
    ZT_UNIT(1u << 30, alphaScale, 1),
};
#undef ZT_UNIT
#undef ZT_UNIT_AT

// Texture-parameter bits (high word of a unit): their field of TextureParams.
struct ParamField {
  // Relative to TextureParams, so the same offset serves the live parameters and their shadow.
  uint32_t offset;
  uint16_t bytes;
  uint8_t floats;
};
#define ZT_PARAM(m, floats) {static_cast<uint32_t>(offsetof(TextureParams, m)), sizeof(TextureParams::m), floats}
// The position in this table is the bit number: entry 5, borderColor, belongs to bit 1 << 5.
// Inserting or moving an entry therefore changes the meaning of the parameter bits, and the count
// of 18 is repeated in kAllParamBits and in the loop of validateUnit.
const ParamField kParamFields[18] = {
    ZT_PARAM(wrapS, 0),         ZT_PARAM(wrapT, 0),          ZT_PARAM(wrapR, 0),
    ZT_PARAM(minFilter, 0),     ZT_PARAM(magFilter, 0),      ZT_PARAM(borderColor, 1),
    ZT_PARAM(priority, 1),      ZT_PARAM(minLod, 1),         ZT_PARAM(maxLod, 1),
    ZT_PARAM(baseLevel, 0),     ZT_PARAM(maxLevel, 0),       ZT_PARAM(lodBias, 1),
    ZT_PARAM(depthTextureMode, 0), ZT_PARAM(compareMode, 0), ZT_PARAM(compareFunc, 0),
    ZT_PARAM(compareFailValue, 1), ZT_PARAM(generateMipmap, 0), ZT_PARAM(maxAnisotropy, 1),
};
#undef ZT_PARAM
// Eighteen ones, one for each entry of kParamFields.
constexpr uint32_t kAllParamBits = 0x3FFFF;

// Whether bytes of live and shadow are equal: floats as floats (a NaN is
// never equal), the rest as integers.
bool sameValue(const uint8_t* live, const uint8_t* shadow, uint32_t bytes, bool floats) {
  // Raw bytes, so any padding inside a run takes part as well.
  if (!floats) return std::memcmp(live, shadow, bytes) == 0;
  for (uint32_t k = 0; k + 4 <= bytes; k += 4) {
    float a;
    float b;
    std::memcpy(&a, live + k, 4);
    std::memcpy(&b, shadow + k, 4);
    // Written as a negated equality so that a NaN on either side counts as a change and is sent
    // again. The two zeros compare equal, so a change from 0.0 to -0.0 is dropped.
    if (!(a == b)) return false;
  }
  return true;
}

// The filtering rule for one group: dropped (false) when every field equals
// its twin; otherwise every field is copied into its twin.
bool groupChanged(GlContext* gc, const DirtyGroup& g, uint32_t light) {
  auto* base = reinterpret_cast<uint8_t*>(gc);
  uint8_t* shadow = gc->validation.shadowState;
  bool same = true;
  // Stops at the first field that differs; one difference is enough to keep the group.
  for (uint32_t f = 0; f < g.fieldCount && same; ++f) {
    const StateField& s = g.fields[f];
    const uint32_t at = s.offset + light * s.lightStride;
    same = sameValue(base + at, shadow + (at - kShadowBase), s.bytes, s.floats);
  }
  if (same) return false;
  // All fields are copied, not just the one that differed, because the loop above may have stopped
  // before reaching the others. If both alphaFunc and alphaRef changed, the comparison ends at
  // alphaFunc, yet the twin of alphaRef must be brought up to date too.
  for (uint32_t f = 0; f < g.fieldCount; ++f) {
    const StateField& s = g.fields[f];
    const uint32_t at = s.offset + light * s.lightStride;
    std::memcpy(shadow + (at - kShadowBase), base + at, s.bytes);
  }
  return true;
}

// Filters word w of the table; returns what is left.
uint32_t filterWord(GlContext* gc, uint32_t w, uint32_t bits) {
  for (const DirtyGroup& g : kStateGroups)
    if (g.word == w && (bits & g.bit) && !groupChanged(gc, g, 0)) bits &= ~g.bit;
  return bits;
}

// Stores word w back, ORs it into the software side or clears its summary bit.
void storeWord(GlContext* gc, uint32_t w, uint32_t bits) {
  GcDirtySide& gl = gc->dirty.gl;
  gl.words[w] = bits;
  if (bits) {
    gc->dirty.sw.words[w] |= bits;
  } else {
    gl.words[0] &= ~(1u << w);
  }
}

// The effective stencil state: the two-sided set while both stencil tests
// are enabled, else the ordinary set.
void refreshEffectiveStencil(GlContext* gc) {
  FragmentState& f = gc->fragment;
  const bool twoSide = gc->enables.stencilTest && gc->enables.stencilTestTwoSide;
  f.effectiveStencil[0] = twoSide ? f.twoSideFront : f.stencilFront;
  f.effectiveStencil[1] = twoSide ? f.twoSideBack : f.stencilBack;
}

// Works on two levels: bit i of word 5 says that light i has changes, and lightWords[i] says which
// groups. A light whose groups all equal their twins loses its bit in word 5, and when no bit
// remains there storeWord clears the summary as well.
void filterLights(GlContext* gc) {
  GcDirtySide& gl = gc->dirty.gl;
  uint32_t word = gl.words[5];
  for (uint32_t i = 0; i < static_cast<uint32_t>(kGcDirtyLights); ++i) {
    if (!(word & (1u << i))) continue;
    uint32_t bits = gl.lightWords[i];
    for (const DirtyGroup& g : kLightGroups)
      if ((bits & g.bit) && !groupChanged(gc, g, i)) bits &= ~g.bit;
    gl.lightWords[i] = bits;
    if (bits) {
      gc->dirty.sw.lightWords[i] |= bits;
    } else {
      word &= ~(1u << i);
    }
  }
  storeWord(gc, 5, word);
}

// Word 6 holds two runs of bits, the plane equations from bit 0 and the plane enables from
// kGcDirty6ClipEnableShift. Both are compared plane by plane.
void filterClipPlanes(GlContext* gc) {
  uint32_t bits = gc->dirty.gl.words[6];
  auto* base = reinterpret_cast<uint8_t*>(gc);
  uint8_t* shadow = gc->validation.shadowState;
  const uint32_t planes = offsetof(GlContext, clipPlanes);
  const uint32_t enables = offsetof(GlContext, enables.clipPlanes);
  uint32_t shadowEnables;
  // The enables are one 32-bit mask, so its twin is edited in a local copy and written back once.
  // Only the bits of planes marked as dirty are replaced in it.
  std::memcpy(&shadowEnables, shadow + (enables - kShadowBase), 4);
  for (uint32_t i = 0; i < static_cast<uint32_t>(kGcDirtyClipPlanes); ++i) {
    if (bits & (1u << i)) {
      // A plane is four floats, 16 bytes: plane 2 starts 32 bytes after plane 0.
      const uint32_t at = planes + 16 * i;
      if (sameValue(base + at, shadow + (at - kShadowBase), 16, true)) {
        bits &= ~(1u << i);
      } else {
        std::memcpy(shadow + (at - kShadowBase), base + at, 16);
      }
    }
    const uint32_t enableBit = 1u << (kGcDirty6ClipEnableShift + i);
    if (bits & enableBit) {
      const uint32_t live = gc->enables.clipPlanes & (1u << i);
      if (live == (shadowEnables & (1u << i))) {
        bits &= ~enableBit;
      } else {
        // Replaces just bit i: with a twin of 0b0101 and plane 1 newly enabled, the result is
        // 0b0111.
        shadowEnables = (shadowEnables & ~(1u << i)) | live;
      }
    }
  }
  std::memcpy(shadow + (enables - kShadowBase), &shadowEnables, 4);
  storeWord(gc, 6, bits);
}

// The stage-target words of the unit enables: vertex, geometry, fragment.
constexpr int kStageVertex = 0;
constexpr int kStageGeometry = 1;
constexpr int kStageFragment = 2;

void markUnitTarget(GlContext* gc, int u) { gcDirtyMarkUnit(gc->dirty.gl, u, 0, kGcDirtyUnitTargetEnable); }

// Units whose word is already 0 are skipped, so clearing a stage that used no textures marks
// nothing dirty.
void clearStageTargets(GlContext* gc, int stage) {
  for (int u = 0; u < kTextureUnits; ++u) {
    uint32_t& word = gc->enables.units[u].derived[stage];
    if (word == 0) continue;
    word = 0;
    markUnitTarget(gc, u);
  }
}

// Copies one target kind per texture unit from the table into the stage's words; a null table
// means that the stage reads no textures. Units whose kind is unchanged are not marked, which
// keeps a switch between similar programs cheap.
void loadStageTargets(GlContext* gc, int stage, const uint32_t* table) {
  if (!table) return clearStageTargets(gc, stage);
  for (int u = 0; u < kTextureUnits; ++u) {
    uint32_t& word = gc->enables.units[u].derived[stage];
    if (word == table[u]) continue;
    word = table[u];
    markUnitTarget(gc, u);
    if (word != 0) {
      // The unit now has a target for this stage, so its texture bits and all its parameters are
      // marked too. validateUnit later drops those that match the shadow.
      gcDirtyMarkUnit(gc->dirty.gl, u, 0, 0x2 | 0x4);
      gcDirtyMarkUnit(gc->dirty.gl, u, 1, kAllParamBits);
    }
  }
}

// The source table of a GLSL stage: present and valid, else none.
const uint32_t* glslStageTable(GlContext* gc, int stage, uint8_t present, uint8_t valid) {
  const GlslProgramObject* program = gc->glslInUse.program;
  return program && present && valid ? glslStageTargets(program, stage) : nullptr;
}

// Step 7: the enables of word 8 and the program decisions.
void validatePrograms(GlContext* gc) {
  GcValidationState& v = gc->validation;
  uint32_t bits = gc->dirty.gl.words[8];
  auto* base = reinterpret_cast<uint8_t*>(gc);
  for (const ProgramEnable& e : kProgramEnables) {
    if (!(bits & e.bit)) continue;
    uint8_t& twin = v.shadowState[e.offset - kShadowBase];
    if (base[e.offset] == twin) {
      bits &= ~e.bit;
    } else {
      twin = base[e.offset];
    }
  }
  GlslProgramObject* program = gc->glslInUse.program;
  // Without a program in use all three are 0, whatever the stage flags hold.
  const uint8_t present[3] = {static_cast<uint8_t>(program ? gc->glslInUse.hasVertexShader : 0),
                              static_cast<uint8_t>(program ? gc->glslInUse.hasGeometryShader : 0),
                              static_cast<uint8_t>(program ? gc->glslInUse.hasFragmentShader : 0)};
  if (bits & 0x8000) {
    const uint32_t name = program ? program->name : 0;
    const uint32_t links = program ? glslLinkCount(program) : 0;
    // The link count is compared along with the name, so relinking the program in use counts as a
    // change although the name stays the same. No program is name 0 with 0 links.
    if (name == v.seenProgramName && links == v.seenProgramLinks) {
      bits &= ~0x8000u;
    } else {
      // The first three bits tell that a stage appeared or vanished, the next three that it was
      // present before and still is. Going from a program with vertex and fragment shaders to one
      // with a vertex shader alone gives 0x20000 and 0x40000.
      if (present[0] != v.seenStagePresent[0]) bits |= 0x10000;
      if (present[1] != v.seenStagePresent[1]) bits |= 0x1000000;
      if (present[2] != v.seenStagePresent[2]) bits |= 0x20000;
      if (present[0] && v.seenStagePresent[0]) bits |= 0x40000;
      if (present[1] && v.seenStagePresent[1]) bits |= 0x2000000;
      if (present[2] && v.seenStagePresent[2]) bits |= 0x80000;
      // Set for any change of program, whichever stages it has; 0x100000 makes the sampler step
      // below run.
      bits |= 0x4000000 | 0x800000 | 0x100000;
      v.seenProgramName = name;
      v.seenProgramLinks = links;
      std::memcpy(v.seenStagePresent, present, 3);
    }
  }
  // c. Sampler bindings: which stage groups changed.
  bool vertexGroup = false;
  bool geometryGroup = false;
  bool fragmentGroup = false;
  if (bits & 0x100000) {
    uint8_t table[kTextureUnits];
    const int32_t* source = program ? glslSamplerUnits(program) : nullptr;
    // The value kTextureUnits stands for no unit: it replaces a program's entries that are out of
    // range. When there is no sampler table, entries 0 to 15 map to themselves and the rest to no
    // unit.
    for (int k = 0; k < kTextureUnits; ++k)
      table[k] = source ? static_cast<uint8_t>(source[k] >= 0 && source[k] < kTextureUnits ? source[k] : kTextureUnits)
                 : k < 16 ? static_cast<uint8_t>(k)
                          : static_cast<uint8_t>(kTextureUnits);
    // Tables are compared only when the program itself changed. Otherwise the groups come from the
    // bits already gathered in samplerUnitsChanged.
    const bool compared = (bits & 0x8000) != 0;
    if (compared)
      for (int k = 0; k < kTextureUnits; ++k)
        if (table[k] != v.samplerUnitTable[k]) v.samplerUnitsChanged |= uint64_t{1} << k;
    if (program) {
      if (v.samplerUnitsChanged) {
        // Entries 0 to 15 belong to the fragment stage, 16 to 31 to the vertex stage and 32 to 47
        // to the geometry stage. A change in entry 17 sets bit 17, which lies in 0xFFFF0000, so
        // the vertex targets are loaded again.
        fragmentGroup = (v.samplerUnitsChanged & 0xFFFFull) != 0;
        vertexGroup = (v.samplerUnitsChanged & 0xFFFF0000ull) != 0;
        geometryGroup = (v.samplerUnitsChanged & 0xFFFF00000000ull) != 0;
        gcBuildSamplerUnitTables(gc);
      } else if (compared) {
        // The sampler units are the same as before but the program is another, so its tables are
        // still built.
        gcBuildSamplerUnitTables(gc);
      }
    }
    std::memcpy(v.samplerUnitTable, table, sizeof table);
  }
  // d. The vertex decision.
  if (bits & (0x1 | 0x10 | 0x800 | 0x1000 | 0x10000 | 0x40000)) {
    // Verdicts are worked out again only for what the dirty bits touch, and the stored ones serve
    // otherwise. The flag is then decided in order of precedence: a GLSL vertex shader, else the
    // ARB vertex program, else the EXT vertex shader. With none of them in use the flag is
    // cleared.
    if (bits & (0x10000 | 0x40000)) v.vertexStageValid = present[0] ? gc->hw.hasGlslProgram(gc, program) : 0;
    if ((bits & (0x1 | 0x10)) && gc->enables.vertexProgram) v.arbVertexProgramValid = arbVertexProgramValid(gc);
    if ((bits & (0x800 | 0x1000)) && gc->enables.vertexShaderExt) v.extVertexShaderValid = extVertexShaderValid(gc);
    bool invalid = false;
    if (present[0]) {
      invalid = !v.vertexStageValid;
    } else if (gc->enables.vertexProgram) {
      invalid = !v.arbVertexProgramValid;
    } else if (gc->enables.vertexShaderExt) {
      invalid = !v.extVertexShaderValid;
    }
    gc->flags = invalid ? gc->flags | kGcFlagVertexProgramInvalid : gc->flags & ~kGcFlagVertexProgramInvalid;
  }
  // e.
  if ((bits & (0x10000 | 0x40000)) || vertexGroup) gcLoadVertexStageTargets(gc);
  // f. The geometry decision, g.
  if (bits & (0x1000000 | 0x2000000)) {
    // A missing geometry shader stores 0 but is not an error: the flag needs a stage that is
    // present and not valid.
    v.geometryStageValid = present[1] ? gc->hw.hasGlslProgram(gc, program) : 0;
    const bool invalid = present[1] && !v.geometryStageValid;
    gc->flags = invalid ? gc->flags | kGcFlagGeometryProgramInvalid : gc->flags & ~kGcFlagGeometryProgramInvalid;
  }
  if ((bits & (0x1000000 | 0x2000000)) || geometryGroup) gcLoadGeometryStageTargets(gc);
  // h. The fragment decision, i.
  const uint32_t fragmentBits = 0x8 | 0x20 | 0x2000 | 0x4000 | 0x20000 | 0x80000;
  if (bits & fragmentBits) {
    if (bits & (0x20000 | 0x80000)) v.fragmentStageValid = present[2] ? gc->hw.hasGlslProgram(gc, program) : 0;
    if ((bits & (0x8 | 0x20)) && gc->enables.fragmentProgram) v.arbFragmentProgramValid = arbFragmentProgramValid(gc);
    if (bits & (0x2000 | 0x4000))
      v.atiFragmentShaderValid = gc->enables.fragmentShaderAti && atiFragmentShaderValid(gc);
    bool invalid = false;
    // A GLSL fragment shader decides alone when present, even while an ARB fragment program is
    // enabled. The ATI shader's verdict is stored above but does not enter this flag.
    if (present[2]) {
      invalid = !v.fragmentStageValid;
    } else if (gc->enables.fragmentProgram) {
      invalid = !v.arbFragmentProgramValid;
    }
    gc->flags = invalid ? gc->flags | kGcFlagFragmentProgramInvalid : gc->flags & ~kGcFlagFragmentProgramInvalid;
  }
  if ((bits & fragmentBits) || fragmentGroup) gcLoadFragmentStageTargets(gc);
  // k. Word 8 keeps its summary bit and is not copied into the software side.
  gc->dirty.gl.words[8] = bits;
}

// The internal format of a texture's base level (face 0); 0 without one.
const TextureLevel* baseLevelOf(const TextureObject* texture) {
  // The base level is set by the application and may lie outside the levels that exist, so it is
  // checked against levelCount before it is used as an index. The result is null when there is no
  // such level.
  const int32_t base = texture->params.baseLevel;
  if (!texture->levels || !texture->levels[0] || base < 0 || base >= texture->levelCount) return nullptr;
  return &texture->levels[0][base];
}

uint32_t baseLevelFormat(const TextureObject* texture) {
  const TextureLevel* l = baseLevelOf(texture);
  return l ? l->internalFormat : 0;
}

// GL_DECAL is defined for textures whose base level's base format is one of
// these, whatever its size (a GL_RGBA8 level is GL_RGBA).
bool decalAccepts(const TextureObject* texture) {
  const TextureLevel* l = baseLevelOf(texture);
  // Without a base level the format is 0, which is not in the list, so the texture is refused.
  const uint32_t format = l ? l->baseFormat : 0;
  return format == GL_RGB || format == GL_RGBA || format == kGlRg || format == GL_RED;
}

// Step 8 for unit u.
void validateUnit(GlContext* gc, uint32_t u) {
  GcValidationState& v = gc->validation;
  GcDirtySide& gl = gc->dirty.gl;
  uint32_t unitBits = gl.unitWords[u][0];
  uint32_t paramBits = gl.unitWords[u][1];
  TextureUnitEnables& en = gc->enables.units[u];
  TextureUnitState& unit = gc->textureUnits[u];
  TextureUnitBindings& bind = gc->textureBindings[u];
  const uint64_t bit = uint64_t{1} << u;
  // a. Target choice.
  const uint32_t vt = en.derived[0];
  // The fragment side takes the target of the fragment stage's program, or the fixed-function
  // enable when there is none.
  const uint32_t ft = en.derived[2] ? en.derived[2] : en.enabledTargetKind;
  uint32_t choice;
  v.unitConflictMask &= ~bit;
  // Vertex and fragment stages share the unit and must agree on its kind. Kinds 0 and 2 give 2,
  // and 2 and 2 give 2, but 2 and 3 give no target, raise GL_INVALID_OPERATION and set the unit's
  // conflict bit. The bit is cleared beforehand, so it reflects the latest choice.
  if (vt == 0) {
    choice = ft;
  } else if (ft == 0 || ft == vt) {
    choice = vt;
  } else {
    choice = 0;
    gcSetContextError(gc, kGlInvalidOperation);
    v.unitConflictMask |= bit;
  }
  // b, c. The effective texture.
  TextureObject* before = bind.effectiveTexture;
  bind.effectiveTexture = nullptr;
  unit.effectiveTarget = 0;
  v.completeUnitMask &= ~bit;
  if (choice != 0 && choice <= static_cast<uint32_t>(kTextureKinds)) {
    // Kinds count from 1, with 0 for none: kind 2 is found in objects[1]. The slots array is
    // indexed the same way below.
    TextureObject* candidate = bind.objects[choice - 1];
    // An incomplete texture, or one that GL_DECAL does not accept, leaves the unit without an
    // effective target, just as if texturing were off for it.
    const bool refused = unit.envMode == kGlDecal && candidate && !decalAccepts(candidate);
    if (candidate && !refused && gcIsTextureComplete(candidate)) {
      bind.effectiveTexture = candidate;
      unit.effectiveTarget = choice;
      v.completeUnitMask |= bit;
    }
  }
  // d. The effective target against its shadow.
  TextureUnitState& twin = v.shadowUnits[u];
  // Taken before the twin is overwritten, because step f needs to know whether the back end had a
  // target for this unit at all.
  const uint32_t shadowTargetBefore = twin.effectiveTarget;
  if (unit.effectiveTarget != twin.effectiveTarget) {
    twin.effectiveTarget = unit.effectiveTarget;
    // Raised even when no setter marked the unit's target: a texture that has just become
    // complete, for instance, changes the effective target by itself.
    unitBits |= 0x1;
  }
  if (unitBits & 0x1) {
    // A new target brings another texture and another set of parameters, so both are marked; the
    // parameters only when there is a target to take them from.
    unitBits |= 0x2 | 0x4;
    if (unit.effectiveTarget != 0) paramBits |= kAllParamBits;
  }
  // e. Unit bits 5 to 30.
  for (const UnitField& f : kUnitFields) {
    if (!(unitBits & f.bit)) continue;
    uint8_t* live = f.inEnables ? reinterpret_cast<uint8_t*>(&en) + f.offset : reinterpret_cast<uint8_t*>(&unit) + f.offset;
    uint8_t* shadow = f.inEnables ? reinterpret_cast<uint8_t*>(&v.shadowUnitEnables[u]) + f.offset
                                  : reinterpret_cast<uint8_t*>(&twin) + f.offset;
    if (sameValue(live, shadow, f.bytes, f.floats)) {
      unitBits &= ~f.bit;
    } else {
      std::memcpy(shadow, live, f.bytes);
    }
  }
  for (uint32_t c = 0; c < 4; ++c) {
    // Bits 9 to 12 are the four generated coordinates: c = 2 gives bit 11.
    const uint32_t b = 1u << (9 + c);
    if (!(unitBits & b)) continue;
    TexGenCoord& live = unit.texGen[c];
    TexGenCoord& shadow = twin.texGen[c];
    // The plane matters only in the eye-linear and object-linear modes; in other modes the mode
    // alone is compared. Just the plane in use is copied to the twin. The other may grow stale
    // there, but returning to its mode makes the modes differ and so copies it again.
    const float* livePlane = live.mode == kGlEyeLinear ? live.eyePlane : live.mode == kGlObjectLinear ? live.objectPlane : nullptr;
    float* shadowPlane = live.mode == kGlEyeLinear ? shadow.eyePlane : live.mode == kGlObjectLinear ? shadow.objectPlane : nullptr;
    const bool same = live.mode == shadow.mode &&
                      (!livePlane || sameValue(reinterpret_cast<const uint8_t*>(livePlane),
                                               reinterpret_cast<const uint8_t*>(shadowPlane), 16, true));
    if (same) {
      unitBits &= ~b;
    } else {
      shadow.mode = live.mode;
      if (livePlane) std::memcpy(shadowPlane, livePlane, 16);
    }
  }
  // f. Texture parameters.
  if (paramBits && unit.effectiveTarget != 0) {
    const TextureParams& live = unit.slots[unit.effectiveTarget - 1].params;
    TextureParams& shadow = v.shadowParams[u];
    // Nothing was in force before, so the shadow describes no current texture: it is taken over
    // whole and all marked parameters are kept.
    if (shadowTargetBefore == 0) {
      shadow = live;
    } else if (std::memcmp(&live, &shadow, sizeof live) == 0) {
      paramBits = 0;
    } else {
      // Between two textures only the marked parameters that differ are kept. Moving to a texture
      // that differs just in minFilter reduces the 18 marked bits to bit 3.
      for (uint32_t p = 0; p < 18; ++p) {
        if (!(paramBits & (1u << p))) continue;
        const ParamField& f = kParamFields[p];
        const uint8_t* l = reinterpret_cast<const uint8_t*>(&live) + f.offset;
        uint8_t* s = reinterpret_cast<uint8_t*>(&shadow) + f.offset;
        if (sameValue(l, s, f.bytes, f.floats)) {
          paramBits &= ~(1u << p);
        } else {
          std::memcpy(s, l, f.bytes);
        }
      }
    }
  }
  // g. The base format survives a change to an object of the same format.
  TextureObject* after = bind.effectiveTexture;
  // An unchanged object keeps the bit, because its levels may have been defined anew; only a
  // switch between two objects of equal base format drops it.
  if (before && after && before != after && baseLevelFormat(before) == baseLevelFormat(after))
    unitBits &= ~0x4u;
  // h. The unit's LOD bias.
  if (unitBits & 0x10) {
    if (unit.lodBias == twin.lodBias) {
      unitBits &= ~0x10u;
    } else {
      twin.lodBias = unit.lodBias;
    }
  }
  // i. Store back.
  gl.unitWords[u][0] = unitBits;
  gl.unitWords[u][1] = paramBits;
  if (unitBits == 0 && paramBits == 0) {
    // The unit leaves the mask once both words are empty, which lets validateUnits clear the
    // summary bit when no unit remains.
    gl.unitMask &= ~bit;
  } else {
    gc->dirty.sw.unitWords[u][0] |= unitBits;
    gc->dirty.sw.unitWords[u][1] |= paramBits;
  }
}

void validateUnits(GlContext* gc) {
  GcDirtySide& gl = gc->dirty.gl;
  // Walks the set bits from the lowest, m &= m - 1 removing the one just done: mask 0b1010 visits
  // units 1 and 3. The loop runs on a copy, as validateUnit clears bits in gl.unitMask.
  for (uint64_t m = gl.unitMask; m; m &= m - 1) validateUnit(gc, static_cast<uint32_t>(__builtin_ctzll(m)));
  // 9. The conflict verdict.
  GcValidationState& v = gc->validation;
  // The conflict mask keeps its bits for units that were not visited in this pass, so the verdict
  // covers all units. Without a GLSL program the flag is cleared even if the mask is not empty.
  if (gc->glslInUse.program) {
    const bool conflict = v.unitConflictMask != 0 || glslSamplerConflict(gc->glslInUse.program);
    gc->flags = conflict ? gc->flags | kGcFlagUnitTargetConflict : gc->flags & ~kGcFlagUnitTargetConflict;
  } else {
    gc->flags &= ~kGcFlagUnitTargetConflict;
  }
  // 10. The summary bit.
  if (gl.unitMask == 0) {
    gl.words[0] &= ~kGcDirty0Units;
  } else {
    gc->dirty.sw.unitMask |= gl.unitMask;
  }
}

// Step 11: the colour clamps in force.
void validateClamps(GlContext* gc, uint32_t& word1) {
  GcValidationState& v = gc->validation;
  const FramebufferObject* fb = gc->framebuffers.draw;
  // Framebuffer name 0 or none bound means the window's own framebuffer, whose kind comes from the
  // visual.
  const bool application = fb && fb->name != 0;
  const bool integer = application && fb->integerFormat;
  const bool floating = application ? fb->floatFormat != 0 : gc->visual.floatMode != 0;
  // An integer target is not clamped whatever the setting. GL_FIXED_ONLY clamps unless the target
  // is floating point: a fixed-point framebuffer gives 1, a floating-point one 0. Any other
  // setting counts as on when nonzero.
  auto inForce = [&](uint32_t setting) -> uint8_t {
    if (integer) return 0;
    if (setting == kGlFixedOnly) return floating ? 0 : 1;
    return setting ? 1 : 0;
  };
  v.vertexClampInForce = inForce(gc->fragment.vertexClamp);
  v.fragmentClampInForce = inForce(gc->fragment.fragmentClamp);
  if (word1 & kGcDirty1VertexColorClamp) {
    if (v.vertexClampInForce == v.shadowVertexClamp) {
      word1 &= ~kGcDirty1VertexColorClamp;
    } else {
      v.shadowVertexClamp = v.vertexClampInForce;
    }
  }
  if (word1 & kGcDirty1FragmentColorClamp) {
    if (v.fragmentClampInForce == v.shadowFragmentClamp) {
      word1 &= ~kGcDirty1FragmentColorClamp;
    } else {
      v.shadowFragmentClamp = v.fragmentClampInForce;
      // Everything the fragment clamp affects goes to both sides again.
      for (GcDirtySide* side : {&gc->dirty.gl, &gc->dirty.sw}) {
        // Bit 14 of the first word is the environment colour and bit 5 of the second the border
        // colour, as the two tables above number them. This runs after the units and words were
        // filtered, so the marks reach the back end even though the stored values equal their
        // shadow.
        for (int u = 0; u < kGcDirtyTextureUnits; ++u) {
          side->unitWords[u][0] |= 1u << 14;
          side->unitWords[u][1] |= 1u << 5;
        }
        // Sets one bit for every dirty-tracked unit, including those that had no changes; the 0x4
        // below is the summary bit of word 2, where the fog colour lives.
        side->unitMask = (uint64_t{1} << kGcDirtyTextureUnits) - 1;
        side->words[0] |= kGcDirty0Units | 0x4;
        side->words[2] |= kGcDirty2FogColor;
      }
      gc->dirty.sw.words[1] |= kGcDirty1AlphaFunc | kGcDirty1BlendColor;
      // The caller stores this word into the GL side, so only the software side is written
      // directly here.
      word1 |= kGcDirty1AlphaFunc | kGcDirty1BlendColor;
    }
  }
}

}  // namespace

// A bound program or shader is valid when it exists and its status word has
// bit 0x4: the ARB program's last text assembled, the EXT vertex shader or
// ATI fragment shader was built.
uint8_t arbVertexProgramValid(GlContext* gc) {
  const ArbProgramObject* p = gc->arb.current[kArbTargetVertex];
  return p && (p->status & kArbStatusAssembled) ? 1 : 0;
}
uint8_t arbFragmentProgramValid(GlContext* gc) {
  const ArbProgramObject* p = gc->arb.current[kArbTargetFragment];
  return p && (p->status & kArbStatusAssembled) ? 1 : 0;
}
uint8_t extVertexShaderValid(GlContext* gc) {
  const EvsShaderObject* s = gc->evs.current;
  return s && (s->status & kEvsStatusBuilt) ? 1 : 0;
}
uint8_t atiFragmentShaderValid(GlContext* gc) {
  const AfsShaderObject* s = gc->afs.current;
  return s && (s->status & kAfsStatusBuilt) ? 1 : 0;
}

void gcClearVertexStageTargets(GlContext* gc) { clearStageTargets(gc, kStageVertex); }
void gcClearGeometryStageTargets(GlContext* gc) { clearStageTargets(gc, kStageGeometry); }
void gcClearFragmentStageTargets(GlContext* gc) { clearStageTargets(gc, kStageFragment); }

void gcLoadVertexStageTargets(GlContext* gc) {
  const GcValidationState& v = gc->validation;
  loadStageTargets(gc, kStageVertex, glslStageTable(gc, kStageVertex, gc->glslInUse.hasVertexShader, v.vertexStageValid));
}

void gcLoadGeometryStageTargets(GlContext* gc) {
  const GcValidationState& v = gc->validation;
  loadStageTargets(gc, kStageGeometry,
                   glslStageTable(gc, kStageGeometry, gc->glslInUse.hasGeometryShader, v.geometryStageValid));
}

// A GLSL fragment shader shuts out the ARB program even when it is not valid: the table is then
// null and the targets are cleared, with no fall back to the ARB targets.
void gcLoadFragmentStageTargets(GlContext* gc) {
  const GcValidationState& v = gc->validation;
  const GlslProgramObject* program = gc->glslInUse.program;
  const uint32_t* table = nullptr;
  if (program && gc->glslInUse.hasFragmentShader) {
    table = glslStageTable(gc, kStageFragment, 1, v.fragmentStageValid);
  } else if (gc->enables.fragmentProgram && v.arbFragmentProgramValid) {
    table = arbFragmentProgramTargets(gc);
  }
  loadStageTargets(gc, kStageFragment, table);
}

// Works the verdicts and stage targets out again without looking at the dirty bits, and leaves the
// invalid-program flags alone. Each verdict is refreshed before its targets are loaded. A stage
// that is absent keeps its old verdict, which is harmless because glslStageTable also asks for
// presence.
void gcRevalidateProgramState(GlContext* gc) {
  GcValidationState& v = gc->validation;
  GlslProgramObject* program = gc->glslInUse.program;
  if (program && gc->glslInUse.hasVertexShader) v.vertexStageValid = gc->hw.hasGlslProgram(gc, program);
  gcLoadVertexStageTargets(gc);
  if (program && gc->glslInUse.hasGeometryShader) v.geometryStageValid = gc->hw.hasGlslProgram(gc, program);
  gcLoadGeometryStageTargets(gc);
  if (program && gc->glslInUse.hasFragmentShader) v.fragmentStageValid = gc->hw.hasGlslProgram(gc, program);
  if (gc->enables.fragmentProgram) v.arbFragmentProgramValid = arbFragmentProgramValid(gc);
  gcLoadFragmentStageTargets(gc);
}

// The steps depend on their order. Programs come before texture units because they decide the
// targets, and the clamps come last because they mark state that the earlier filters would
// otherwise drop. The lock is held until the function returns, so it also covers the call into the
// back end.
void gcValidateState(GlContext* gc) {
  // The bound textures' completeness and levels are read under the
  // shared-object lock, under which other contexts of the share group
  // change them.
  SharedObjectsGuard shared(gc);
  GcDirtySide& gl = gc->dirty.gl;
  GcDirtySide& sw = gc->dirty.sw;
  // 1. Word 1, the stencil groups on the effective stencil state.
  uint32_t word1 = gl.words[1];
  if (word1) {
    // The mask covers the stencil bits from 0x20000 to 0x1000000, so the effective sets are worked
    // out before any of those groups is compared.
    if (word1 & 0x1FE0000) refreshEffectiveStencil(gc);
    const uint32_t clamps = word1 & (kGcDirty1VertexColorClamp | kGcDirty1FragmentColorClamp);
    // The clamp bits are held back from the table and put back afterwards; step 11 decides about
    // them from the clamp in force, not from the setting.
    word1 = filterWord(gc, 1, word1 & ~clamps) | clamps;
    storeWord(gc, 1, word1);
  }
  // 2 to 4.
  for (uint32_t w = 2; w <= 4; ++w)
    if (gl.words[w]) storeWord(gc, w, filterWord(gc, w, gl.words[w]));
  // 5. Lights, 6. clip planes.
  if (gl.words[5]) filterLights(gc);
  if (gl.words[6]) filterClipPlanes(gc);
  // 7. Programs.
  if (gl.words[8]) validatePrograms(gc);
  // 8 to 10. Texture units.
  if (gl.unitMask) validateUnits(gc);
  // 11. Colour clamping.
  if (gl.words[1] & (kGcDirty1VertexColorClamp | kGcDirty1FragmentColorClamp)) {
    word1 = gl.words[1];
    validateClamps(gc, word1);
    gl.words[1] = word1;
    if (word1) {
      sw.words[1] |= word1;
    } else {
      // 0x2 is the summary bit of word 1, cleared here because that word became empty after step 1
      // had stored it.
      gl.words[0] &= ~0x2u;
    }
  }
  // 12. Hand-off.
  const uint32_t summary = gl.words[0];
  // Everything marked turned out equal to the shadow, so the back end is not called and its
  // drawFlag stays as it was.
  if (summary == 0) return;
  sw.words[0] |= summary;
  gc->hw.validateState(gc);
  // Summary 0x10 means word 4 alone, and 0x3FFC0 covers its bits 6 to 17, the front and back
  // material values. Changing just the front diffuse colour, bit 0x800, keeps drawFlag; a change
  // of shade model, bit 0x1, resets it.
  const bool materialOnly = summary == 0x10 && (gl.words[4] & ~0x3FFC0u) == 0;
  if (!materialOnly) gc->hw.drawFlag = 0;
  // Cleared only after the hand-off, since the surviving bits must still be there while the back
  // end runs. The software side is left as it is and goes on gathering.
  std::memset(&gl, 0, sizeof gl);
  gc->validation.samplerUnitsChanged = 0;
}

}  // namespace zticd
