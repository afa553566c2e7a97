// The pixel programs the generator writes for literal fragment keys, and the
// glAccum programs, as literal token streams.
#include "ffshader/ffe_pixel_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ffshader/ffe_fragment_state.h"

namespace zticd {
namespace {

using Tokens = std::vector<uint32_t>;

// Runs the generator once, on construction, for one key and keeps what a test looks at: the raw
// buffer, the state the generator updates and a copy of the finished token stream. The buffer is
// read as 32-bit words, hence its alignment. Buffer and state start zeroed, so a flag found set
// afterwards was set by the generator.
struct Program {
  alignas(4) uint8_t buffer[0x3002] = {};
  FfeFragmentState state = {};
  Tokens tokens;
  explicit Program(const FfeFragmentKey& key) {
    state.key = key;
    // The program does not begin at the start of the buffer, so the generator hands back the
    // address of its first token. The count is in tokens, not bytes, because it is added to a
    // uint32_t pointer below.
    uint32_t* first = nullptr;
    const uint32_t count = ffeWriteFragmentProgram(&state, buffer, &first);
    tokens.assign(first, first + count);
  }
};

// Entry u of the list fills the two words of unit u, colour first and alpha second; units past the
// end of the list stay zero. The list must not be longer than the key's unit array. Control and
// coordinates both use three bits per unit from bit 0: 0x12 is 2 | 2 << 3, the value 2 for units 0
// and 1.
FfeFragmentKey keyOf(uint32_t control, uint32_t coordinates, std::vector<std::pair<uint32_t, uint32_t>> units) {
  FfeFragmentKey k = {};
  k.control = control;
  k.coordinates = coordinates;
  for (size_t u = 0; u < units.size(); ++u) {
    k.units[u][0] = units[u].first;
    k.units[u][1] = units[u].second;
  }
  return k;
}

// With nothing enabled the output is v0 itself: one version token, three for the declaration,
// three for mov oC0, v0 and one end token make eight. r8 does not appear, since no stage has
// written a result to it.
TEST(FfePixelProgram, NoUnitNoColourSumNoFogIsTheEightTokenProgram) {
  Program p(keyOf(0, 0, {}));
  EXPECT_EQ(p.tokens, (Tokens{0xFFFF0200, 0x0200001F, 0x80000000, 0x902F0000, 0x02000001, 0x802F0800, 0x90E40000,
                              0x0000FFFF}));
  // Bit 0 of inputFlags stands for v0. The fog tests below add the other two inputs: fog alone
  // gives 4, and v0, v1 and fog together give 7.
  EXPECT_EQ(p.state.inputFlags, 1u);
  EXPECT_EQ(p.state.stageEmitted, 0u);
}

// The alpha word is the colour word without its six scale bits, 0x41109 >> 6 = 0x1044. Both halves
// thus ask for the same operation on the same sources with equal scales, and one instruction
// writes xyzw. The fourth hex digit of a destination token is the write mask: F for xyzw, 7 for
// xyz, 8 for w.
TEST(FfePixelProgram, ModulateOnAnRgbaTextureIsOneMergedMul) {
  Program p(keyOf(0x2, 0x2, {{0x41109, 0x1044}}));
  EXPECT_EQ(p.tokens, (Tokens{0xFFFF0200,
                              0x0200001F, 0x80000000, 0x902F0000,              // dcl v0
                              0x0200001F, 0x80000000, 0xB0230000,              // dcl t0.xy
                              0x0200001F, 0x90000000, 0xA02F0800,              // dcl_2d s0
                              0x03000042, 0x802F0000, 0xB0E40000, 0xA0E40800,  // texld r0, t0, s0
                              0x03000005, 0x802F0008, 0x80E40000, 0x90E40000,  // mul r8, r0, v0
                              0x02000001, 0x802F0800, 0x80E40008,              // mov oC0, r8
                              0x0000FFFF}));
  EXPECT_EQ(p.state.stageEmitted, 1u);
  // The instructions start 2048 bytes into the buffer, behind the version
  // and the input declaration.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(p.buffer)[512 - 4], 0xFFFF0200u);
  // Word 512 is byte 2048. In front of it lie the version token and one three-token declaration,
  // v0, so this program starts at word 508. Word 514 is the register token of the t0 declaration.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(p.buffer)[512], 0x0200001Fu);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(p.buffer)[512 + 2], 0xB0230000u);
}

// Decal computes v0 + (texture - v0) * texture alpha. With a texture value of 0.8, v0 at 0.2 and
// alpha 0.5, the sub gives 0.6 and the mad 0.6 * 0.5 + 0.2 = 0.5. Alpha keeps the incoming v0.w, a
// different operation from the colour half, so it needs its own move.
TEST(FfePixelProgram, DecalOnRgbaIsSubMadThenTheAlphaMove) {
  Program p(keyOf(0x2, 0x2, {{0x41349, 0x22}}));
  EXPECT_EQ(p.tokens, (Tokens{0xFFFF0200,
                              0x0200001F, 0x80000000, 0x902F0000,
                              0x0200001F, 0x80000000, 0xB0230000,
                              0x0200001F, 0x90000000, 0xA02F0800,
                              0x03000042, 0x802F0000, 0xB0E40000, 0xA0E40800,
                              0x03000003, 0x8027000A, 0x80240000, 0x90240000,              // sub r10.xyz, r0, v0
                              0x04000004, 0x80270008, 0x80E4000A, 0x80FF0000, 0x90E40000,  // mad r8.xyz, r10, r0.w, v0
                              0x02000001, 0x80280008, 0x90FF0000,                          // mov r8.w, v0.w
                              0x02000001, 0x802F0800, 0x80E40008,
                              0x0000FFFF}));
}

// Unit 0 modulates an RGB texture, unit 1 takes dot3(texture, previous) x4,
// everything clamped.
TEST(FfePixelProgram, CombineWithDot3OnTheSecondUnit) {
  // Both loads come before any arithmetic. Unit 0 takes v0 as the previous colour, unit 1 takes
  // r8. The dot3 arguments less c0.x go to r10 and r11, and c0.w together with the x4 modifier
  // scales the product; GL's dot3 needs 0.5 in c0.x and 4 in c0.w, values this test does not look
  // at. Control bit 0x08000000 puts sat on the writes to r8, even on the final move of r8.w to
  // itself.
  Program p(keyOf(0x08000012, 0x12, {{0x41109, 0x22}, {0x4160C, 0x22}}));
  EXPECT_EQ(p.tokens, (Tokens{0xFFFF0200,
                              0x0200001F, 0x80000000, 0x902F0000,
                              0x0200001F, 0x80000000, 0xB0230000,
                              0x0200001F, 0x90000000, 0xA02F0800,
                              0x0200001F, 0x80000000, 0xB0230001,
                              0x0200001F, 0x90000000, 0xA02F0801,
                              0x03000042, 0x802F0000, 0xB0E40000, 0xA0E40800,
                              0x03000042, 0x802F0001, 0xB0E40001, 0xA0E40801,
                              0x03000005, 0x80370008, 0x80240000, 0x90240000,  // mul_sat r8.xyz, r0, v0
                              0x02000001, 0x80380008, 0x90FF0000,              // mov_sat r8.w, v0.w
                              0x03000003, 0x8027000A, 0x80240001, 0xA0000000,  // sub r10.xyz, r1, c0.x
                              0x03000003, 0x8027000B, 0x80240008, 0xA0000000,  // sub r11.xyz, r8, c0.x
                              0x03000008, 0x8027000A, 0x80E4000A, 0x80E4000B,  // dp3 r10.xyz, r10, r11
                              0x03000005, 0x82370008, 0x80E4000A, 0xA0FF0000,  // mul_sat_x4 r8.xyz, r10, c0.w
                              0x02000001, 0x80380008, 0x80FF0008,              // mov_sat r8.w, r8.w
                              0x02000001, 0x802F0800, 0x80E40008,
                              0x0000FFFF}));
}

TEST(FfePixelProgram, Exp2FogWithColourSumAddsTheSumBeforeTheBlend) {
  // The key joins the colour sum bit, 0x01000000, with 0x06000000 for exp2 fog. The table further
  // down uses 0x02000000 for linear and 0x04000000 for exp fog.
  Program p(keyOf(0x07000000, 0, {}));
  // The exp instruction is a power of two, so for GL's e^-(d*f)^2 the constant c11.x must be -d*d
  // / ln 2. With d = 1 and f = 1 that is about -1.443, and 2^-1.443 is about 0.368. The sum has to
  // come first so that the fog blend covers the secondary colour as well.
  EXPECT_EQ(p.tokens, (Tokens{0xFFFF0200,
                              0x0200001F, 0x80000000, 0xD02F1000,                          // dcl fog coordinate
                              0x0200001F, 0x80000000, 0x902F0001,                          // dcl v1
                              0x0200001F, 0x80000000, 0x902F0000,                          // dcl v0
                              0x03000002, 0x80270008, 0x90E40000, 0x90E40001,              // add r8.xyz, v0, v1
                              0x02000001, 0x80280008, 0x90E40000,                          // mov r8.w, v0
                              0x03000005, 0x80080009, 0xD0001000, 0xD0001000,              // mul r9.w, f, f
                              0x03000005, 0x80080009, 0x80FF0009, 0xA000000B,              // mul r9.w, r9.w, c11.x
                              0x0200000E, 0x80140009, 0x80FF0009,                          // exp_sat r9.z, r9.w
                              0x02000001, 0x80080008, 0x80E40008,                          // mov r8.w, r8
                              0x03000005, 0x80070008, 0x80AA0009, 0x80E40008,              // mul r8.xyz, r9.z, r8
                              0x04000004, 0x80070008, 0x86AA0009, 0xA0E4000A, 0x80E40008,  // mad r8.xyz, 1-r9.z, c10, r8
                              0x02000001, 0x802F0800, 0x80E40008,
                              0x0000FFFF}));
  EXPECT_EQ(p.state.inputFlags, 7u);
}

// The instructions from the first texture load up to the output move, for
// keys of one unit on a 2D texture.
TEST(FfePixelProgram, CombinerOperationsLoadsFogAndColourSum) {
  // unit says which unit's words receive color and alpha. body is the part between the
  // declarations and the closing mov oC0, r8; the loop checks that closing part separately, so the
  // rows leave it out.
  struct Case {
    const char* name;
    uint32_t control, coordinates, unit, color, alpha;
    Tokens body;
  };
  const Tokens L = {0x03000042, 0x802F0000, 0xB0E40000, 0xA0E40800};  // texld r0, t0, s0
  // Takes its first argument by value, so the shared pieces below can be joined in many rows
  // without being changed.
  auto cat = [](Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The common end of the linear and exp fog rows. r9.z holds the fog factor; alpha is copied
  // through, then the colour becomes factor * r8 + (1 - factor) * c10. With a factor of 0.75, a
  // colour of 0.4 and a fog colour of 0.8 that is 0.3 + 0.2 = 0.5.
  const Tokens fogBlend = {0x02000001, 0x80080008, 0x80E40008, 0x03000005, 0x80070008, 0x80AA0009, 0x80E40008,
                           0x04000004, 0x80070008, 0x86AA0009, 0xA0E4000A, 0x80E40008};
  const Tokens mergedMul = {0x03000005, 0x802F0008, 0x80E40000, 0x90E40000};
  // The split form of modulate: alpha word 0x22 asks for the previous alpha, so the colour is a
  // mul on xyz and the alpha a move of v0.w. Swizzle byte 0x24 is xyzx and 0xE4 is xyzw. Under an
  // xyz mask the two give the same result, but the token comparison still tells them apart.
  const Tokens rgbModulate = {0x03000005, 0x80270008, 0x80240000, 0x90240000, 0x02000001, 0x80280008, 0x90FF0000};
  // The offset arguments go to r10 and r11, which leaves the sample in r0 unchanged for later
  // reads.
  const Tokens dot3Head = {0x03000003, 0x8027000A, 0x80240000, 0xA0000000, 0x03000003, 0x8027000B, 0x90240000,
                           0xA0000000};
  // In the colour word, bits 0 to 2 are the colour scale, bits 3 to 5 the alpha scale and bits 6
  // to 10 the operation; the alpha word has its operation field at bit 0. Apart from the RGBA dot3
  // rows, which write all four parts anyway, the halves merge when the colour word >> 6 equals the
  // alpha word and the scales agree. 0x4110C >> 6 is 0x1044 as well, but its scales are 4 and 1,
  // so that row takes two instructions.
  const Case cases[] = {
      {"replace with both scales 2 is one merged x2 move", 0x2, 0x2, 0, 0x1092, 0x42,
       cat(L, {0x02000001, 0x812F0008, 0x80E40000})},
      {"scale 4 with clamp: sat and x4 on the colour pass only", 0x08000002, 0x2, 0, 0x4110C, 0x1044,
       cat(L, {0x03000005, 0x82370008, 0x80240000, 0x90240000, 0x03000005, 0x80380008, 0x80FF0000, 0x90FF0000})},
      {"add signed", 0x2, 0x2, 0, 0x41209, 0x1048,
       cat(L, {0x03000002, 0x802F0008, 0x80E40000, 0x90E40000, 0x03000003, 0x802F0008, 0x80E40008, 0xA0000000})},
      {"subtract of the constant and one minus zero", 0x2, 0x2, 0, 0xBC3289, 0x2F0CA,
       cat(L, {0x03000003, 0x802F0008, 0xA0E40002, 0xA6000001})},
      {"interpolate of three samples is sub, mul, add", 0x2, 0x2, 0, 0x841C1689, 0x22,
       cat(L, {0x03000003, 0x8027000A, 0x80240000, 0x80240000, 0x03000005, 0x8027000A, 0x80E4000A, 0x80FF0000,
               0x03000002, 0x80270008, 0x80E4000A, 0x80240000, 0x02000001, 0x80280008, 0x90FF0000})},
      {"interpolate of two samples by the constant is lrp", 0x2, 0x2, 0, 0xC1C1689, 0x22,
       cat(L, {0x04000012, 0x80270008, 0xA0240002, 0x80240000, 0x80240000, 0x02000001, 0x80280008, 0x90FF0000})},
      {"interpolate with the constant is lrp", 0x2, 0x2, 0, 0x4043689, 0x1010DA,
       cat(L, {0x04000012, 0x802F0008, 0x80E40000, 0xA0E40002, 0x90E40000})},
      {"modulate add", 0x2, 0x2, 0, 0xC041649, 0x301059,
       cat(L, {0x04000004, 0x802F0008, 0xA0E40002, 0x80E40000, 0x90E40000})},
      {"modulate signed add", 0x2, 0x2, 0, 0xC0416C9, 0x30105B,
       cat(L, {0x04000004, 0x802F0008, 0xA0E40002, 0x80E40000, 0x90E40000, 0x03000003, 0x802F0008, 0x80E40008,
               0xA0000000})},
      {"modulate subtract negates argument 1", 0x2, 0x2, 0, 0xC041709, 0x30105C,
       cat(L, {0x04000004, 0x802F0008, 0xA0E40002, 0x80E40000, 0x91E40000})},
      {"modulate subtract of a complement subtracts one", 0x2, 0x2, 0, 0xC841709, 0x0,
       cat(L, {0x04000004, 0x80270008, 0xA0240002, 0x80240000, 0x90240000, 0x03000003, 0x80270008, 0x80E40008,
               0xA0550000})},
      {"dot3 RGBA x2 writes all four and skips the alpha pass", 0x2, 0x2, 0, 0x4174A, 0x1044,
       cat(cat(L, dot3Head), {0x03000008, 0x802F000A, 0x80E4000A, 0x80E4000B, 0x03000005, 0x812F0008, 0x80E4000A,
                              0xA0FF0000})},
      {"dot3 RGB EXT takes no scale", 0x2, 0x2, 0, 0x4178C, 0x22,
       cat(cat(L, dot3Head), {0x03000008, 0x8027000A, 0x80E4000A, 0x80E4000B, 0x03000005, 0x80270008, 0x80E4000A,
                              0xA0FF0000, 0x02000001, 0x80280008, 0x90FF0000})},
      {"dot3 RGBA EXT takes no scale", 0x2, 0x2, 0, 0x417CC, 0x1044,
       cat(cat(L, dot3Head), {0x03000008, 0x802F000A, 0x80E4000A, 0x80E4000B, 0x03000005, 0x802F0008, 0x80E4000A,
                              0xA0FF0000})},
      {"no operation emits nothing", 0x2, 0x2, 0, 0x9, 0x0, L},
      {"decal of two samples is sub, mul, add", 0x2, 0x2, 0, 0x1C1349, 0x22,
       cat(L, {0x03000003, 0x8027000A, 0x80240000, 0x80240000, 0x03000005, 0x8027000A, 0x80E4000A, 0x80FF0000,
               0x03000002, 0x80270008, 0x80E4000A, 0x80E40000, 0x02000001, 0x80280008, 0x90FF0000})},
      {"complement and alpha replicate", 0x2, 0x2, 0, 0x31089, 0x422,
       cat(L, {0x02000001, 0x80270008, 0x86FF0000, 0x02000001, 0x80280008, 0x96FF0000})},
      {"the source one", 0x2, 0x2, 0, 0x8089, 0x202, cat(L, {0x02000001, 0x802F0008, 0xA0550000})},
      {"four coordinates load projectively", 0x2, 0x4, 0, 0x41109, 0x1044,
       cat({0x03010042, 0x802F0000, 0xB0E40000, 0xA0E40800}, mergedMul)},
      {"depth compare", 0x2, 0x2, 0, 0x41109, 0x4000022,
       cat({0x0500006C, 0x802F0000, 0xB0E40000, 0xB0E40000, 0xA0E40800, 0xB0AA0000}, rgbModulate)},
      {"depth compare with four coordinates divides by w first", 0x2, 0x4, 0, 0x41109, 0x4000022,
       cat({0x02000006, 0x802F0009, 0xB0FF0000, 0x03000005, 0x802F0009, 0x80E40009, 0xB0E40000, 0x0500006C,
            0x802F0000, 0x80E40009, 0xB0E40000, 0xA0E40800, 0x80AA0009},
           rgbModulate)},
      {"unit 1 alone reads previous as v0", 0x10, 0x10, 1, 0x41109, 0x1044,
       {0x03000042, 0x802F0001, 0xB0E40001, 0xA0E40801, 0x03000005, 0x802F0008, 0x80E40001, 0x90E40000}},
      {"linear fog", 0x02000002, 0x2, 0, 0x41109, 0x1044,
       cat(cat(cat(L, mergedMul), {0x04000004, 0x80140009, 0xA1FF000B, 0xD0001000, 0xA055000B}), fogBlend)},
      {"exp fog", 0x04000002, 0x2, 0, 0x41109, 0x1044,
       cat(cat(cat(L, mergedMul), {0x03000005, 0x80080009, 0xD0001000, 0xA0AA000B, 0x0200000E, 0x80140009,
                                   0x80FF0009}),
           fogBlend)},
      {"clamped colour sum after a unit", 0x09000002, 0x2, 0, 0x41109, 0x1044,
       cat(L, {0x03000005, 0x803F0008, 0x80E40000, 0x90E40000, 0x03000002, 0x80370008, 0x80E40008, 0x90E40001,
               0x02000001, 0x80280008, 0x80E40008})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The words are placed by unit number instead of through keyOf, so the row for unit 1 leaves
    // unit 0 zero. With no earlier stage its previous colour is v0, while its load still uses r1,
    // t1 and s1.
    FfeFragmentKey key = {};
    key.control = c.control;
    key.coordinates = c.coordinates;
    key.units[c.unit][0] = c.color;
    key.units[c.unit][1] = c.alpha;
    Program p(key);
    // Starts behind the version token and steps over three tokens per declaration. A modulate on
    // one 2D unit declares v0, t0 and s0, so the body begins at token 1 + 3 * 3 = 10.
    size_t pos = 1;
    while (pos < p.tokens.size() && p.tokens[pos] == 0x0200001F) pos += 3;
    // Without four tokens left for the closing part, the iterator range in the next check would
    // end before it begins, so the test has to stop here.
    ASSERT_GE(p.tokens.size(), pos + 4);
    // One body that is easy to misread is modulate subtract with a complemented argument: a
    // product less (1 - v0) is written as product + v0 - 1, where c0.y is the one. For a product
    // of 0.5 and v0 at 0.7 both forms give 0.2.
    EXPECT_EQ(Tokens(p.tokens.begin() + pos, p.tokens.end() - 4), c.body);
    EXPECT_EQ(Tokens(p.tokens.end() - 4, p.tokens.end()), (Tokens{0x02000001, 0x802F0800, 0x80E40008, 0x0000FFFF}));
  }
}

// Fog after a stage that never reads v0 declares only the fog coordinate.
TEST(FfePixelProgram, FogWithoutThePrimaryColourDeclaresOnlyTheFogCoordinate) {
  // The linear factor is -c11.w * f + c11.y clamped to 0..1, so for GL's (end - f) / (end - start)
  // c11.w must be 1 / (end - start) and c11.y end / (end - start). With start 10 and end 30 these
  // are 0.05 and 1.5, and f = 20 gives 0.5.
  Program p(keyOf(0x02000002, 0x2, {{0x1089, 0x42}}));  // replace with the texture
  EXPECT_EQ(p.tokens, (Tokens{0xFFFF0200,
                              0x0200001F, 0x80000000, 0xD02F1000,                          // dcl fog coordinate
                              0x0200001F, 0x80000000, 0xB0230000,                          // dcl t0.xy
                              0x0200001F, 0x90000000, 0xA02F0800,                          // dcl_2d s0
                              0x03000042, 0x802F0000, 0xB0E40000, 0xA0E40800,              // texld r0, t0, s0
                              0x02000001, 0x802F0008, 0x80E40000,                          // mov r8, r0
                              0x04000004, 0x80140009, 0xA1FF000B, 0xD0001000, 0xA055000B,  // mad_sat r9.z, -c11.w, f, c11.y
                              0x02000001, 0x80080008, 0x80E40008,                          // mov r8.w, r8
                              0x03000005, 0x80070008, 0x80AA0009, 0x80E40008,              // mul r8.xyz, r9.z, r8
                              0x04000004, 0x80070008, 0x86AA0009, 0xA0E4000A, 0x80E40008,  // mad r8.xyz, 1-r9.z, c10, r8
                              0x02000001, 0x802F0800, 0x80E40008,
                              0x0000FFFF}));
  // Bit 0 has to stay clear: the replace takes both colour and alpha from r0, and the fog blend
  // works on r8, so nothing reads v0.
  EXPECT_EQ(p.state.inputFlags, 4u);
}

// The declarations of every unit: coordinate masks and sampler types.
TEST(FfePixelProgram, TextureDeclarationsFollowTargetsAndCoordinateCounts) {
  // Units 0-4: 1D, 2D, 3D, cube, rectangle; counts 1, 2, 3, 4, 0.
  FfeFragmentKey key = {};
  // The target kind of unit u sits at bit 3 * u. The five kinds together make 0x58D1.
  key.control = 1 | 2 << 3 | 3 << 6 | 4 << 9 | 5 << 12;
  key.coordinates = 1 | 2 << 3 | 3 << 6 | 4 << 9;
  Program p(key);
  // No combiner reads v0, so the unit declarations follow the version.
  const Tokens declarations(p.tokens.begin() + 1, p.tokens.begin() + 31);
  // Five units with two declarations of three tokens each make the 30 tokens compared. The
  // coordinate masks grow with the count: 0x21 is x, 0x23 xy, 0x27 xyz and 0x2F xyzw. Unit 4 has
  // count 0 and still declares xy. The 1D unit uses the same sampler type as the 2D one.
  EXPECT_EQ(declarations, (Tokens{0x0200001F, 0x80000000, 0xB0210000, 0x0200001F, 0x90000000, 0xA02F0800,
                                  0x0200001F, 0x80000000, 0xB0230001, 0x0200001F, 0x90000000, 0xA02F0801,
                                  0x0200001F, 0x80000000, 0xB0270002, 0x0200001F, 0xA0000000, 0xA02F0802,
                                  0x0200001F, 0x80000000, 0xB02F0003, 0x0200001F, 0x98000000, 0xA02F0803,
                                  0x0200001F, 0x80000000, 0xB0230004, 0x0200001F, 0xA8000000, 0xA02F0804}));
}

TEST(FfePixelProgram, AccumulationPrograms) {
  // Both textures are declared and loaded in each mode, even where the operation reads just one of
  // them. The head is 1 + 4 * 3 + 2 * 4 = 21 tokens long.
  const Tokens head = {0xFFFF0200,
                       0x0200001F, 0x80000000, 0xB0230000,
                       0x0200001F, 0x80000000, 0xB0230001,
                       0x0200001F, 0x90000000, 0xA02F0800,
                       0x0200001F, 0x90000000, 0xA02F0801,
                       0x03000042, 0x802F0000, 0xB0E40000, 0xA0E40800,
                       0x03000042, 0x802F0001, 0xB0E40001, 0xA0E40801};
  // Modes 1 and 2 scale the second texture, and modes 3 to 5 work on the first. The operations
  // write oC0 directly, so no closing move follows, and mode 5 alone clamps its result.
  const struct {
    uint32_t mode;
    Tokens op;
  } rows[] = {
      {1, {0x04000004, 0x802F0800, 0x80E40001, 0xA000000B, 0x80E40000}},  // mad oC0, r1, c11.x, r0
      {2, {0x03000005, 0x802F0800, 0x80E40001, 0xA000000B}},              // mul oC0, r1, c11.x
      {3, {0x03000005, 0x802F0800, 0x80E40000, 0xA000000B}},              // mul oC0, r0, c11.x
      {4, {0x03000002, 0x802F0800, 0x80E40000, 0xA000000B}},              // add oC0, r0, c11.x
      {5, {0x03000005, 0x803F0800, 0x80E40000, 0xA000000B}},              // mul_sat oC0, r0, c11.x
  };
  for (const auto& r : rows) {
    uint32_t buffer[64] = {};
    uint32_t* cursor = buffer;
    uint32_t size = 0;
    // The cursor is moved past the end token and size is set in bytes. Mode 1 has 21 + 5 + 1 = 27
    // tokens, so size is 108; the other modes have 26 tokens and 104 bytes.
    ffeGenerateAccumProgram(r.mode, &cursor, &size);
    Tokens expected = head;
    expected.insert(expected.end(), r.op.begin(), r.op.end());
    expected.push_back(0x0000FFFF);
    EXPECT_EQ(Tokens(buffer, cursor), expected) << r.mode;
    EXPECT_EQ(size, expected.size() * 4) << r.mode;
  }
  // The values just outside 1 to 5 must write no tokens and leave the cursor where it was. size
  // starts at 7 so that the zero found afterwards shows it was stored by the call.
  for (uint32_t mode : {0u, 6u}) {
    uint32_t buffer[4] = {};
    uint32_t* cursor = buffer;
    uint32_t size = 7;
    ffeGenerateAccumProgram(mode, &cursor, &size);
    EXPECT_EQ(cursor, buffer);
    EXPECT_EQ(size, 0u);
  }
}

}  // namespace
}  // namespace zticd
