// The fixed-function pixel program generator.
#include "ffshader/ffe_pixel_program.h"

#include "ffshader/ffe_fragment_key.h"
#include "ffshader/ffe_fragment_state.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

// Instruction tokens (the parameter count in bits 24-27).
constexpr uint32_t kMov = 0x02000001;
constexpr uint32_t kAdd = 0x03000002;
constexpr uint32_t kSub = 0x03000003;
constexpr uint32_t kMad = 0x04000004;
constexpr uint32_t kMul = 0x03000005;
constexpr uint32_t kRcp = 0x02000006;
constexpr uint32_t kDp3 = 0x03000008;
constexpr uint32_t kExp = 0x0200000E;
constexpr uint32_t kLrp = 0x04000012;
constexpr uint32_t kDcl = 0x0200001F;
constexpr uint32_t kTexld = 0x03000042;
constexpr uint32_t kTexldProject = 0x03010042;
constexpr uint32_t kTexldCompare = 0x0500006C;
constexpr uint32_t kVersion = 0xFFFF0200;
constexpr uint32_t kEnd = 0x0000FFFF;

// Register tokens without mask or swizzle.
constexpr uint32_t temp(uint32_t n) { return 0x80000000u | n; }
constexpr uint32_t input(uint32_t n) { return 0x90000000u | n; }
constexpr uint32_t constant(uint32_t n) { return 0xA0000000u | n; }
constexpr uint32_t texcoord(uint32_t n) { return 0xB0000000u | n; }
constexpr uint32_t sampler(uint32_t n) { return 0xA0000800u | n; }
constexpr uint32_t kColorOut = 0x80000800u;
constexpr uint32_t kFogCoordinate = 0xD0001000u;  // .x
constexpr uint32_t kR8 = temp(8), kR9 = temp(9), kR10 = temp(10), kR11 = temp(11);

constexpr uint32_t kMaskXyz = 0x7, kMaskW = 0x8, kMaskAll = 0xF;
constexpr uint32_t kXyzw = 0xE4, kXxxx = 0x00, kYyyy = 0x55, kZzzz = 0xAA, kWwww = 0xFF, kXyzx = 0x24;
constexpr uint32_t kPartial = 0x200000, kSaturate = 0x100000;
constexpr uint32_t kModNegate = 1, kModComplement = 6;

constexpr uint32_t dst(uint32_t reg, uint32_t mask, bool saturate = false, uint32_t shift = 0, bool partial = true) {
  return reg | mask << 16 | (saturate ? kSaturate : 0) | (partial ? kPartial : 0) | shift << 24;
}
constexpr uint32_t src(uint32_t reg, uint32_t swizzle = kXyzw, uint32_t modifier = 0) {
  return reg | swizzle << 16 | modifier << 24;
}

struct Out {
  uint32_t* p;
  void put(uint32_t t) { *p++ = t; }
  void op1(uint32_t op, uint32_t d, uint32_t a) {
    put(op), put(d), put(a);
  }
  void op2(uint32_t op, uint32_t d, uint32_t a, uint32_t b) {
    put(op), put(d), put(a), put(b);
  }
  void op3(uint32_t op, uint32_t d, uint32_t a, uint32_t b, uint32_t c) {
    put(op), put(d), put(a), put(b), put(c);
  }
  void dcl(uint32_t usage, uint32_t reg) {
    put(kDcl), put(usage), put(reg);
  }
};

enum PassKind { kColorPass, kAlphaPass, kMergedPass };

// A source operand: its token and whether it is a temporary register.
struct Operand {
  uint32_t token;
  uint32_t reg;  // register token without swizzle and modifier
  bool temporary;
};

Operand operandOf(FfeFragmentState* s, uint32_t arg, uint32_t unit, PassKind pass) {
  const uint32_t code = arg & 0x1F;
  uint32_t reg;
  uint32_t swizzle = pass == kMergedPass ? kXyzw : pass == kAlphaPass ? kWwww
                     : (arg & kFfeArgAlphaReplicate) ? kWwww : kXyzx;
  bool temporary = true;
  if (code == kFfeSrcPrevious && s->stageEmitted) {
    reg = kR8;
  } else if (code == kFfeSrcTexture) {
    reg = temp(unit);
  } else if (code == kFfeSrcConstant) {
    reg = constant(unit + 2);
    temporary = false;
  } else if (code >= kFfeSrcTexture0 && code <= kFfeSrcTexture0 + 7) {
    reg = temp(code - kFfeSrcTexture0);
  } else if (code == kFfeSrcZero) {
    reg = constant(1);
    swizzle = kXxxx;
    temporary = false;
  } else if (code == kFfeSrcOne) {
    reg = constant(0);
    swizzle = kYyyy;
    temporary = false;
  } else {  // the primary colour, and PREVIOUS before the first unit
    reg = input(0);
    s->inputFlags |= 1;
    temporary = false;
  }
  return {src(reg, swizzle, (arg & kFfeArgComplement) ? kModComplement : 0), reg, temporary};
}

constexpr uint32_t shiftOf(uint32_t scale) { return scale == 2 ? 1 : scale == 4 ? 2 : 0; }

void writePass(Out& o, FfeFragmentState* s, uint32_t unit, PassKind pass, uint32_t op, const uint32_t args[3],
               uint32_t scale, bool clamp) {
  const uint32_t mask = pass == kColorPass ? kMaskXyz : pass == kAlphaPass ? kMaskW : kMaskAll;
  const bool dot3 = op == kFfeOpDot3Rgb || op == kFfeOpDot3Rgba || op == kFfeOpDot3RgbExt || op == kFfeOpDot3RgbaExt;
  if (dot3 && pass != kColorPass) return;
  if (op != kFfeOpReplace && op != kFfeOpModulate && op != kFfeOpAdd && op != kFfeOpAddSigned &&
      op != kFfeOpSubtract && op != kFfeOpDecal && !dot3 && op != kFfeOpModulateAdd && op != kFfeOpInterpolate &&
      op != kFfeOpModulateSignedAdd && op != kFfeOpModulateSubtract)
    return;
  // Only the arguments the operation reads count as inputs.
  const uint32_t used = op == kFfeOpReplace ? 1 : op >= kFfeOpModulateAdd && op <= kFfeOpModulateSubtract ? 3 : 2;
  const Operand none = {0, 0, false};
  const Operand a0 = operandOf(s, args[0], unit, pass);
  const Operand a1 = used > 1 ? operandOf(s, args[1], unit, pass) : none;
  const Operand a2 = used > 2 ? operandOf(s, args[2], unit, pass) : none;
  const uint32_t d = dst(kR8, mask, clamp, shiftOf(scale));
  const uint32_t dn = dst(kR8, mask);
  const uint32_t half = src(constant(0), kXxxx);
  switch (op) {
    case kFfeOpReplace: o.op1(kMov, d, a0.token); break;
    case kFfeOpModulate: o.op2(kMul, d, a0.token, a1.token); break;
    case kFfeOpAdd: o.op2(kAdd, d, a0.token, a1.token); break;
    case kFfeOpAddSigned:
      o.op2(kAdd, dn, a0.token, a1.token);
      o.op2(kSub, d, src(kR8), half);
      break;
    case kFfeOpSubtract: o.op2(kSub, d, a0.token, a1.token); break;
    case kFfeOpDecal: {
      const uint32_t last = dst(kR8, mask, clamp);
      o.op2(kSub, dst(kR10, mask), a0.token, a1.token);
      if (a0.temporary && a1.temporary) {
        o.op2(kMul, dst(kR10, mask), src(kR10), src(temp(unit), kWwww));
        o.op2(kAdd, last, src(kR10), src(a1.reg));
      } else {
        o.op3(kMad, last, src(kR10), src(temp(unit), kWwww), src(a1.reg));
      }
      break;
    }
    case kFfeOpDot3Rgb:
    case kFfeOpDot3RgbExt:
    case kFfeOpDot3Rgba:
    case kFfeOpDot3RgbaExt: {
      const bool rgba = op == kFfeOpDot3Rgba || op == kFfeOpDot3RgbaExt;
      const bool scaled = op == kFfeOpDot3Rgb || op == kFfeOpDot3Rgba;
      o.op2(kSub, dst(kR10, kMaskXyz), a0.token, half);
      o.op2(kSub, dst(kR11, kMaskXyz), a1.token, half);
      o.op2(kDp3, dst(kR10, rgba ? kMaskAll : kMaskXyz), src(kR10), src(kR11));
      o.op2(kMul, dst(kR8, rgba ? kMaskAll : kMaskXyz, clamp, scaled ? shiftOf(scale) : 0), src(kR10),
            src(constant(0), kWwww));
      break;
    }
    case kFfeOpModulateAdd: o.op3(kMad, d, a2.token, a0.token, a1.token); break;
    case kFfeOpInterpolate:
      if (a0.temporary && a1.temporary && a2.temporary) {
        o.op2(kSub, dst(kR10, mask), a0.token, a1.token);
        o.op2(kMul, dst(kR10, mask), src(kR10), a2.token);
        o.op2(kAdd, d, src(kR10), a1.token);
      } else {
        o.op3(kLrp, d, a2.token, a0.token, a1.token);
      }
      break;
    case kFfeOpModulateSignedAdd:
      o.op3(kMad, dn, a2.token, a0.token, a1.token);
      o.op2(kSub, d, src(kR8), half);
      break;
    case kFfeOpModulateSubtract:
      if (args[1] & kFfeArgComplement) {
        // a0 * a2 - (1 - a1) = a0 * a2 + a1 - 1.
        o.op3(kMad, dn, a2.token, a0.token, a1.token & ~(0xFu << 24));
        o.op2(kSub, d, src(kR8), src(constant(0), kYyyy));
      } else {
        o.op3(kMad, d, a2.token, a0.token, a1.token | kModNegate << 24);
      }
      break;
    default: break;
  }
}

void writeUnitPasses(Out& o, FfeFragmentState* s, const FfeFragmentKey* key, uint32_t unit) {
  const uint32_t color = key->units[unit][0];
  const uint32_t alpha = key->units[unit][1];
  const bool clamp = (key->control & kFfeKeyClamp) != 0;
  const uint32_t cop = ffeColorOp(color), aop = ffeAlphaOp(alpha);
  const uint32_t cargs[3] = {ffeColorArg(color, 0), ffeColorArg(color, 1), ffeColorArg(color, 2)};
  const uint32_t aargs[3] = {ffeAlphaArg(alpha, 0), ffeAlphaArg(alpha, 1), ffeAlphaArg(alpha, 2)};
  const bool merged = cop == aop && cargs[0] == aargs[0] && cargs[1] == aargs[1] && cargs[2] == aargs[2] &&
                      ffeRgbScale(color) == ffeAlphaScale(color);
  if (merged) {
    writePass(o, s, unit, kMergedPass, cop, cargs, ffeRgbScale(color), clamp);
  } else {
    writePass(o, s, unit, kColorPass, cop, cargs, ffeRgbScale(color), clamp);
    if (cop != kFfeOpDot3Rgba && cop != kFfeOpDot3RgbaExt)
      writePass(o, s, unit, kAlphaPass, aop, aargs, ffeAlphaScale(color), clamp);
  }
  s->stageEmitted = 1;
}

uint32_t samplerType(uint32_t target) {
  switch (target) {
    case 1:
    case 2: return 2;
    case 3: return 4;
    case 4: return 3;
    case 5: return 5;
    default: return 0;
  }
}

uint32_t coordinateMask(uint32_t count) { return count == 1 ? 0x1 : count == 3 ? 0x7 : count == 4 ? 0xF : 0x3; }

void writeLoad(Out& o, const FfeFragmentKey* key, uint32_t n) {
  const bool projective = ffeUnitCoordinates(key->coordinates, n) == 4;
  const bool compare = (key->units[n][1] & kFfeKeyDepthCompare) != 0;
  const uint32_t rn = dst(temp(n), kMaskAll);
  if (!compare) {
    o.op2(projective ? kTexldProject : kTexld, rn, src(texcoord(n)), src(sampler(n)));
  } else if (!projective) {
    o.put(kTexldCompare), o.put(rn), o.put(src(texcoord(n))), o.put(src(texcoord(n))), o.put(src(sampler(n)));
    o.put(src(texcoord(n), kZzzz));
  } else {
    o.op1(kRcp, dst(kR9, kMaskAll), src(texcoord(n), kWwww));
    o.op2(kMul, dst(kR9, kMaskAll), src(kR9), src(texcoord(n)));
    o.put(kTexldCompare), o.put(rn), o.put(src(kR9)), o.put(src(texcoord(n))), o.put(src(sampler(n)));
    o.put(src(kR9, kZzzz));
  }
}

uint32_t bytesBetween(const uint32_t* from, const uint32_t* to) { return static_cast<uint32_t>((to - from) * 4); }

}  // namespace

void ffeWriteFragmentStages(const FfeFragmentKey* key, FfeFragmentState* state, uint32_t** cursor,
                            uint32_t* sizeOut) {
  Out o{*cursor};
  for (uint32_t n = 0; n < 8; ++n) {
    const uint32_t target = ffeUnitTarget(key->control, n);
    if (!target) continue;
    o.dcl(0x80000000u, texcoord(n) | kPartial | coordinateMask(ffeUnitCoordinates(key->coordinates, n)) << 16);
    o.dcl(0x80000000u | samplerType(target) << 27, dst(sampler(n), kMaskAll));
  }
  for (uint32_t n = 0; n < 8; ++n)
    if (ffeUnitTarget(key->control, n)) writeLoad(o, key, n);
  for (uint32_t n = 0; n < 8; ++n)
    if (ffeUnitTarget(key->control, n)) writeUnitPasses(o, state, key, n);
  *sizeOut = bytesBetween(*cursor, o.p);
  *cursor = o.p;
}

void ffeGenerateFragmentStages(HwContext* hw, uint32_t** cursor, uint32_t* sizeOut) {
  ffeWriteFragmentStages(&hw->ffeFragment.key, &hw->ffeFragment, cursor, sizeOut);
}

void ffeEmitPixelFog(FfeFragmentState* state, uint32_t** cursor, uint32_t* size, uint32_t* current) {
  Out o{*cursor};
  const uint32_t f = kFogCoordinate;
  const uint32_t c11 = constant(11);
  const uint32_t r9z = dst(kR9, 0x4, true, 0, false);
  const uint32_t r9w = dst(kR9, kMaskW, false, 0, false);
  switch ((state->key.control & kFfeKeyFogMask) >> kFfeKeyFogShift) {
    case 1: o.op3(kMad, r9z, src(c11, kWwww, kModNegate), f, src(c11, kYyyy)); break;
    case 2:
      o.op2(kMul, r9w, f, src(c11, kZzzz));
      o.op1(kExp, r9z, src(kR9, kWwww));
      break;
    case 3:
      o.op2(kMul, r9w, f, f);
      o.op2(kMul, r9w, src(kR9, kWwww), src(c11, kXxxx));
      o.op1(kExp, r9z, src(kR9, kWwww));
      break;
    default: break;
  }
  o.op1(kMov, dst(kR8, kMaskW, false, 0, false), src(*current));
  o.op2(kMul, dst(kR8, kMaskXyz, false, 0, false), src(kR9, kZzzz), src(*current));
  o.op3(kMad, dst(kR8, kMaskXyz, false, 0, false), src(kR9, kZzzz, kModComplement), src(constant(10)), src(kR8));
  state->inputFlags |= 4;
  *current = kR8;
  *size += bytesBetween(*cursor, o.p);
  *cursor = o.p;
}

void ffeGenerateAccumProgram(uint32_t mode, uint32_t** cursor, uint32_t* sizeOut) {
  *sizeOut = 0;
  if (mode < kFfeAccumAccum || mode > kFfeAccumReturn) return;
  Out o{*cursor};
  o.put(kVersion);
  o.dcl(0x80000000u, texcoord(0) | kPartial | 0x3u << 16);
  o.dcl(0x80000000u, texcoord(1) | kPartial | 0x3u << 16);
  o.dcl(0x80000000u | 2u << 27, dst(sampler(0), kMaskAll));
  o.dcl(0x80000000u | 2u << 27, dst(sampler(1), kMaskAll));
  o.op2(kTexld, dst(temp(0), kMaskAll), src(texcoord(0)), src(sampler(0)));
  o.op2(kTexld, dst(temp(1), kMaskAll), src(texcoord(1)), src(sampler(1)));
  const uint32_t value = src(constant(11), kXxxx);
  const uint32_t out = dst(kColorOut, kMaskAll);
  switch (mode) {
    case kFfeAccumAccum: o.op3(kMad, out, src(temp(1)), value, src(temp(0))); break;
    case kFfeAccumLoad: o.op2(kMul, out, src(temp(1)), value); break;
    case kFfeAccumMult: o.op2(kMul, out, src(temp(0)), value); break;
    case kFfeAccumAdd: o.op2(kAdd, out, src(temp(0)), value); break;
    default: o.op2(kMul, dst(kColorOut, kMaskAll, true), src(temp(0)), value); break;
  }
  o.put(kEnd);
  *sizeOut = bytesBetween(*cursor, o.p);
  *cursor = o.p;
}

uint32_t ffeWriteFragmentProgram(FfeFragmentState* state, uint8_t* buffer, uint32_t** first) {
  uint32_t* start = reinterpret_cast<uint32_t*>(buffer + kFfePixelInstructionOffset);
  uint32_t* cursor = start;
  uint32_t size = 0;
  uint32_t current = kFfeCurrentPrimary;
  const FfeFragmentKey& key = state->key;
  if ((key.control & 0xFFFFFF) == 0) {
    state->inputFlags |= 1;
  } else {
    ffeWriteFragmentStages(&key, state, &cursor, &size);
    current = kFfeCurrentRunning;
  }
  Out o{cursor};
  if (key.control & kFfeKeyColorSum) {
    o.op2(kAdd, dst(kR8, kMaskXyz, (key.control & kFfeKeyClamp) != 0), src(current), src(input(1)));
    o.op1(kMov, dst(kR8, kMaskW), src(current));
    state->inputFlags |= 2;
    current = kR8;
  }
  cursor = o.p;
  if (key.control & kFfeKeyFogMask) ffeEmitPixelFog(state, &cursor, &size, &current);
  o.p = cursor;
  o.op1(kMov, dst(kColorOut, kMaskAll), src(current));
  o.put(kEnd);
  // The declarations of the inputs used, then the version, in front.
  uint32_t* head = start;
  const uint32_t inputs[3][2] = {{1, 0x902F0000u}, {2, 0x902F0001u}, {4, 0xD02F1000u}};
  for (const auto& in : inputs) {
    if (!(state->inputFlags & in[0])) continue;
    *--head = in[1];
    *--head = 0x80000000u;
    *--head = kDcl;
  }
  *--head = kVersion;
  *first = head;
  return static_cast<uint32_t>(o.p - head);
}

}  // namespace zticd
