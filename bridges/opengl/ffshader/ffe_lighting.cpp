// The lighting section of the generated fixed-function vertex program: the
// GL lighting equation for the counted lights of each kind, for the front
// faces, the back faces or both, ending in the colour outputs.
#include "ffshader/ffe_vertex_program.h"

#include "ffshader/ffe_vertex_key.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

constexpr uint32_t kSwX = 0x00, kSwY = 0x55, kSwZ = 0xAA, kSwW = 0xFF;
constexpr uint32_t kSwXxxz = 0x80;  // (0, 0, 0, 1) from c18
constexpr uint32_t kSwXxzx = 0x20;  // (0, 0, 1, 0) from c18
constexpr uint32_t kX = 1, kY = 2, kZ = 4, kW = 8, kXyz = 7, kAll = 0xF;

FfeOperand t(uint32_t n, uint32_t mask = kAll) { return ffeDst(kD3d9RegTemp, n, mask); }
FfeOperand r(uint32_t n, uint32_t swizzle = kD3d9SwizzleXyzw, bool negate = false) {
  return ffeSrc(kD3d9RegTemp, n, swizzle, negate);
}
FfeOperand c(uint32_t n, uint32_t swizzle = kD3d9SwizzleXyzw, bool negate = false) {
  return ffeSrc(kD3d9RegConst, n, swizzle, negate);
}

// The registers one face reads.
struct Face {
  uint32_t diffuseAlpha, emission, shininess, ambientProduct, baseColor;
  uint32_t ambientBase, diffuseBase, specularBase;
  bool negateNormal;
  uint32_t mode;
  uint32_t primary, secondary;
};

struct Section {
  FfeTokenWriter* w;
  const FfeVertexState* s;
  FfeOperand color;  // COL: the colour input or c238
  bool localViewer;
  bool separate;
  bool specular;
};

// A light register: c(base + slot), or c[aL + base + first] inside a loop.
struct LightReg {
  bool loop;
  uint32_t slot;
  FfeOperand operator()(uint32_t base, uint32_t swizzle = kD3d9SwizzleXyzw, bool negate = false) const {
    return loop ? ffeSrcLoopConst(base + slot, swizzle, negate) : c(base + slot, swizzle, negate);
  }
};

void op1(Section& x, uint32_t opcode, FfeOperand d, FfeOperand a) { ffeWriteOp1(x.w, opcode, d, a); }
void op2(Section& x, uint32_t opcode, FfeOperand d, FfeOperand a, FfeOperand b) { ffeWriteOp2(x.w, opcode, d, a, b); }
void op3(Section& x, uint32_t opcode, FfeOperand d, FfeOperand a, FfeOperand b, FfeOperand e) {
  ffeWriteOp3(x.w, opcode, d, a, b, e);
}

void lightCode(Section& x, const Face& f, uint32_t kind, const LightReg& L) {
  const FfeOperand n = r(0, kD3d9SwizzleXyzw, f.negateNormal);
  const bool positional = kind & 1u, spot = kind & 2u, specular = kind & 4u;
  // 1. The light vector r2 (and r0.w the attenuation of a positional light).
  if (!positional) {
    op1(x, kD3d9OpMov, t(2, kXyz), L(34));
  } else {
    op2(x, kD3d9OpAdd, t(2), L(34), r(1, kD3d9SwizzleXyzw, true));
    op2(x, kD3d9OpDp3, t(5, kY | kZ), r(2), r(2));
    op1(x, kD3d9OpRsq, t(6, kY | kW), r(5, kSwY));
    op2(x, kD3d9OpDst, t(5), r(5), r(6));
    op2(x, kD3d9OpDp3, t(6, kW), r(5), L(42));
    op2(x, kD3d9OpMul, t(2, kXyz), r(2), r(5, kSwW));
    op1(x, kD3d9OpRcp, t(0, kW), r(6, kSwW));
  }
  // 2. The spot factor.
  if (spot) {
    op2(x, kD3d9OpDp3, t(5, kY), r(2, kD3d9SwizzleXyzw, true), L(50));
    op2(x, kD3d9OpAdd, t(5, kX), r(5, kSwY), L(50, kSwW, true));
    op1(x, kD3d9OpMov, t(5, kW), L(42, kSwW));
    op1(x, kD3d9OpSpotFactor, t(5, kZ), r(5));
    if (!positional) op1(x, kD3d9OpMov, t(0, kW), r(5, kSwZ));
    else op2(x, kD3d9OpMul, t(0, kW), r(0, kSwW), r(5, kSwZ));
  }
  // 3. The diffuse (and specular) factors.
  if (!specular) {
    op2(x, kD3d9OpDp3, t(2, kX), r(2), n);
    op2(x, kD3d9OpMax, t(2, kY), r(2, kSwX), c(18, kSwX));
  } else {
    if (x.localViewer) {
      op2(x, kD3d9OpDp3, t(6, kY | kZ), r(1), r(1));
      op1(x, kD3d9OpRsq, t(5, kY | kW), r(6, kSwY));
      op2(x, kD3d9OpDst, t(5), r(6), r(5));
      op3(x, kD3d9OpMad, t(6, kXyz), r(1, kD3d9SwizzleXyzw, true), r(5, kSwW), r(2));
      op2(x, kD3d9OpDp3, t(5, kW), r(6), r(6));
      op1(x, kD3d9OpRsq, t(5, kW), r(5, kSwW));
      op2(x, kD3d9OpMul, t(5, kXyz), r(6), r(5, kSwW));
    } else if (!positional) {
      op1(x, kD3d9OpMov, t(5, kXyz), L(58));
    } else {
      op2(x, kD3d9OpAdd, t(6, kXyz), r(2), c(18, kSwXxzx));
      op2(x, kD3d9OpDp3, t(5, kW), r(6), r(6));
      op1(x, kD3d9OpRsq, t(5, kW), r(5, kSwW));
      op2(x, kD3d9OpMul, t(5, kXyz), r(6), r(5, kSwW));
    }
    op2(x, kD3d9OpDp3, t(2, kX), r(2), n);
    op2(x, kD3d9OpDp3, t(2, kY), r(5), n);
    op1(x, kD3d9OpMov, t(2, kW), c(f.shininess, kSwX));
    op1(x, kD3d9OpLit, t(2), r(2));
  }
  // 4. The ambient and diffuse term r5.
  switch (f.mode) {
    case 5:
      op1(x, kD3d9OpMov, t(5), L(f.ambientBase));
      op3(x, kD3d9OpMad, t(5), L(f.diffuseBase), r(2, kSwY), r(5));
      break;
    case 1:
      op2(x, kD3d9OpMul, t(5), x.color, L(114));
      op3(x, kD3d9OpMad, t(5), L(f.diffuseBase), r(2, kSwY), r(5));
      break;
    case 2:
      op1(x, kD3d9OpMov, t(5), L(f.ambientBase));
      op2(x, kD3d9OpMul, t(6), x.color, L(122));
      op3(x, kD3d9OpMad, t(5), r(6), r(2, kSwY), r(5));
      break;
    case 3:
      op2(x, kD3d9OpMul, t(5), x.color, L(114));
      op2(x, kD3d9OpMul, t(6), x.color, L(122));
      op3(x, kD3d9OpMad, t(5), r(6), r(2, kSwY), r(5));
      break;
    default:  // 0 and 4
      op2(x, kD3d9OpMul, t(5), r(2, kSwY), L(f.diffuseBase));
      op2(x, kD3d9OpAdd, t(5), r(5), L(f.ambientBase));
      break;
  }
  // 5. Accumulate.
  const bool plain = !positional && !spot;
  if (plain) op2(x, kD3d9OpAdd, t(3), r(5), r(3));
  else op3(x, kD3d9OpMad, t(3), r(5), r(0, kSwW), r(3));
  // 6. The specular term.
  if (specular) {
    if (f.mode == 5) {
      op2(x, kD3d9OpMul, t(6), x.color, L(130));
      op2(x, kD3d9OpMul, t(6), r(6), r(2, kSwZ));
    } else {
      op2(x, kD3d9OpMul, t(6), L(f.specularBase), r(2, kSwZ));
    }
    if (plain) op2(x, kD3d9OpAdd, t(4, kXyz), r(6), r(4));
    else op3(x, kD3d9OpMad, t(4, kXyz), r(6), r(0, kSwW), r(4));
  }
}

void faceSection(Section& x, const Face& f) {
  // 1. The start colour.
  if (f.mode == 1 || f.mode == 3) {
    op2(x, kD3d9OpMul, t(3), x.color, c(33));
    op2(x, kD3d9OpAdd, t(3), c(f.emission), r(3));
  } else if (f.mode == 4) {
    op2(x, kD3d9OpAdd, t(3), x.color, c(f.ambientProduct));
  } else {
    op1(x, kD3d9OpMov, t(3), c(f.baseColor));
  }
  // 2. The specular colour.
  if (x.specular) op1(x, kD3d9OpMov, t(4), c(18, x.separate ? kSwXxxz : kSwX));
  // 3. The lights, kind by kind.
  uint32_t first = 0, loops = 0;
  for (uint32_t kind = 0; kind < 8; ++kind) {
    const uint32_t count = ffeKeyLightCount(&x.s->key, kind);
    if (count > 4) {
      ffeWriteLoop(x.w, loops++);
      lightCode(x, f, kind, LightReg{true, first});
      ffeWriteEndLoop(x.w);
    } else {
      for (uint32_t i = 0; i < count; ++i) lightCode(x, f, kind, LightReg{false, first + i});
    }
    first += count;
  }
  // 4. The alpha.
  if (f.mode == 2 || f.mode == 3) {
    FfeOperand alpha = x.color;
    alpha.token = (alpha.token & ~0xFF0000u) | kSwW << 16;
    op1(x, kD3d9OpMov, t(3, kW), alpha);
  } else {
    op1(x, kD3d9OpMov, t(3, kW), c(f.diffuseAlpha, kSwW));
  }
  // 5. The outputs.
  if (x.separate) {
    if (x.specular) op1(x, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, f.secondary, kAll, true), r(4));
    else op1(x, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, f.secondary), c(18, kSwXxxz));
  }
  if (!x.separate && x.specular) op2(x, kD3d9OpAdd, ffeDst(kD3d9RegAttrOut, f.primary, kAll, true), r(3), r(4));
  else op1(x, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, f.primary, kAll, true), r(3));
}

}  // namespace

FfeLightingGenerator ffeLightingGenerator = ffeGenerateLighting;

bool ffeGenerateLighting(HwContext* hw, FfeTokenWriter* writer) {
  const FfeVertexState* s = &hw->ffeVertex;
  const uint32_t w0 = s->key.words[0];
  Section x{writer, s, {}, (w0 >> 26 & 1u) != 0, (w0 >> 27 & 1u) == 0, s->specularLightMask != 0};
  x.color = ffeSrc(s->inputType[kFfeAttrColor] == kD3d9RegConst ? kD3d9RegConst : kD3d9RegInput,
                   static_cast<uint32_t>(s->inputRegister[kFfeAttrColor] < 0 ? 0 : s->inputRegister[kFfeAttrColor]));
  if (w0 >> 24 & 1u) {
    const Face front{19, 21, 23, 24, 25, 66, 74, 82, false, w0 >> 18 & 7u, 0, 1};
    faceSection(x, front);
  }
  if (w0 >> 25 & 1u) {
    const Face back{26, 28, 30, 31, 32, 90, 98, 106, true, w0 >> 21 & 7u, 2, 3};
    faceSection(x, back);
  }
  return true;
}

}  // namespace zticd
