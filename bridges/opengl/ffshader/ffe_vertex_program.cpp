// The generated fixed-function vertex program: declarations, the position,
// normal and eye-space transforms, point size, fog coordinate, texture
// coordinates with their generation and matrices, and the colour outputs;
// the pass-through programs; and the selection of a cached program.
#include "ffshader/ffe_vertex_program.h"

#include <cstring>

#include "context/gl_context.h"
#include "ffshader/ffe_vertex_constants.h"
#include "ffshader/ffe_vertex_key.h"
#include "ffshader/hwp_shaders.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"

namespace zticd {

namespace {

// Writes Direct3D 9 style vertex shader tokens from the state's key and has them compiled into a
// cache entry. computeNeeds first decides which eye-space values are wanted; generate then emits
// declarations, transforms, point size, fog, texture coordinates and colours in that order. The
// parts share temporaries: r0 holds the eye normal, r1 the eye position and r2 the clip position
// until texture generation reuses it. Registers, flags and the token buffer live in the
// FfeVertexState, so one program must be finished before the next is started. A pass-through key
// kind replaces all this with plain moves.
constexpr uint32_t kSwX = 0x00, kSwY = 0x55, kSwZ = 0xAA, kSwW = 0xFF;
constexpr uint32_t kSwXxzx = 0x20;
constexpr uint32_t kX = 1, kY = 2, kZ = 4, kW = 8, kXyz = 7, kAll = 0xF;
// The application-profile feature that takes constant attributes as inputs.
constexpr uint32_t kFeatureNoConstantAttributes = 0x800000;

// Bits of the needs word.
enum : uint32_t {
  // These bits tell generate which of r0 and r1 to fill and how far. Code that reads a further
  // component of either register must raise a matching bit in computeNeeds, or it reads an
  // unwritten temporary.
  kNeedEyeLighting = 0x1,
  kNeedPointAttenuation = 0x4,
  kNeedEyeGeneration = 0x8,
  kNeedNormalLighting = 0x10,
  kNeedNormalGeneration = 0x20,
  kNeedDepthFog = 0x400,
  kNeedEyeW = 0x800,
  kNeedClipOutput = 0x1000,
};

// Attribute-map slots of the generator's attributes.
constexpr uint32_t kAttributeSlot[kFfeGeneratorAttributes] = {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// t and r name the same temporaries, t as a destination with a write mask and r as a source with a
// swizzle.
FfeOperand t(uint32_t n, uint32_t mask = kAll) { return ffeDst(kD3d9RegTemp, n, mask); }
FfeOperand r(uint32_t n, uint32_t swizzle = kD3d9SwizzleXyzw, bool negate = false) {
  return ffeSrc(kD3d9RegTemp, n, swizzle, negate);
}
FfeOperand c(uint32_t n, uint32_t swizzle = kD3d9SwizzleXyzw) { return ffeSrc(kD3d9RegConst, n, swizzle); }
FfeOperand v(uint32_t n) { return ffeSrc(kD3d9RegInput, n); }
FfeOperand withSwizzle(FfeOperand o, uint32_t swizzle) {
  o.token = (o.token & ~0xFF0000u) | swizzle << 16;
  return o;
}

// The number of components of a write mask: x, xy, xyz, xyzw; 0 otherwise.
uint32_t maskComponents(uint32_t mask) {
  // A mask with a gap has no size: two given components plus a generated q make 0xB, which returns
  // 0.
  switch (mask) {
    case 0x1: return 1;
    case 0x3: return 2;
    case 0x7: return 3;
    case 0xF: return 4;
    default: return 0;
  }
}

uint32_t sizeField(const FfeVertexKey& k, uint32_t unit) {
  return unit < 6 ? k.words[0] >> (3 * unit) & 7u : k.words[2] >> (16 + 3 * (unit - 6)) & 7u;
}
bool textureMatrixBit(const FfeVertexKey& k, uint32_t unit) {
  return unit < 3 ? (k.words[1] >> (27 + unit) & 1u) : (k.words[2] >> (26 + unit - 3) & 1u);
}
// The generation mode of coordinate c (0 S .. 3 Q) in a unit's field.
uint32_t genMode(uint32_t field, uint32_t coord) { return coord < 3 ? field >> (3 * coord) & 7u : field >> 9 & 3u; }

struct Program {
  FfeTokenWriter w;
  FfeVertexState* s;
  HwContext* hw;
};

// The attribute must have been declared before this call. Until then generate leaves its register
// at -1, which the cast turns into a huge register number.
FfeOperand attribute(const Program& p, uint32_t a) {
  return ffeSrc(p.s->inputType[a], static_cast<uint32_t>(p.s->inputRegister[a]));
}

uint32_t computeNeeds(const FfeVertexKey& k) {
  uint32_t needs = 0;
  uint32_t lights = 0, positional = 0;
  for (uint32_t kind = 0; kind < 8; ++kind) {
    const uint32_t n = ffeKeyLightCount(&k, kind);
    lights += n;
    if (kind & 1u) positional += n;
  }
  // Directional lights seen by an infinite viewer need only the normal. A local viewer or a
  // positional light needs the vertex's eye position as well.
  if (lights) {
    needs |= kNeedNormalLighting;
    if ((k.words[0] >> 26 & 1u) || positional) needs |= kNeedEyeLighting;
  }
  if (k.words[1] >> 31) needs |= kNeedPointAttenuation;
  if ((k.words[0] >> 30 & 1u) && (k.words[0] >> 28 & 3u) == 2) needs |= kNeedDepthFog;
  for (uint32_t u = 0; u < 8; ++u) {
    // Units without an output are skipped, so generation codes left in their fields cost no
    // instructions.
    if (!(k.words[5] >> (13 + u) & 1u)) continue;
    const uint32_t field = ffeTexGenField(&k, u);
    for (uint32_t coord = 0; coord < 4; ++coord) {
      switch (genMode(field, coord)) {
        case 2: needs |= kNeedEyeGeneration | kNeedEyeW; break;
        case 5: needs |= kNeedNormalGeneration; break;
        case 3:
        case 4: needs |= kNeedEyeGeneration | kNeedNormalGeneration; break;
        default: break;
      }
    }
  }
  if (k.words[5] >> 21 & 1u) needs |= kNeedClipOutput;
  return needs;
}

// The distance vector r4 = (1, d, d², 1/d) of the eye position.
void distanceVector(Program& p) {
  // dst builds (1, a.y * b.y, a.z, b.w). For the eye position (0, 3, 4), r4.yz is 25 and r5.yw is
  // 0.2, which gives (1, 5, 25, 0.2). Both r4 and r5 are overwritten.
  ffeWriteOp2(&p.w, kD3d9OpDp3, t(4, kY | kZ), r(1), r(1));
  ffeWriteOp1(&p.w, kD3d9OpRsq, t(5, kY | kW), r(4, kSwY));
  ffeWriteOp2(&p.w, kD3d9OpDst, t(4), r(4), r(5));
}

void texCoords(Program& p, uint32_t unit, const FfeVertexKey& k) {
  const FfeOperand src = attribute(p, kFfeAttrTexCoord0 + unit);
  const uint32_t field = ffeTexGenField(&k, unit);
  uint32_t genMask = 0;
  for (uint32_t coord = 0; coord < 4; ++coord)
    if (genMode(field, coord)) genMask |= 1u << coord;
  const bool matrix = textureMatrixBit(k, unit);
  uint32_t mask = kAll;
  // A matrix mixes all four components, so the size narrows the mask only without one. Size 0 also
  // ends up as the full mask.
  if (!matrix) {
    const uint32_t size = sizeField(k, unit);
    mask = size == 1 ? 0x1u : size == 2 ? 0x3u : size == 3 ? 0x7u : 0xFu;
  }
  const FfeOperand out = ffeDst(kD3d9RegTexCoordOut, unit, kAll);
  const uint32_t matrixBase = kFfeRegTextureMatrices + 4 * unit;
  uint32_t written;
  if (!genMask && !matrix) {
    ffeWriteOp1(&p.w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, unit, mask), src);
    written = mask;
  } else if (!genMask) {
    ffeWriteOp1(&p.w, kD3d9OpMov, t(3), src);
    ffeWriteOp2(&p.w, kD3d9OpM4x4, t(4), r(3), c(matrixBase));
    ffeWriteOp1(&p.w, kD3d9OpMov, out, r(4));
    written = kAll;
  } else {
    for (uint32_t coord = 0; coord < 4; ++coord) {
      const uint32_t mode = genMode(field, coord);
      if (!mode) continue;
      // Computes u - 2(u.n)n, with u the unit vector to the vertex and n the eye normal in r0. For
      // u = (0, 0, -1) and n = (0, 0, 1) the dot product -1 doubles to -2 and r2 becomes (0, 0,
      // 1). The flag lets later coordinates and units reuse r2.
      if ((mode == 3 || mode == 4) && !p.s->reflectionDone) {
        distanceVector(p);
        ffeWriteOp2(&p.w, kD3d9OpMul, t(2, kXyz), r(1), r(4, kSwW));
        ffeWriteOp2(&p.w, kD3d9OpDp3, t(2, kW), r(2), r(0));
        ffeWriteOp2(&p.w, kD3d9OpAdd, t(2, kW), r(2, kSwW), r(2, kSwW));
        ffeWriteOp3(&p.w, kD3d9OpMad, t(2, kXyz), r(2, kSwW, true), r(0), r(2));
        p.s->reflectionDone = 1;
      }
      // r2.w becomes the sphere-map factor 1/m. With 0, 0.5 and 1 in x, y and z of the literal
      // register, the reflection (0, 0, 1) gives r6 = (0, 0, 2), a square of 4, a root factor of
      // 0.5 and so 0.25. This must follow the reflection step, which uses r2.w as scratch.
      if (mode == 3 && !p.s->sphereScaleDone) {
        ffeWriteOp2(&p.w, kD3d9OpAdd, t(6, kXyz), r(2), c(kFfeRegLiterals, kSwXxzx));
        ffeWriteOp2(&p.w, kD3d9OpDp3, t(2, kW), r(6), r(6));
        ffeWriteOp1(&p.w, kD3d9OpRsq, t(2, kW), r(2, kSwW));
        ffeWriteOp2(&p.w, kD3d9OpMul, t(2, kW), r(2, kSwW), c(kFfeRegLiterals, kSwY));
        p.s->sphereScaleDone = 1;
      }
      const FfeOperand d = t(3, 1u << coord);
      switch (mode) {
        // Planes are grouped by coordinate, then by unit: T of unit 2 reads c180 here and c148 for
        // eye linear. Object planes follow directly on the 32 eye planes.
        case 1: ffeWriteOp2(&p.w, kD3d9OpDp4, d, c(170 + 8 * coord + unit), v(0)); break;
        case 2: ffeWriteOp2(&p.w, kD3d9OpDp4, d, c(138 + 8 * coord + unit), r(1)); break;
        case 3: ffeWriteOp3(&p.w, kD3d9OpMad, d, r(2), r(2, kSwW), c(kFfeRegLiterals, kSwY)); break;
        case 4: ffeWriteOp1(&p.w, kD3d9OpMov, d, r(2)); break;
        default: ffeWriteOp1(&p.w, kD3d9OpMov, d, r(0)); break;
      }
    }
    // Components that are not generated come from the attribute. With two components and S
    // generated, the mask is 3 and only y is copied.
    const uint32_t rest = mask & ~genMask;
    if (rest) ffeWriteOp1(&p.w, kD3d9OpMov, t(3, rest), src);
    if (matrix) {
      ffeWriteOp2(&p.w, kD3d9OpM4x4, t(4), r(3), c(matrixBase));
      ffeWriteOp1(&p.w, kD3d9OpMov, out, r(4));
      written = kAll;
    } else {
      written = mask | genMask;
      ffeWriteOp1(&p.w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, unit, written), r(3));
    }
  }
  // Each unit adds three bits, so three components on unit 1 add 0x18. The word must be zero
  // before the first unit, which generate sees to.
  p.s->texCoordSizeWord |= maskComponents(written) << (3 * unit);
}

// Declares attribute a as the next input register, or takes constant
// register `constant` for it.
void declare(Program& p, uint32_t* next, uint32_t a, uint32_t usage, uint32_t index, bool constant,
             uint32_t constantRegister) {
  // A constant attribute takes no input register and does not advance next, so the declared inputs
  // stay numbered without gaps.
  if (constant) {
    p.s->inputRegister[a] = static_cast<int32_t>(constantRegister);
    p.s->inputType[a] = kD3d9RegConst;
    return;
  }
  ffeWriteInputDeclaration(&p.w, usage, index, *next);
  p.s->inputRegister[a] = static_cast<int32_t>(*next);
  p.s->inputType[a] = kD3d9RegInput;
  ++*next;
}

uint32_t generate(Program& p, FfeCacheEntry* entry) {
  FfeVertexState* s = p.s;
  const FfeVertexKey& k = s->key;
  const uint32_t w0 = k.words[0], w1 = k.words[1], w2 = k.words[2], w5 = k.words[5], w6 = k.words[6];
  s->needs = computeNeeds(k);
  const uint32_t needs = s->needs;
  // Bit 0 stands for the normal, 1 for the colour, 2 for the secondary colour and 6-9 for texture
  // sets 0-3. With the profile feature set they are all declared as inputs.
  const uint32_t constants = (p.hw->featureFlags & kFeatureNoConstantAttributes) ? 0u : w5 >> 22;
  const bool lighting = w0 >> 31;
  for (uint32_t a = 0; a < kFfeGeneratorAttributes; ++a) {
    s->inputRegister[a] = -1;
    s->inputType[a] = 0;
  }
  s->reflectionDone = s->sphereScaleDone = 0;
  ffeBeginTokenProgram(&p.w, s->tokenBuffer, kFfeTokenCapacity, kD3d9VertexVersion20);
  // Declarations.
  uint32_t next = 0;
  // The position has to be declared first, because the transforms read it as v0 directly.
  declare(p, &next, kFfeAttrPosition, kD3d9UsagePosition, 0, false, 0);
  if (!lighting || (w0 >> 18 & 0x3Fu))
    declare(p, &next, kFfeAttrColor, kD3d9UsageColor, 0, constants >> 1 & 1u, kFfeRegCurrentColor);
  if (needs & (kNeedNormalLighting | kNeedNormalGeneration))
    declare(p, &next, kFfeAttrNormal, kD3d9UsageNormal, 0, constants & 1u, kFfeRegCurrentNormal);
  if (w2 >> 25 & 1u)
    declare(p, &next, kFfeAttrSecondaryColor, kD3d9UsageColor, 1, constants >> 2 & 1u,
            kFfeRegCurrentSecondaryColor);
  const uint32_t fogSource = w0 >> 28 & 3u;
  if ((w0 >> 30 & 1u) && fogSource == 1) declare(p, &next, kFfeAttrFog, kD3d9UsageFog, 0, false, 0);
  if ((w1 >> 30 & 1u) && (w6 >> 1 & 1u)) declare(p, &next, kFfeAttrPointSize, kD3d9UsagePointSize, 0, false, 0);
  else declare(p, &next, kFfeAttrPointSize, 0, 0, true, kFfeRegPointSize);
  for (uint32_t u = 0; u < 8; ++u)
    if (w5 >> (13 + u) & 1u)
      declare(p, &next, kFfeAttrTexCoord0 + u, kD3d9UsageTexCoord, u, u < 4 && (constants >> (6 + u) & 1u),
              kFfeRegCurrentTexCoords + u);
  for (uint32_t slot = 0; slot < 32; ++slot) entry->attributeMap[slot] = -1;
  for (uint32_t a = 0; a < kFfeGeneratorAttributes; ++a)
    if (s->inputType[a] == kD3d9RegInput) entry->attributeMap[kAttributeSlot[a]] = s->inputRegister[a];
  // Loop counters of the kinds with more than four lights.
  uint32_t loops = 0;
  // Loop constants are numbered in ascending order of kind. As the key builders count at most
  // eight lights, no more than one kind can exceed four.
  for (uint32_t kind = 0; kind < 8; ++kind) {
    const uint32_t n = ffeKeyLightCount(&k, kind);
    if (n > 4) ffeWriteIntegerConstant(&p.w, loops++, static_cast<int32_t>(n), 0, 1);
  }
  // The transforms.
  if (needs & kNeedClipOutput) {
    ffeWriteOp2(&p.w, kD3d9OpM4x4, t(1), v(0), c(4));
    ffeWriteOp1(&p.w, kD3d9OpMov, ffeDst(kD3d9RegRastOut, kD3d9RastEyePosition), r(1));
  } else if (needs & (kNeedEyeLighting | kNeedPointAttenuation | kNeedEyeGeneration)) {
    ffeWriteOp2(&p.w, kD3d9OpM4x3, t(1, kXyz), v(0), c(4));
  } else if (needs & kNeedDepthFog) {
    // Fog alone needs just z and w of the eye position, from the third and fourth rows of the
    // matrix at c4. r1.xy stays unwritten on this path.
    ffeWriteOp2(&p.w, kD3d9OpDp4, t(1, kZ), v(0), c(6));
    ffeWriteOp2(&p.w, kD3d9OpDp4, t(1, kW), v(0), c(7));
    ffeWriteOp1(&p.w, kD3d9OpRcp, t(1, kW), r(1));
    ffeWriteOp2(&p.w, kD3d9OpMul, t(1, kZ), r(1, kSwZ), r(1, kSwW));
  }
  if ((needs & kNeedEyeW) && !(needs & kNeedClipOutput)) ffeWriteOp2(&p.w, kD3d9OpDp4, t(1, kW), v(0), c(7));
  ffeWriteOp2(&p.w, kD3d9OpM4x4, t(2), v(0), c(8));
  if (needs & (kNeedNormalLighting | kNeedNormalGeneration)) {
    ffeWriteOp2(&p.w, kD3d9OpM3x3, t(0, kXyz), attribute(p, kFfeAttrNormal), c(12));
    if (w2 >> 31) {
      ffeWriteOp2(&p.w, kD3d9OpDp3, t(0, kW), r(0), r(0));
      ffeWriteOp1(&p.w, kD3d9OpRsq, t(0, kW), r(0, kSwW));
      ffeWriteOp2(&p.w, kD3d9OpMul, t(0, kXyz), r(0), r(0, kSwW));
    }
  }
  const FfeOperand position = ffeDst(kD3d9RegRastOut, kD3d9RastPosition);
  // The output is written before the texture coordinates, as reflection reuses r2.
  ffeWriteOp1(&p.w, kD3d9OpMov, position, r(2));
  if (w6 & 1u) {
    ffeWriteOp1(&p.w, kD3d9OpMov, t(2), ffeSrc(kD3d9RegRastOut, kD3d9RastPosition));
    // The offset is multiplied by w so that the later division by w leaves it constant: with a
    // scale of 0.001 and w = 4, z grows by 0.004, which is 0.001 after the division. r2.x is only
    // scratch by now.
    ffeWriteOp2(&p.w, kD3d9OpMul, t(2, kX), c(kFfeRegDepthScale, kSwZ), r(2, kSwW));
    ffeWriteOp2(&p.w, kD3d9OpAdd, t(2, kZ), r(2, kSwZ), r(2, kSwX));
    ffeWriteOp1(&p.w, kD3d9OpMov, ffeDst(kD3d9RegRastOut, kD3d9RastPosition, kZ), r(2, kSwZ));
  }
  // The point size.
  if (w1 >> 30 & 1u) {
    const FfeOperand size = withSwizzle(attribute(p, kFfeAttrPointSize), kSwX);
    const FfeOperand out = ffeDst(kD3d9RegRastOut, kD3d9RastPointSize, kX);
    if (w1 >> 31) {
      distanceVector(p);
      // Size is divided by the root of a + b * d + c * d², the dot product of c17 with (1, d, d²).
      // With (0, 0, 1) in c17 and d = 5, a size of 10 becomes 10 * 0.2 = 2.
      ffeWriteOp2(&p.w, kD3d9OpDp3, t(3, kW), r(4), c(17));
      ffeWriteOp1(&p.w, kD3d9OpRsq, t(3, kW), r(3, kSwW));
      ffeWriteOp2(&p.w, kD3d9OpMul, out, size, r(3, kSwW));
    } else {
      ffeWriteOp1(&p.w, kD3d9OpMov, out, size);
    }
  }
  // The fog coordinate.
  if (w0 >> 30 & 1u) {
    const FfeOperand out = ffeDst(kD3d9RegFogOut, 0, kX);
    if (fogSource == 1) ffeWriteOp1(&p.w, kD3d9OpMov, out, attribute(p, kFfeAttrFog));
    else if (fogSource == 2) ffeWriteOp1(&p.w, kD3d9OpMov, out, r(1, kSwZ));
  }
  // The texture coordinates.
  s->texCoordSizeWord = 0;
  for (uint32_t u = 0; u < 8; ++u)
    if (w5 >> (13 + u) & 1u) texCoords(p, u, k);
  // The colours.
  if (lighting) {
    ffeLightingGenerator(p.hw, &p.w);
  } else {
    ffeWriteOp1(&p.w, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, 0, kAll, true), attribute(p, kFfeAttrColor));
    if (w2 >> 25 & 1u)
      ffeWriteOp1(&p.w, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, 1, kAll, true), attribute(p, kFfeAttrSecondaryColor));
  }
  return ffeEndTokenProgram(&p.w);
}

}  // namespace

void ffeGeneratePassThrough(FfeCacheEntry* entry, FfeVertexState* s, uint32_t* length) {
  for (int32_t& slot : entry->attributeMap) slot = -1;
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, s->tokenBuffer, kFfeTokenCapacity, kD3d9VertexVersion20);
  const uint32_t key = s->passThroughKey;
  const FfeOperand position = ffeDst(kD3d9RegRastOut, kD3d9RastPosition);
  // The tests run in order, so bit 0 wins over the others. The second form needs bit 1 without bit
  // 2, and the full copy needs bit 3 with bits 0-2 clear. Each form must keep its declarations,
  // moves and attribute map on the same register numbers.
  if (key & 0x1u) {
    ffeWriteInputDeclaration(&w, kD3d9UsagePosition, 0, 0);
    ffeWriteInputDeclaration(&w, kD3d9UsageTexCoord, 0, 1);
    ffeWriteInputDeclaration(&w, kD3d9UsageTexCoord, 1, 2);
    ffeWriteOp1(&w, kD3d9OpMov, position, v(0));
    ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, 0, 0x3), v(1));
    ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, 1, 0x3), v(2));
    entry->attributeMap[0] = 0;
    entry->attributeMap[8] = 1;
    entry->attributeMap[9] = 2;
    // Two components for each of two units: 2 | 2 << 3.
    s->texCoordSizeWord = 0x12;
  } else if ((key & 0x6u) == 0x2u) {
    ffeWriteInputDeclaration(&w, kD3d9UsagePosition, 0, 0);
    ffeWriteInputDeclaration(&w, kD3d9UsageTexCoord, 0, 1);
    ffeWriteOp1(&w, kD3d9OpMov, position, v(0));
    ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, 0, 0x3), v(1));
    entry->attributeMap[0] = 0;
    entry->attributeMap[8] = 1;
    s->texCoordSizeWord = 0x2;
  } else if ((key & 0xFu) == 0x8u) {
    ffeWriteInputDeclaration(&w, kD3d9UsagePosition, 0, 0);
    ffeWriteInputDeclaration(&w, kD3d9UsagePointSize, 0, 1);
    for (uint32_t i = 0; i < 4; ++i) ffeWriteInputDeclaration(&w, kD3d9UsageColor, i, 2 + i);
    for (uint32_t u = 0; u < 8; ++u) ffeWriteInputDeclaration(&w, kD3d9UsageTexCoord, u, 6 + u);
    ffeWriteInputDeclaration(&w, kD3d9UsageFog, 0, 14);
    ffeWriteOp1(&w, kD3d9OpMov, position, v(0));
    ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegRastOut, kD3d9RastPointSize, kX), v(1));
    for (uint32_t i = 0; i < 4; ++i) ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, i, kAll, true), v(2 + i));
    for (uint32_t u = 0; u < 8; ++u) ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, u), v(6 + u));
    ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegFogOut, 0, kX), v(14));
    entry->attributeMap[0] = 0;
    entry->attributeMap[32] = 1;
    entry->attributeMap[3] = 2;
    entry->attributeMap[4] = 3;
    entry->attributeMap[33] = 4;
    entry->attributeMap[34] = 5;
    for (uint32_t u = 0; u < 8; ++u) entry->attributeMap[8 + u] = static_cast<int32_t>(6 + u);
    entry->attributeMap[5] = 14;
    // Four components in each of the eight three-bit fields.
    s->texCoordSizeWord = 0x924924;
  }
  *length = ffeEndTokenProgram(&w);
}

// The token program of the state's key, written into the state's buffer;
// its length in dwords.
static uint32_t generateTokens(FfeVertexState* s, HwContext* hw, FfeCacheEntry* entry) {
  std::memset(s->tokenBuffer, 0, kFfeTokenBufferBytes);
  uint32_t count = 0;
  if (s->keyKind == 1) {
    ffeGeneratePassThrough(entry, s, &count);
  } else {
    Program p{{}, s, hw};
    count = generate(p, entry);
  }
  return count;
}

// The result is true even when no shader was made, so success has to be read from entry->shader.
bool ffeBuildVertexShader(GlContext* gc, HwContext* hw, FfeCacheEntry* entry) {
  FfeVertexState* s = &hw->ffeVertex;
  if (!s->tokenBuffer) return true;  // the context could not allocate its buffer
  const uint32_t count = generateTokens(s, hw, entry);
  ffeStoreEntryKey(s, entry);
  entry->texCoordSizes = s->texCoordSizeWord;
  if (hwSettings.ZTGDW_OGL_ENABLEFFSHADERCACHE && count) {
    // A failed allocation only drops the kept copy; the shader is still created from the state's
    // buffer.
    entry->tokens = static_cast<uint32_t*>(gc->services.alloc(gc, count * 4));
    if (entry->tokens) {
      std::memcpy(entry->tokens, s->tokenBuffer, count * 4);
      entry->tokenBytes = count * 4;
    }
  }
  // A record whose compile failed is given back: the entry keeps no shader.
  if (!hwpCreateVertexShader(hw, s->tokenBuffer, count, &entry->shader) && entry->shader) {
    hwpDestroyShader(entry->shader, hw);
    entry->shader = nullptr;
  }
  return true;
}

// Generates the tokens again from the state's current key, so that key must still be the one the
// entry was built for. Unlike ffeBuildVertexShader it reports failure, and then leaves
// unclampedShader null.
bool ffeBuildUnclampedVertexShader(HwContext* hw, FfeCacheEntry* entry) {
  FfeVertexState* s = &hw->ffeVertex;
  if (!s->tokenBuffer) return false;
  const uint32_t count = generateTokens(s, hw, entry);
  if (hwpCreateUnclampedVertexShader(hw, s->tokenBuffer, count, &entry->unclampedShader)) return true;
  if (entry->unclampedShader) hwpDestroyShader(entry->unclampedShader, hw);
  entry->unclampedShader = nullptr;
  return false;
}

}  // namespace zticd
