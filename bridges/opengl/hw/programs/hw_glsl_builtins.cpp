// The built-in uniforms of the GLSL program in use: the transform matrices,
// lights, materials, texture-unit state, fog, point, clip-plane and
// depth-range values of the GL state, written through the program's
// built-in bindings into the system copies of its stage constant buffers,
// each written register marked dirty so that only those reach the chip.
#include "hw/programs/hw_glsl_builtins.h"

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "ffshader/ffe_vertex_constants.h"
#include "glcore/matrix_routines.h"
#include "hw/state/hw_validate_state.h"

namespace zticd {

namespace {

// Words of the built-in masks and groups of word 0.
constexpr int kGroupsWord = 0, kMatrixWord = 1, kLightsWord = 2, kUnitsWord = 3, kMiscWord = 4, kMaterialWord = 5;
constexpr int kLightWord0 = 6, kUnitWord0 = 38;
constexpr uint32_t kGroupMatrices = 0x2, kGroupLights = 0x4, kGroupUnits = 0x8, kGroupMisc = 0x10,
                   kGroupMaterials = 0x20;
constexpr uint32_t kLightSlot0 = 14, kSlotsPerLight = 18, kUnitSlot0 = 158, kSlotsPerUnit = 14;
constexpr uint32_t kMiscSlot0 = 270, kMaterialSlot0 = 291;
constexpr uint32_t kUnitsWithState = 8;
// Matrix bits (word 1) and the slot of bit b is b.
constexpr uint32_t kModelviewGroup = 0xF, kProjectionGroup = 0xF0, kMvpGroup = 0xF00;
constexpr uint32_t kNormalMatrix = 0x1000, kNormalScale = 0x2000;
constexpr uint32_t kMvpInverses = 0x400 | 0x800;

// The values an upload derives that the GL state does not keep: the
// modelview-projection inverse, computed at most once per upload.
struct Scratch {
  GcMatrix mvpInverse;  // as the inversion routine leaves it: the inverse transposed
  bool mvpInverseStale;
};

// One value through a binding: `registers` registers of the given word
// counts from word `words`, into every stage that reads it.
void writeThrough(GlslProgramObject* p, const BuiltinStateSlot& b, const float* words, const uint32_t* counts,
                  uint32_t registers) {
  for (int s = 0; s < kGlslStages; ++s) {
    if (!b.used[s] || b.slot[s] >= static_cast<uint32_t>(kGlslConstantSlots)) continue;
    UniformStorageHandle* handle = p->constantBuffers[s][b.slot[s]];
    BufferObject* storage = handle && !handle->bound ? handle->storage : nullptr;
    if (!storage || !storage->shadow) continue;
    const float* from = words;
    for (uint32_t r = 0; r < registers; ++r) {
      const uint64_t byte = 4ull * b.offset[s] + 16ull * r;
      if (byte + 4ull * counts[r] > static_cast<uint64_t>(storage->size)) break;
      std::memcpy(storage->shadow + byte, from, 4 * counts[r]);
      from += counts[r];
      if (storage->uniformUsers && storage->uniformUsers->dirtyMap) storage->uniformUsers->dirtyMap[byte / 16] = 1;
      handle->dirty = 1;
    }
  }
}

void writeMatrix(GlslProgramObject* p, uint32_t slot, const float* m) {
  static constexpr uint32_t kColumns[4] = {4, 4, 4, 4};
  writeThrough(p, p->builtinSlots[slot], m, kColumns, 4);
}

void writeTransposed(GlslProgramObject* p, uint32_t slot, const float* m) {
  float t[16];
  gcMatrixTranspose(m, t);
  writeMatrix(p, slot, t);
}

// A stored inverse is brought up to date before it is read.
const float* storedInverse(GlContext* gc, MatrixRecord* r) {
  if (r->inverseStale && gc->transform.matrixInvert) {
    gc->transform.matrixInvert(&r->inverseTranspose, &r->matrix);
    r->inverseStale = 0;
  }
  return r->inverseTranspose.m;
}

// A matrix group of four bits from slot `first`: the matrix, its transpose,
// its inverse (the transpose of the stored inverse), its inverse transpose
// (the stored inverse as kept).
void writeGroup(GlslProgramObject* p, uint32_t first, uint32_t bits, const float* m, const float* inverse) {
  if (bits & 0x1) writeMatrix(p, first, m);
  if (bits & 0x2) writeTransposed(p, first + 1, m);
  if (bits & 0x4) writeTransposed(p, first + 2, inverse);
  if (bits & 0x8) writeMatrix(p, first + 3, inverse);
}

void writeMatrices(GlContext* gc, GlslProgramObject* p, Scratch* scratch, uint32_t bits) {
  MatrixRecord* mv = gc->transform.modelview.top;
  MatrixRecord* proj = gc->transform.projection.top;
  if (!mv || !proj) return;
  if (bits & kModelviewGroup)
    writeGroup(p, 0, bits & kModelviewGroup, mv->matrix.m, bits & 0xC ? storedInverse(gc, mv) : nullptr);
  if (bits & kProjectionGroup)
    writeGroup(p, 4, (bits & kProjectionGroup) >> 4, proj->matrix.m, bits & 0xC0 ? storedInverse(gc, proj) : nullptr);
  if (bits & kMvpGroup) {
    if ((bits & kMvpInverses) && scratch->mvpInverseStale && gc->transform.matrixInvert) {
      gc->transform.matrixInvert(&scratch->mvpInverse, &mv->composite);
      scratch->mvpInverseStale = false;
    }
    const uint32_t mvpBits = (bits & kMvpGroup) >> 8;
    writeGroup(p, 8, scratch->mvpInverseStale ? mvpBits & 0x3 : mvpBits, mv->composite.m, scratch->mvpInverse.m);
  }
  if (bits & kNormalMatrix) {
    static constexpr uint32_t kRows[3] = {4, 4, 3};
    const float* inverse = storedInverse(gc, mv);
    const float words[11] = {inverse[0], inverse[1], inverse[2], inverse[3], inverse[4], inverse[5],
                             inverse[6], inverse[7], inverse[8], inverse[9], inverse[10]};
    writeThrough(p, p->builtinSlots[12], words, kRows, 3);
  }
  if (bits & kNormalScale) {
    static constexpr uint32_t kOne[1] = {1};
    const float* e = mv->matrix.m;
    const float length = std::sqrt(e[7] * e[7] + e[11] * e[11] + e[15] * e[15]);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    writeThrough(p, p->builtinSlots[13], &scale, kOne, 1);
  }
}

void writeVector(GlslProgramObject* p, uint32_t slot, const float* v, uint32_t count) {
  writeThrough(p, p->builtinSlots[slot], v, &count, 1);
}

void writeScalar(GlslProgramObject* p, uint32_t slot, float v) { writeVector(p, slot, &v, 1); }

// A colour the fragment colour clamp limits to [0, 1] while it is in force.
void writeColour(GlContext* gc, GlslProgramObject* p, uint32_t slot, const float* c) {
  float v[4] = {c[0], c[1], c[2], c[3]};
  if (hwFragmentColorClampOn(gc))
    for (float& x : v) x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
  writeVector(p, slot, v, 4);
}

void writeProduct(GlslProgramObject* p, uint32_t slot, const float* a, const float* b) {
  const float v[4] = {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
  writeVector(p, slot, v, 4);
}

// Bits of word 4: depth range 0-2, clip planes 3-8, point 9-15, fog 16-20.
void writeMisc(GlContext* gc, GlslProgramObject* p, uint32_t bits) {
  const float range[3] = {gc->depthRange[0], gc->depthRange[1], gc->depthRange[1] - gc->depthRange[0]};
  for (uint32_t i = 0; i < 3; ++i)
    if (bits & (1u << i)) writeScalar(p, kMiscSlot0 + i, range[i]);
  for (uint32_t i = 0; i < 6; ++i)
    if (bits & (0x8u << i)) writeVector(p, kMiscSlot0 + 3 + i, gc->clipPlanes[i], 4);
  const float point[7] = {gc->pointSize,
                          gc->pointSizeMin,
                          gc->pointSizeMax,
                          gc->pointFadeThreshold,
                          gc->pointDistanceAttenuation[0],
                          gc->pointDistanceAttenuation[1],
                          gc->pointDistanceAttenuation[2]};
  for (uint32_t i = 0; i < 7; ++i)
    if (bits & (0x200u << i)) writeScalar(p, kMiscSlot0 + 9 + i, point[i]);
  if (bits & 0x10000) writeColour(gc, p, kMiscSlot0 + 16, gc->fogColor);
  const float fog[4] = {gc->fogDensity, gc->fogStart, gc->fogEnd, 1.0f / (gc->fogEnd - gc->fogStart)};
  for (uint32_t i = 0; i < 4; ++i)
    if (bits & (0x20000u << i)) writeScalar(p, kMiscSlot0 + 17 + i, fog[i]);
}

// Bits of word 5: front 0-4 and back 5-9 emission, ambient, diffuse,
// specular, shininess; 10 light-model ambient; 11, 12 the scene colours.
void writeMaterials(GlContext* gc, GlslProgramObject* p, uint32_t bits) {
  const LightingState& l = gc->lighting;
  const MaterialRecord* sides[2] = {&l.front, &l.back};
  for (uint32_t side = 0; side < 2; ++side) {
    const MaterialRecord& m = *sides[side];
    const uint32_t first = kMaterialSlot0 + 5 * side, b = bits >> (5 * side);
    if (b & 0x1) writeVector(p, first, m.emission, 4);
    if (b & 0x2) writeVector(p, first + 1, m.ambient, 4);
    if (b & 0x4) writeVector(p, first + 2, m.diffuse, 4);
    if (b & 0x8) writeVector(p, first + 3, m.specular, 4);
    if (b & 0x10) writeScalar(p, first + 4, m.shininess);
    if (bits & (0x800u << side)) {
      float scene[4];
      for (int k = 0; k < 4; ++k) scene[k] = m.emission[k] + m.ambient[k] * l.modelAmbient[k];
      writeVector(p, kMaterialSlot0 + 11 + side, scene, 4);
    }
  }
  if (bits & 0x400) writeVector(p, kMaterialSlot0 + 10, l.modelAmbient, 4);
}

// Bits of light L's word: members 0-11, front products 12-14, back 15-17.
void writeLight(GlContext* gc, GlslProgramObject* p, uint32_t light, uint32_t bits) {
  const LightRecord& r = gc->lighting.lights[light];
  const uint32_t first = kLightSlot0 + kSlotsPerLight * light;
  if (bits & 0x1) writeVector(p, first, r.ambient, 4);
  if (bits & 0x2) writeVector(p, first + 1, r.diffuse, 4);
  if (bits & 0x4) writeVector(p, first + 2, r.specular, 4);
  if (bits & 0x8) writeVector(p, first + 3, r.eyePosition, 4);
  if (bits & 0x10) {
    float direction[3], half[4];
    ffeComputeHalfVector(r.eyePosition, direction, half);
    half[3] = 1.0f;
    writeVector(p, first + 4, half, 4);
  }
  if (bits & 0x20) writeVector(p, first + 5, r.eyeSpotDirectionNormalized, 3);
  if (bits & 0x40) writeScalar(p, first + 6, r.spotExponent);
  if (bits & 0x80) writeScalar(p, first + 7, r.spotCutoff);
  if (bits & 0x100) writeScalar(p, first + 8, std::cos(r.spotCutoff * 0.017453292f));
  if (bits & 0x200) writeScalar(p, first + 9, r.constantAttenuation);
  if (bits & 0x400) writeScalar(p, first + 10, r.linearAttenuation);
  if (bits & 0x800) writeScalar(p, first + 11, r.quadraticAttenuation);
  const MaterialRecord* sides[2] = {&gc->lighting.front, &gc->lighting.back};
  const float* colours[3] = {r.ambient, r.diffuse, r.specular};
  for (uint32_t side = 0; side < 2; ++side) {
    const float* material[3] = {sides[side]->ambient, sides[side]->diffuse, sides[side]->specular};
    for (uint32_t m = 0; m < 3; ++m)
      if (bits & (0x1000u << (3 * side + m))) writeProduct(p, first + 12 + 3 * side + m, colours[m], material[m]);
  }
}

// Bits of unit u's word: 0 environment colour, 1-4 eye planes, 5-8 object
// planes, 9-12 the texture matrix group.
void writeUnit(GlContext* gc, GlslProgramObject* p, uint32_t unit, uint32_t bits) {
  if (unit >= kUnitsWithState) return;
  const TextureUnitState& u = gc->textureUnits[unit];
  const uint32_t first = kUnitSlot0 + kSlotsPerUnit * unit;
  if (bits & 0x1) writeColour(gc, p, first, u.envColor);
  for (uint32_t c = 0; c < 4; ++c) {
    if (bits & (0x2u << c)) writeVector(p, first + 1 + c, u.texGen[c].eyePlane, 4);
    if (bits & (0x20u << c)) writeVector(p, first + 5 + c, u.texGen[c].objectPlane, 4);
  }
  MatrixRecord* m = gc->transform.texture[unit].top;
  if ((bits & 0x1E00) && m) writeGroup(p, first + 9, bits >> 9, m->matrix.m, bits & 0x1800 ? storedInverse(gc, m) : nullptr);
}

// Every group but the matrices, by the usage words of the values to write:
// light and unit words indexed by light and unit.
struct StateBits {
  uint32_t misc;
  uint32_t materials;
  uint32_t lights[kGcLights];
  uint32_t units[kUnitsWithState];
};

// The values named, already limited to those the program reads.
void writeState(GlContext* gc, GlslProgramObject* p, const StateBits& w) {
  if (w.misc) writeMisc(gc, p, w.misc);
  if (w.materials) writeMaterials(gc, p, w.materials);
  for (uint32_t l = 0; l < static_cast<uint32_t>(kGcLights); ++l)
    if (w.lights[l]) writeLight(gc, p, l, w.lights[l]);
  for (uint32_t u = 0; u < kUnitsWithState; ++u)
    if (w.units[u]) writeUnit(gc, p, u, w.units[u]);
}

// The usage words of the program for every group but the matrices.
StateBits usedState(const GlslProgramObject* p) {
  const uint32_t* masks = p->builtinMasks;
  const uint32_t groups = masks[kGroupsWord];
  StateBits w = {};
  w.misc = groups & kGroupMisc ? masks[kMiscWord] : 0;
  w.materials = groups & kGroupMaterials ? masks[kMaterialWord] : 0;
  for (uint32_t l = 0; l < static_cast<uint32_t>(kGcLights); ++l)
    w.lights[l] = (groups & kGroupLights) && (masks[kLightsWord] & (1u << l)) ? masks[kLightWord0 + l] : 0;
  for (uint32_t u = 0; u < kUnitsWithState; ++u)
    w.units[u] = (groups & kGroupUnits) && (masks[kUnitsWord] & (1u << u)) ? masks[kUnitWord0 + u] : 0;
  return w;
}

bool anyBits(const StateBits& w) {
  uint32_t any = w.misc | w.materials;
  for (uint32_t l : w.lights) any |= l;
  for (uint32_t u : w.units) any |= u;
  return any != 0;
}

// The values the GL changes since the last draw reach, before the
// program's usage is applied.
StateBits changedState(GlContext* gc) {
  const GcDirtySide& gl = gc->dirty.gl;
  const uint32_t* words = gl.words;
  StateBits w = {};
  // The fragment colour clamp reaches the clamped colours.
  const bool clamp = (words[1] & kGcDirty1FragmentColorClamp) != 0;
  if (words[1] & kGcDirty1DepthRange) w.misc |= 0x7;
  for (uint32_t i = 0; i < 6; ++i)
    if (words[6] & (1u << i)) w.misc |= 0x8u << i;
  const uint32_t fog = words[2];
  if ((fog & kGcDirty2FogColor) || clamp) w.misc |= 0x10000;
  if (fog & kGcDirty2FogDensity) w.misc |= 0x20000;
  if (fog & kGcDirty2FogStart) w.misc |= 0x40000 | 0x100000;
  if (fog & kGcDirty2FogEnd) w.misc |= 0x80000 | 0x100000;
  if (fog & kGcDirty2PointSize) w.misc |= 0x200;
  if (fog & kGcDirty2PointSizeMin) w.misc |= 0x400;
  if (fog & kGcDirty2PointSizeMax) w.misc |= 0x800;
  if (fog & kGcDirty2PointFadeThreshold) w.misc |= 0x1000;
  if (fog & kGcDirty2PointDistanceAttenuation) w.misc |= 0x2000 | 0x4000 | 0x8000;
  // Materials: each value; ambient, diffuse and specular also the lights'
  // products of that side; the scene colour its side's emission and
  // ambient and the light-model ambient.
  const uint32_t lighting = words[4];
  uint32_t products = 0;  // light bits 12-17
  if (lighting & kGcDirty4LightModelAmbient) w.materials |= 0x400 | 0x800 | 0x1000;
  struct Side {
    uint32_t emission, specular, shininess, ambient, diffuse;
  } const sides[2] = {
      {kGcDirty4FrontEmission, kGcDirty4FrontSpecular, kGcDirty4FrontShininess, kGcDirty4FrontAmbient,
       kGcDirty4FrontDiffuse},
      {kGcDirty4BackEmission, kGcDirty4BackSpecular, kGcDirty4BackShininess, kGcDirty4BackAmbient,
       kGcDirty4BackDiffuse},
  };
  for (uint32_t s = 0; s < 2; ++s) {
    const Side& d = sides[s];
    const uint32_t shift = 5 * s, scene = 0x800u << s, product = 0x1000u << (3 * s);
    if (lighting & d.emission) w.materials |= (0x1u << shift) | scene;
    if (lighting & d.ambient) w.materials |= (0x2u << shift) | scene, products |= product;
    if (lighting & d.diffuse) w.materials |= 0x4u << shift, products |= product << 1;
    if (lighting & d.specular) w.materials |= 0x8u << shift, products |= product << 2;
    if (lighting & d.shininess) w.materials |= 0x10u << shift;
  }
  for (uint32_t l = 0; l < static_cast<uint32_t>(kGcLights); ++l) {
    uint32_t b = products;
    const uint32_t d = (words[5] & (1u << l)) ? gl.lightWords[l] : 0;
    if (d & kGcDirtyLightAmbient) b |= 0x1 | 0x1000 | 0x8000;
    if (d & kGcDirtyLightDiffuse) b |= 0x2 | 0x2000 | 0x10000;
    if (d & kGcDirtyLightSpecular) b |= 0x4 | 0x4000 | 0x20000;
    if (d & kGcDirtyLightPosition) b |= 0x8 | 0x10;
    if (d & kGcDirtyLightConstantAttenuation) b |= 0x200;
    if (d & kGcDirtyLightLinearAttenuation) b |= 0x400;
    if (d & kGcDirtyLightQuadraticAttenuation) b |= 0x800;
    if (d & kGcDirtyLightSpotDirection) b |= 0x20;
    if (d & kGcDirtyLightSpotExponent) b |= 0x40;
    if (d & kGcDirtyLightSpotCutoff) b |= 0x80 | 0x100;
    w.lights[l] = b;
  }
  for (uint32_t u = 0; u < kUnitsWithState; ++u) {
    const uint32_t d = (words[0] & kGcDirty0Units) && (gl.unitMask & (uint64_t{1} << u)) ? gl.unitWords[u][0] : 0;
    uint32_t b = clamp ? 0x1 : 0;
    if (d & kGcDirtyUnitTextureMatrix) b |= 0x1E00;
    for (uint32_t c = 0; c < 4; ++c)
      if (d & (0x200u << c)) b |= (0x2u << c) | (0x20u << c);
    if (d & 0x4000) b |= 0x1;
    w.units[u] = b;
  }
  return w;
}

GlslProgramObject* programReadingBuiltins(GlContext* gc) {
  GlslProgramObject* p = gc->glslInUse.program;
  return p && p->builtinMasks[kGroupsWord] ? p : nullptr;
}

}  // namespace

void glslHwUploadAllBuiltins(GlContext* gc) {
  GlslProgramObject* p = programReadingBuiltins(gc);
  if (!p) return;
  Scratch scratch = {};
  scratch.mvpInverseStale = true;
  if (p->builtinMasks[kGroupsWord] & kGroupMatrices) writeMatrices(gc, p, &scratch, p->builtinMasks[kMatrixWord]);
  writeState(gc, p, usedState(p));
}

bool glslHwUploadDirtyBuiltins(GlContext* gc) {
  GlslProgramObject* p = programReadingBuiltins(gc);
  const uint32_t* words = gc->dirty.gl.words;
  if (!p || !(words[0] & 0x27E)) return false;
  uint32_t bits = 0;
  if (p->builtinMasks[kGroupsWord] & kGroupMatrices) {
    // The modelview reaches the normal matrix and scale and the product;
    // the projection the product.
    if (words[3] & kGcDirty3Modelview) bits |= kModelviewGroup | kNormalMatrix | kNormalScale | kMvpGroup;
    if (words[3] & kGcDirty3Projection) bits |= kProjectionGroup | kMvpGroup;
    bits &= p->builtinMasks[kMatrixWord];
  }
  // Only the values the program reads.
  StateBits state = changedState(gc);
  const StateBits used = usedState(p);
  state.misc &= used.misc;
  state.materials &= used.materials;
  for (uint32_t l = 0; l < static_cast<uint32_t>(kGcLights); ++l) state.lights[l] &= used.lights[l];
  for (uint32_t u = 0; u < kUnitsWithState; ++u) state.units[u] &= used.units[u];
  if (!bits && !anyBits(state)) return false;
  Scratch scratch = {};
  scratch.mvpInverseStale = true;
  if (bits) writeMatrices(gc, p, &scratch, bits);
  writeState(gc, p, state);
  return true;
}

}  // namespace zticd
