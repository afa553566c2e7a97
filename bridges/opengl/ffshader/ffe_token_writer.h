// Direct3D-9 token programs as the program writers produce them (the
// fixed-function vertex and pixel generators, the EXT_vertex_shader and
// ATI_fragment_shader translators): the token layout, the register types
// with the driver's own additions, and a small writer that appends whole
// instructions to a caller-owned buffer and closes the program with the end
// token. The compiler's token parser is the one reader.
#pragma once

#include <cstdint>

namespace zticd {

// Version tokens: 0xFFFE.... vertex, 0xFFFF.... pixel; major in bits 8-15,
// minor in bits 0-7.
constexpr uint32_t kD3d9VertexVersion20 = 0xFFFE0200;
constexpr uint32_t kD3d9PixelVersion20 = 0xFFFF0200;
constexpr uint32_t kD3d9PixelVersion14 = 0xFFFF0104;
constexpr uint32_t kD3d9EndToken = 0x0000FFFF;

// Register types (bits 28-30 and, for the high two bits, 11-12).
enum : uint32_t {
  kD3d9RegTemp = 0,
  kD3d9RegInput = 1,
  kD3d9RegConst = 2,
  kD3d9RegTexture = 3,  // pixel programs; a0 in vertex programs
  kD3d9RegAddress = 3,
  kD3d9RegRastOut = 4,  // 0 position, 2 point size, 15 eye-space position
  kD3d9RegAttrOut = 5,  // oD0-oD3: front primary, front secondary, back primary, back secondary
  kD3d9RegTexCoordOut = 6,
  kD3d9RegConstInt = 7,
  kD3d9RegColorOut = 8,
  kD3d9RegDepthOut = 9,
  kD3d9RegSampler = 10,
  kD3d9RegConstBool = 14,
  kD3d9RegLoop = 15,
  kD3d9RegFogOut = 20,  // the driver's fog-coordinate output: number 0, mask x
};
// Rasteriser output numbers.
constexpr uint32_t kD3d9RastPosition = 0;
constexpr uint32_t kD3d9RastPointSize = 2;
constexpr uint32_t kD3d9RastEyePosition = 15;

// Opcodes the writers use (published numbering, and 109 the driver's
// spot-light factor).
enum : uint32_t {
  kD3d9OpNop = 0,
  kD3d9OpMov = 1,
  kD3d9OpAdd = 2,
  kD3d9OpSub = 3,
  kD3d9OpMad = 4,
  kD3d9OpMul = 5,
  kD3d9OpRcp = 6,
  kD3d9OpRsq = 7,
  kD3d9OpDp3 = 8,
  kD3d9OpDp4 = 9,
  kD3d9OpMin = 10,
  kD3d9OpMax = 11,
  kD3d9OpSlt = 12,
  kD3d9OpSge = 13,
  kD3d9OpExp = 14,
  kD3d9OpLog = 15,
  kD3d9OpLit = 16,
  kD3d9OpDst = 17,
  kD3d9OpLrp = 18,
  kD3d9OpFrc = 19,
  kD3d9OpM4x4 = 20,
  kD3d9OpM4x3 = 21,
  kD3d9OpM3x4 = 22,
  kD3d9OpM3x3 = 23,
  kD3d9OpM3x2 = 24,
  kD3d9OpLoop = 27,
  kD3d9OpEndLoop = 29,
  kD3d9OpDcl = 31,
  kD3d9OpPow = 32,
  kD3d9OpCmp = 88,
  kD3d9OpDefi = 48,
  kD3d9OpTexld = 66,
  kD3d9OpDef = 81,
  kD3d9OpDepthCompareLoad = 108,
  kD3d9OpSpotFactor = 109,
};

// Write masks and swizzles.
constexpr uint32_t kD3d9MaskX = 0x1;
constexpr uint32_t kD3d9MaskY = 0x2;
constexpr uint32_t kD3d9MaskZ = 0x4;
constexpr uint32_t kD3d9MaskW = 0x8;
constexpr uint32_t kD3d9MaskXyzw = 0xF;
constexpr uint32_t kD3d9SwizzleXyzw = 0xE4;
constexpr uint32_t kD3d9SwizzleX = 0x00;
constexpr uint32_t kD3d9SwizzleY = 0x55;
constexpr uint32_t kD3d9SwizzleZ = 0xAA;
constexpr uint32_t kD3d9SwizzleW = 0xFF;
// A swizzle from four component selectors (0 x .. 3 w).
constexpr uint32_t d3d9Swizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return (x & 3) | (y & 3) << 2 | (z & 3) << 4 | (w & 3) << 6;
}

// Declaration usage codes (published numbering).
enum : uint32_t {
  kD3d9UsagePosition = 0,
  kD3d9UsageNormal = 3,
  kD3d9UsagePointSize = 4,
  kD3d9UsageTexCoord = 5,
  kD3d9UsageColor = 10,
  kD3d9UsageFog = 11,
};

// The relative-address token the writers use: aL, component x.
constexpr uint32_t kD3d9LoopRelativeToken = 0xF0000800;

// One operand: its parameter token and whether the loop counter offsets it
// (c[aL + n]); a relative operand is followed by kD3d9LoopRelativeToken.
struct FfeOperand {
  uint32_t token;
  uint32_t relative;
};

// The register-type bits of a parameter token.
constexpr uint32_t d3d9RegisterTypeBits(uint32_t type) { return (type & 7u) << 28 | ((type >> 3) & 3u) << 11; }
// Target rN.mask, optionally saturated.
constexpr FfeOperand ffeDst(uint32_t type, uint32_t number, uint32_t mask = kD3d9MaskXyzw, bool saturate = false) {
  return {0x80000000u | d3d9RegisterTypeBits(type) | (number & 0x7FFu) | (mask & 0xFu) << 16 |
              (saturate ? 0x100000u : 0u),
          0};
}
// Source register with a swizzle, optionally negated.
constexpr FfeOperand ffeSrc(uint32_t type, uint32_t number, uint32_t swizzle = kD3d9SwizzleXyzw, bool negate = false) {
  return {0x80000000u | d3d9RegisterTypeBits(type) | (number & 0x7FFu) | (swizzle & 0xFFu) << 16 |
              (negate ? 0x1000000u : 0u),
          0};
}
// Constant c[aL + base] with a swizzle, optionally negated.
constexpr FfeOperand ffeSrcLoopConst(uint32_t base, uint32_t swizzle = kD3d9SwizzleXyzw, bool negate = false) {
  return {ffeSrc(kD3d9RegConst, base, swizzle, negate).token | 0x2000u, 1};
}

// The writer: a caller-owned buffer of `capacity` tokens and the count
// written. A token that does not fit marks the writer overflowed and is
// dropped; every later write is dropped too and the program has no length.
struct FfeTokenWriter {
  uint32_t* tokens;
  uint32_t capacity;
  uint32_t count;
  uint32_t overflowed;
};

// Starts a program: the version token first.
void ffeBeginTokenProgram(FfeTokenWriter* writer, uint32_t* buffer, uint32_t capacity, uint32_t versionToken);
// An instruction with a target (null for none, as endloop) and `count`
// sources; its length field counts the parameter and relative-address tokens.
void ffeWriteInstruction(FfeTokenWriter* writer, uint32_t opcode, const FfeOperand* target, const FfeOperand* sources,
                         uint32_t count);
// Convenience forms of ffeWriteInstruction.
void ffeWriteOp1(FfeTokenWriter* writer, uint32_t opcode, FfeOperand target, FfeOperand a);
void ffeWriteOp2(FfeTokenWriter* writer, uint32_t opcode, FfeOperand target, FfeOperand a, FfeOperand b);
void ffeWriteOp3(FfeTokenWriter* writer, uint32_t opcode, FfeOperand target, FfeOperand a, FfeOperand b,
                 FfeOperand c);
// dcl of input register vN with a usage and usage index (mask x for the
// point-size input, else the full mask).
void ffeWriteInputDeclaration(FfeTokenWriter* writer, uint32_t usage, uint32_t usageIndex, uint32_t inputRegister);
// defi iN = (iteration count, initial aL, step, 0).
void ffeWriteIntegerConstant(FfeTokenWriter* writer, uint32_t number, int32_t count, int32_t initial, int32_t step);
// def cN = four floats.
void ffeWriteFloatConstant(FfeTokenWriter* writer, uint32_t number, const float values[4]);
// loop aL, iN and endloop.
void ffeWriteLoop(FfeTokenWriter* writer, uint32_t integerConstant);
void ffeWriteEndLoop(FfeTokenWriter* writer);
// Appends the end token; the program's length in tokens including it, or 0
// when the buffer overflowed.
uint32_t ffeEndTokenProgram(FfeTokenWriter* writer);

}  // namespace zticd
