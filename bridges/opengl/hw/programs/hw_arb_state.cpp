// The GL state values of ARB program bindings: materials, lights and their
// products, texture generation and environment colours, clip planes, the
// matrices in their four variants, fog, point and depth-range values.
#include "hw/programs/hw_arb_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "context/records/dirty_state.h"
#include "ffshader/ffe_vertex_constants.h"
#include "glcore/matrix_routines.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

// Parameter slots of the GL state groups.
constexpr uint32_t kSlotMaterial = 512;
// Each light takes seven slots, so 522 to 745 holds 32 lights; the light products at 749 use six
// slots per light and end at 940. Changing a stride moves the groups after it.
constexpr uint32_t kSlotLight = 522;
constexpr uint32_t kSlotLightModelAmbient = 746;
constexpr uint32_t kSlotSceneColor = 747;
constexpr uint32_t kSlotLightProduct = 749;
constexpr uint32_t kSlotTexEnvColor = 941;
constexpr uint32_t kSlotFogColor = 989;
constexpr uint32_t kSlotFogParams = 990;
constexpr uint32_t kSlotDepthRange = 991;
constexpr uint32_t kSlotModelview = 992;
constexpr uint32_t kSlotProjection = 1008;
constexpr uint32_t kSlotModelviewProjection = 1024;
// Sixteen slots per stack, four for each of the four variants, as for the other matrices; unit 3
// starts at 1040 + 48 = 1088.
constexpr uint32_t kSlotTextureMatrix = 1040;
constexpr uint32_t kSlotProgramMatrix = 1184;
constexpr uint32_t kSlotTexGen = 1440;
constexpr uint32_t kSlotClipPlane = 1504;
constexpr uint32_t kSlotPointSize = 1510;
constexpr uint32_t kSlotPointAttenuation = 1511;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kLightingChanges = 0x3FFC4;  // materials and the light-model ambient
constexpr uint32_t kFogChanges = 0xFF;
constexpr uint32_t kPointChanges = 0x800000 | 0xE000000 | 0x10000000;

// Material bits by face and property (ambient, diffuse, specular, emission,
// shininess): the same bits as the context's lighting change word.
constexpr uint32_t kMaterialBits[2][5] = {{0x400, 0x800, 0x100, 0x80, 0x200},
                                          {0x10000, 0x20000, 0x4000, 0x2000, 0x8000}};

const MaterialRecord& materialOf(GlContext* gc, uint32_t face) { return face ? gc->lighting.back : gc->lighting.front; }

// The default case points at a single float, so a caller may read only component 0 through it;
// hwpEvalMaterials passes mask 0x1 for that reason.
const float* materialValue(const MaterialRecord& m, uint32_t k) {
  switch (k) {
    case 0: return m.ambient;
    case 1: return m.diffuse;
    case 2: return m.specular;
    case 3: return m.emission;
    default: return &m.shininess;
  }
}

// GL_TRUE and GL_FIXED_ONLY_ARB both count as clamping; with any other mode the colours go out as
// the application set them.
bool clampsFragmentColors(GlContext* gc) {
  const uint32_t mode = gc->fragment.fragmentClamp;
  return mode == GL_TRUE || mode == GL_FIXED_ONLY_ARB;
}

// Works on a copy, so the GL state keeps its unclamped colour. With clamping on, a NaN component
// becomes 0, because fmax returns its other argument.
void clamped(const float* in, bool clamp, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = clamp ? std::fmin(std::fmax(in[c], 0.0f), 1.0f) : in[c];
}

// The four variants of a matrix that a program reads (bits 1, 2, 4, 8 of
// its nibble): plain (rows), inverse (the inverse's stored form), transpose
// (the stored columns), inverse transpose; the inverse is read only when a
// variant needs it.
void writeMatrixVariants(const int32_t* slotMap, HwArbConstantFile* file, uint32_t slot, const float* m,
                         const float* inverse, uint32_t variants) {
  // Scratch for one transposed matrix, filled anew by each of the two variants that need it.
  float rows[16];
  // A slot holds one row while the matrix is stored by columns, hence the transpose. Plain rows go
  // to slot + 0 to 3, the inverse to + 4 to 7, the transpose to + 8 to 11 and the inverse
  // transpose to + 12 to 15; row 0 of the modelview inverse transpose is slot 1004.
  if (variants & 0x1) {
    gcMatrixTranspose(m, rows);
    for (uint32_t i = 0; i < 4; ++i) hwpArbWriteSlot(slotMap, file, slot + i, rows + 4 * i);
  }
  // The inverse is stored transposed, so each run of four floats is already one of its rows and is
  // written as it is.
  if (variants & 0x2)
    for (uint32_t i = 0; i < 4; ++i) hwpArbWriteSlot(slotMap, file, slot + 4 + i, inverse + 4 * i);
  if (variants & 0x4)
    for (uint32_t i = 0; i < 4; ++i) hwpArbWriteSlot(slotMap, file, slot + 8 + i, m + 4 * i);
  if (variants & 0x8) {
    // Undoes the stored transposition, the reverse of what the plain matrix needs.
    gcMatrixTranspose(inverse, rows);
    for (uint32_t i = 0; i < 4; ++i) hwpArbWriteSlot(slotMap, file, slot + 12 + i, rows + 4 * i);
  }
}

// A matrix of a stack: its cached inverse is refreshed first when stale and
// an inverse variant is read.
void evalMatrix(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t slot,
                MatrixRecord* record, uint32_t variants) {
  if (!record || !(variants & 0xF)) return;
  // 0xA joins the inverse (0x2) and inverse transpose (0x8) variants. Clearing the stale flag lets
  // later evaluations, for either stage, reuse the cached result until the matrix is marked stale
  // again.
  if ((variants & 0xA) && record->inverseStale && gc->transform.matrixInvert) {
    gc->transform.matrixInvert(&record->inverseTranspose, &record->matrix);
    record->inverseStale = 0;
  }
  writeMatrixVariants(slotMap, file, slot, record->matrix.m, record->inverseTranspose.m, variants);
}

}  // namespace

// Relies on constantsWritten, which hwpArbWriteSlot sets through the file's written pointer; a
// pass that wrote no register leaves the stage word alone.
void hwpArbMarkStageConstants(HwContext* hw, const ArbHwProgram* r) {
  if (!r->constantsWritten) return;
  if (r->target == kArbTargetFragment) hw->dirty.pixelStageDirty |= 0x10;
  else hw->dirty.vertexStageDirty |= 0x10;
}

// The result points into the context's arrays and at the record's own flag, so it must not outlive
// either.
HwArbConstantFile hwpArbFileOf(HwContext* hw, ArbHwProgram* r) {
  const bool pixel = r->target == kArbTargetFragment;
  return {pixel ? hw->pixelConstantFile : hw->vertexConstantFile,
          pixel ? hw->pixelConstantBufferDirty : hw->vertexConstantBufferDirty, &r->constantsWritten};
}

void hwpArbWriteSlot(const int32_t* slotMap, HwArbConstantFile* file, uint32_t slot, const float* value,
                     uint32_t mask) {
  if (slot >= kArbHwParameterSlots) return;
  // The map is indexed by parameter slot and yields a register; a negative entry means the program
  // does not read that slot, so evaluators can write whole groups without testing each slot.
  const int32_t reg = slotMap[slot];
  if (reg < 0 || reg >= 256) return;
  // Copies the float's bits unchanged into the integer register. Components outside the mask are
  // neither read from value nor altered in the register.
  for (uint32_t c = 0; c < 4; ++c)
    if (mask & (1u << c)) std::memcpy(&file->regs[reg][c], &value[c], 4);
  // Register 37, for example, sets bit 5 of word 2. The bit is set even if the new value equals
  // the old one.
  file->dirty[reg / 16] |= static_cast<uint16_t>(1u << (reg % 16));
  *file->written = 1;
}

// The slot is 512 + 5 * face + property: bit 0x4000 selects the back specular colour, face 1 and
// property 2, in slot 519.
void hwpEvalMaterials(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t bits) {
  for (uint32_t face = 0; face < 2; ++face) {
    const MaterialRecord& m = materialOf(gc, face);
    for (uint32_t k = 0; k < 5; ++k)
      if (bits & kMaterialBits[face][k])
        hwpArbWriteSlot(slotMap, file, kSlotMaterial + 5 * face + k, materialValue(m, k), k == 4 ? 0x1 : 0xF);
  }
  // The light-model ambient shares the material word, so it is written here though it belongs to
  // neither face.
  if (bits & 0x4) hwpArbWriteSlot(slotMap, file, kSlotLightModelAmbient, gc->lighting.modelAmbient);
}

// Bit 0 selects the front face and bit 1 the back. RGB is light-model ambient times material
// ambient plus emission, so 0.2 * 0.5 + 0.1 gives 0.2; alpha is the diffuse alpha alone. The
// result is also kept in the context's derived values, so a hardware context must exist.
void hwpEvalSceneColors(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t bits) {
  HwContext* hw = gc->hw.device.hwContext;
  for (uint32_t face = 0; face < 2; ++face) {
    if (!(bits & (1u << face))) continue;
    const MaterialRecord& m = materialOf(gc, face);
    float* v = hw->arbDerived.sceneColors[face];
    for (int c = 0; c < 3; ++c) v[c] = gc->lighting.modelAmbient[c] * m.ambient[c] + m.emission[c];
    v[3] = m.diffuse[3];
    hwpArbWriteSlot(slotMap, file, kSlotSceneColor + face, v);
  }
}

void hwpEvalLight(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t light, uint32_t bits) {
  if (light >= static_cast<uint32_t>(kGcLights)) return;
  const LightRecord& l = gc->lighting.lights[light];
  // Light 2 starts at 522 + 14 = 536, which puts its spot direction in slot 541.
  const uint32_t slot = kSlotLight + 7 * light;
  if (bits & 0x2) hwpArbWriteSlot(slotMap, file, slot + 0, l.ambient);
  if (bits & 0x4) hwpArbWriteSlot(slotMap, file, slot + 1, l.diffuse);
  if (bits & 0x8) hwpArbWriteSlot(slotMap, file, slot + 2, l.specular);
  if (bits & 0x10) hwpArbWriteSlot(slotMap, file, slot + 3, l.eyePosition);
  // Four separately tracked values share one slot, so a change to one of them rewrites all four.
  if (bits & 0x2E0) {
    const float v[4] = {l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation, l.spotExponent};
    hwpArbWriteSlot(slotMap, file, slot + 4, v);
  }
  // The direction and the cosine of the cutoff share a slot as well. The cutoff is kept in
  // degrees: 180 gives -1 and 45 gives about 0.707.
  if (bits & 0x500) {
    const float v[4] = {l.eyeSpotDirection[0], l.eyeSpotDirection[1], l.eyeSpotDirection[2],
                        std::cos(l.spotCutoff * kDegreesToRadians)};
    hwpArbWriteSlot(slotMap, file, slot + 5, v);
  }
}

void hwpEvalHalfVector(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t light) {
  // Bounds the index into the derived arrays, whose light limit is a separate constant from the
  // one hwpEvalLight checks.
  if (light >= kHwDerivedLights) return;
  HwContext* hw = gc->hw.device.hwContext;
  // Receives a by-product of the computation that is not used here.
  float direction[3];
  float* half = hw->arbDerived.halfVectors[light];
  ffeComputeHalfVector(gc->lighting.lights[light].eyePosition, direction, half);
  half[3] = 1.0f;
  hwpArbWriteSlot(slotMap, file, kSlotLight + 7 * light + 6, half);
}

// Bits 0 to 2 select the front ambient, diffuse and specular products, bits 3 to 5 the back ones.
// Bit 0x10 on light 1 is the back diffuse product, slot 749 + 6 + 3 + 1 = 759.
void hwpEvalLightProducts(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t light,
                          uint32_t bits) {
  if (light >= kHwDerivedLights) return;
  HwContext* hw = gc->hw.device.hwContext;
  const LightRecord& l = gc->lighting.lights[light];
  const float* lightColor[3] = {l.ambient, l.diffuse, l.specular};
  for (uint32_t side = 0; side < 2; ++side) {
    const MaterialRecord& m = materialOf(gc, side);
    const float* materialColor[3] = {m.ambient, m.diffuse, m.specular};
    for (uint32_t k = 0; k < 3; ++k) {
      if (!(bits & ((0x1u << k) << (3 * side)))) continue;
      float* v = hw->arbDerived.lightProducts[light][3 * side + k];
      for (int c = 0; c < 3; ++c) v[c] = lightColor[k][c] * materialColor[k][c];
      // Alpha comes from the material and is not multiplied by the light's.
      v[3] = materialColor[k][3];
      hwpArbWriteSlot(slotMap, file, kSlotLightProduct + 6 * light + 3 * side + k, v);
    }
  }
}

void hwpEvalClipPlanes(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t mask) {
  for (uint32_t n = 0; n < static_cast<uint32_t>(kGcClipPlanes); ++n)
    if (mask & (1u << n)) hwpArbWriteSlot(slotMap, file, kSlotClipPlane + n, gc->clipPlanes[n]);
}

void hwpEvalTexUnit(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t unit, uint64_t bits) {
  if (unit >= static_cast<uint32_t>(kTextureUnits)) return;
  const TextureUnitState& u = gc->textureUnits[unit];
  // Only eight units have texture generation slots; unit 8 would compute slot 1504, the first clip
  // plane.
  if (unit < 8)
    for (uint32_t c = 0; c < 4; ++c) {
      // One bit per coordinate covers both planes, eye planes in the first four slots and object
      // planes in the next four. For unit 1 and coordinate 2 these are slots 1450 and 1454.
      if (!(bits & (0x200u << c))) continue;
      hwpArbWriteSlot(slotMap, file, kSlotTexGen + 8 * unit + c, u.texGen[c].eyePlane);
      hwpArbWriteSlot(slotMap, file, kSlotTexGen + 8 * unit + 4 + c, u.texGen[c].objectPlane);
    }
  if (bits & 0x4000) {
    float v[4];
    clamped(u.envColor, clampsFragmentColors(gc), v);
    hwpArbWriteSlot(slotMap, file, kSlotTexEnvColor + unit, v);
  }
}

void hwpEvalModelview(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t variants) {
  evalMatrix(gc, slotMap, file, kSlotModelview, gc->transform.modelview.top, variants);
}

void hwpEvalProjection(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t variants) {
  evalMatrix(gc, slotMap, file, kSlotProjection, gc->transform.projection.top, variants);
}

void hwpEvalModelviewProjection(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t variants) {
  MatrixRecord* mv = gc->transform.modelview.top;
  if (!mv || !(variants & 0xF)) return;
  // The product keeps no inverse: computed each time an inverse variant is read.
  float* inverse = gc->hw.device.hwContext->arbDerived.mvpInverse;
  // The inverse goes through a local GcMatrix because the derived value is a plain float array.
  if ((variants & 0xA) && gc->transform.matrixInvert) {
    GcMatrix computed;
    gc->transform.matrixInvert(&computed, &mv->composite);
    std::memcpy(inverse, computed.m, sizeof computed.m);
  } else {
    // Drops both inverse variants when no inverse was computed, so old contents of the array are
    // not written; 0xF becomes 0x5.
    variants &= ~0xAu;
  }
  writeMatrixVariants(slotMap, file, kSlotModelviewProjection, mv->composite.m, inverse, variants);
}

void hwpEvalTextureMatrix(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t unit,
                          uint32_t variants) {
  // Checked before the stack array is indexed.
  if (unit >= static_cast<uint32_t>(kGcTextureMatrixStacks)) return;
  evalMatrix(gc, slotMap, file, kSlotTextureMatrix + 16 * unit, gc->transform.texture[unit].top, variants);
}

void hwpEvalProgramMatrix(GlContext* gc, const int32_t* slotMap, HwArbConstantFile* file, uint32_t matrix,
                          uint32_t variants) {
  if (matrix >= static_cast<uint32_t>(kGcProgramMatrixStacks)) return;
  evalMatrix(gc, slotMap, file, kSlotProgramMatrix + 16 * matrix, gc->transform.program[matrix].top, variants);
}

// The full path writes the modelview-projection and light products at once and leaves the pending
// state alone. The incremental path intersects the GL dirty words with what the program reads and
// only marks those derived values pending, for hwpArbUploadDerived to compute after all changes
// are seen.
void hwpArbEvaluateState(HwContext* hw, GlContext* gc, ArbHwProgram* r, HwArbConstantFile* file, bool full) {
  const int32_t* map = r->slotMap;
  HwArbDerivedValues& derived = hw->arbDerived;
  const GcDirtySide& dirty = gc->dirty.gl;
  const uint32_t lights = r->lightCount < kHwDerivedLights ? r->lightCount : kHwDerivedLights;
  const uint32_t units = r->unitCount < static_cast<uint32_t>(kTextureUnits) ? r->unitCount : kTextureUnits;
  if (full) {
    hwpEvalMaterials(gc, map, file, r->materialWord);
    hwpEvalSceneColors(gc, map, file, r->sceneWord);
    for (uint32_t n = 0; n < lights; ++n) {
      hwpEvalLight(gc, map, file, n, r->lightWords[n]);
      if (r->lightProductWords[n] & 0x40) hwpEvalHalfVector(gc, map, file, n);
      hwpEvalLightProducts(gc, map, file, n, r->lightProductWords[n]);
    }
    for (uint32_t u = 0; u < units; ++u)
      if (r->unitWords[u]) hwpEvalTexUnit(gc, map, file, u, r->unitWords[u]);
    hwpEvalClipPlanes(gc, map, file, r->clipMask);
    // One nibble of variants per matrix: modelview in bits 0 to 3, projection in 16 to 19,
    // modelview-projection in 20 to 23.
    if (r->matrixWord) {
      hwpEvalModelview(gc, map, file, r->matrixWord & 0xF);
      hwpEvalProjection(gc, map, file, (r->matrixWord >> 16) & 0xF);
      hwpEvalModelviewProjection(gc, map, file, (r->matrixWord >> 20) & 0xF);
    }
    for (uint32_t u = 0; u < 8; ++u)
      hwpEvalTextureMatrix(gc, map, file, u, (r->textureMatrixWord >> (4 * u)) & 0xF);
    // Eight nibbles fit a word, so matrix 10 is found in word 1, bits 8 to 11. A zero nibble makes
    // evalMatrix return without writing.
    for (uint32_t n = 0; n < 16; ++n)
      hwpEvalProgramMatrix(gc, map, file, n, (r->programMatrixWords[n / 8] >> (4 * (n % 8))) & 0xF);
    return;
  }
  // Per draw: only what changed since the last draw.
  const uint32_t lighting = dirty.words[4] & kLightingChanges;
  // Light products multiply in the material colours, so a change here makes the products of all
  // lights pending, not just those of changed lights.
  if (lighting) {
    derived.pendingWord |= 0x2;
    derived.pendingLightMask = ~0u;
    hwpEvalMaterials(gc, map, file, r->materialWord & lighting);
    hwpEvalSceneColors(gc, map, file, r->sceneWord);
  }
  uint32_t changedLights = dirty.words[5] & r->lightMask;
  while (changedLights) {
    const uint32_t n = static_cast<uint32_t>(__builtin_ctz(changedLights));
    changedLights &= changedLights - 1;
    // Bits are taken from the lowest up, so the remaining ones are out of range too.
    if (n >= kHwDerivedLights) break;
    const uint32_t change = dirty.lightWords[n];
    hwpEvalLight(gc, map, file, n, change & r->lightWords[n]);
    // The half vector is derived from the eye position alone, so only change bit 0x10 calls for
    // it.
    if ((r->lightProductWords[n] & 0x40) && (change & 0x10)) hwpEvalHalfVector(gc, map, file, n);
    derived.pendingWord |= 0x2;
    derived.pendingLightMask |= 1u << n;
  }
  uint64_t changedUnits = dirty.unitMask & r->unitMask;
  while (changedUnits) {
    const uint32_t u = static_cast<uint32_t>(__builtin_ctzll(changedUnits));
    changedUnits &= changedUnits - 1;
    hwpEvalTexUnit(gc, map, file, u, dirty.unitWords[u][0] & r->unitWords[u]);
  }
  hwpEvalClipPlanes(gc, map, file, dirty.words[6] & r->clipMask);
  // Modelview and projection both feed the product; sharing one pending bit means it is computed
  // once when both changed.
  if (dirty.words[3] & kGcDirty3Modelview) {
    hwpEvalModelview(gc, map, file, r->matrixWord & 0xF);
    derived.pendingWord |= 0x1;
  }
  if (dirty.words[3] & kGcDirty3Projection) {
    hwpEvalProjection(gc, map, file, (r->matrixWord >> 16) & 0xF);
    derived.pendingWord |= 0x1;
  }
  // The summary bit spares the per-unit checks when no unit changed.
  if (dirty.words[0] & kGcDirty0Units)
    for (uint32_t u = 0; u < 8; ++u) {
      const uint32_t variants = (r->textureMatrixWord >> (4 * u)) & 0xF;
      if (variants && (dirty.unitWords[u][0] & kGcDirtyUnitTextureMatrix))
        hwpEvalTextureMatrix(gc, map, file, u, variants);
    }
  if (dirty.words[8] & kGcDirty8ProgramMatrices) {
    uint32_t changed = gc->dirty.programMatrixMask;
    while (changed) {
      const uint32_t n = static_cast<uint32_t>(__builtin_ctz(changed));
      changed &= changed - 1;
      if (n >= 16) break;
      hwpEvalProgramMatrix(gc, map, file, n, (r->programMatrixWords[n / 8] >> (4 * (n % 8))) & 0xF);
    }
  }
}

void hwpEvaluateSpecialState(GlContext* gc, ArbHwProgram* r, HwArbConstantFile* file, bool full) {
  const int32_t* map = r->slotMap;
  const GcDirtySide& dirty = gc->dirty.gl;
  // Fog and point changes are not told apart: a change to either rewrites each of these slots that
  // the program reads.
  if (full || (dirty.words[2] & (kFogChanges | kPointChanges))) {
    if (r->specialWord & 0x1) {
      float v[4];
      clamped(gc->fogColor, clampsFragmentColors(gc), v);
      hwpArbWriteSlot(map, file, kSlotFogColor, v);
    }
    if (r->specialWord & 0xE800000) {
      const float v[4] = {gc->pointSize, gc->pointSizeMin, gc->pointSizeMax, gc->pointFadeThreshold};
      hwpArbWriteSlot(map, file, kSlotPointSize, v);
    }
    if (r->specialWord & 0x10000000) {
      const float* a = gc->pointDistanceAttenuation;
      const float v[4] = {a[0], a[1], a[2], 1.0f};
      hwpArbWriteSlot(map, file, kSlotPointAttenuation, v);
    }
    // The fog parameter bit sits in the scene word, next to the two scene colour bits, not in the
    // special word.
    if (r->sceneWord & 0x4) {
      const float range = gc->fogEnd - gc->fogStart;
      // Start 10 and end 50 give a scale of 0.025; equal start and end give 0 instead of a
      // division by zero.
      const float v[4] = {gc->fogDensity, gc->fogStart, gc->fogEnd, range != 0.0f ? 1.0f / range : 0.0f};
      hwpArbWriteSlot(map, file, kSlotFogParams, v);
    }
  }
  // Depth range has its own dirty word, hence the separate test. A range of 0.25 to 0.75 is
  // written as (0.25, 0.75, 0.5, 1).
  if ((r->depthWord & 0x2) && (full || (dirty.words[1] & kGcDirty1DepthRange))) {
    const float n = gc->depthRange[0], f = gc->depthRange[1];
    const float v[4] = {n, f, f - n, 1.0f};
    hwpArbWriteSlot(map, file, kSlotDepthRange, v);
  }
}

// Clears the light mask but not pendingWord, which the caller must reset afterwards as
// hwpArbRefreshParameters does.
void hwpArbUploadDerived(GlContext* gc, HwContext* hw, ArbHwProgram* r, HwArbConstantFile* file) {
  HwArbDerivedValues& derived = hw->arbDerived;
  if (derived.pendingWord & 0x1) hwpEvalModelviewProjection(gc, r->slotMap, file, (r->matrixWord >> 20) & 0xF);
  if (derived.pendingWord & 0x2) {
    // The loop shifts the mask by the light number, so mask 0x4 recomputes lights 0, 1 and 2 and
    // then stops.
    const uint32_t lights = r->lightCount < kHwDerivedLights ? r->lightCount : kHwDerivedLights;
    // Every light from the first up to the last pending one.
    for (uint32_t n = 0; n < lights && (derived.pendingLightMask >> n); ++n)
      hwpEvalLightProducts(gc, r->slotMap, file, n, r->lightProductWords[n]);
    derived.pendingLightMask = 0;
  }
}

void hwpArbRefreshParameters(ArbHwProgram* r, GlContext* gc, HwContext* hw) {
  if (!r || !hw) return;
  // Reset before any evaluator runs; a flag left from an earlier draw would mark the constants
  // changed without a write.
  r->constantsWritten = 0;
  HwArbConstantFile file = hwpArbFileOf(hw, r);
  if (r->hasStateBindings) hwpArbEvaluateState(hw, gc, r, &file, false);
  if (r->hasSpecialState) hwpEvaluateSpecialState(gc, r, &file, false);
  // Must follow the evaluation above, which sets the pending bits for this draw.
  if (hw->arbDerived.pendingWord) {
    hwpArbUploadDerived(gc, hw, r, &file);
    hw->arbDerived.pendingWord = 0;
  }
  hwpArbMarkStageConstants(hw, r);
}

}  // namespace zticd
