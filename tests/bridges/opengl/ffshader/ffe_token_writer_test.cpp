// The token writer: the streams it writes, token by token, and the same
// streams run by the reference interpreter of the token format.
#include "ffshader/ffe_token_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "d3d9_token_interpreter.h"

namespace zticd {
namespace {

std::vector<uint32_t> written(const FfeTokenWriter& w, uint32_t length) {
  return std::vector<uint32_t>(w.tokens, w.tokens + length);
}

TEST(FfeTokenWriter, TheEmptyProgramIsTheVersionAndTheEndToken) {
  uint32_t buffer[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 4, kD3d9VertexVersion20);
  ASSERT_EQ(ffeEndTokenProgram(&w), 2u);
  EXPECT_EQ(written(w, 2), (std::vector<uint32_t>{0xFFFE0200, 0x0000FFFF}));
  EXPECT_EQ(buffer[2], 0xDEADu);

  ffeBeginTokenProgram(&w, buffer, 4, kD3d9PixelVersion20);
  ASSERT_EQ(ffeEndTokenProgram(&w), 2u);
  EXPECT_EQ(written(w, 2), (std::vector<uint32_t>{0xFFFF0200, 0x0000FFFF}));
}

// Declarations, a loop over constants addressed by aL, the driver's own
// outputs and the spot-factor opcode, as literal tokens.
TEST(FfeTokenWriter, AVertexProgramWithEveryKindOfTokenIsTheLiteralStream) {
  uint32_t buffer[128] = {};
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 128, kD3d9VertexVersion20);
  ffeWriteInputDeclaration(&w, kD3d9UsagePosition, 0, 0);
  ffeWriteInputDeclaration(&w, kD3d9UsagePointSize, 0, 1);
  ffeWriteInputDeclaration(&w, kD3d9UsageTexCoord, 3, 2);
  ffeWriteInputDeclaration(&w, kD3d9UsageColor, 1, 3);
  ffeWriteIntegerConstant(&w, 0, 8, 0, 1);
  ffeWriteOp2(&w, kD3d9OpM4x4, ffeDst(kD3d9RegRastOut, kD3d9RastPosition), ffeSrc(kD3d9RegInput, 0),
              ffeSrc(kD3d9RegConst, 0));
  ffeWriteLoop(&w, 0);
  ffeWriteOp2(&w, kD3d9OpMul, ffeDst(kD3d9RegTemp, 2, kD3d9MaskY), ffeSrc(kD3d9RegTemp, 1),
              ffeSrcLoopConst(74));
  ffeWriteOp2(&w, kD3d9OpAdd, ffeDst(kD3d9RegTemp, 3), ffeSrc(kD3d9RegTemp, 3),
              ffeSrcLoopConst(50, kD3d9SwizzleW, true));
  ffeWriteEndLoop(&w);
  ffeWriteOp1(&w, kD3d9OpRsq, ffeDst(kD3d9RegTemp, 6, kD3d9MaskY | kD3d9MaskW), ffeSrc(kD3d9RegTemp, 5, kD3d9SwizzleY));
  ffeWriteOp1(&w, kD3d9OpSpotFactor, ffeDst(kD3d9RegTemp, 7, kD3d9MaskX), ffeSrc(kD3d9RegTemp, 4));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegFogOut, 0, kD3d9MaskX), ffeSrc(kD3d9RegTemp, 0, kD3d9SwizzleZ));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, 2, kD3d9MaskXyzw, true), ffeSrc(kD3d9RegInput, 3));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegAttrOut, 1), ffeSrc(kD3d9RegTemp, 2, kD3d9SwizzleXyzw, true));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, 5, kD3d9MaskX | kD3d9MaskY), ffeSrc(kD3d9RegInput, 2));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegRastOut, kD3d9RastPointSize, kD3d9MaskX), ffeSrc(kD3d9RegInput, 1));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegRastOut, kD3d9RastEyePosition), ffeSrc(kD3d9RegTemp, 9));
  ffeWriteOp2(&w, kD3d9OpAdd, ffeDst(kD3d9RegTemp, 8), ffeSrc(kD3d9RegRastOut, kD3d9RastPosition),
              ffeSrc(kD3d9RegConst, 238));
  ffeWriteOp2(&w, kD3d9OpM3x3, ffeDst(kD3d9RegTemp, 10, 0x7), ffeSrc(kD3d9RegConst, 237), ffeSrc(kD3d9RegConst, 12));
  const uint32_t length = ffeEndTokenProgram(&w);

  const std::vector<uint32_t> expected = {
      0xFFFE0200,
      0x0200001F, 0x80000000, 0x900F0000,                      // dcl_position v0
      0x0200001F, 0x80000004, 0x90010001,                      // dcl_psize v1.x
      0x0200001F, 0x80030005, 0x900F0002,                      // dcl_texcoord3 v2
      0x0200001F, 0x8001000A, 0x900F0003,                      // dcl_color1 v3
      0x05000030, 0xF00F0000, 8, 0, 1, 0,                      // defi i0, 8, 0, 1, 0
      0x03000014, 0xC00F0000, 0x90E40000, 0xA0E40000,          // m4x4 oPos, v0, c0
      0x0200001B, 0xF0E40800, 0xF0E40000,                      // loop aL, i0
      0x04000005, 0x80020002, 0x80E40001, 0xA0E4204A, 0xF0000800,  // mul r2.y, r1, c[aL + 74]
      0x04000002, 0x800F0003, 0x80E40003, 0xA1FF2032, 0xF0000800,  // add r3, r3, -c[aL + 50].w
      0x0000001D,                                              // endloop
      0x02000007, 0x800A0006, 0x80550005,                      // rsq r6.yw, r5.y
      0x0200006D, 0x80010007, 0x80E40004,                      // spot factor r7.x, r4
      0x02000001, 0xC0011000, 0x80AA0000,                      // mov fog.x, r0.z
      0x02000001, 0xD01F0002, 0x90E40003,                      // mov_sat oD2, v3
      0x02000001, 0xD00F0001, 0x81E40002,                      // mov oD1, -r2
      0x02000001, 0xE0030005, 0x90E40002,                      // mov oT5.xy, v2
      0x02000001, 0xC0010002, 0x90E40001,                      // mov oPts.x, v1
      0x02000001, 0xC00F000F, 0x80E40009,                      // mov eye position, r9
      0x03000002, 0x800F0008, 0xC0E40000, 0xA0E400EE,          // add r8, oPos, c238
      0x03000017, 0x80070000 | 10, 0xA0E400ED, 0xA0E4000C,     // m3x3 r10.xyz, c237, c12
      0x0000FFFF,
  };
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(written(w, length), expected);
}

TEST(FfeTokenWriter, FloatConstantsAndPixelOperandsFollowThePublishedLayout) {
  uint32_t buffer[32] = {};
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 32, kD3d9PixelVersion20);
  const float values[4] = {1.0f, -2.0f, 0.5f, 0.0f};
  ffeWriteFloatConstant(&w, 7, values);
  ffeWriteOp2(&w, kD3d9OpTexld, ffeDst(kD3d9RegTemp, 0), ffeSrc(kD3d9RegTexture, 1),
              ffeSrc(kD3d9RegSampler, 3));
  ffeWriteOp3(&w, kD3d9OpMad, ffeDst(kD3d9RegColorOut, 0), ffeSrc(kD3d9RegTemp, 0), ffeSrc(kD3d9RegConst, 7),
              ffeSrc(kD3d9RegConst, 7, d3d9Swizzle(3, 2, 1, 0)));
  const uint32_t length = ffeEndTokenProgram(&w);
  const std::vector<uint32_t> expected = {
      0xFFFF0200,
      0x05000051, 0xA00F0007, 0x3F800000, 0xC0000000, 0x3F000000, 0x00000000,  // def c7
      0x03000042, 0x800F0000, 0xB0E40001, 0xA0E40803,                          // texld r0, t1, s3
      0x04000004, 0x800F0800, 0x80E40000, 0xA0E40007, 0xA01B0007,              // mad oC0, r0, c7, c7.wzyx
      0x0000FFFF,
  };
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(written(w, length), expected);
}

// A buffer too small for the program: nothing is written past it and the
// program has no length, also when a later token would have fitted.
TEST(FfeTokenWriter, AProgramThatDoesNotFitHasNoLengthAndWritesNothingPastTheBuffer) {
  uint32_t buffer[8] = {};
  for (uint32_t& t : buffer) t = 0x12345678;
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 5, kD3d9VertexVersion20);
  ffeWriteInputDeclaration(&w, kD3d9UsagePosition, 0, 0);  // 4 tokens now
  ffeWriteOp2(&w, kD3d9OpAdd, ffeDst(kD3d9RegTemp, 0), ffeSrc(kD3d9RegTemp, 0), ffeSrc(kD3d9RegTemp, 1));
  ffeWriteEndLoop(&w);  // one token: would fit, but the program is already broken
  EXPECT_EQ(ffeEndTokenProgram(&w), 0u);
  EXPECT_EQ(w.count, 4u);
  for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(buffer[i], 0x12345678u) << i;

  ffeBeginTokenProgram(&w, nullptr, 16, kD3d9VertexVersion20);
  EXPECT_EQ(ffeEndTokenProgram(&w), 0u);
}

// A target and eight relatively addressed sources would be 17 tokens after
// the instruction token: the four-bit length field cannot say it.
TEST(FfeTokenWriter, AnInstructionLongerThanTheLengthFieldIsRefused) {
  uint32_t buffer[64] = {};
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 64, kD3d9VertexVersion20);
  FfeOperand sources[8];
  for (FfeOperand& s : sources) s = ffeSrcLoopConst(1);
  const FfeOperand target = ffeDst(kD3d9RegTemp, 0);
  ffeWriteInstruction(&w, kD3d9OpMov, &target, sources, 7);  // 1 + 14 = 15 tokens: fits
  EXPECT_EQ(w.count, 17u);
  EXPECT_EQ(buffer[1], 0x0F000001u);
  ffeWriteInstruction(&w, kD3d9OpMov, &target, sources, 8);
  EXPECT_EQ(ffeEndTokenProgram(&w), 0u);
  EXPECT_EQ(w.count, 17u);
}

// The reader's view: the written stream runs on the reference interpreter,
// the loop walking c[aL + n] and the scalar and macro instructions reading
// what the layout says they read.
TEST(FfeTokenWriter, TheWrittenStreamRunsOnTheReferenceInterpreter) {
  uint32_t buffer[128] = {};
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 128, kD3d9VertexVersion20);
  ffeWriteInputDeclaration(&w, kD3d9UsagePosition, 0, 0);
  ffeWriteIntegerConstant(&w, 1, 3, 2, 1);  // aL = 2, 3, 4
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTemp, 0), ffeSrc(kD3d9RegConst, 0));
  ffeWriteLoop(&w, 1);
  ffeWriteOp2(&w, kD3d9OpAdd, ffeDst(kD3d9RegTemp, 0), ffeSrc(kD3d9RegTemp, 0), ffeSrcLoopConst(10, kD3d9SwizzleXyzw));
  ffeWriteOp2(&w, kD3d9OpAdd, ffeDst(kD3d9RegTemp, 0, kD3d9MaskW), ffeSrc(kD3d9RegTemp, 0),
              ffeSrcLoopConst(20, kD3d9SwizzleW, true));
  ffeWriteEndLoop(&w);
  ffeWriteOp2(&w, kD3d9OpM4x4, ffeDst(kD3d9RegRastOut, kD3d9RastPosition), ffeSrc(kD3d9RegInput, 0),
              ffeSrc(kD3d9RegConst, 40));
  ffeWriteOp1(&w, kD3d9OpRcp, ffeDst(kD3d9RegTemp, 1, kD3d9MaskY | kD3d9MaskW), ffeSrc(kD3d9RegConst, 1));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegFogOut, 0, kD3d9MaskX), ffeSrc(kD3d9RegTemp, 1, kD3d9SwizzleW));
  ffeWriteOp1(&w, kD3d9OpMov, ffeDst(kD3d9RegTexCoordOut, 0), ffeSrc(kD3d9RegTemp, 0));
  const uint32_t length = ffeEndTokenProgram(&w);
  ASSERT_GT(length, 0u);

  auto* m = new zttest::TokenMachine();
  auto set = [&](uint32_t type, uint32_t n, float x, float y, float z, float wv) {
    m->reg[type][n][0] = x;
    m->reg[type][n][1] = y;
    m->reg[type][n][2] = z;
    m->reg[type][n][3] = wv;
  };
  set(kD3d9RegInput, 0, 1, 2, 3, 1);
  set(kD3d9RegConst, 0, 0, 0, 0, 100);
  set(kD3d9RegConst, 1, 0, 0, 0, 4);
  for (uint32_t i = 0; i < 8; ++i) {
    set(kD3d9RegConst, 10 + i, float(i), float(10 * i), 0, 0);
    set(kD3d9RegConst, 20 + i, 0, 0, 0, float(i));
  }
  for (uint32_t row = 0; row < 4; ++row) set(kD3d9RegConst, 40 + row, row == 0, row == 1, row == 2, row == 3);
  ASSERT_TRUE(zttest::tokenRun(buffer, length, m)) << m->error;
  const float* t0 = m->reg[kD3d9RegTexCoordOut][0];
  EXPECT_FLOAT_EQ(t0[0], 2 + 3 + 4);
  EXPECT_FLOAT_EQ(t0[1], 20 + 30 + 40);
  EXPECT_FLOAT_EQ(t0[3], 100 - (2 + 3 + 4));
  const float* pos = m->reg[kD3d9RegRastOut][kD3d9RastPosition];
  EXPECT_FLOAT_EQ(pos[0], 1);
  EXPECT_FLOAT_EQ(pos[1], 2);
  EXPECT_FLOAT_EQ(pos[2], 3);
  EXPECT_FLOAT_EQ(pos[3], 1);
  EXPECT_FLOAT_EQ(m->reg[kD3d9RegFogOut][0][0], 0.25f);
  delete m;
}

// A buffer the program fills to its last token: every writer fits exactly.
TEST(FfeTokenWriter, AProgramThatFillsItsBufferExactlyIsWhole) {
  uint32_t buffer[1 + 3 + 6 + 6 + 3 + 1] = {};
  const float values[4] = {0, 0, 0, 0};
  FfeTokenWriter w;
  ffeBeginTokenProgram(&w, buffer, 20, kD3d9VertexVersion20);
  ffeWriteInputDeclaration(&w, kD3d9UsageNormal, 0, 1);
  ffeWriteIntegerConstant(&w, 2, 4, 0, 1);
  ffeWriteFloatConstant(&w, 3, values);
  ffeWriteLoop(&w, 2);
  EXPECT_EQ(ffeEndTokenProgram(&w), 20u);
  EXPECT_EQ(buffer[19], 0x0000FFFFu);
  EXPECT_EQ(buffer[2], 0x80000003u) << "dcl_normal";
}

}  // namespace
}  // namespace zticd
