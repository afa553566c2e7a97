// The 3D-engine blit builder: the program template of each chip, the index
// table, the triangle of each rotation code, texture and render-target
// words, filtering and shrinking, constant colours, blending, the pixel
// programs and the program pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/blit_builder.h"
#include "gpu/paging_buffer.h"
#include "shader_core.h"

namespace {

// Builds blit programs in memory and compares single dwords with the expected words; no engine
// runs them, though one test decodes the key words with the shader core's decoder. The request
// tests take copyRequest, change a few fields and pass the result to build, which lays the chip's
// template and lets ZtgmBuild3DBlit write the request into it. The builds of one test share a
// single buffer, so a result needed after the next build has to be copied. Both chips are checked
// at the same dword positions, but their textures lie apart: at 292 and 296 on chip 16, inline at
// 58 and 62 on Korvu.
constexpr uint32_t kKorvu = 14;
constexpr uint32_t kOther = 16;

// memcpy carries the bits over because reading a uint32_t through a float pointer would break the
// C++ aliasing rules. The word 0x3F800000 comes back as 1.0.
float asFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The inverse of asFloat, for expected values that are compared as whole words, such as the
// literal operands of the key program.
uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A 1:1 copy of (0, 0, 100, 50) out of a linear 200 x 100 XRGB source into
// a linear 1024 x 768 ARGB target.
BlitRequest copyRequest() {
  // The empty braces initialise every field, so a test states only what it changes. Pitches are in
  // bytes at four per pixel: 200 x 4 = 800 and 1024 x 4 = 4096. The source rectangle covers half
  // the source each way, which makes the doubled texture coordinates come out at exactly 0 and 1.
  BlitRequest r{};
  r.sourceWidth = 200;
  r.sourceHeight = 100;
  r.sourcePitch = 800;
  r.sourceRows = 100;
  r.targetWidth = 1024;
  r.targetHeight = 768;
  r.targetPitch = 4096;
  r.targetRows = 768;
  r.sourceFormat = 81;
  r.targetFormat = 80;
  r.sourceRect = {0, 0, 100, 50};
  r.targetRect = {0, 0, 100, 50};
  return r;
}

class BlitBuilder : public ::testing::Test {
 protected:
  // The engine code is a global outside the request, so it is set before each test rather than
  // left to whatever ran earlier.
  void SetUp() override { g_ztEngineCode = 22; }
  // Returns a reference to program_, not a copy. Every later build in the same test changes what
  // an earlier result shows, so a caller that compares two programs must copy the first. The
  // template goes in before the builder runs because words the builder leaves alone must keep the
  // template's value.
  const std::vector<uint32_t>& build(const BlitRequest& r, uint32_t chip = kOther) {
    // The filler differs from 0, so a 0 found in a program was really written there. The eight
    // extra dwords keep the filler and show a write past the end.
    program_.assign(kBlitProgramDwords + 8, 0xEEEEEEEEu);
    ZtgmInitBlitProgram(chip, program_.data());
    auto* cursor = reinterpret_cast<uint8_t*>(program_.data());
    // The cursor is passed by address and comes back moved past the program; the distance in bytes
    // is kept in advanced_ for the test of the program size.
    ZtgmBuild3DBlit(&r, chip, &cursor);
    advanced_ = static_cast<size_t>(cursor - reinterpret_cast<uint8_t*>(program_.data()));
    return program_;
  }
  std::vector<uint32_t> program_;
  size_t advanced_ = 0;
};

// Checks the template alone, before any request. Where the Korvu column is 0 and the other is not,
// that chip's template lacks the packet: the wait at 5 to 9, the texture words at 291 and the
// coordinate words at 263. Dword 56 is the reverse case, the header of Korvu's inline texture
// block.
TEST_F(BlitBuilder, TheTemplateHoldsTheFixedPacketsOfEachChip) {
  // Both vectors start at 0, so a 0 expected in the rows below shows only that no other value was
  // written there.
  std::vector<uint32_t> other(kBlitProgramDwords), korvu(kBlitProgramDwords);
  ZtgmInitBlitProgram(kOther, other.data());
  ZtgmInitBlitProgram(kKorvu, korvu.data());
  EXPECT_EQ(ZtgmBlitProgramSize(), 1484u);
  struct Row {
    uint32_t dword, other, korvu;
  } rows[] = {
      {0, 0x54005803, 0x54005803}, {5, 0x55000008, 0},          {6, 1, 0},
      {7, 0x55360004, 0},          {8, 1, 0},                   {9, 0x18040000, 0},
      {10, 0x41440015, 0x41440015}, {56, 0, 0x41440003},        {66, 0x55000008, 0},
      {68, 0x55360004, 0},         {70, 0x18040000, 0},         {71, 0x24000000, 0x24000000},
      {86, 0x56002820, 0x56002820}, {97, 0x24002910, 0x24002910},
      {99, 0x24002920, 0x24002920}, {101, 0x24002928, 0x24002928}, {103, 0x24002948, 0x24002948},
      {107, 0x24002A50, 0x24002A50}, {111, 0x24002900, 0x24002900}, {113, 0x24002D38, 0x24002D38},
      {124, 0x24003400, 0x24003400}, {163, 0x24000E00, 0x24000E00}, {167, 0x24001028, 0x24001028}, {171, 0x24000D40, 0x24000D40}, {172, 0x3F800000, 0x3F800000},
      {187, 0x24001000, 0x24001000}, {189, 0x24001004, 0x24001004}, {191, 0x24001008, 0x24001008},
      {193, 0x2400100C, 0x2400100C}, {197, 0x2400143C, 0x2400143C}, {198, 0x88888888, 0x88888888},
      {199, 0x24001800, 0x24001800}, {200, 0x100000, 0x100000},
      {214, 0x24001C4C, 0x24001C4C}, {215, 0x88888888, 0x88888888}, {205, 0x54001408, 0x54001408},
      {206, 0x54001803, 0x54001803}, {209, 0x54001804, 0x54001804}, {220, 0x54001808, 0x54001808},
      {221, 0x54001C03, 0x54001C03}, {224, 0x2400587C, 0x2400587C}, {229, 0x2400589C, 0x2400589C},
      {234, 0x240059E4, 0x240059E4}, {239, 0x240059C4, 0x240059C4}, {244, 0x24001C10, 0x24001C10},
      {246, 0x24001C40, 0x24001C40}, {248, 0x54001C04, 0x54001C04}, {328, 0, 0},
      {333, 0, 0},
      {256, 0x24002088, 0x24002088}, {257, 0x88888888, 0x88888888}, {263, 0x24002444, 0},
      {264, 0x88888888, 0},        {287, 0x55004802, 0x55004802}, {291, 0x24034450, 0},
      {326, 0x240759A4, 0x240759A4}, {342, 0x0900000D, 0x0900000D}, {344, 3, 3},
      {345, 1, 1},                 {362, 0x24000000, 0x24000000}, {366, 0x55004802, 0x55004802},
      {370, 0x54005C01, 0x54005C01},
  };
  for (const Row& r : rows) {
    // The trace adds the dword number to a failure, since the two comparisons would otherwise
    // print only the values.
    SCOPED_TRACE(r.dword);
    EXPECT_EQ(other[r.dword], r.other);
    EXPECT_EQ(korvu[r.dword], r.korvu);
  }
}

// The place in this table is what a caller relies on, and the entries are not sorted. Entries 16
// and 17 are 292 and 58, the first texture on chip 16 and on Korvu; entries 18 and 19 are 62 and
// 296, the second texture on Korvu and on chip 16. Reordering entries would send a caller's patch
// to the wrong dword.
TEST_F(BlitBuilder, TheIndexTableNamesTheDwordsCallersPatch) {
  const uint32_t expected[kBlitIndexEntries] = {
      5,   6,   11,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  47,  53,  57,  292, 58,  62,  296, 66,  67,
      68,  69,  70,  88,  87,  90,  96,  104, 129, 127, 132, 133, 134, 136, 137, 138, 139, 141, 142, 146, 143, 147,
      144, 145, 148, 153, 150, 155, 152, 157, 149, 154, 288, 290, 369, 303, 310, 225, 314, 315, 316, 317, 318, 319,
      327, 351, 352, 353, 354, 355, 367, 86,  0,   350, 287, 366, 1,   2,   356, 357, 370, 289, 368, 308};
  uint32_t table[kBlitIndexEntries + 1];
  // One guard entry past the table must survive the call.
  table[kBlitIndexEntries] = 0xEEEEEEEEu;
  ZtgmGetBlitProgramIndex(table);
  for (uint32_t i = 0; i < kBlitIndexEntries; ++i) EXPECT_EQ(table[i], expected[i]) << "entry " << i;
  EXPECT_EQ(table[kBlitIndexEntries], 0xEEEEEEEEu) << "86 entries, no more";
}

// One triangle of twice the rectangle's width and height covers the whole rectangle. For 100 x 50
// at the origin, code 1 gives (0, 0), (200, 0), (0, 100), and the long edge passes exactly through
// the far corner (100, 50). The other codes start at another corner and run the two edges in other
// directions, which turns the picture because the texture coordinates stay with their vertices.
TEST_F(BlitBuilder, EachRotationCodePlacesTheTriangleItsWay) {
  struct Row {
    uint32_t code;
    BlitRect target;
    float x[3], y[3];
  } rows[] = {
      {1, {0, 0, 100, 50}, {0, 200, 0}, {0, 0, 100}},
      {2, {0, 0, 100, 50}, {0, 0, 200}, {50, -50, 50}},
      {3, {0, 0, 100, 50}, {100, -100, 100}, {50, 50, -50}},
      {4, {0, 0, 100, 50}, {100, 100, -100}, {0, 100, 0}},
      // Away from the origin: (10, 20)-(110, 70).
      {1, {10, 20, 110, 70}, {10, 210, 10}, {20, 20, 120}},
      {2, {10, 20, 110, 70}, {10, 10, 210}, {70, -30, 70}},
      {3, {10, 20, 110, 70}, {110, -90, 110}, {70, 70, -30}},
      {4, {10, 20, 110, 70}, {110, 110, -90}, {20, 120, 20}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    SCOPED_TRACE(r.target.left);
    BlitRequest q = copyRequest();
    q.targetRect = r.target;
    // The code sits in the flags from bit 3 up: code 3, the half turn, is 0x18.
    q.flags = r.code << 3;
    const std::vector<uint32_t>& p = build(q);
    // The low digits follow the length of the data: 3 goes with four values, 7 with eight, and
    // 0x15 with 22, here three vertices of seven dwords and one spare.
    EXPECT_EQ(p[10], 0x41440015u);
    for (int i = 0; i < 3; ++i) {
      // The vertices start at dwords 12, 19 and 26, each holding x, y, 0, 1, then u, v, 0. A
      // second source widens them to eight dwords, and this stride would no longer fit.
      const uint32_t* v = &p[12 + 7 * i];
      EXPECT_EQ(asFloat(v[0]), r.x[i]) << "vertex " << i;
      EXPECT_EQ(asFloat(v[1]), r.y[i]) << "vertex " << i;
      EXPECT_EQ(asFloat(v[2]), 0.0f);
      EXPECT_EQ(asFloat(v[3]), 1.0f);
      // The texture coordinates stay those of code 1: (0, 0), (1, 0), (0, 1).
      EXPECT_EQ(asFloat(v[4]), i == 1 ? 1.0f : 0.0f);
      EXPECT_EQ(asFloat(v[5]), i == 2 ? 1.0f : 0.0f);
      EXPECT_EQ(asFloat(v[6]), 0.0f);
    }
    EXPECT_EQ(p[33], 0u) << "the spare dword";
  }
}

// Right and bottom are stored as the last pixel inside, in the upper half of the word: the
// rectangle 10 to 110 becomes 10 and 109.
TEST_F(BlitBuilder, TheScissorCutsTheTriangleToTheTargetOrTheClip) {
  BlitRequest q = copyRequest();
  q.targetRect = {10, 20, 110, 70};
  const std::vector<uint32_t>& p = build(q);
  EXPECT_EQ(p[178], 10u | 109u << 16);
  EXPECT_EQ(p[180], 20u | 69u << 16);
  // The clip replaces the target rectangle and is not intersected with it. An intersection of 10
  // to 110 with 0 to 50 would start at 10, while the expected word starts at 0.
  q.flags = kBlitScissorClip;
  q.clipRect = {0, 0, 50, 40};
  const std::vector<uint32_t>& c = build(q);
  EXPECT_EQ(c[178], 49u << 16);
  EXPECT_EQ(c[180], 39u << 16);
}

// Two words are chosen separately. Dword 270 turns to filtering when the rectangles differ in
// size, unless kBlitNoFilter or kBlitColourConstant is set. Dword 268 follows the shrinking alone,
// so those flags leave it as it is. A source twice as wide but half as tall keeps the 1:1 word:
// being narrower in one direction is not enough.
TEST_F(BlitBuilder, StretchesFilterUnlessTold) {
  struct Row {
    const char* name;
    BlitRect source, target;
    uint32_t flags;
    uint32_t sampler, shrink;  // dwords 270 and 268
  } rows[] = {
      {"1:1", {0, 0, 100, 50}, {0, 0, 100, 50}, 0, 0x49000, 0x08140600},
      {"2:1 down", {0, 0, 200, 100}, {0, 0, 100, 50}, 0, 0x49050, 0x08000600},
      {"narrower only", {0, 0, 200, 50}, {0, 0, 100, 50}, 0, 0x49050, 0x08000600},
      {"1:2 up", {0, 0, 50, 25}, {0, 0, 100, 50}, 0, 0x49050, 0x08140600},
      {"wider and shorter", {0, 0, 200, 25}, {0, 0, 100, 50}, 0, 0x49050, 0x08140600},
      {"down, no filtering", {0, 0, 200, 100}, {0, 0, 100, 50}, kBlitNoFilter, 0x49000, 0x08000600},
      {"down, constant colour", {0, 0, 200, 100}, {0, 0, 100, 50}, kBlitColourConstant, 0x49000, 0x08000600},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BlitRequest q = copyRequest();
    q.sourceRect = r.source;
    q.targetRect = r.target;
    q.flags = r.flags;
    const std::vector<uint32_t>& p = build(q);
    EXPECT_EQ(p[270], r.sampler);
    EXPECT_EQ(p[268], r.shrink);
  }
}

// The texture word carries the format from bit 20: 81 << 20 is 0x05100000, seen in 0x95100000, and
// a tiled source loses the top bit. Linear pitches are in units of 64 bytes: 800 / 64 gives 12
// with the rest dropped, 4096 / 64 gives 64, and 64 x 768 rows gives the 49152 of dword 235. In
// dword 327 the digit 1 or 2 at bit 20 agrees with ZtgmFormatClass, so format 13 has 2.
TEST_F(BlitBuilder, SurfaceWordsFollowLayoutFormatAndRotation) {
  struct Row {
    const char* name;
    uint32_t chip, sourceFormat, targetFormat, flags;
    uint32_t texture0, texture3;  // source texture words 0 and 3
    uint32_t pitchWord, sizeWord, layoutWord, formatWord;  // dwords 230, 235, 240, 327
  } rows[] = {
      {"linear XRGB to ARGB", kOther, 81, 80, 0, 0x95100000, 12, 64, 49152, 0x20000000, 0x00103CA1},
      {"tiled both", kOther, 81, 80, kBlitSourceTiled | kBlitTargetTiled, 0x15100000, 0, 1024, 192, 0,
       0x00103CA1},
      {"quarter turn, tiled target", kOther, 81, 80, kBlitTargetTiled | 2u << 3, 0x95100000, 12, 768, 192, 0,
       0x00103CA1},
      {"quarter turn kept", kOther, 81, 80, kBlitTargetTiled | 4u << 3 | kBlitKeepTargetSize, 0x95100000, 12, 1024,
       192, 0, 0x00103CA1},
      {"half turn, tiled target", kOther, 81, 80, kBlitTargetTiled | 3u << 3, 0x95100000, 12, 1024, 192, 0,
       0x00103CA1},
      {"gamma target", kOther, 81, 29, 0, 0x95100000, 12, 64, 49152, 0x20000000, 0x00103E3B},
      {"converting target", kOther, 81, 28, kBlitGammaTarget, 0x95100000, 12, 64, 49152, 0x20000000, 0x00103E39},
      {"second class", kOther, 81, 13, 0, 0x95100000, 12, 64, 49152, 0x20000000, 0x00203C1B},
      {"gamma source read", kOther, 71, 80, 0, 0xD4700000, 12, 64, 49152, 0x20000000, 0x00103CA1},
      {"source 29 reads as 28", kOther, 29, 80, 0, 0x91C00000, 12, 64, 49152, 0x20000000, 0x00103CA1},
      {"Korvu", kKorvu, 81, 80, 0, 0x95100000, 12, 64, 49152, 0x20000000, 0x00103CA1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BlitRequest q = copyRequest();
    q.sourceFormat = r.sourceFormat;
    q.targetFormat = r.targetFormat;
    q.flags = r.flags;
    // A target of 50 x 100 has the shape of the 100 x 50 source after a quarter turn. The expected
    // words do not depend on it, since they come from the surface sizes.
    q.targetRect = {0, 0, 50, 100};
    const std::vector<uint32_t>& p = build(q, r.chip);
    // Korvu has its texture words inline at 58, and its dword 291 stays 0.
    const uint32_t slot = r.chip == kKorvu ? 58 : 292;
    EXPECT_EQ(p[slot], r.texture0);
    EXPECT_EQ(p[slot + 1], 200u | 100u << 16);
    EXPECT_EQ(p[slot + 3], r.texture3);
    EXPECT_EQ(p[291], r.chip == kKorvu ? 0u : 0x24034450u) << "one texture's four words";
    EXPECT_EQ(p[225], 0u) << "the caller patches the target address";
    EXPECT_EQ(p[230], r.pitchWord);
    EXPECT_EQ(p[235], r.sizeWord);
    EXPECT_EQ(p[240], r.layoutWord);
    EXPECT_EQ(p[327], r.formatWord);
  }
  // The target's last column and row, exchanged by a quarter turn: in
  // dword 321, in the upper halves of the bound registers (dwords 164 and
  // 166, low halves 0) and in the target size (dword 182).
  struct Turn {
    // The kept-size flag of these rows is not the one used above: kBlitKeepTargetSize acts on
    // dword 230 of a tiled target, kBlitKeepTargetSizeToo on the words checked here.
    uint32_t flags, dims, boundX, boundY;
  } turns[] = {{0, 1023u | 767u << 16, 1023u << 16, 767u << 16},
               {2u << 3, 767u | 1023u << 16, 767u << 16, 1023u << 16},
               {2u << 3 | kBlitKeepTargetSizeToo, 1023u | 767u << 16, 1023u << 16, 767u << 16}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.flags);
    BlitRequest q = copyRequest();
    q.flags = t.flags;
    const std::vector<uint32_t>& p = build(q);
    EXPECT_EQ(p[321], t.dims);
    EXPECT_EQ(p[163], 0x24000E00u) << "3:128";
    EXPECT_EQ(p[164], t.boundX);
    EXPECT_EQ(p[165], 0x24000E40u) << "3:144";
    EXPECT_EQ(p[166], t.boundY);
    EXPECT_EQ(p[181], 0x24000EF0u) << "3:188";
    EXPECT_EQ(p[182], t.dims);
  }
}

// The constant is written as red, green, blue, alpha, each byte over 255: 0x33FF0000 gives 1, 0, 0
// and 0x33 / 255 = 0.2.
TEST_F(BlitBuilder, ConstantColoursAreDecodedByTheSourceFormat) {
  BlitRequest q = copyRequest();
  q.sourceFormat = 28;
  q.colour = 0x33FF0000;
  q.flags = kBlitColourConstant | kBlitAllChannels;
  const std::vector<uint32_t>& p = build(q);
  EXPECT_EQ(p[36], 0x41440003u);
  const float all[4] = {1.0f, 0.0f, 0.0f, 0.2f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(asFloat(p[38 + i]), all[i]) << i;

  q.colour = 0x00FF0000;
  q.flags = 0;
  // A copy, because the build compared with it reuses the buffer. The two programs can match only
  // while the copy is 1:1; in a stretch the flag would also change the sampler word at 270.
  const std::vector<uint32_t> plain = build(q);
  q.flags = kBlitColourConstant;
  EXPECT_EQ(build(q), plain) << "format 28 writes no key";
}

// The key of a colour-keyed copy goes into the key program as whole
// instruction words: 8 dwords at 36, 4 at 46 and 2 at 52, each key value in
// the low half of a literal load whose high half stays the load's own word.
TEST_F(BlitBuilder, AColourKeyIsWrittenIntoTheLiteralLoadsOfTheKeyProgram) {
  struct Row {
    const char* name;
    uint32_t format, colour;
    float red, green, blue, factor;
    // As floats the three values are about 0.0059, 0.0005 and 0.0015. Each is below half the
    // finest step between neighbouring codes of its format, 1 / 63 for 5:6:5 and 1 / 255 for the
    // others, so a key cannot reach the next colour.
    uint32_t tolerance;
  } rows[] = {
      {"5:6:5 red", 82, 0xF800, 1.0f, 0.0f, 0.0f, 1.0f, 0x3BC00000},
      {"5:6:5 white", 82, 0xFFFF, 1.0f, 1.0f, 1.0f, 1.0f, 0x3BC00000},
      {"5:6:5 green 33 of 63", 82, 33u << 5, 0.0f, 33.0f / 63.0f, 0.0f, 1.0f, 0x3BC00000},
      {"index", 61, 0x33, 0.2f, 0.0f, 0.0f, 0.0f, 0x3A000000},
      {"XRGB", 81, 0x00FF0033, 1.0f, 0.0f, 0.2f, 1.0f, 0x3AC00000},
      {"ARGB ignores alpha", 80, 0xFF0033FF, 0.0f, 0.2f, 1.0f, 1.0f, 0x3AC00000},
  };
  // Indexing copies the word out at once, before the loop's builds overwrite the buffer.
  const uint32_t plain56 = build(copyRequest())[56];
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BlitRequest q = copyRequest();
    q.sourceFormat = r.format;
    q.colour = r.colour;
    q.flags = kBlitColourConstant;
    const std::vector<uint32_t>& p = build(q);
    EXPECT_EQ(p[36], 0x41440007u);
    EXPECT_FLOAT_EQ(asFloat(p[38]), r.red);
    EXPECT_FLOAT_EQ(asFloat(p[40]), r.green);
    EXPECT_FLOAT_EQ(asFloat(p[42]), r.blue);
    // Values stand at the even dwords from 38 and these fixed upper words at the odd ones. Writing
    // a key value one dword off would destroy an instruction.
    const uint32_t high[4] = {0x3F04C0, 0x3F0540, 0x3F05C0, 0x3E0078};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[39 + 2 * i], high[i]) << 39 + 2 * i;
    EXPECT_EQ(p[44], 3u);
    EXPECT_EQ(p[46], 0x41440003u);
    EXPECT_EQ(std::vector<uint32_t>(p.begin() + 48, p.begin() + 52),
              (std::vector<uint32_t>{bitsOf(r.factor), 0x3F0540, bitsOf(r.factor), 0x3F0440}));
    EXPECT_EQ(p[52], 0x41440001u);
    EXPECT_EQ(p[54], r.tolerance);
    EXPECT_EQ(p[55], 0x3F04C0u);
    EXPECT_EQ(p[56], plain56) << "the words after the last write stay";
  }
}

// On the chip's shader core those words are literal loads of the key's
// values into components 9, 10, 11 (then a wait), 10, 8 and 9.
TEST_F(BlitBuilder, TheKeyWordsAreLiteralLoadsOnTheShaderCore) {
  BlitRequest q = copyRequest();
  q.sourceFormat = 80;
  q.colour = 0x00336699;
  q.flags = kBlitColourConstant;
  const std::vector<uint32_t>& p = build(q);
  struct Word {
    uint32_t at;
    uint8_t exec;
    uint16_t component;
    uint32_t value;
  } words[] = {
      {38, ztplat::kExecLiteral, 9, bitsOf(0x33 / 255.0f)},  {40, ztplat::kExecLiteral, 10, bitsOf(0x66 / 255.0f)},
      {42, ztplat::kExecLiteral, 11, bitsOf(0x99 / 255.0f)}, {44, ztplat::kExecWait, 0, 3},
      {48, ztplat::kExecLiteral, 10, 0x3F800000},             {50, ztplat::kExecLiteral, 8, 0x3F800000},
      {54, ztplat::kExecLiteral, 9, 0x3AC00000},
  };
  for (const Word& w : words) {
    SCOPED_TRACE(w.at);
    ztplat::ShaderInstr d;
    ASSERT_TRUE(ztplat::shaderDecodeWord(p[w.at], p[w.at + 1], ztplat::kShaderScalar, &d));
    EXPECT_EQ(d.exec, w.exec);
    EXPECT_EQ(d.immediate, w.value);
    if (w.exec == ztplat::kExecLiteral) {
      EXPECT_EQ(d.dst.file, ztplat::kShaderFileGeneral);
      EXPECT_EQ(d.dst.reg, w.component);
    }
  }
}

// With a second source each vertex has eight dwords, the source's pair at 4 and 5 and the target's
// at 6 and 7. kBlitBlend alone writes one colour, scaled to 0 to 1; adding kBlitBlendConstants
// leaves that colour in 0 to 255 and adds the blend colour, scaled, at 48.
TEST_F(BlitBuilder, BlendingWithTheTargetTakesItAsSecondSource) {
  BlitRequest q = copyRequest();
  q.colour = 255;  // blue only
  q.blendColour = 0x80FF0000;
  q.flags = kBlitBlend;
  const std::vector<uint32_t> plain = build(q);
  const float scaled[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(asFloat(plain[38 + i]), scaled[i]);
  struct Word {
    uint32_t dword, value;
  } common[] = {{10, 0x41440017}, {36, 0x41440003}, {143, 0x56003408}, {145, 0xFFFFFF00}, {146, 0x240034D0},
                {158, 0x24003510}, {159, 0},         {160, 0x24013480}, {161, 0x00FF00FF}, {162, 255},
                {291, 0x24074450}};
  for (const Word& w : common) EXPECT_EQ(plain[w.dword], w.value) << w.dword;
  EXPECT_EQ(plain[127], 0x04120100u);
  // No header at 46 means that the second block of constants is left out.
  EXPECT_EQ(plain[46], 0u);
  // The target is the second texture (linear ARGB 1024 x 768, pitch 4096).
  EXPECT_EQ(plain[296], 0x95000000u);
  EXPECT_EQ(plain[297], 1024u | 768u << 16);
  EXPECT_EQ(plain[299], 64u);
  // Its coordinates come from the target rectangle over the target's size.
  EXPECT_FLOAT_EQ(asFloat(plain[12 + 8 + 6]), 200.0f / 1024.0f);
  // Vertex 2 lies at twice the rectangle's height, 2 x 50 = 100, over the target's 768 rows.
  EXPECT_FLOAT_EQ(asFloat(plain[12 + 16 + 7]), 100.0f / 768.0f);
  // Every channel of the colour word, each over 255.
  q.colour = 0x80FF4020;
  const std::vector<uint32_t>& channels = build(q);
  const float four[4] = {1.0f, 64.0f / 255, 32.0f / 255, 128.0f / 255};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(asFloat(channels[38 + i]), four[i]) << i;
  q.colour = 255;
  q.flags = kBlitBlend | kBlitBlendConstants;
  const std::vector<uint32_t>& two = build(q);
  const float unscaled[4] = {0.0f, 0.0f, 255.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(asFloat(two[38 + i]), unscaled[i]);
  q.colour = 0x80FF4020;
  // This build also overwrites what the reference two shows, so argb is taken as a copy.
  const std::vector<uint32_t> argb = build(q);
  const float channelsUnscaled[4] = {255.0f, 64.0f, 32.0f, 128.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(asFloat(argb[38 + i]), channelsUnscaled[i]) << i;
  q.colour = 255;
  // Builds the blue request again so that two, which refers to the shared buffer, shows it for the
  // checks that follow.
  build(q);
  EXPECT_EQ(two[46], 0x41440003u);
  const float blend[4] = {1.0f, 0.0f, 0.0f, 128.0f / 255.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(asFloat(two[48 + i]), blend[i]);
  Word more[] = {{148, 0x56003408}, {150, 0xFFFFFF00}, {151, 0x240034D4},
                 {153, 0x56003408}, {155, 0xFFFFFF80}, {156, 0x240034D8}};
  for (const Word& w : more) EXPECT_EQ(two[w.dword], w.value) << w.dword;
  EXPECT_EQ(two[127], 0x04120300u);
  // On Korvu the second texture is the inline block at 56 and the blend
  // packet takes two values.
  const std::vector<uint32_t>& k = build(q, kKorvu);
  // Eight inline words instead of four: the source's at 58 to 61, the target's at 62 to 65.
  EXPECT_EQ(k[56], 0x41440007u);
  EXPECT_EQ(k[62], 0x95000000u);
  EXPECT_EQ(k[140], 0x240134B0u);
}

// The low half of colour picks the program here and is no colour. Each index has its own words for
// control, blending, outputs and fetches, while the eight constants are copied unchanged, as bits
// and not as floats.
TEST_F(BlitBuilder, PixelProgramsSetTheirFieldsConstantsAndOutputs) {
  const uint32_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Row {
    uint32_t index;
    uint32_t control, blendWord;  // dwords 129 and 127
    uint32_t rtHeader;            // dword 224
    uint32_t fetch;  // dword 283 (17:18): two fetches for index 0, none where the program samples
  } rows[] = {
      {0, 0, 0x04108200, 0x2400587C, 0x2000},          {1, 0, 0x04104200, 0x2400587C, 0x1000},
      {2, 0, 0x04104200, 0x2400587C, 0x1000},          {3, 1, 0x04108200, 0x2400587C, 0x1000},
      {4, 0x00020304, 0x0840C200, 0x2403587C, 0},      {5, 0, 0x04108200, 0x2400587C, 0},
      {6, 0, 0x04108200, 0x2400587C, 0x1000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    BlitRequest q = copyRequest();
    q.flags = kBlitPixelProgram;
    q.colour = r.index;
    // The upper half agrees with the size of the block in bytes, 8 x 4 = 32.
    q.blendColour = 32u << 16;
    q.constants = block;
    q.secondRect = {0, 0, 100, 50};
    const std::vector<uint32_t>& p = build(q);
    EXPECT_EQ(p[129], r.control);
    EXPECT_EQ(p[127], r.blendWord);
    EXPECT_EQ(p[36], 0x41440007u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(p[38 + i], block[i]);
    struct Word {
      uint32_t dword, value;
    } words[] = {{143, 0x56003408}, {145, 0xFFFFFF00}, {146, 0x240034D0}, {148, 0x56003408}, {150, 0xFFFFFF00},
                 {151, 0x240034D4}, {153, 0x56003408}, {155, 0xFFFFF000}, {156, 0x24003440}, {158, 0x24003510},
                 {160, 0x24003480}, {161, 0x00030FFF}};
    for (const Word& w : words) EXPECT_EQ(p[w.dword], w.value) << w.dword;
    EXPECT_EQ(p[224], r.rtHeader);
    EXPECT_EQ(p[283], r.fetch);
    // Index 0 reads the source a second time.
    EXPECT_EQ(p[10], r.index == 0 ? 0x41440017u : 0x41440015u);
  }
  // Four outputs: the format word repeated, the block-8 fix-ups.
  BlitRequest q = copyRequest();
  q.flags = kBlitPixelProgram;
  q.colour = 4;
  const std::vector<uint32_t>& p = build(q);
  // The digit 3 in these headers goes with four values where 0 goes with one. The headers at 224,
  // 229, 234 and 239 are five dwords apart, which leaves room for four values after each.
  EXPECT_EQ(p[229], 0x2403589Cu);
  EXPECT_EQ(p[234], 0x240359E4u);
  EXPECT_EQ(p[239], 0x240359C4u);
  EXPECT_EQ(p[328], p[327]);
  EXPECT_EQ(p[330], 0x00103CA1u);
  EXPECT_EQ(p[241], 0x20000000u);
  EXPECT_EQ(p[243], 0x20000000u);
  EXPECT_EQ(p[251], 0x24002004u);
  EXPECT_EQ(p[250], 1u);
  EXPECT_EQ(p[252], 0x19E20u);
  EXPECT_EQ(p[259], 0x80u);
  EXPECT_EQ(p[303], 0x20021u);
  // Nothing else changes: every other dword is as with index 5, which has
  // the same fields but one output.
  const std::vector<uint32_t> four = p;
  q.colour = 5;
  const std::vector<uint32_t>& one = build(q);
  for (uint32_t i = 0; i < kBlitProgramDwords; ++i) {
    // The full list of dwords that may differ between one output and four. A word newly made to
    // depend on the number of outputs has to be added here, or the loop reports it.
    const bool widened = i == 127 || i == 129 || (i >= 224 && i <= 243) || (i >= 250 && i <= 252) || i == 259 ||
                         i == 303 || (i >= 328 && i <= 330);
    if (!widened) EXPECT_EQ(four[i], one[i]) << "dword " << i;
  }
  // Index 2 reads the source as format 56.
  q.colour = 2;
  // 56 << 20 is 0x03800000, the format part of this word; the request itself still names format
  // 81.
  EXPECT_EQ(build(q)[292], 0x93800000u);
}

// Every blit names its own pixel inputs (the attribute list of 8:1 on, its
// end at the word with bit 15), whatever the context's last draw left
// there: one input over the coordinates' slot, or with a second source
// (a blend, or a program that reads the source twice) two inputs over its
// positions 0, 1 and 2, 3; on chips other than Korvu the fetches' coordinate
// words (9:1 on) name the same positions. A program with four outputs
// keeps the one input with its z from the fragment's 1 / w.
TEST_F(BlitBuilder, EveryBlitCarriesItsOwnPixelInputLinkage) {
  const uint32_t block[8] = {};
  BlitRequest blend = copyRequest();
  blend.flags = kBlitBlend;
  BlitRequest twice = copyRequest();
  twice.flags = kBlitPixelProgram;
  twice.colour = 0;
  twice.constants = block;
  twice.blendColour = 32u << 16;
  twice.secondRect = {0, 0, 100, 50};
  BlitRequest four = copyRequest();
  four.flags = kBlitPixelProgram;
  four.colour = 4;
  struct Row {
    const char* name;
    BlitRequest request;
    uint32_t chip;
    uint32_t words[10];  // dwords 249-253 and 258-262
  } const rows[] = {
      {"a copy", copyRequest(), kOther,
       {0x24002000, 0, 0x24002004, 0x9A20, 0, 0x24002400, 4, 0x24002404, 0x1249, 0}},
      {"a copy on Korvu", copyRequest(), kKorvu, {0x24002000, 1, 0x24002004, 0x9A20, 0, 0, 0, 0, 0, 0}},
      {"a blend", blend, kOther,
       {0x24002000, 0, 0x24012004, 0x10020, 0x8068, 0x24002400, 4, 0x24012404, 0x209, 0x101C}},
      {"a blend on Korvu", blend, kKorvu, {0x24002000, 1, 0x24012004, 0x10020, 0x8068, 0, 0, 0, 0, 0}},
      {"the source read twice", twice, kOther,
       {0x24002000, 0, 0x24012004, 0x10020, 0x8068, 0x24002400, 4, 0x24012404, 0x209, 0x101C}},
      {"four outputs", four, kOther,
       {0x24002000, 1, 0x24002004, 0x19E20, 0, 0x24002400, 0x80, 0x24002404, 0x1249, 0}},
      {"four outputs on Korvu", four, kKorvu, {0x24002000, 1, 0x24002004, 0x19E20, 0, 0, 0x80, 0, 0, 0}},
  };
  // Dwords 254 to 257 lie between the two groups and are not compared here.
  const uint32_t at[10] = {249, 250, 251, 252, 253, 258, 259, 260, 261, 262};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint32_t>& p = build(r.request, r.chip);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(p[at[i]], r.words[i]) << "dword " << at[i];
  }
}

// Orientation n moves the texture corners as rotation code n + 1 moves the target's. The source
// rectangle reaches 0.5 each way, so orientation 2 starts at (0.5, 0.5) and runs back to -0.5, as
// code 3 runs from (100, 50) back to -100 and -50.
TEST_F(BlitBuilder, OrientationsTurnATexturePairsCorners) {
  struct Row {
    uint32_t orientation;
    float u[3], v[3];
  } rows[] = {
      {0, {0, 1, 0}, {0, 0, 1}},
      {1, {0, 0, 1}, {0.5f, -0.5f, 0.5f}},
      {2, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}},
      {3, {0.5f, 0.5f, -0.5f}, {0, 1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.orientation);
    BlitRequest q = copyRequest();
    q.flags = kBlitPixelProgram;
    // The orientation shares the colour word with the program index, in the bits from 16 up.
    q.colour = 1 | r.orientation << 16;
    const std::vector<uint32_t>& p = build(q);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(asFloat(p[12 + 7 * i + 4]), r.u[i]) << i;
      EXPECT_EQ(asFloat(p[12 + 7 * i + 5]), r.v[i]) << i;
    }
  }
}

// One program is 371 dwords, 1484 bytes. The wait that the template holds at 5 to 9 appears again
// at 351 to 355, and on Korvu, whose template has no such wait, those dwords are 0.
TEST_F(BlitBuilder, ABuildAdvancesByOneProgramAndRepeatsTheWait) {
  const std::vector<uint32_t>& p = build(copyRequest());
  EXPECT_EQ(advanced_, 1484u);
  const uint32_t wait[5] = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(p[351 + i], wait[i]);
  std::vector<uint32_t> blank(kBlitProgramDwords, 0);
  ZtgmInitBlitProgram(kOther, blank.data());
  // This has to be checked before the Korvu build below, which reuses the buffer behind p.
  EXPECT_EQ(p[356], blank[356]) << "the copy is five dwords";
  EXPECT_EQ(p[kBlitProgramDwords], 0xEEEEEEEEu) << "nothing past the program";
  const std::vector<uint32_t>& k = build(copyRequest(), kKorvu);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(k[351 + i], 0u);
}

// Covers every code from 0 to 153. A code in neither list keeps the 0 it was initialised with, so
// a format added to a class by mistake fails as surely as a missing one.
TEST_F(BlitBuilder, EveryCodeOfTheTwoFormatClasses) {
  const uint32_t first[] = {11, 24, 28, 29, 35, 45, 46, 49, 55,  56,  60,  61,  65,  66,  68,  69,  80,  81, 82,
                            83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 150, 151};
  const uint32_t second[] = {13, 31, 37, 51, 58, 63, 106, 107};
  uint32_t klass[154] = {};
  for (uint32_t f : first) klass[f] = 1;
  for (uint32_t f : second) klass[f] = 2;
  for (uint32_t f = 0; f < 154; ++f) EXPECT_EQ(ZtgmFormatClass(f), klass[f]) << "format " << f;
}

// Gamma does not follow from the class: 71 and 75 are gamma formats of class 0, 29 and 151 of
// class 1, while 80 is class 1 without gamma.
TEST_F(BlitBuilder, FormatClasses) {
  struct Row {
    uint32_t format, klass;
    bool gamma;
  } rows[] = {{11, 1, false}, {29, 1, true},   {80, 1, false}, {86, 1, false},  {87, 0, false}, {151, 1, true},
              {13, 2, false}, {107, 2, false}, {71, 0, true},  {75, 0, true},   {0, 0, false},  {153, 0, false},
              {126, 1, false}, {144, 1, false}, {150, 1, true}, {117, 1, false}, {106, 2, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    EXPECT_EQ(ZtgmFormatClass(r.format), r.klass);
    // Comparing with FALSE turns the result into a bool, so any nonzero answer counts as true.
    EXPECT_EQ(ZtgmIsGammaFormat(r.format) != FALSE, r.gamma);
  }
}

}  // namespace
