// Key builders of the generated fixed-function vertex program.
#include "ffshader/ffe_vertex_key.h"

#include <cstring>

#include "context/gl_context.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

// Turns GL state into the bit fields of a seven-word key from which the vertex program is
// generated. The updaters read their part of the context, clear the bits they own, write the new
// ones and set keyChanged, some of them only when the bits differ. Lights take two steps: the
// state records the kind of each light and which lights are counted, and the key holds just the
// number per kind. The incremental light update subtracts old kinds from those numbers, so records
// and counts have to change together. W2 bit 25 has several writers, and the last call decides.
constexpr uint32_t kGlPoints = 0x0000;
// The adapter's profile applies the depth offset of lines in the vertex program.
constexpr uint32_t kFeatureVertexDepthOffset = 0x1000000;
constexpr uint32_t kGlPoint = 0x1B00;
constexpr uint32_t kGlFront = 0x0404;
constexpr uint32_t kGlBack = 0x0405;
constexpr uint32_t kGlFrontAndBack = 0x0408;
constexpr uint32_t kGlAmbient = 0x1200;
constexpr uint32_t kGlDiffuse = 0x1201;
constexpr uint32_t kGlSpecular = 0x1202;
constexpr uint32_t kGlEmission = 0x1600;
constexpr uint32_t kGlAmbientAndDiffuse = 0x1602;
constexpr uint32_t kGlSingleColor = 0x81F9;
constexpr uint32_t kGlFogCoordinate = 0x8451;
constexpr uint32_t kGlObjectLinear = 0x2401;
constexpr uint32_t kGlEyeLinear = 0x2400;
constexpr uint32_t kGlSphereMap = 0x2402;
constexpr uint32_t kGlReflectionMap = 0x8512;
constexpr uint32_t kGlNormalMap = 0x8511;
constexpr uint32_t kGlFeedback = 0x1C01;
constexpr uint32_t kGl3dColorTexture = 0x0603;
constexpr uint32_t kGl4dColorTexture = 0x0604;

bool rgbNonZero(const float c[4]) { return c[0] != 0.0f || c[1] != 0.0f || c[2] != 0.0f; }

// A light whose three colours are black adds nothing to the result, so it is handled like a
// disabled one and left out of the counts. Alpha is ignored: (0, 0, 0, 1) is black.
bool contributes(const LightRecord& l) {
  return rgbNonZero(l.ambient) || rgbNonZero(l.diffuse) || rgbNonZero(l.specular);
}

// The kind of an enabled, contributing light; its specular bit follows.
uint32_t lightKindOf(FfeVertexState* s, const LightRecord& l, uint32_t i) {
  // Bit 0 marks a positional light, bit 1 a spot, bit 2 a specular colour. A light at w = 1 with a
  // cutoff of 45 and white specular gets 1 + 2 + 4 = 7. The light's bit in specularLightMask is
  // rewritten on the way, so a caller that keeps an older specular bit has to restore the mask
  // too.
  uint32_t kind = 0;
  if (rgbNonZero(l.specular)) {
    kind |= 4;
    s->specularLightMask |= 1u << i;
  } else {
    s->specularLightMask &= ~(1u << i);
  }
  if (l.position[3] != 0.0f) kind |= 1;
  if (l.spotCutoff != 180.0f) kind |= 2;
  return kind;
}


// A count has four bits: the low two go to W1 and the high two to W2, at the same shift. Five
// lights of kind 4 use shift 8 and store 1 in each word, as 5 = 1 + 1 * 4. Eight lights fit; 16
// would wrap to 0.
void setLightCount(FfeVertexKey* k, uint32_t kind, uint32_t count) {
  uint32_t shift = 2 * kind;
  k->words[1] = (k->words[1] & ~(3u << shift)) | ((count & 3u) << shift);
  k->words[2] = (k->words[2] & ~(3u << shift)) | (((count >> 2) & 3u) << shift);
}

uint32_t colorMaterialCode(uint32_t mode) {
  switch (mode) {
    case kGlAmbient: return 1;
    case kGlDiffuse: return 2;
    case kGlAmbientAndDiffuse: return 3;
    case kGlEmission: return 4;
    case kGlSpecular: return 5;
    default: return 0;
  }
}

// An unknown mode gives 0, which reads as a disabled coordinate. The program generator switches on
// these same codes, so both sides must change together.
uint32_t texGenCode(uint32_t mode) {
  switch (mode) {
    case kGlObjectLinear: return 1;
    case kGlEyeLinear: return 2;
    case kGlSphereMap: return 3;
    case kGlReflectionMap: return 4;
    case kGlNormalMap: return 5;
    default: return 0;
  }
}

// Where a unit's generation field lives: word, shift, and for units 3 and 6
// the W5 bit that holds its bit 10.
struct TexGenPlace { uint32_t word, shift, highBit; };
// A highBit of 0 means that the whole field lies in its word; W5 bit 0 belongs to unit 7, so 0 is
// free as a marker. Units 3 and 6 start at bit 22, where only ten bits are left.
constexpr TexGenPlace kTexGenPlaces[8] = {
    {1, 16, 0}, {3, 0, 0}, {3, 11, 0}, {3, 22, 11}, {4, 0, 0}, {4, 11, 0}, {4, 22, 12}, {5, 0, 0},
};

// The spilled bit is the upper bit of the q mode. For unit 3 a field of 0x400 (q eye linear)
// clears W3 bits 22-31 and sets W5 bit 11. The unit is not checked and must be below 8.
void writeTexGenField(FfeVertexKey* k, uint32_t unit, uint32_t field) {
  const TexGenPlace& p = kTexGenPlaces[unit];
  if (p.highBit) {
    k->words[p.word] = (k->words[p.word] & ~(0x3FFu << p.shift)) | ((field & 0x3FFu) << p.shift);
    k->words[5] = (k->words[5] & ~(1u << p.highBit)) | (((field >> 10) & 1u) << p.highBit);
  } else {
    k->words[p.word] = (k->words[p.word] & ~(0x7FFu << p.shift)) | ((field & 0x7FFu) << p.shift);
  }
}

// The size is not masked: a value above 7 would spill into the next unit's bits. The callers pass
// 0 to 4.
void setSizeField(FfeVertexKey* k, uint32_t unit, uint32_t size) {
  if (unit < 6) {
    k->words[0] = (k->words[0] & ~(7u << (3 * unit))) | (size << (3 * unit));
  } else {
    uint32_t shift = 16 + 3 * (unit - 6);
    k->words[2] = (k->words[2] & ~(7u << shift)) | (size << shift);
  }
}

// The fragment stage's inputs of the GLSL program in use, by attribute
// number: bit 4 the secondary colour, 5 the fog coordinate, 8-15 the
// texture-coordinate sets.
uint32_t glslFragmentInputFlags(const GlContext* gc) {
  const GlslProgramObject* p = gc->glslInUse.program;
  return p ? p->inputMask : 0;
}

}  // namespace

uint32_t ffeKeyLightCount(const FfeVertexKey* k, uint32_t kind) {
  return ((k->words[1] >> (2 * kind)) & 3u) | (((k->words[2] >> (2 * kind)) & 3u) << 2);
}

void ffeResetVertexKeyState(FfeVertexState* s) {
  std::memset(&s->key, 0, sizeof(s->key));
  s->keyKind = 0;
  s->passThroughKey = 0;
  s->keyChanged = 1;
  s->specularLightMask = 0;
  s->activeLightMask = 0;
  for (uint32_t i = 0; i < 32; ++i) {
    s->lightKind[i] = i == 0 ? 4u : 0u;
    s->lightSlot[i] = -1;
  }
}

void ffeUpdateFogSourceKey(GlContext* gc, FfeVertexState* s) {
  uint32_t code = gc->fogCoordSource == kGlFogCoordinate ? 1u : 2u;
  s->key.words[0] = (s->key.words[0] & ~(3u << 28)) | (code << 28);
  s->keyChanged = 1;
}

void ffeBuildLightKinds(GlContext* gc, FfeVertexState* s) {
  FfeVertexKey* k = &s->key;
  k->words[1] &= ~0xFFFFu;
  k->words[2] &= ~0xFFFFu;
  s->activeLightMask = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const LightRecord& l = gc->lighting.lights[i];
    if (!gc->enables.lights[i] || !contributes(l)) {
      // Kind 0 is also that of a directional light without specular, so activeLightMask, not the
      // kind, tells whether a light is counted.
      s->lightKind[i] = 0;
      continue;
    }
    uint32_t kind = lightKindOf(s, l, i);
    s->lightKind[i] = kind;
    setLightCount(k, kind, ffeKeyLightCount(k, kind) + 1);
    s->activeLightMask |= 1u << i;
  }
  s->keyChanged = 1;
}

void ffeUpdateLightTypeKey(GlContext* gc, FfeVertexState* s) {
  FfeVertexKey* k = &s->key;
  const uint32_t changed = gc->dirty.gl.words[5];
  bool countsChanged = false;
  for (uint32_t i = 0; i < 8; ++i) {
    if (!(changed >> i & 1u)) continue;
    const LightRecord& l = gc->lighting.lights[i];
    const bool was = s->activeLightMask >> i & 1u;
    const bool now = gc->enables.lights[i] && contributes(l);
    if (!was && !now) continue;
    // The light leaves the kind it was counted under, so lightKind must not be overwritten before
    // this. Subtracting from an empty count would store 15.
    if (was) setLightCount(k, s->lightKind[i], ffeKeyLightCount(k, s->lightKind[i]) - 1);
    if (!now) {
      s->activeLightMask &= ~(1u << i);
      s->specularLightMask &= ~(1u << i);
      s->lightKind[i] = 0;
      s->lightSlot[i] = -1;
      countsChanged = true;
      continue;
    }
    uint32_t kind = lightKindOf(s, l, i);
    if (was) {
      // Only the parts the light's GL changes name are recomputed.
      const uint32_t bits = gc->dirty.gl.lightWords[i];
      const uint32_t old = s->lightKind[i];
      // keep gathers the kind bits whose GL state did not change; they are taken from the old
      // kind. If a light of kind 4 only moves from w = 0 to w = 1, keep is 6, and bit 0 of the new
      // kind joins the old 4 to give 5.
      uint32_t keep = 0;
      if (!(bits & (kGcDirtyLightAmbient | kGcDirtyLightDiffuse | kGcDirtyLightSpecular))) keep |= 4;
      if (!(bits & kGcDirtyLightPosition)) keep |= 1;
      if (!(bits & kGcDirtyLightSpotCutoff)) keep |= 2;
      kind = (kind & ~keep) | (old & keep);
      // lightKindOf has already set the mask from the current specular colour, so the bit is put
      // back to agree with the kept one.
      if (keep & 4) s->specularLightMask = (s->specularLightMask & ~(1u << i)) | ((old >> 2 & 1u) << i);
      if (kind != old) countsChanged = true;
    } else {
      countsChanged = true;
    }
    s->lightKind[i] = kind;
    s->activeLightMask |= 1u << i;
    setLightCount(k, kind, ffeKeyLightCount(k, kind) + 1);
  }
  if (countsChanged) s->keyChanged = 1;
}

void ffeUpdateColorMaterialKey(GlContext* gc, FfeVertexState* s, uint32_t) {
  const LightingState& m = gc->lighting;
  // Bit 0 of faces stands for the front side, bit 1 for the back. Culling matters only with
  // two-sided lighting, where the culled side is dropped: culling GL_FRONT leaves 2, culling both
  // leaves 0.
  uint32_t faces = 1;
  if (m.twoSide) {
    faces = 3;
    if (gc->enables.cullFace) {
      if (gc->cullFaceMode == kGlFront) faces = 2;
      else if (gc->cullFaceMode == kGlBack) faces = 1;
      else if (gc->cullFaceMode == kGlFrontAndBack) faces = 0;
    }
  }
  uint32_t front = 0, back = 0;
  if (gc->enables.colorMaterial) {
    uint32_t code = colorMaterialCode(m.colorMaterialMode);
    if (m.colorMaterialFace == kGlFront || m.colorMaterialFace == kGlFrontAndBack) front = code;
    if (m.colorMaterialFace == kGlBack || m.colorMaterialFace == kGlFrontAndBack) back = code;
  }
  // Ambient-and-diffuse tracking on both faces with one-sided lighting gives 3 << 18 | 3 << 21 | 1
  // << 24 = 0x016C0000, when neither the local viewer nor the separate specular bit is involved.
  uint32_t bits = (front << 18) | (back << 21) | (faces << 24) | ((m.localViewer ? 1u : 0u) << 26) |
                  ((m.colorControl == kGlSingleColor ? 1u : 0u) << 27);
  s->key.words[0] = (s->key.words[0] & ~0x0FFC0000u) | bits;
  s->keyChanged = 1;
}

// Counts and activeLightMask are cleared together, or a later incremental update would subtract
// lights that are no longer counted. lightKind may keep old values, since that update reads it
// only for lights in the mask.
void ffeResetLightingKey(GlContext* gc, FfeVertexState* s) {
  FfeVertexKey* k = &s->key;
  k->words[0] &= ~(0x0FFC0000u | 0x80000000u);
  k->words[1] &= ~0xFFFFu;
  k->words[2] &= ~0xFFFFu;
  k->words[2] = (k->words[2] & ~(1u << 25)) | ((gc->enables.colorSum ? 1u : 0u) << 25);
  s->specularLightMask = 0;
  s->activeLightMask = 0;
  for (int32_t& slot : s->lightSlot) slot = -1;
  s->keyChanged = 1;
}

void ffeUpdateColorSumKey(GlContext* gc, FfeVertexState* s) {
  if (gc->enables.lighting) return;
  const uint32_t next = (s->key.words[2] & ~(1u << 25)) | ((gc->enables.colorSum ? 1u : 0u) << 25);
  if (next == s->key.words[2]) return;
  s->key.words[2] = next;
  s->keyChanged = 1;
}

void ffeUpdateLightingKey(GlContext* gc, FfeVertexState* s) {
  if (!gc->enables.lighting) {
    ffeResetLightingKey(gc, s);
    return;
  }
  ffeUpdateColorMaterialKey(gc, s, ~0u);
  ffeBuildLightKinds(gc, s);
  s->key.words[0] |= 0x80000000u;
  gc->dirty.gl.words[5] = 0;
  // The bit may remain from the time lighting was off; left set, it would make the generator
  // declare a secondary colour input.
  s->key.words[2] &= ~(1u << 25);
  s->keyChanged = 1;
}

void ffeUpdateTexCoordKey(GlContext* gc, FfeVertexState* s, uint32_t unit) {
  // Unit 8 would reach W5 bit 21, which the generator reads as the request for the eye-position
  // output.
  if (unit >= 8) return;
  bool on = gc->enables.units[unit].enabledTargetKind != 0;
  if (unit == 0 && gc->renderMode == kGlFeedback &&
      (gc->feedback.type == kGl3dColorTexture || gc->feedback.type == kGl4dColorTexture))
    on = true;
  uint32_t& w5 = s->key.words[5];
  w5 = (w5 & ~(1u << (13 + unit))) | ((on ? 1u : 0u) << (13 + unit));
  s->keyChanged = 1;
}

void ffeUpdateTexCoordOutputsProgram(GlContext*, FfeVertexState* s, uint32_t unitMask) {
  for (uint32_t u = 0; u < 8; ++u) {
    const bool on = (unitMask >> u) & 1u;
    uint32_t& w5 = s->key.words[5];
    w5 = (w5 & ~(1u << (13 + u))) | ((on ? 1u : 0u) << (13 + u));
    setSizeField(&s->key, u, on ? 4u : 0u);
  }
  s->keyChanged = 1;
}

void ffeUpdateTexCoordOutputsFixed(GlContext* gc, FfeVertexState* s) {
  uint32_t mask = 0;
  for (uint32_t u = 0; u < 8; ++u)
    if (gc->enables.units[u].enabledTargetKind != 0) mask |= 1u << u;
  ffeUpdateTexCoordOutputsProgram(gc, s, mask);
}

void ffeUpdateTexCoordOutputsGlsl(GlContext* gc, FfeVertexState* s) {
  ffeUpdateTexCoordOutputsProgram(gc, s, (glslFragmentInputFlags(gc) >> 8) & 0xFFu);
}

void ffeUpdateFragmentInputKey(GlContext* gc, FfeVertexState* s) {
  const uint32_t flags = glslFragmentInputFlags(gc);
  uint32_t& w0 = s->key.words[0];
  uint32_t& w2 = s->key.words[2];
  w2 = (w2 & ~(1u << 25)) | (((flags >> 4) & 1u) << 25);
  w0 = (w0 & ~(1u << 30)) | (((flags >> 5) & 1u) << 30);
  s->keyChanged = 1;
}

void ffeUpdateAttributeMapKey(GlContext* gc, FfeVertexState* s) {
  const DrawDescription& d = gc->drawDescription;
  const FfeVertexKey before = s->key;
  for (uint32_t b = 0; b < d.bufferCount && b < static_cast<uint32_t>(kDrawMaxBuffers); ++b) {
    const DrawBufferRecord& buffer = d.buffers[b];
    for (uint32_t e = 0; e < buffer.streamCount && e < static_cast<uint32_t>(kDrawMaxStreams); ++e) {
      const StreamDescriptor& element = buffer.streams[e];
      // Attribute 14 with two components sets unit 6, W2 bits 16-18, to 2. A unit named twice
      // takes the last size; a unit the draw does not name keeps its earlier one.
      if (element.attribute < 8 || element.attribute > 15 || element.components < 0 || element.components > 4)
        continue;
      setSizeField(&s->key, element.attribute - 8u, static_cast<uint32_t>(element.components));
    }
  }
  if (std::memcmp(&before, &s->key, sizeof before) != 0) s->keyChanged = 1;
}

void ffeUpdatePointModeKey(GlContext* gc, FfeVertexState* s) {
  // Either face drawn as points needs the point size.
  bool points = gc->currentDrawMode == kGlPoints || gc->polygonFrontMode == kGlPoint || gc->polygonBackMode == kGlPoint;
  uint32_t bit = points ? 1u << 30 : 0u;
  uint32_t& w1 = s->key.words[1];
  if ((w1 & (1u << 30)) == bit) return;
  w1 = (w1 & ~(1u << 30)) | bit;
  s->keyChanged = 1;
}

uint32_t ffeTexGenField(const FfeVertexKey* k, uint32_t unit) {
  const TexGenPlace& p = kTexGenPlaces[unit];
  if (p.highBit)
    return ((k->words[p.word] >> p.shift) & 0x3FFu) | (((k->words[5] >> p.highBit) & 1u) << 10);
  return (k->words[p.word] >> p.shift) & 0x7FFu;
}

void ffeUpdateTexGenKey(GlContext* gc, FfeVertexState* s, uint32_t unit, uint32_t changeFlags) {
  static constexpr uint32_t kShift[4] = {0, 3, 6, 9};
  static constexpr uint32_t kMask[4] = {7, 7, 7, 3};
  if (unit >= 8) return;
  const uint8_t* enables = gc->enables.units[unit].texGen;
  const TexGenCoord* coords = gc->textureUnits[unit].texGen;
  uint32_t old = ffeTexGenField(&s->key, unit);
  uint32_t field = old;
  for (uint32_t c = 0; c < 4; ++c) {
    uint32_t bits = kMask[c] << kShift[c];
    uint32_t code = texGenCode(coords[c].mode);
    if (c == 3 && code > 2) code = 0;  // q takes only object and eye linear
    uint32_t mode = code << kShift[c];
    if (changeFlags & (0x20u << c)) {
      field &= ~bits;
      if (enables[c]) field |= mode;
    } else if ((changeFlags & (0x200u << c)) && enables[c]) {
      field = (field & ~bits) | mode;
    }
  }
  if (field == old) return;
  writeTexGenField(&s->key, unit, field);
  s->keyChanged = 1;
}

void ffeUpdateTextureMatrixKey(GlContext* gc, FfeVertexState* s, uint32_t unit) {
  if (unit >= 8) return;
  const MatrixRecord* top = gc->transform.texture[unit].top;
  bool identity = !top || top->matrix.kind == MK_IDENTITY;
  uint32_t word = unit < 3 ? 1 : 2;
  uint32_t bit = unit < 3 ? 27 + unit : 26 + unit - 3;
  uint32_t& w = s->key.words[word];
  w = (w & ~(1u << bit)) | ((identity ? 0u : 1u) << bit);
  s->keyChanged = 1;
}

// The generator looks at a unit's generation and matrix bits only when its output bit is set, so
// those of units outside the mask can stay as they are.
void ffeSetPassThroughCoordinates(FfeVertexState* s, uint32_t unitMask) {
  ffeUpdateTexCoordOutputsProgram(nullptr, s, unitMask);
  for (uint32_t u = 0; u < 8; ++u) {
    if (!((unitMask >> u) & 1u)) continue;
    writeTexGenField(&s->key, u, 0);
    const uint32_t word = u < 3 ? 1 : 2;
    const uint32_t bit = u < 3 ? 27 + u : 26 + u - 3;
    s->key.words[word] &= ~(1u << bit);
  }
  s->keyChanged = 1;
}

void ffeUpdatePointSizeKey(GlContext* gc, FfeVertexState* s, uint32_t flags) {
  if (!(flags & 0x10000000u)) return;
  const float* a = gc->pointDistanceAttenuation;
  uint32_t bit = (a[0] != 1.0f || a[1] != 0.0f || a[2] != 0.0f) ? 1u << 31 : 0u;
  uint32_t& w1 = s->key.words[1];
  if ((w1 & (1u << 31)) == bit) return;
  w1 = (w1 & ~(1u << 31)) | bit;
  s->keyChanged = 1;
}

void ffeUpdateDepthOffsetKey(GlContext* gc, FfeVertexState* s) {
  const HwContext* hw = gc->hw.device.hwContext;
  // Without a hardware context or the feature, W6 bit 0 keeps its present value instead of being
  // cleared.
  if (!hw || !(hw->featureFlags & kFeatureVertexDepthOffset)) return;
  const uint32_t bit = gc->enables.polygonOffsetLine ? 1u : 0u;
  uint32_t& w6 = s->key.words[6];
  if ((w6 & 1u) == bit) return;
  w6 = (w6 & ~1u) | bit;
  s->keyChanged = 1;
}

}  // namespace zticd
