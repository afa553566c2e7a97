// Copies and derives the fixed-function vertex constants from the GL state.
#include "ffshader/ffe_vertex_constants.h"

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "ffshader/ffe_vertex_key.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

constexpr uint32_t kGlMultisampleChipClassException = 7;

// Writes the components of register r named by mask (bit 0 x .. bit 3 w)
// and marks the register dirty.
void writeReg(FfeVertexState* s, uint32_t r, const float* v, uint32_t mask = 0xF) {
  // v is indexed by component, not packed: a lone z value has to stand in v[2]. In return v need
  // only reach as far as the highest component in the mask, which lets callers pass a single float
  // with mask 0x1.
  for (uint32_t c = 0; c < 4; ++c)
    if (mask >> c & 1u) std::memcpy(&s->constants[r][c], &v[c], 4);
  // Sixteen registers share a word: register 66 is bit 2 of word 4.
  s->constantDirty[r >> 4] = static_cast<uint16_t>(s->constantDirty[r >> 4] | (1u << (r & 15)));
}

// writeReg for a value the register may already hold: the register is
// marked dirty only when a written component changes. The file holds what
// was last sent for every register not marked, so an unchanged value needs
// no sending again.
void writeRegIfChanged(FfeVertexState* s, uint32_t r, const float* v, uint32_t mask = 0xF) {
  // The comparison is on bits, so -0.0 counts as a change from 0.0, while a NaN with the same bits
  // does not. The first difference writes all masked components and ends the loop.
  for (uint32_t c = 0; c < 4; ++c)
    if ((mask >> c & 1u) && std::memcmp(&s->constants[r][c], &v[c], 4) != 0) return writeReg(s, r, v, mask);
}

// Rows of a GL column-major matrix into four consecutive registers.
void writeMatrixRows(FfeVertexState* s, uint32_t base, const float* m) {
  for (uint32_t i = 0; i < 4; ++i) {
    // Register base + 0 receives m[0], m[4], m[8], m[12], so each register can serve as one
    // operand of a four-component dot product, with the translation in w.
    const float row[4] = {m[i], m[4 + i], m[8 + i], m[12 + i]};
    writeReg(s, base + i, row);
  }
}

void rgbProduct(const float* a, const float* b, float* out) {
  out[0] = a[0] * b[0];
  out[1] = a[1] * b[1];
  out[2] = a[2] * b[2];
  // out needs room for four floats, although the callers here write the result with mask 0x7 and
  // leave the register's w alone.
  out[3] = 0.0f;
}

// The per-light registers of light l in slot `slot`; `parts` selects them:
// bit 0 ambient, 1 diffuse, 2 specular, 3 position and half vector,
// 4 attenuation and exponent, 5 spot direction and cut-off.
void writeLight(FfeVertexState* s, const LightRecord& l, uint32_t slot, uint32_t parts) {
  if (parts & 0x1) writeReg(s, kFfeRegLightAmbient + slot, l.ambient);
  if (parts & 0x2) writeReg(s, kFfeRegLightDiffuse + slot, l.diffuse);
  if (parts & 0x4) writeReg(s, kFfeRegLightSpecular + slot, l.specular);
  // The half vector is derived from the position, so the two are always written together. The
  // normalised direction is a by-product that is not stored.
  if (parts & 0x8) {
    writeReg(s, kFfeRegLightPosition + slot, l.eyePosition);
    float direction[3], half[4] = {0, 0, 0, 0};
    ffeComputeHalfVector(l.eyePosition, direction, half);
    writeReg(s, kFfeRegHalfVector + slot, half, 0x7);
  }
  if (parts & 0x10) {
    const float a[4] = {l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation, l.spotExponent};
    writeReg(s, kFfeRegLightAttenuation + slot, a);
  }
  if (parts & 0x20) {
    // The cut-off is in degrees; the register's w receives its cosine, so 60 degrees is stored as
    // about 0.5.
    const float angle = l.spotCutoff * 0.017453292f;
    const float d[4] = {l.eyeSpotDirectionNormalized[0], l.eyeSpotDirectionNormalized[1],
                        l.eyeSpotDirectionNormalized[2], static_cast<float>(std::cos(static_cast<double>(angle)))};
    writeReg(s, kFfeRegSpotDirection + slot, d);
  }
}

// The flag bits of one face's material upload (emission, ambient, diffuse,
// specular, shininess), its first register (diffuse, specular, emission,
// ambient, shininess follow), the groups emission and ambient mark, and the
// face's first light-product mask.
struct MaterialUpload {
  uint32_t flags[5];
  uint32_t base;
  uint32_t emissionGroups;
  uint32_t ambientGroups;
  uint32_t products;
};

// Copies the flagged material values and marks what is derived from them. Emission enters only the
// base colour; ambient enters the base colour, the ambient product and the per-light products;
// shininess enters nothing derived.
void uploadMaterial(FfeVertexState* s, const MaterialRecord& m, const MaterialUpload& u, uint32_t flags) {
  if (flags & u.flags[0]) {
    writeReg(s, u.base + 2, m.emission);
    s->groupDirty |= u.emissionGroups;
  }
  if (flags & u.flags[1]) {
    writeReg(s, u.base + 3, m.ambient);
    s->groupDirty |= u.ambientGroups | kFfeGroupLightProducts;
    // Marks the product for every light, since a material value is shared by all of them;
    // ffeUploadDirtyConstants narrows the mask to the active lights. Offsets 0, 1 and 2 from
    // u.products are ambient, diffuse and specular.
    s->lightProductDirty[u.products] = ~0u;
  }
  if (flags & u.flags[2]) {
    writeReg(s, u.base, m.diffuse);
    s->groupDirty |= kFfeGroupLightProducts;
    s->lightProductDirty[u.products + 1] = ~0u;
  }
  if (flags & u.flags[3]) {
    writeReg(s, u.base + 1, m.specular);
    s->groupDirty |= kFfeGroupLightProducts;
    s->lightProductDirty[u.products + 2] = ~0u;
  }
  if (flags & u.flags[4]) writeReg(s, u.base + 4, &m.shininess, 0x1);
}

const MatrixRecord* modelviewTop(GlContext* gc) { return gc->transform.modelview.top; }

}  // namespace

// x must be positive; ffeComputeHalfVector sorts out zero and negative values before calling.
float ffeReciprocalSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  // Halving and subtracting the bits roughly halves and negates the exponent. For x = 1 the
  // estimate is 0x3F775A00, about 0.966.
  const uint32_t estimate = 0x5F375A00u - bits / 2u;
  float y0;
  std::memcpy(&y0, &estimate, 4);
  const float t = y0 * (x * y0);
  const float r = 3.0f - t;
  // Two Newton steps folded into one expression: the first would give y0 * r / 2, and substituting
  // that into the second leaves the common factor 1/16. With an exact estimate t is 1 and r is 2,
  // and the result is (12 - 4) * 2 * y0 / 16 = y0.
  return (12.0f - r * (t * r)) * (r * (y0 * 0.0625f));
}

// Only x, y and z of the position are read; w plays no part, so a positional light gets the
// direction from the eye-space origin.
void ffeComputeHalfVector(const float p[4], float direction[3], float half[3]) {
  const float n = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  // A light at the eye-space origin has no direction; the half vector then falls back to +z, the
  // direction to the viewer.
  if (n <= 0.0f) {
    direction[0] = direction[1] = direction[2] = 0.0f;
    half[0] = half[1] = 0.0f;
    half[2] = 1.0f;
    return;
  }
  // A vector already of length 1 skips the approximate root and keeps its components exactly.
  const float scale = n == 1.0f ? 1.0f : ffeReciprocalSqrt(n);
  for (int c = 0; c < 3; ++c) direction[c] = n == 1.0f ? p[c] : p[c] * scale;
  float h[3] = {direction[0], direction[1], direction[2] + 1.0f};
  // For a unit direction d, the squared length of d + (0, 0, 1) is 2 * (d.z + 1), so no squares
  // need summing. Direction (1, 0, 0) gives m = 2 and a half vector of about (0.707, 0, 0.707).
  const float m = 2.0f * (direction[2] + 1.0f);
  // A light straight behind, direction (0, 0, -1), cancels the view vector; the zero result avoids
  // taking the root of 0.
  if (m <= 0.0f) {
    half[0] = half[1] = half[2] = 0.0f;
    return;
  }
  const float k = m == 1.0f ? 1.0f : ffeReciprocalSqrt(m);
  for (int c = 0; c < 3; ++c) half[c] = m == 1.0f ? h[c] : h[c] * k;
}

void ffeUploadModelViewMatrix(GlContext* gc, FfeVertexState* s) {
  const MatrixRecord* top = modelviewTop(gc);
  if (top) writeMatrixRows(s, kFfeRegModelView, top->matrix.m);
  // The combined matrix and the normal matrix depend on the modelview matrix, but are only marked
  // here; ffeUploadDirtyConstants computes them.
  s->groupDirty |= kFfeGroupModelViewProjection | kFfeGroupNormalMatrix;
}

void ffeUploadPointParams(GlContext* gc, FfeVertexState* s, uint32_t flags) {
  if (flags & 0xE800000u) {
    const HwContext* hw = gc->hw.device.hwContext;
    const bool classSeven = hw && hw->device.chipClass && hw->device.chipClass->chipClass == kGlMultisampleChipClassException;
    // The unrounded size is used only with multisampling on, and not on chip class 7, which gets
    // the rounded size either way. Without a hardware context or class record the chip counts as
    // not class 7.
    const float size = gc->enables.multisample && !classSeven ? gc->pointSize : gc->pointSizeRounded;
    writeReg(s, kFfeRegPointSize, &size, 0x1);
  }
  if (flags & 0x10000000u) writeReg(s, kFfeRegPointAttenuation, gc->pointDistanceAttenuation, 0x7);
}

void ffeUploadMaterialConstants(GlContext* gc, FfeVertexState* s, uint32_t flags) {
  // The flags are listed in the order uploadMaterial tests them, not in bit order: 0x80 is
  // emission, 0x400 ambient.
  static constexpr MaterialUpload kFront = {{0x80, 0x400, 0x800, 0x100, 0x200},
                                            kFfeRegFrontMaterial,
                                            kFfeGroupFrontBaseColor,
                                            kFfeGroupFrontAmbientProduct | kFfeGroupFrontBaseColor,
                                            0};
  uploadMaterial(s, gc->lighting.front, kFront, flags);
}

void ffeUploadBackMaterialConstants(GlContext* gc, FfeVertexState* s, uint32_t flags) {
  // Each flag is the front face's moved up six bits, as 0x80 to 0x2000, and the product masks
  // start at 3, after the front face's three.
  static constexpr MaterialUpload kBack = {{0x2000, 0x10000, 0x20000, 0x4000, 0x8000},
                                           kFfeRegBackMaterial,
                                           kFfeGroupBackBaseColor,
                                           kFfeGroupBackAmbientProduct | kFfeGroupBackBaseColor,
                                           3};
  uploadMaterial(s, gc->lighting.back, kBack, flags);
}

void ffeUploadC33Vector(GlContext* gc, FfeVertexState* s) {
  writeReg(s, kFfeRegLightModelAmbient, gc->lighting.modelAmbient);
  // The light model's ambient colour is a factor in these four registers, on both faces.
  s->groupDirty |= kFfeGroupFrontAmbientProduct | kFfeGroupFrontBaseColor | kFfeGroupBackAmbientProduct |
                   kFfeGroupBackBaseColor;
}

// Needs the key, activeLightMask and lightKind to be up to date, as slots are assigned from them.
// It must run before ffeUploadDirtyConstants, which places the light products by lightSlot.
void ffeUploadLightConstants(GlContext* gc, FfeVertexState* s) {
  uint32_t first[8];
  first[0] = 0;
  // A running sum makes first[k] the slot where kind k begins: with two lights of kind 0 and one
  // of kind 1, kind 1 starts at slot 2 and kind 2 at slot 3.
  for (uint32_t k = 1; k < 8; ++k) first[k] = first[k - 1] + ffeKeyLightCount(&s->key, k - 1);
  for (uint32_t i = 0; i < 8; ++i) {
    if (!(s->activeLightMask >> i & 1u)) continue;
    const LightRecord& l = gc->lighting.lights[i];
    // The post-increment hands lights of the same kind successive slots in order of light number.
    const uint32_t slot = first[s->lightKind[i] & 7u]++;
    // Each per-light array has eight registers; position slot 8 would be register 42, the first
    // attenuation register.
    if (slot >= 8) continue;
    const uint32_t bit = 1u << i;
    // A light that has moved, or had slot -1, finds another light's values or none in its new
    // slot, so everything is written and all six products are marked, whatever its dirty bits say.
    if (static_cast<int32_t>(slot) != s->lightSlot[i]) {
      writeLight(s, l, slot, 0x3F);
      for (uint32_t& mask : s->lightProductDirty) mask |= bit;
      s->groupDirty |= kFfeGroupLightProducts;
    } else {
      // In an unchanged slot the registers still hold this light's values, so only the parts with
      // dirty bits are sent.
      const uint32_t d = gc->dirty.gl.lightWords[i];
      uint32_t parts = 0;
      if (d & kGcDirtyLightAmbient) {
        parts |= 0x1;
        // The light's ambient colour is a factor in the front product 0 and the back product 3;
        // diffuse and specular pair up likewise as 1 and 4, 2 and 5.
        s->lightProductDirty[0] |= bit;
        s->lightProductDirty[3] |= bit;
      }
      if (d & kGcDirtyLightDiffuse) {
        parts |= 0x2;
        s->lightProductDirty[1] |= bit;
        s->lightProductDirty[4] |= bit;
      }
      if (d & kGcDirtyLightSpecular) {
        parts |= 0x4;
        s->lightProductDirty[2] |= bit;
        s->lightProductDirty[5] |= bit;
      }
      if (d & kGcDirtyLightPosition) parts |= 0x8;
      if (d & (kGcDirtyLightConstantAttenuation | kGcDirtyLightLinearAttenuation |
               kGcDirtyLightQuadraticAttenuation | kGcDirtyLightSpotExponent))
        parts |= 0x10;
      if (d & (kGcDirtyLightSpotDirection | kGcDirtyLightSpotCutoff)) parts |= 0x20;
      writeLight(s, l, slot, parts);
      // Only the three colour parts enter the products; a change of position, attenuation or spot
      // leaves them valid.
      if (parts & 0x7) s->groupDirty |= kFfeGroupLightProducts;
    }
    s->lightSlot[i] = static_cast<int32_t>(slot);
  }
}

void ffeUploadTexGenPlanes(GlContext* gc, FfeVertexState* s, uint32_t unit, uint32_t flags) {
  // Each plane group has one register per unit for eight units; a ninth would run into the next
  // coordinate's group.
  if (unit >= 8) return;
  const TexGenCoord* g = gc->textureUnits[unit].texGen;
  for (uint32_t c = 0; c < 4; ++c) {
    // Bits 9 to 12 select S, T, R and Q. For T of unit 2 the eye plane goes to register 148 and
    // the object plane to 180.
    if (!(flags & (0x200u << c))) continue;
    writeReg(s, kFfeRegEyePlanes + 8 * c + unit, g[c].eyePlane);
    writeReg(s, kFfeRegObjectPlanes + 8 * c + unit, g[c].objectPlane);
  }
}

void ffeUploadTextureMatrix(GlContext* gc, FfeVertexState* s, uint32_t unit) {
  if (unit >= 8) return;
  const MatrixRecord* top = gc->transform.texture[unit].top;
  // An identity matrix is not sent, so the unit's four registers keep their earlier rows and do
  // not hold an identity.
  if (!top || top->matrix.kind == MK_IDENTITY) return;
  writeMatrixRows(s, kFfeRegTextureMatrices + 4 * unit, top->matrix.m);
}

void ffeUploadFogLinearConstants(GlContext* gc, FfeVertexState* s) {
  const float density = gc->fogDensity;
  // 1.442695 is 1 / ln 2, which lets an exponential to base e be evaluated as a power of two. The
  // y and w set here apply when start and end are equal: they avoid the division by zero and make
  // the linear term a constant 1.
  float v[4] = {density * 1.442695f, 1.0f, density, 0.0f};
  if (gc->fogEnd != gc->fogStart) {
    const float scale = 1.0f / (gc->fogEnd - gc->fogStart);
    // Linear fog (end - z) / (end - start) becomes y - z * w. With start 10 and end 50, w is 0.025
    // and y is 1.25, so distance 30 gives 0.5.
    v[1] = gc->fogEnd * scale;
    v[3] = scale;
  }
  writeReg(s, kFfeRegFog, v);
}

void ffeUploadDepthScaleConstant(GlContext* gc, FfeVertexState* s) {
  // Depends on the current key: unless bit 0 of word 6 is set, the register is left as it is.
  if (!(s->key.words[6] & 1u)) return;
  const float v[4] = {0, 0, gc->polygonOffsetUnits / 65535.0f, 0};
  writeReg(s, kFfeRegDepthScale, v, 0x4);
}

void ffeUploadCurrentAttributes(GlContext* gc, FfeVertexState* s) { ffeUploadCurrentAttributeBits(gc, s, s->key.words[5]); }

void ffeUploadCurrentAttributeBits(GlContext* gc, FfeVertexState* s, uint32_t w5) {
  // 0x400000 is bit 22, the lowest constant-attribute bit; a smaller word has none of them set.
  if (w5 < 0x400000u) return;
  if (w5 & (1u << 22)) writeRegIfChanged(s, kFfeRegCurrentNormal, gc->currentNormal, 0x7);
  if (w5 & (1u << 23)) writeRegIfChanged(s, kFfeRegCurrentColor, gc->currentColor);
  if (w5 & (1u << 24)) writeRegIfChanged(s, kFfeRegCurrentSecondaryColor, gc->currentSecondaryColor);
  // Only units 0-3 have a bit, 28 to 31, and a current-coordinate register.
  for (uint32_t u = 0; u < 4; ++u)
    if (w5 & (1u << (28 + u))) writeRegIfChanged(s, kFfeRegCurrentTexCoords + u, gc->currentTexCoords[u]);
}

// Recomputes the marked groups from the GL state, not from the constant store, so the order of the
// blocks does not matter. It belongs after the upload routines that set the marks.
void ffeUploadDirtyConstants(GlContext* gc, FfeVertexState* s) {
  const uint32_t g = s->groupDirty;
  const LightingState& L = gc->lighting;
  MatrixRecord* top = gc->transform.modelview.top;
  if ((g & kFfeGroupModelViewProjection) && top) writeMatrixRows(s, kFfeRegModelViewProjection, top->composite.m);
  float v[4];
  if (g & kFfeGroupFrontAmbientProduct) {
    rgbProduct(L.front.ambient, L.modelAmbient, v);
    writeReg(s, kFfeRegFrontAmbientProduct, v, 0x7);
  }
  if (g & kFfeGroupFrontBaseColor) {
    rgbProduct(L.front.ambient, L.modelAmbient, v);
    // Base colour is material ambient times model ambient plus emission: 0.2 * 0.5 + 0.1 gives
    // 0.2.
    for (int c = 0; c < 3; ++c) v[c] += L.front.emission[c];
    writeReg(s, kFfeRegFrontBaseColor, v, 0x7);
  }
  if (g & kFfeGroupBackAmbientProduct) {
    rgbProduct(L.back.ambient, L.modelAmbient, v);
    writeReg(s, kFfeRegBackAmbientProduct, v, 0x7);
  }
  if (g & kFfeGroupBackBaseColor) {
    rgbProduct(L.back.ambient, L.modelAmbient, v);
    for (int c = 0; c < 3; ++c) v[c] += L.back.emission[c];
    writeReg(s, kFfeRegBackBaseColor, v, 0x7);
  }
  if (g & kFfeGroupLightProducts) {
    for (uint32_t p = 0; p < 6; ++p) {
      const uint32_t mask = s->lightProductDirty[p] & s->activeLightMask;
      const MaterialRecord& m = p < 3 ? L.front : L.back;
      for (uint32_t i = 0; i < 8; ++i) {
        // A light with slot -1 has never been placed and has no register to receive a product.
        if (!(mask >> i & 1u) || s->lightSlot[i] < 0) continue;
        const LightRecord& l = L.lights[i];
        switch (p % 3) {
          case 0: rgbProduct(l.ambient, m.ambient, v); break;
          case 1: rgbProduct(l.diffuse, m.diffuse, v); break;
          default: rgbProduct(l.specular, m.specular, v); break;
        }
        // Eight registers per product, front before back: p = 4, back diffuse, in slot 2 is
        // register 66 + 32 + 2 = 100.
        writeReg(s, kFfeRegLightProducts + 8 * p + static_cast<uint32_t>(s->lightSlot[i]), v, 0x7);
      }
    }
  }
  if ((g & kFfeGroupNormalMatrix) && top) {
    // The inverse is computed only when a normal matrix is wanted and is kept in the matrix
    // record, so later uploads of the same matrix reuse it.
    if (top->inverseStale && gc->transform.matrixInvert) {
      gc->transform.matrixInvert(&top->inverseTranspose, &top->matrix);
      top->inverseStale = 0;
    }
    const float* e = top->inverseTranspose.m;
    float scale = 1.0f;
    // Divides by the length of the third column, which undoes a uniform scale: a modelview scale
    // of 2 leaves 0.5 in the inverse transpose, and the factor 2 restores unit length.
    if (gc->enables.rescaleNormal) scale = 1.0f / std::sqrt(e[8] * e[8] + e[9] * e[9] + e[10] * e[10]);
    for (uint32_t i = 0; i < 3; ++i) {
      const float row[4] = {e[i] * scale, e[4 + i] * scale, e[8 + i] * scale, 0.0f};
      writeReg(s, kFfeRegNormalMatrix + i, row, 0x7);
    }
  }
  s->groupDirty = 0;
}

// Light constants and current attributes are not included, and the derived registers are only
// marked; ffeUploadDirtyConstants must still run before they hold values.
void ffeUploadAllConstants(GlContext* gc, FfeVertexState* s) {
  // No other routine here writes this register, so the programs' fixed literals depend on this
  // call.
  const float literals[4] = {0.0f, 0.5f, 1.0f, -1.0f};
  writeReg(s, kFfeRegLiterals, literals);
  ffeUploadModelViewMatrix(gc, s);
  s->groupDirty |= kFfeGroupModelViewProjection;
  ffeUploadPointParams(gc, s, ~0u);
  ffeUploadMaterialConstants(gc, s, ~0u);
  ffeUploadBackMaterialConstants(gc, s, ~0u);
  ffeUploadC33Vector(gc, s);
  ffeUploadFogLinearConstants(gc, s);
  ffeUploadDepthScaleConstant(gc, s);
  for (uint32_t u = 0; u < 8; ++u) {
    // 0x1E00 is bits 9 to 12, all four coordinates.
    ffeUploadTexGenPlanes(gc, s, u, 0x1E00);
    ffeUploadTextureMatrix(gc, s, u);
  }
}

}  // namespace zticd
