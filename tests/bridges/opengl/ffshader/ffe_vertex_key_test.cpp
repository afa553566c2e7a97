// The vertex key words that literal GL state gives.
#include "ffshader/ffe_vertex_key.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zticd {
namespace {

constexpr FfeLightValues kOff{};
// GL's default light 0: white diffuse and specular, directional, no spot.
constexpr FfeLightValues kLight0{1, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}, 180.0f};
constexpr FfeLightValues kDiffuseOnly{1, {0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, 180.0f};
constexpr FfeLightValues kSpotPositional{1, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0.25f, 1}, {1, 2, 3, 1}, 30.0f};
constexpr FfeLightValues kBlack{1, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 2, 3, 1}, 30.0f};
constexpr FfeLightValues kAmbientPoint{1, {0.2f, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}, 180.0f};

// GL_SEPARATE_SPECULAR_COLOR, one-sided, no culling, no colour material.
constexpr FfeLightModelValues kModel{0, 0, 0, 0x0405, 0x81FA, 0, 0x0408, 0x1602};

void lit(FfeVertexState* s, const FfeLightModelValues& m, const FfeLightValues (&l)[8]) {
  ffeUpdateLightingKey(s, true, false, &m, l);
}

// Lighting with GL's default light 0 alone under the light model m.
void litByLight0(FfeVertexState* s, const FfeLightModelValues& m) {
  const FfeLightValues l[8] = {kLight0, kOff, kOff, kOff, kOff, kOff, kOff, kOff};
  lit(s, m, l);
}

// The light model two-sided, with face culling of the given face.
FfeLightModelValues twoSidedCulling(uint32_t cullMode) {
  FfeLightModelValues m = kModel;
  m.twoSided = 1;
  m.cullEnable = 1;
  m.cullMode = cullMode;
  return m;
}

struct Case {
  const char* name;
  void (*apply)(FfeVertexState*);
  uint32_t words[7];
};

const Case kCases[] = {
    {"new context", [](FfeVertexState*) {}, {0, 0, 0, 0, 0, 0, 0}},
    {"fog coordinate source", [](FfeVertexState* s) { ffeUpdateFogSourceKey(s, 0x8451); },
     {0x10000000, 0, 0, 0, 0, 0, 0}},
    {"fragment depth fog source", [](FfeVertexState* s) { ffeUpdateFogSourceKey(s, 0x8452); },
     {0x20000000, 0, 0, 0, 0, 0, 0}},
    {"default light 0, single colour",
     [](FfeVertexState* s) {
       FfeLightModelValues m = kModel;
       m.colorControl = 0x81F9;
       litByLight0(s, m);
     },
     {0x89000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"two-sided, two specular spot lights, local viewer",
     [](FfeVertexState* s) {
       FfeLightModelValues m = kModel;
       m.twoSided = 1;
       m.localViewer = 1;
       const FfeLightValues l[8] = {kOff, kSpotPositional, kOff, kSpotPositional, kOff, kOff, kOff, kOff};
       lit(s, m, l);
     },
     {0x87000000, 0x00008000, 0, 0, 0, 0, 0}},
    {"five directional diffuse lights split the count over W1 and W2",
     [](FfeVertexState* s) {
       const FfeLightValues l[8] = {kDiffuseOnly, kDiffuseOnly, kDiffuseOnly, kOff,
                                    kDiffuseOnly, kDiffuseOnly, kOff, kOff};
       lit(s, kModel, l);
     },
     {0x81000000, 0x00000001, 0x00000001, 0, 0, 0, 0}},
    {"a black light is not counted; an ambient positional one is",
     [](FfeVertexState* s) {
       const FfeLightValues l[8] = {kBlack, kAmbientPoint, kOff, kOff, kOff, kOff, kOff, kOff};
       lit(s, kModel, l);
     },
     {0x81000000, 0x00000004, 0, 0, 0, 0, 0}},
    {"two-sided lighting culling front and back lights no face",
     [](FfeVertexState* s) {
       litByLight0(s, twoSidedCulling(0x0408));
     },
     {0x80000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"two-sided lighting culling front lights the back",
     [](FfeVertexState* s) {
       litByLight0(s, twoSidedCulling(0x0404));
     },
     {0x82000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"colour material ambient and diffuse on both faces",
     [](FfeVertexState* s) {
       FfeLightModelValues m = kModel;
       m.colorMaterialEnable = 1;
       litByLight0(s, m);
     },
     {0x816C0000, 0x00000100, 0, 0, 0, 0, 0}},
    {"colour material emission on the back, specular on the front",
     [](FfeVertexState* s) {
       FfeLightModelValues m = kModel;
       m.colorMaterialEnable = 1;
       m.colorMaterialFace = 0x0405;
       m.colorMaterialMode = 0x1600;
       ffeUpdateColorMaterialKey(s, &m);
       m.colorMaterialFace = 0x0404;
       m.colorMaterialMode = 0x1202;
       ffeUpdateColorMaterialKey(s, &m);
     },
     {0x01140000, 0, 0, 0, 0, 0, 0}},
    {"lighting off with colour sum clears the lighting bits",
     [](FfeVertexState* s) {
       litByLight0(s, kModel);
       const FfeLightValues l[8] = {};
       ffeUpdateLightingKey(s, false, true, &kModel, l);
     },
     {0, 0, 0x02000000, 0, 0, 0, 0}},
    {"sphere map on s and t of unit 0",
     [](FfeVertexState* s) {
       const uint8_t en[4] = {1, 1, 0, 0};
       const uint32_t modes[4] = {0x2402, 0x2402, 0x2400, 0x2400};
       ffeUpdateTexGenKey(s, 0, 0x60, en, modes);
     },
     {0, 0x001B0000, 0, 0, 0, 0, 0}},
    {"reflection map s and eye linear q of unit 3",
     [](FfeVertexState* s) {
       const uint8_t en[4] = {1, 0, 0, 1};
       const uint32_t modes[4] = {0x8512, 0x2400, 0x2400, 0x2400};
       ffeUpdateTexGenKey(s, 3, 0x1E0, en, modes);
     },
     {0, 0, 0, 0x01000000, 0, 0x00000800, 0}},
    {"normal map r of unit 6, object linear t of unit 7",
     [](FfeVertexState* s) {
       const uint8_t en6[4] = {0, 0, 1, 0};
       const uint32_t m6[4] = {0x2400, 0x2400, 0x8511, 0x2400};
       ffeUpdateTexGenKey(s, 6, 0x80, en6, m6);
       const uint8_t en7[4] = {0, 1, 0, 0};
       const uint32_t m7[4] = {0x2400, 0x2401, 0x2400, 0x2400};
       ffeUpdateTexGenKey(s, 7, 0x40, en7, m7);
     },
     {0, 0, 0, 0, 0x50000000, 0x00000008, 0}},
    {"a mode change of a disabled coordinate and q sphere map change nothing",
     [](FfeVertexState* s) {
       const uint8_t en[4] = {0, 0, 0, 1};
       const uint32_t modes[4] = {0x2402, 0x2400, 0x2400, 0x2402};
       ffeUpdateTexGenKey(s, 1, 0x1200, en, modes);
     },
     {0, 0, 0, 0, 0, 0, 0}},
    {"disabling s keeps the mode of t",
     [](FfeVertexState* s) {
       uint8_t en[4] = {1, 1, 0, 0};
       const uint32_t modes[4] = {0x2401, 0x2400, 0x2400, 0x2400};
       ffeUpdateTexGenKey(s, 2, 0x60, en, modes);
       en[0] = 0;
       ffeUpdateTexGenKey(s, 2, 0x20, en, modes);
     },
     {0, 0, 0, 0x00008000, 0, 0, 0}},
    {"texture matrices of units 2 and 7 are not the identity",
     [](FfeVertexState* s) {
       ffeUpdateTextureMatrixKey(s, 2, false);
       ffeUpdateTextureMatrixKey(s, 7, false);
       ffeUpdateTextureMatrixKey(s, 0, false);
       ffeUpdateTextureMatrixKey(s, 0, true);
     },
     {0, 0x20000000, 0x40000000, 0, 0, 0, 0}},
    {"fragment stage reads units 0, 5 and 7",
     [](FfeVertexState* s) { ffeUpdateTexCoordOutputs(s, 0xA1); },
     {0x00020004, 0, 0x00200000, 0, 0, 0x00142000, 0}},
    {"outputs of units 6 and 7, then of unit 6 alone",
     [](FfeVertexState* s) {
       ffeUpdateTexCoordOutputs(s, 0xC0);
       ffeUpdateTexCoordOutputs(s, 0x40);
     },
     {0, 0, 0x00040000, 0, 0, 0x00080000, 0}},
    {"lighting off keeps the coordinate size fields",
     [](FfeVertexState* s) {
       ffeUpdateTexCoordOutputs(s, 0x01);
       litByLight0(s, kModel);
       const FfeLightValues l[8] = {};
       ffeUpdateLightingKey(s, false, false, &kModel, l);
     },
     {0x00000004, 0, 0, 0, 0, 0x00002000, 0}},
    {"polygon mode point with triangles", [](FfeVertexState* s) { ffeUpdatePointModeKey(s, 0x0004, 0x1B00); },
     {0, 0x40000000, 0, 0, 0, 0, 0}},
    {"points, then triangles filled",
     [](FfeVertexState* s) {
       ffeUpdatePointModeKey(s, 0x0000, 0x1B02);
       ffeUpdatePointModeKey(s, 0x0004, 0x1B02);
     },
     {0, 0, 0, 0, 0, 0, 0}},
};

TEST(FfeVertexKey, LiteralGlStateGivesTheseKeyWords) {
  for (const Case& c : kCases) {
    FfeVertexState s{};
    ffeResetVertexKeyState(&s);
    c.apply(&s);
    for (uint32_t w = 0; w < 7; ++w)
      EXPECT_EQ(s.cache.key.words[w], c.words[w]) << c.name << ": W" << w;
  }
}

TEST(FfeVertexKey, LightBookkeepingFollowsTheLights) {
  FfeVertexState s{};
  ffeResetVertexKeyState(&s);
  EXPECT_EQ(s.lightKind[0], 4u);
  EXPECT_EQ(s.lightKind[1], 0u);
  EXPECT_EQ(s.lightSlot[5], -1);
  const FfeLightValues l[8] = {kBlack, kSpotPositional, kDiffuseOnly, kOff, kOff, kOff, kOff, kLight0};
  s.specularLightMask = 0x1;  // a light that is not counted keeps its bit
  lit(&s, kModel, l);
  EXPECT_EQ(s.activeLightMask, 0x86u);
  EXPECT_EQ(s.specularLightMask, 0x83u);
  const uint32_t kinds[8] = {0, 7, 0, 0, 0, 0, 0, 4};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(s.lightKind[i], kinds[i]) << i;
  s.lightSlot[1] = 3;
  ffeResetLightingKey(&s, false);
  EXPECT_EQ(s.lightSlot[1], -1);
  EXPECT_EQ(s.activeLightMask, 0u);
  EXPECT_EQ(s.specularLightMask, 0u);
}

TEST(FfeVertexKey, OnlyRealChangesOfPointModeAndTexGenMarkTheKey) {
  FfeVertexState s{};
  ffeResetVertexKeyState(&s);
  s.keyChanged = 0;
  ffeUpdatePointModeKey(&s, 0x0004, 0x1B02);
  EXPECT_EQ(s.keyChanged, 0);
  ffeUpdatePointModeKey(&s, 0x0000, 0x1B02);
  EXPECT_EQ(s.keyChanged, 1);
  s.keyChanged = 0;
  const uint8_t en[4] = {0, 0, 0, 0};
  const uint32_t modes[4] = {0x2402, 0x2402, 0x2402, 0x2400};
  ffeUpdateTexGenKey(&s, 4, 0x1FE0, en, modes);
  EXPECT_EQ(s.keyChanged, 0);
  ffeUpdateFogSourceKey(&s, 0x8451);
  EXPECT_EQ(s.keyChanged, 1);
}

TEST(FfeVertexKey, FieldsSplitOverTwoWordsReadBackWhole) {
  FfeVertexState s{};
  ffeResetVertexKeyState(&s);
  const uint8_t en[4] = {1, 1, 1, 1};
  const uint32_t modes[4] = {0x8511, 0x2402, 0x8512, 0x2401};  // 5, 3, 4, 1
  ffeUpdateTexGenKey(&s, 3, 0x1E0, en, modes);
  ffeUpdateTexGenKey(&s, 6, 0x1E0, en, modes);
  EXPECT_EQ(ffeTexGenField(&s.cache.key, 3), 0x31Du);
  EXPECT_EQ(ffeTexGenField(&s.cache.key, 6), 0x31Du);
  EXPECT_EQ(s.cache.key.words[3], 0xC7400000u);
  EXPECT_EQ(s.cache.key.words[4], 0xC7400000u);
  EXPECT_EQ(s.cache.key.words[5], 0x00000000u);
  // Only t changes: the other coordinates of unit 6 keep their modes.
  const uint32_t eye[4] = {0x2400, 0x2400, 0x2400, 0x2400};
  ffeUpdateTexGenKey(&s, 6, 0x400, en, eye);
  EXPECT_EQ(ffeTexGenField(&s.cache.key, 6), 0x315u);
}

}  // namespace
}  // namespace zticd
