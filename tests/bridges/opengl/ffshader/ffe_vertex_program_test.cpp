// The token programs generated for literal vertex keys, the entry each fills
// in, and the pass-through programs.
#include "ffshader/ffe_vertex_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ffe_test_context.h"
#include "ffshader/hwp_shaders.h"

namespace zticd {

// The shader creation is answered here (CMakeLists.txt wraps it at link
// time): the tokens it was handed are kept, no shader is made.
std::vector<uint32_t> ffeCreatedVertexProgram;
unsigned hwpCreateVertexShaderCalls = 0;
extern "C" bool __wrap__ZN5zticd21hwpCreateVertexShaderEPNS_9HwContextEPKjjPPNS_8HwShaderE(HwContext*,
                                                                                           const uint32_t* tokens,
                                                                                           uint32_t count,
                                                                                           HwShader** out) {
  ++hwpCreateVertexShaderCalls;
  ffeCreatedVertexProgram.assign(tokens, tokens + count);
  *out = nullptr;
  return false;
}

namespace {

using Tokens = std::vector<uint32_t>;

class FfeVertexProgramTest : public FfeContextFixture {
 protected:
  // Builds the program of the key as a cache miss does; the tokens are those
  // the shader creation was handed.
  Tokens build(const FfeVertexKey& key, FfeCacheEntry** out = nullptr) {
    s_->keyKind = 0;
    s_->key = key;
    FfeCacheEntry* e = nullptr;
    ffeLookupShader(hw_, s_, &e);  // a key built before is built again into its entry
    const unsigned calls = hwpCreateVertexShaderCalls;
    EXPECT_TRUE(ffeBuildVertexShader(gc_, hw_, e));
    EXPECT_EQ(hwpCreateVertexShaderCalls, calls + 1);
    if (out) *out = e;
    return ffeCreatedVertexProgram;
  }
};

const Tokens kPosition = {0x0200001F, 0x80000000, 0x900F0000};
const Tokens kClipPosition = {0x03000014, 0x800F0002, 0x90E40000, 0xA0E40008, 0x02000001, 0xC00F0000, 0x80E40002};

Tokens join(std::initializer_list<Tokens> parts) {
  Tokens all;
  for (const Tokens& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(FfeVertexProgramTest, AnUnlitKeyCopiesThePrimaryColour) {
  FfeCacheEntry* e = nullptr;
  const Tokens got = build({{0, 0, 0, 0, 0, 0, 0}}, &e);
  const Tokens want = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x8000000A, 0x900F0001,
                       0x03000014, 0x800F0002, 0x90E40000, 0xA0E40008, 0x02000001, 0xC00F0000, 0x80E40002,
                       0x02000001, 0xD01F0000, 0x90E40001, 0x0000FFFF};
  EXPECT_EQ(got, want);
  for (uint32_t slot = 0; slot < 35; ++slot) {
    const int32_t reg = slot == 0 ? 0 : slot == 3 ? 1 : slot >= 32 ? 0 : -1;
    EXPECT_EQ(e->attributeMap[slot], reg) << slot;
  }
  EXPECT_EQ(e->texCoordSizes, 0u);
  EXPECT_EQ(e->passThroughKey, 0u);
  EXPECT_EQ(e->tokens, nullptr) << "no kept copy without the setting";
  EXPECT_EQ(e->shader, nullptr) << "the creation's record, whatever it is";
}

TEST_F(FfeVertexProgramTest, OneDirectionalLightGivesTheseFiftyFourTokens) {
  const Tokens want = {
      0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x80000003, 0x900F0001, 0x03000014, 0x800F0002,
      0x90E40000, 0xA0E40008, 0x03000017, 0x80070000, 0x90E40001, 0xA0E4000C, 0x02000001, 0xC00F0000, 0x80E40002,
      0x02000001, 0x800F0003, 0xA0E40019, 0x02000001, 0x80070002, 0xA0E40022, 0x03000008, 0x80010002, 0x80E40002,
      0x80E40000, 0x0300000B, 0x80020002, 0x80000002, 0xA0000012, 0x03000005, 0x800F0005, 0x80550002, 0xA0E4004A,
      0x03000002, 0x800F0005, 0x80E40005, 0xA0E40042, 0x03000002, 0x800F0003, 0x80E40005, 0x80E40003, 0x02000001,
      0x80080003, 0xA0FF0013, 0x02000001, 0xD00F0001, 0xA0800012, 0x02000001, 0xD01F0000, 0x80E40003, 0x0000FFFF};
  ASSERT_EQ(want.size(), 54u);
  EXPECT_EQ(build({{0x81000000, 0x1, 0, 0, 0, 0, 0}}), want);
}

TEST_F(FfeVertexProgramTest, ATwoSidedAttenuatedSpotLightLightsBothFaces) {
  // One positional spot light without specular (kind 3), both faces.
  const Tokens light = {
      0x03000002, 0x800F0002, 0xA0E40022, 0x81E40001,              // add r2, c34, -r1
      0x03000008, 0x80060005, 0x80E40002, 0x80E40002,              // dp3 r5.yz, r2, r2
      0x02000007, 0x800A0006, 0x80550005,                          // rsq r6.yw, r5.y
      0x03000011, 0x800F0005, 0x80E40005, 0x80E40006,              // distance r5, r5, r6
      0x03000008, 0x80080006, 0x80E40005, 0xA0E4002A,              // dp3 r6.w, r5, c42
      0x03000005, 0x80070002, 0x80E40002, 0x80FF0005,              // mul r2.xyz, r2, r5.w
      0x02000006, 0x80080000, 0x80FF0006,                          // rcp r0.w, r6.w
      0x03000008, 0x80020005, 0x81E40002, 0xA0E40032,              // dp3 r5.y, -r2, c50
      0x03000002, 0x80010005, 0x80550005, 0xA1FF0032,              // add r5.x, r5.y, -c50.w
      0x02000001, 0x80080005, 0xA0FF002A,                          // mov r5.w, c42.w
      0x0200006D, 0x80040005, 0x80E40005,                          // spot factor r5.z, r5
      0x03000005, 0x80080000, 0x80FF0000, 0x80AA0005,              // mul r0.w, r0.w, r5.z
  };
  const Tokens front = join({{0x02000001, 0x800F0003, 0xA0E40019}, light,
                             {0x03000008, 0x80010002, 0x80E40002, 0x80E40000,              // dp3 r2.x, r2, r0
                              0x0300000B, 0x80020002, 0x80000002, 0xA0000012,              // max r2.y, r2.x, c18.x
                              0x03000005, 0x800F0005, 0x80550002, 0xA0E4004A,              // mul r5, r2.y, c74
                              0x03000002, 0x800F0005, 0x80E40005, 0xA0E40042,              // add r5, r5, c66
                              0x04000004, 0x800F0003, 0x80E40005, 0x80FF0000, 0x80E40003,  // mad r3, r5, r0.w, r3
                              0x02000001, 0x80080003, 0xA0FF0013,                          // mov r3.w, c19.w
                              0x02000001, 0xD00F0001, 0xA0800012,                          // mov oD1, c18.xxxz
                              0x02000001, 0xD01F0000, 0x80E40003}});                       // mov_sat oD0, r3
  const Tokens back = join({{0x02000001, 0x800F0003, 0xA0E40020}, light,
                            {0x03000008, 0x80010002, 0x80E40002, 0x81E40000,              // dp3 r2.x, r2, -r0
                             0x0300000B, 0x80020002, 0x80000002, 0xA0000012,
                             0x03000005, 0x800F0005, 0x80550002, 0xA0E40062,              // mul r5, r2.y, c98
                             0x03000002, 0x800F0005, 0x80E40005, 0xA0E4005A,              // add r5, r5, c90
                             0x04000004, 0x800F0003, 0x80E40005, 0x80FF0000, 0x80E40003,
                             0x02000001, 0x80080003, 0xA0FF001A,                          // mov r3.w, c26.w
                             0x02000001, 0xD00F0003, 0xA0800012,                          // mov oD3, c18.xxxz
                             0x02000001, 0xD01F0002, 0x80E40003}});                       // mov_sat oD2, r3
  const Tokens want = join({{0xFFFE0200}, kPosition, {0x0200001F, 0x80000003, 0x900F0001},
                            {0x03000015, 0x80070001, 0x90E40000, 0xA0E40004},  // m4x3 r1.xyz, v0, c4
                            {0x03000014, 0x800F0002, 0x90E40000, 0xA0E40008},
                            {0x03000017, 0x80070000, 0x90E40001, 0xA0E4000C},
                            {0x02000001, 0xC00F0000, 0x80E40002}, front, back, {0x0000FFFF}});
  EXPECT_EQ(build({{0x83000000, 0x40, 0, 0, 0, 0, 0}}), want);
}

TEST_F(FfeVertexProgramTest, LightingWithNoLightCountedWritesTheBaseColourOnly) {
  EXPECT_EQ(build({{0x81000000, 0, 0, 0, 0, 0, 0}}),
            join({{0xFFFE0200}, kPosition, kClipPosition,
                  {0x02000001, 0x800F0003, 0xA0E40019, 0x02000001, 0x80080003, 0xA0FF0013, 0x02000001, 0xD00F0001,
                   0xA0800012, 0x02000001, 0xD01F0000, 0x80E40003, 0x0000FFFF}}));
}

TEST_F(FfeVertexProgramTest, MoreThanFourLightsOfAKindRunInALoopOverRelativeConstants) {
  // One directional light (kind 0), then five positional ones (kind 1).
  const Tokens want = join({
      {0xFFFE0200},
      kPosition,
      {0x0200001F, 0x80000003, 0x900F0001},
      {0x05000030, 0xF00F0000, 5, 0, 1, 0},  // defi i0, 5, 0, 1, 0
      {0x03000015, 0x80070001, 0x90E40000, 0xA0E40004},
      {0x03000014, 0x800F0002, 0x90E40000, 0xA0E40008},
      {0x03000017, 0x80070000, 0x90E40001, 0xA0E4000C},
      {0x02000001, 0xC00F0000, 0x80E40002},
      {0x02000001, 0x800F0003, 0xA0E40019},
      {0x02000001, 0x80070002, 0xA0E40022, 0x03000008, 0x80010002, 0x80E40002, 0x80E40000, 0x0300000B, 0x80020002,
       0x80000002, 0xA0000012, 0x03000005, 0x800F0005, 0x80550002, 0xA0E4004A, 0x03000002, 0x800F0005, 0x80E40005,
       0xA0E40042, 0x03000002, 0x800F0003, 0x80E40005, 0x80E40003},
      {0x0200001B, 0xF0E40800, 0xF0E40000},                          // loop aL, i0
      {0x04000002, 0x800F0002, 0xA0E42023, 0xF0000800, 0x81E40001},  // add r2, c[aL + 35], -r1
       {0x03000008, 0x80060005, 0x80E40002, 0x80E40002, 0x02000007, 0x800A0006, 0x80550005, 0x03000011, 0x800F0005,
       0x80E40005, 0x80E40006},
      {0x04000008, 0x80080006, 0x80E40005, 0xA0E4202B, 0xF0000800},  // dp3 r6.w, r5, c[aL + 43]
      {0x03000005, 0x80070002, 0x80E40002, 0x80FF0005, 0x02000006, 0x80080000, 0x80FF0006},
      {0x03000008, 0x80010002, 0x80E40002, 0x80E40000, 0x0300000B, 0x80020002, 0x80000002, 0xA0000012},
      {0x04000005, 0x800F0005, 0x80550002, 0xA0E4204B, 0xF0000800},  // mul r5, r2.y, c[aL + 75]
      {0x04000002, 0x800F0005, 0x80E40005, 0xA0E42043, 0xF0000800},  // add r5, r5, c[aL + 67]
      {0x04000004, 0x800F0003, 0x80E40005, 0x80FF0000, 0x80E40003},
      {0x0000001D},  // endloop
      {0x02000001, 0x80080003, 0xA0FF0013, 0x02000001, 0xD00F0001, 0xA0800012, 0x02000001, 0xD01F0000, 0x80E40003,
       0x0000FFFF},
  });
  EXPECT_EQ(build({{0x81000000, 0x5, 0x4, 0, 0, 0, 0}}), want);
}

// Whether `part` occurs in `program` as consecutive tokens.
bool contains(const Tokens& program, const Tokens& part) {
  return std::search(program.begin(), program.end(), part.begin(), part.end()) != program.end();
}

TEST_F(FfeVertexProgramTest, ColourMaterialModesAndTheSpecularColourTakeTheirOwnSequences) {
  // One directional specular light (kind 4), front faces.
  s_->specularLightMask = 0x1;
  struct Case {
    const char* what;
    uint32_t w0;
    Tokens part;
    Tokens absent;
  } const cases[] = {
      {"single colour adds the specular colour into the primary",
       0x89000000,
       {0x02000001, 0x800F0004, 0xA0000012, 0x02000001, 0x80070002, 0xA0E40022,    // mov r4, c18.x; mov r2.xyz, c34
        0x02000001, 0x80070005, 0xA0E4003A},                                      // mov r5.xyz, c58
       {0x02000001, 0xD01F0001}},
      {"single colour: add_sat oD0, r3, r4", 0x89000000, {0x03000002, 0xD01F0000, 0x80E40003, 0x80E40004}, {}},
      {"separate: mov r4, c18.xxxz and mov_sat oD1, r4",
       0x81000000,
       {0x02000001, 0x800F0004, 0xA0800012},
       {0x03000002, 0xD01F0000}},
      {"separate: the specular output", 0x81000000, {0x02000001, 0xD01F0001, 0x80E40004}, {}},
      {"ambient and diffuse from the colour: start colour and alpha",
       0x810C0000,
       {0x03000005, 0x800F0003, 0x90E40001, 0xA0E40021, 0x03000002, 0x800F0003, 0xA0E40015, 0x80E40003},
       {0x02000001, 0x80080003, 0xA0FF0013}},
      {"ambient and diffuse: the colour's alpha", 0x810C0000, {0x02000001, 0x80080003, 0x90FF0001}, {}},
      {"emission from the colour", 0x81100000, {0x03000002, 0x800F0003, 0x90E40001, 0xA0E40018}, {}},
      {"specular from the colour",
       0x81140000,
       {0x03000005, 0x800F0006, 0x90E40001, 0xA0E40082, 0x03000005, 0x800F0006, 0x80E40006, 0x80AA0002},
       {}},
      {"the specular term from the light-material product",
       0x81000000,
       {0x03000005, 0x800F0006, 0xA0E40052, 0x80AA0002, 0x03000002, 0x80070004, 0x80E40006, 0x80E40004},
       {}},
      {"diffuse from the colour: the colour's alpha", 0x81080000, {0x02000001, 0x80080003, 0x90FF0001}, {}},
      {"ambient and diffuse: the diffuse product from the colour",
       0x810C0000,
       {0x03000005, 0x800F0006, 0x90E40001, 0xA0E4007A, 0x04000004, 0x800F0005, 0x80E40006, 0x80550002, 0x80E40005},
       {}},
      {"local viewer: the half vector from the eye position",
       0x85000000,
       {0x03000008, 0x80060006, 0x80E40001, 0x80E40001, 0x02000007, 0x800A0005, 0x80550006},
       {0x02000001, 0x80070005, 0xA0E4003A}},
  };
  for (const Case& c : cases) {
    const Tokens program = build({{c.w0, 0x100, 0, 0, 0, 0, 0}});
    EXPECT_TRUE(contains(program, c.part)) << c.what;
    if (!c.absent.empty()) EXPECT_FALSE(contains(program, c.absent)) << c.what;
  }
  // A positional specular light (kind 5): the half vector from the light
  // vector and the viewer direction (0, 0, 1).
  EXPECT_TRUE(contains(build({{0x81000000, 0x400, 0, 0, 0, 0, 0}}),
                       {0x03000002, 0x80070006, 0x80E40002, 0xA0200012, 0x03000008, 0x80080005, 0x80E40006, 0x80E40006,
                        0x02000007, 0x80080005, 0x80FF0005, 0x03000005, 0x80070005, 0x80E40006, 0x80FF0005}));
}

TEST_F(FfeVertexProgramTest, EyeLinearGenerationOfThreeComponentCoordinates) {
  // Unit 0: S eye linear, a three-component coordinate array.
  FfeCacheEntry* e = nullptr;
  const Tokens program = build({{0x3, 0x00020000, 0, 0, 0, 0x2000, 0}}, &e);
  EXPECT_TRUE(contains(program, {0x03000015, 0x80070001, 0x90E40000, 0xA0E40004,    // m4x3 r1.xyz, v0, c4
                                 0x03000009, 0x80080001, 0x90E40000, 0xA0E40007}));  // dp4 r1.w, v0, c7
  EXPECT_TRUE(contains(program, {0x03000009, 0x80010003, 0xA0E4008A, 0x80E40001,    // dp4 r3.x, c138, r1
                                 0x02000001, 0x80060003, 0x90E40002,                // mov r3.yz, v2
                                 0x02000001, 0xE0070000, 0x80E40003}));             // mov oT0.xyz, r3
  EXPECT_EQ(e->texCoordSizes, 3u);
}

TEST_F(FfeVertexProgramTest, SphereMapAndReflectionMapShareOneReflectionVector) {
  // Unit 0: sphere map S and T; unit 1: reflection map S and R.
  FfeCacheEntry* e = nullptr;
  const Tokens got = build({{0, 0x001B0000, 0, 0x104, 0, 0x6000, 0}}, &e);
  const Tokens want = join({
      {0xFFFE0200},
      kPosition,
      {0x0200001F, 0x8000000A, 0x900F0001, 0x0200001F, 0x80000003, 0x900F0002,   // colour v1, normal v2
       0x0200001F, 0x80000005, 0x900F0003, 0x0200001F, 0x80010005, 0x900F0004},  // coordinates 0 v3, 1 v4
      {0x03000015, 0x80070001, 0x90E40000, 0xA0E40004},
      {0x03000014, 0x800F0002, 0x90E40000, 0xA0E40008},
      {0x03000017, 0x80070000, 0x90E40002, 0xA0E4000C},
      {0x02000001, 0xC00F0000, 0x80E40002},
      {0x03000008, 0x80060004, 0x80E40001, 0x80E40001,              // dp3 r4.yz, r1, r1
       0x02000007, 0x800A0005, 0x80550004,                          // rsq r5.yw, r4.y
       0x03000011, 0x800F0004, 0x80E40004, 0x80E40005,              // distance r4, r4, r5
       0x03000005, 0x80070002, 0x80E40001, 0x80FF0004,              // mul r2.xyz, r1, r4.w
       0x03000008, 0x80080002, 0x80E40002, 0x80E40000,              // dp3 r2.w, r2, r0
       0x03000002, 0x80080002, 0x80FF0002, 0x80FF0002,              // add r2.w, r2.w, r2.w
       0x04000004, 0x80070002, 0x81FF0002, 0x80E40000, 0x80E40002,  // mad r2.xyz, -r2.w, r0, r2
       0x03000002, 0x80070006, 0x80E40002, 0xA0200012,              // add r6.xyz, r2, c18.xxzx
       0x03000008, 0x80080002, 0x80E40006, 0x80E40006,              // dp3 r2.w, r6, r6
       0x02000007, 0x80080002, 0x80FF0002,                          // rsq r2.w, r2.w
       0x03000005, 0x80080002, 0x80FF0002, 0xA0550012,              // mul r2.w, r2.w, c18.y
       0x04000004, 0x80010003, 0x80E40002, 0x80FF0002, 0xA0550012,  // mad r3.x, r2, r2.w, c18.y
       0x04000004, 0x80020003, 0x80E40002, 0x80FF0002, 0xA0550012,  // mad r3.y, r2, r2.w, c18.y
       0x02000001, 0x800C0003, 0x90E40003,                          // mov r3.zw, v3
       0x02000001, 0xE00F0000, 0x80E40003},                         // mov oT0, r3
      {0x02000001, 0x80010003, 0x80E40002,                          // mov r3.x, r2
       0x02000001, 0x80040003, 0x80E40002,                          // mov r3.z, r2
       0x02000001, 0x800A0003, 0x90E40004,                          // mov r3.yw, v4
       0x02000001, 0xE00F0001, 0x80E40003},                         // mov oT1, r3
      {0x02000001, 0xD01F0000, 0x90E40001, 0x0000FFFF},
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(e->texCoordSizes, 0x24u);
  EXPECT_EQ(e->attributeMap[8], 3);
  EXPECT_EQ(e->attributeMap[9], 4);
  EXPECT_EQ(e->attributeMap[2], 2);
}

TEST_F(FfeVertexProgramTest, FogCoordinatesFromTheAttributeOrTheDepth) {
  const Tokens color = {0x0200001F, 0x8000000A, 0x900F0001};
  const Tokens colorOut = {0x02000001, 0xD01F0000, 0x90E40001, 0x0000FFFF};
  EXPECT_EQ(build({{0x50000000, 0, 0, 0, 0, 0, 0}}),
            join({{0xFFFE0200}, kPosition, color, {0x0200001F, 0x8000000B, 0x900F0002}, kClipPosition,
                  {0x02000001, 0xC0011000, 0x90E40002}, colorOut}));
  // The depth alone: eye z divided by eye w.
  EXPECT_EQ(build({{0x60000000, 0, 0, 0, 0, 0, 0}}),
            join({{0xFFFE0200}, kPosition, color,
                  {0x03000009, 0x80040001, 0x90E40000, 0xA0E40006,   // dp4 r1.z, v0, c6
                   0x03000009, 0x80080001, 0x90E40000, 0xA0E40007,   // dp4 r1.w, v0, c7
                   0x02000006, 0x80080001, 0x80E40001,               // rcp r1.w, r1
                   0x03000005, 0x80040001, 0x80AA0001, 0x80FF0001},  // mul r1.z, r1.z, r1.w
                  kClipPosition, {0x02000001, 0xC0011000, 0x80AA0001}, colorOut}));
  // Before the fog state was validated (source 0) nothing is written.
  EXPECT_EQ(build({{0x40000000, 0, 0, 0, 0, 0, 0}}), join({{0xFFFE0200}, kPosition, color, kClipPosition, colorOut}));
}

TEST_F(FfeVertexProgramTest, PassThroughProgramsByTheirKeyWord) {
  struct Case {
    uint32_t key;
    uint32_t length;
    uint32_t sizes;
    std::vector<std::pair<uint32_t, int32_t>> slots;
  } const cases[] = {
      {0x1, 20, 0x12, {{0, 0}, {8, 1}, {9, 2}}},
      {0x2, 14, 0x2, {{0, 0}, {8, 1}}},
      {0x4, 2, 0x2, {}},  // empty: the size word stays
      {0x8, 92, 0x924924, {{0, 0}, {32, 1}, {3, 2}, {4, 3}, {33, 4}, {34, 5}, {8, 6}, {15, 13}, {5, 14}}},
      {0x0, 2, 0x924924, {}},
  };
  for (const Case& c : cases) {
    s_->keyKind = 1;
    s_->passThroughKey = c.key;
    FfeCacheEntry* e = nullptr;
    ASSERT_TRUE(ffeLookupShader(hw_, s_, &e));
    ffeBuildVertexShader(gc_, hw_, e);
    EXPECT_EQ(ffeCreatedVertexProgram.size(), c.length) << c.key;
    EXPECT_EQ(e->texCoordSizes, c.sizes) << c.key;
    EXPECT_EQ(e->passThroughKey, c.key);
    EXPECT_EQ(e->key.words[3], 0xFFFFFFFFu);
    int32_t want[35];
    for (int32_t& w : want) w = -1;
    for (const auto& [slot, reg] : c.slots) want[slot] = reg;
    if (c.key == 0x8)
      for (uint32_t u = 0; u < 8; ++u) want[8 + u] = static_cast<int32_t>(6 + u);
    for (uint32_t slot = 0; slot < 35; ++slot) EXPECT_EQ(e->attributeMap[slot], want[slot]) << c.key << " " << slot;
    if (c.key == 0x8) {
      EXPECT_TRUE(contains(ffeCreatedVertexProgram, {0x02000001, 0xD01F0003, 0x90E40005}));  // mov_sat oD3, v5
      EXPECT_TRUE(contains(ffeCreatedVertexProgram, {0x02000001, 0xC0011000, 0x90E4000E}));  // fog from v14
    }
  }
  // The two-coordinate program whole.
  s_->passThroughKey = 0x3;
  FfeCacheEntry* e = nullptr;
  ffeLookupShader(hw_, s_, &e);
  ffeBuildVertexShader(gc_, hw_, e);
  EXPECT_EQ(ffeCreatedVertexProgram,
            (Tokens{0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x80000005, 0x900F0001, 0x0200001F,
                    0x80010005, 0x900F0002, 0x02000001, 0xC00F0000, 0x90E40000, 0x02000001, 0xE0030000, 0x90E40001,
                    0x02000001, 0xE0030001, 0x90E40002, 0x0000FFFF}));
}

}  // namespace
}  // namespace zticd
