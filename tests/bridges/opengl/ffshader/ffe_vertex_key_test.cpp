// The vertex key words that literal GL state gives.
#include "ffshader/ffe_vertex_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ffe_test_context.h"

namespace zticd {
namespace {

// Gives light i its colours, position w and cut-off and enables it, but touches neither the key
// nor the dirty masks, so a test must still call an update function. A w of 0 makes the light
// directional and a cut-off of 180 means no spot cone. The 16 bytes copied are four floats.
void setLight(GlContext* gc, int i, const float ambient[4], const float diffuse[4], const float specular[4],
              float w, float cutoff) {
  LightRecord& l = gc->lighting.lights[i];
  std::memcpy(l.ambient, ambient, 16);
  std::memcpy(l.diffuse, diffuse, 16);
  std::memcpy(l.specular, specular, 16);
  l.position[3] = w;
  l.spotCutoff = cutoff;
  gc->enables.lights[i] = 1;
}
// The alpha of 1 matters: a light with these three colours must still count as black, so only red,
// green and blue may decide.
constexpr float kBlack[4] = {0, 0, 0, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kRed[4] = {0.5f, 0, 0, 1};
// Only the blue component is non-zero, so a test for specular light that looked at red alone would
// miss it.
constexpr float kBlue[4] = {0, 0, 0.25f, 1};

// Turns lighting on and rebuilds the lighting part of the key. Lights, faces and colour control
// have to be set before this call, because the key is derived from the state as it stands then.
void lightingOn(GlContext* gc, FfeVertexState* s) {
  gc->enables.lighting = 1;
  ffeUpdateLightingKey(gc, s);
}
void light0On(GlContext* gc, FfeVertexState* s) {
  gc->enables.lights[0] = 1;  // GL's default light 0: white, directional, no spot
  lightingOn(gc, s);
}
// Sets state only; the caller updates the key afterwards. Culling takes its face away from
// two-sided lighting, so the expected W0 has bit 24 for a lit front and bit 25 for a lit back.
void twoSidedCulling(GlContext* gc, uint32_t face) {
  gc->lighting.twoSide = 1;
  gc->enables.cullFace = 1;
  gc->cullFaceMode = face;
}
// Writes the enable and mode of s, t, r and q, then updates the key for the coordinates named in
// flags. Bits 0x20 to 0x100 name the enables of s, t, r and q, and 0x200 to 0x1000 name their
// modes in the same order.
void texGen(GlContext* gc, FfeVertexState* s, uint32_t unit, uint32_t flags, const uint8_t en[4],
            const uint32_t modes[4]) {
  for (int c = 0; c < 4; ++c) {
    gc->enables.units[unit].texGen[c] = en[c];
    gc->textureUnits[unit].texGen[c].mode = modes[c];
  }
  ffeUpdateTexGenKey(gc, s, unit, flags);
}

// One table row: apply changes a fresh context and calls the key updates itself, then the seven
// key words are compared whole, so a stray bit in an unrelated field fails the row too.
struct Case {
  const char* name;
  void (*apply)(GlContext*, FfeVertexState*);
  // Some fields continue in another word. The 3-bit coordinate sizes of units 0 to 5 fill bits 0
  // to 17 of W0, and those of units 6 and 7 start at bits 16 and 19 of W2. W5 holds the
  // coordinate-in-use bits from bit 13, one per unit.
  uint32_t words[7];
};

const Case kCases[] = {
    {"new context", [](GlContext*, FfeVertexState*) {}, {0, 0, 0, 0, 0, 0, 0}},
    {"fog coordinate source",
     [](GlContext* gc, FfeVertexState* s) {
       gc->fogCoordSource = 0x8451;
       ffeUpdateFogSourceKey(gc, s);
     },
     {0x10000000, 0, 0, 0, 0, 0, 0}},
    {"fragment depth fog source",
     [](GlContext* gc, FfeVertexState* s) {
       gc->fogCoordSource = 0x8452;
       ffeUpdateFogSourceKey(gc, s);
     },
     {0x20000000, 0, 0, 0, 0, 0, 0}},
    {"default light 0, separate specular", light0On, {0x81000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"default light 0, single colour",
     [](GlContext* gc, FfeVertexState* s) {
       // GL_SINGLE_COLOR replaces the separate specular setting made before apply runs, which adds
       // 0x08000000 to W0.
       gc->lighting.colorControl = 0x81F9;
       light0On(gc, s);
     },
     {0x89000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"two-sided, two specular spot lights, local viewer",
     [](GlContext* gc, FfeVertexState* s) {
       gc->lighting.twoSide = 1;
       gc->lighting.localViewer = 1;
       // A light's kind is the sum of 1 for positional, 2 for spot and 4 for specular, here 7. W1
       // counts lights in 2-bit fields at twice the kind, so two lights of kind 7 give 2 << 14 =
       // 0x8000.
       setLight(gc, 1, kBlack, kWhite, kBlue, 1, 30);
       setLight(gc, 3, kBlack, kWhite, kBlue, 1, 30);
       lightingOn(gc, s);
     },
     {0x87000000, 0x00008000, 0, 0, 0, 0, 0}},
    {"five directional diffuse lights split the count over W1 and W2",
     [](GlContext* gc, FfeVertexState* s) {
       // Five does not fit in the 2-bit count of kind 0: binary 101 leaves 01 in W1 and puts its
       // third bit in bit 0 of W2.
       for (int i : {0, 1, 2, 4, 5}) setLight(gc, i, kBlack, kRed, kBlack, 0, 180);
       lightingOn(gc, s);
     },
     {0x81000000, 0x00000001, 0x00000001, 0, 0, 0, 0}},
    {"a black light is not counted; an ambient positional one is",
     [](GlContext* gc, FfeVertexState* s) {
       setLight(gc, 0, kBlack, kBlack, kBlack, 1, 30);
       // An ambient colour alone is enough to be counted, and any non-zero w is positional, not
       // just 1. Kind 1 has its count at bit 2, hence 0x4.
       setLight(gc, 1, kRed, kBlack, kBlack, 2, 180);
       lightingOn(gc, s);
     },
     {0x81000000, 0x00000004, 0, 0, 0, 0, 0}},
    {"two-sided lighting culling front and back lights no face",
     [](GlContext* gc, FfeVertexState* s) {
       // GL_FRONT_AND_BACK. Bit 31 for lighting stays set although neither face bit is.
       twoSidedCulling(gc, 0x0408);
       light0On(gc, s);
     },
     {0x80000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"two-sided lighting culling front lights the back",
     [](GlContext* gc, FfeVertexState* s) {
       twoSidedCulling(gc, 0x0404);
       light0On(gc, s);
     },
     {0x82000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"two-sided lighting culling back lights the front",
     [](GlContext* gc, FfeVertexState* s) {
       twoSidedCulling(gc, 0x0405);
       light0On(gc, s);
     },
     {0x81000000, 0x00000100, 0, 0, 0, 0, 0}},
    {"colour material ambient and diffuse on both faces",
     [](GlContext* gc, FfeVertexState* s) {
       // The context's face and mode are left as they are. W0 keeps a 3-bit mode for the front at
       // bit 18 and for the back at bit 21; ambient and diffuse is 3, so both give 0x1B << 18 =
       // 0x6C0000.
       gc->enables.colorMaterial = 1;
       light0On(gc, s);
     },
     {0x816C0000, 0x00000100, 0, 0, 0, 0, 0}},
    {"colour material emission on the back, then specular on the front",
     [](GlContext* gc, FfeVertexState* s) {
       gc->enables.colorMaterial = 1;
       gc->lighting.colorMaterialFace = 0x0405;
       gc->lighting.colorMaterialMode = 0x1600;
       // The 0x40 names the colour material change. Emission is mode 4, so the back field is 4 <<
       // 21 = 0x800000; the remaining 0x01000000 is the front face bit.
       ffeUpdateColorMaterialKey(gc, s, 0x40);
       EXPECT_EQ(s->key.words[0], 0x01800000u);
       gc->lighting.colorMaterialFace = 0x0404;
       gc->lighting.colorMaterialMode = 0x1202;
       // The second update must clear the back field as well as write the front one: specular is
       // 5, and 5 << 18 = 0x140000 is all that remains of the two fields.
       ffeUpdateColorMaterialKey(gc, s, 0x40);
     },
     {0x01140000, 0, 0, 0, 0, 0, 0}},
    {"colour material ambient, diffuse on the front only",
     [](GlContext* gc, FfeVertexState* s) {
       gc->enables.colorMaterial = 1;
       gc->lighting.colorMaterialFace = 0x0404;
       for (uint32_t mode : {0x1200u, 0x1201u}) {
         gc->lighting.colorMaterialMode = mode;
         ffeUpdateColorMaterialKey(gc, s, 0x40);
         // Ambient becomes 1 and diffuse 2, so 0x1201 gives 2 << 18 = 0x80000. The second pass
         // also shows that the old mode is replaced, since 1 | 2 would read as ambient and
         // diffuse.
         EXPECT_EQ(s->key.words[0], 0x01000000u | (mode - 0x11FF) << 18);
       }
     },
     {0x01080000, 0, 0, 0, 0, 0, 0}},
    {"lighting off with colour sum clears the lighting bits",
     [](GlContext* gc, FfeVertexState* s) {
       light0On(gc, s);
       gc->enables.lighting = 0;
       // Colour sum has its own bit in W2, 0x02000000, which must appear while the lighting bits
       // and the light counts go.
       gc->enables.colorSum = 1;
       ffeUpdateLightingKey(gc, s);
     },
     {0, 0, 0x02000000, 0, 0, 0, 0}},
    {"sphere map on s and t of unit 0",
     [](GlContext* gc, FfeVertexState* s) {
       const uint8_t en[4] = {1, 1, 0, 0};
       const uint32_t modes[4] = {0x2402, 0x2402, 0x2400, 0x2400};
       // Sphere map is mode 3. The field of unit 0 starts at bit 16 of W1 with three bits each for
       // s, t and r, so s and t give (3 | 3 << 3) << 16 = 0x1B0000.
       texGen(gc, s, 0, 0x60, en, modes);
     },
     {0, 0x001B0000, 0, 0, 0, 0, 0}},
    {"reflection map s and eye linear q of unit 3",
     [](GlContext* gc, FfeVertexState* s) {
       const uint8_t en[4] = {1, 0, 0, 1};
       const uint32_t modes[4] = {0x8512, 0x2400, 0x2400, 0x2400};
       // The field of unit 3 starts at bit 22 of W3 and is 11 bits long, so its top bit lands in
       // bit 11 of W5. Reflection map is 4, giving 4 << 22; eye linear q is 2 << 9, whose set bit
       // is that top one.
       texGen(gc, s, 3, 0x1E0, en, modes);
     },
     {0, 0, 0, 0x01000000, 0, 0x00000800, 0}},
    {"normal map r of unit 6, object linear t of unit 7",
     [](GlContext* gc, FfeVertexState* s) {
       const uint8_t en6[4] = {0, 0, 1, 0};
       const uint32_t m6[4] = {0x2400, 0x2400, 0x8511, 0x2400};
       texGen(gc, s, 6, 0x80, en6, m6);
       const uint8_t en7[4] = {0, 1, 0, 0};
       const uint32_t m7[4] = {0x2400, 0x2401, 0x2400, 0x2400};
       // The field of unit 7 starts at bit 0 of W5, so object linear t, mode 1, gives 1 << 3 = 8.
       texGen(gc, s, 7, 0x40, en7, m7);
     },
     {0, 0, 0, 0, 0x50000000, 0x00000008, 0}},
    {"a mode change of a disabled coordinate and q sphere map change nothing",
     [](GlContext* gc, FfeVertexState* s) {
       const uint8_t en[4] = {0, 0, 0, 1};
       const uint32_t modes[4] = {0x2402, 0x2400, 0x2400, 0x2402};
       // The flags name the modes of s and q. Sphere map is not defined for q, so it gives no mode
       // even though q is enabled.
       texGen(gc, s, 1, 0x1200, en, modes);
     },
     {0, 0, 0, 0, 0, 0, 0}},
    {"disabling s keeps the mode of t",
     [](GlContext* gc, FfeVertexState* s) {
       uint8_t en[4] = {1, 1, 0, 0};
       const uint32_t modes[4] = {0x2401, 0x2400, 0x2400, 0x2400};
       texGen(gc, s, 2, 0x60, en, modes);
       en[0] = 0;
       // Only the enable of s is named this time. Its mode is cleared while eye linear t stays as
       // 2 << 3 at bit 11 of W3, which is 0x8000.
       texGen(gc, s, 2, 0x20, en, modes);
     },
     {0, 0, 0, 0x00008000, 0, 0, 0}},
    {"texture matrices of units 2 and 7 are not the identity",
     [](GlContext* gc, FfeVertexState* s) {
       // These are static because the context keeps pointers to them after the lambda returns.
       static MatrixRecord scaled[8], identity;
       identity.matrix.kind = MK_IDENTITY;
       for (uint32_t u : {0u, 2u, 7u}) {
         gc->transform.texture[u].top = &scaled[u];
         ffeUpdateTextureMatrixKey(gc, s, u);
       }
       // Unit 0 first had a matrix that is not the identity, so this update has to clear a bit
       // that was set. Units 2 and 7 keep theirs, in W1 and W2.
       gc->transform.texture[0].top = &identity;
       ffeUpdateTextureMatrixKey(gc, s, 0);
     },
     {0, 0x20000000, 0x40000000, 0, 0, 0, 0}},
    {"units 0, 5 and 7 with a texture target, an ATI fragment shader in force",
     [](GlContext* gc, FfeVertexState* s) {
       gc->enables.units[0].enabledTargetKind = 2;
       gc->enables.units[5].enabledTargetKind = 4;
       gc->enables.units[7].enabledTargetKind = 1;
       // The number of the target kind does not matter here, only that it is not zero: units with
       // kinds 2, 4 and 1 alike get size 4 and their in-use bit.
       ffeUpdateTexCoordOutputsFixed(gc, s);
     },
     {0x00020004, 0, 0x00200000, 0, 0, 0x00142000, 0}},
    {"an ARB fragment program reading the coordinates of units 1, 6 and 7",
     [](GlContext* gc, FfeVertexState* s) { ffeUpdateTexCoordOutputsProgram(gc, s, 0xC2); },
     {0x00000020, 0, 0x00240000, 0, 0, 0x00184000, 0}},
    {"a later program reading unit 3 only clears the others",
     [](GlContext* gc, FfeVertexState* s) {
       ffeUpdateTexCoordOutputsProgram(gc, s, 0xFF);
       ffeUpdateTexCoordOutputsProgram(gc, s, 0x108);  // bit 8 is no unit
     },
     {0x00000800, 0, 0, 0, 0, 0x00010000, 0}},
    {"units 0 and 1 handed on as given: their generation and matrices cleared, unit 3 without output",
     [](GlContext* gc, FfeVertexState* s) {
       const uint8_t en0[4] = {1, 1, 0, 0};
       const uint32_t m0[4] = {0x2402, 0x2402, 0x2400, 0x2400};
       texGen(gc, s, 0, 0x60, en0, m0);
       const uint8_t en3[4] = {1, 0, 0, 1};
       const uint32_t m3[4] = {0x8512, 0x2400, 0x2400, 0x2400};
       texGen(gc, s, 3, 0x1E0, en3, m3);
       static MatrixRecord scaled[3];
       for (uint32_t u : {0u, 1u, 2u}) {
         gc->transform.texture[u].top = &scaled[u];
         ffeUpdateTextureMatrixKey(gc, s, u);
       }
       ffeUpdateTexCoordOutputsProgram(gc, s, 0x8);
       // Called last, since it overrides what the earlier updates wrote. Units 0 and 1 get size 4
       // and lose generation and matrix bits; unit 2 keeps its matrix bit, and unit 3 keeps its
       // generation modes but loses its output.
       ffeSetPassThroughCoordinates(s, 0x3);
     },
     {0x00000024, 0x20000000, 0, 0x01000000, 0, 0x00006800, 0}},
    {"a GLSL fragment stage reading gl_TexCoord[0], [3] and [5]",
     [](GlContext* gc, FfeVertexState* s) {
       static GlslProgramObject program;
       // Texture coordinates start at bit 8 of the input mask, so 0x2900 is bits 8, 11 and 13, for
       // units 0, 3 and 5.
       program.inputMask = 0x2900 | 0x8;  // the primary colour takes no output
       gc->glslInUse = {&program, 0, 0, 1};
       ffeUpdateTexCoordOutputsGlsl(gc, s);
       gc->glslInUse = {};
     },
     {0x00020804, 0, 0, 0, 0, 0x00052000, 0}},
    {"a GLSL fragment stage reading the secondary colour and the fog coordinate",
     [](GlContext* gc, FfeVertexState* s) {
       static GlslProgramObject program;
       // Bit 0x10 is the secondary colour, which sets 0x02000000 in W2, and 0x20 is the fog
       // coordinate, which sets 0x40000000 in W0. Neither takes a texture coordinate output.
       program.inputMask = 0x30;
       gc->glslInUse = {&program, 0, 0, 1};
       ffeUpdateFragmentInputKey(gc, s);
       ffeUpdateTexCoordOutputsGlsl(gc, s);
       gc->glslInUse = {};
     },
     {0x40000000, 0, 0x02000000, 0, 0, 0, 0}},
    {"the next GLSL program's inputs replace both bits",
     [](GlContext* gc, FfeVertexState* s) {
       static GlslProgramObject program;
       s->key.words[2] |= 0x02000000;
       program.inputMask = 0x20;
       gc->glslInUse = {&program, 0, 0, 1};
       ffeUpdateFragmentInputKey(gc, s);
       program.inputMask = 0x10;
       ffeUpdateFragmentInputKey(gc, s);
       gc->glslInUse = {};
     },
     {0, 0, 0x02000000, 0, 0, 0, 0}},
    {"coordinates in use of units 1 and 6 with the fixed fragment stage",
     [](GlContext* gc, FfeVertexState* s) {
       gc->enables.units[1].enabledTargetKind = 3;
       gc->enables.units[6].enabledTargetKind = 5;
       // Sets the in-use bits alone, at 13 plus the unit: 14 and 19 give 0x84000. The size fields
       // in W0 and W2 stay zero because no outputs update runs.
       for (uint32_t u = 0; u < 8; ++u) ffeUpdateTexCoordKey(gc, s, u);
     },
     {0, 0, 0, 0, 0, 0x00084000, 0}},
    {"unit 0 in use for textured feedback",
     [](GlContext* gc, FfeVertexState* s) {
       gc->renderMode = 0x1C01;
       // GL_4D_COLOR_TEXTURE returns texture coordinates, so unit 0 counts as in use without an
       // enabled target. Its bit survives the later change of type because that update is for unit
       // 1.
       gc->feedback.type = 0x0604;
       ffeUpdateTexCoordKey(gc, s, 0);
       gc->feedback.type = 0x0602;  // GL_3D_COLOR: not textured
       ffeUpdateTexCoordKey(gc, s, 1);
     },
     {0, 0, 0, 0, 0, 0x00002000, 0}},
    {"lighting off keeps the coordinate size fields",
     [](GlContext* gc, FfeVertexState* s) {
       gc->enables.units[0].enabledTargetKind = 2;
       ffeUpdateTexCoordOutputsFixed(gc, s);
       light0On(gc, s);
       gc->enables.lighting = 0;
       ffeUpdateLightingKey(gc, s);
     },
     {0x00000004, 0, 0, 0, 0, 0x00002000, 0}},
    {"polygon mode point with triangles",
     [](GlContext* gc, FfeVertexState* s) {
       gc->currentDrawMode = 4;
       gc->polygonFrontMode = 0x1B00;
       ffeUpdatePointModeKey(gc, s);
     },
     {0, 0x40000000, 0, 0, 0, 0, 0}},
    {"back faces drawn as points with triangles",
     [](GlContext* gc, FfeVertexState* s) {
       gc->currentDrawMode = 4;
       gc->polygonFrontMode = 0x1B02;
       // The front is filled, so this row fails if only the front mode is looked at.
       gc->polygonBackMode = 0x1B00;
       ffeUpdatePointModeKey(gc, s);
     },
     {0, 0x40000000, 0, 0, 0, 0, 0}},
    {"points, then triangles filled",
     [](GlContext* gc, FfeVertexState* s) {
       gc->polygonFrontMode = 0x1B02;
       gc->currentDrawMode = 0;
       ffeUpdatePointModeKey(gc, s);
       EXPECT_EQ(s->key.words[1], 0x40000000u);
       // Points set the bit whatever the polygon mode; with filled triangles the next update must
       // clear it again.
       gc->currentDrawMode = 4;
       ffeUpdatePointModeKey(gc, s);
     },
     {0, 0, 0, 0, 0, 0, 0}},
    {"point distance attenuation other than (1, 0, 0)",
     [](GlContext* gc, FfeVertexState* s) {
       const float a[3] = {1, 0, 0.5f};
       std::memcpy(gc->pointDistanceAttenuation, a, sizeof a);
       ffeUpdatePointSizeKey(gc, s, 0x8000000);  // not the attenuation flag
       EXPECT_EQ(s->key.words[1], 0u);
       ffeUpdatePointSizeKey(gc, s, 0x10000000);
     },
     {0, 0x80000000, 0, 0, 0, 0, 0}},
};

class FfeVertexKeyTest : public FfeContextFixture {};

TEST_F(FfeVertexKeyTest, LiteralGlStateGivesTheseKeyWords) {
  for (const Case& c : kCases) {
    // gtest has already run SetUp before the body, so the loop tears down first. Each row then
    // starts from a new context, and gtest's own TearDown ends the last one.
    TearDown();
    SetUp();
    gc_->lighting.colorControl = 0x81FA;  // GL_SEPARATE_SPECULAR_COLOR unless a case says otherwise
    c.apply(gc_, s_);
    for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(s_->key.words[w], c.words[w]) << c.name << ": W" << w;
  }
}

TEST_F(FfeVertexKeyTest, LightBookkeepingFollowsTheLights) {
  setLight(gc_, 0, kBlack, kBlack, kBlack, 1, 30);
  setLight(gc_, 1, kBlack, kWhite, kBlue, 1, 30);
  setLight(gc_, 2, kBlack, kRed, kBlack, 0, 180);
  setLight(gc_, 7, kBlack, kWhite, kWhite, 0, 180);
  setLight(gc_, 3, kBlack, kBlack, kWhite, 0, 180);
  gc_->enables.lights[3] = 0;
  // Presets lights 0 and 3, one black and one disabled. The result 0x8B is these two bits plus
  // lights 1 and 7, which are counted and specular.
  s_->specularLightMask = 0x9;  // lights that are not counted keep their bits
  lightingOn(gc_, s_);
  // Lights 1, 2 and 7. Light 0 is enabled but black, and light 3 has a colour but is disabled.
  EXPECT_EQ(s_->activeLightMask, 0x86u);
  EXPECT_EQ(s_->specularLightMask, 0x8Bu);
  const uint32_t kinds[8] = {0, 7, 0, 0, 0, 0, 0, 4};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(s_->lightKind[i], kinds[i]) << i;
  // A made-up slot, so that the -1 expected below can only come from turning lighting off.
  s_->lightSlot[1] = 3;
  s_->key.words[0] |= 0x3FFFFu;  // the coordinate size fields stay
  gc_->enables.lighting = 0;
  ffeUpdateLightingKey(gc_, s_);
  EXPECT_EQ(s_->key.words[0], 0x3FFFFu);
  EXPECT_EQ(s_->lightSlot[1], -1);
  EXPECT_EQ(s_->activeLightMask, 0u);
  EXPECT_EQ(s_->specularLightMask, 0u);
}

TEST_F(FfeVertexKeyTest, ChangedLightsMoveBetweenKindsAndOnlyCountChangesMarkTheKey) {
  setLight(gc_, 0, kBlack, kWhite, kBlack, 0, 180);  // kind 0
  setLight(gc_, 2, kBlack, kWhite, kBlack, 1, 180);  // kind 1
  lightingOn(gc_, s_);
  EXPECT_EQ(gc_->dirty.gl.words[5], 0u);  // the changed-lights mask is consumed
  // One light of kind 0 and one of kind 1: 1 | 1 << 2. The steps below start from these counts, so
  // the test stops here if they differ.
  ASSERT_EQ(s_->key.words[1] & 0xFFFF, 0x0005u);
  s_->lightSlot[2] = 0;
  s_->keyChanged = 0;
  // Light 2 gets a cut-off: it moves to kind 3; the diffuse of light 0
  // changes without changing its kind.
  gc_->lighting.lights[2].spotCutoff = 45;
  gc_->lighting.lights[0].diffuse[0] = 0.5f;
  // One bit per changed light, here 0 and 2; the light words then say what changed, 0x400 for the
  // cut-off and 0x4 for the diffuse colour.
  gc_->dirty.gl.words[5] = 0x5;
  gc_->dirty.gl.lightWords[2] = 0x400;
  gc_->dirty.gl.lightWords[0] = 0x4;
  ffeUpdateLightTypeKey(gc_, s_);
  // Light 2 leaves the count at bit 2 and joins the one for kind 3 at bit 6, so 0x05 becomes 0x41.
  EXPECT_EQ(s_->key.words[1] & 0xFFFF, 0x0041u);
  EXPECT_EQ(s_->lightKind[2], 3u);
  EXPECT_EQ(s_->keyChanged, 1);
  // A position change on a light whose position bit is not named keeps it.
  s_->keyChanged = 0;
  gc_->lighting.lights[0].position[3] = 1;
  gc_->dirty.gl.words[5] = 0x1;
  gc_->dirty.gl.lightWords[0] = 0x4;
  ffeUpdateLightTypeKey(gc_, s_);
  EXPECT_EQ(s_->lightKind[0], 0u);
  EXPECT_EQ(s_->keyChanged, 0);
  // Disabling light 2 removes it: its slot is forgotten.
  gc_->enables.lights[2] = 0;
  gc_->dirty.gl.words[5] = 0x4;
  gc_->dirty.gl.lightWords[2] = 0x1;
  ffeUpdateLightTypeKey(gc_, s_);
  EXPECT_EQ(s_->key.words[1] & 0xFFFF, 0x0001u);
  EXPECT_EQ(s_->activeLightMask, 0x1u);
  EXPECT_EQ(s_->lightSlot[2], -1);
  EXPECT_EQ(s_->keyChanged, 1);
}

TEST_F(FfeVertexKeyTest, OnlyRealChangesOfPointModeAndTexGenMarkTheKey) {
  gc_->polygonFrontMode = 0x1B02;
  gc_->currentDrawMode = 4;
  s_->keyChanged = 0;
  ffeUpdatePointModeKey(gc_, s_);
  // Filled triangles leave the bit clear as it was, so an update that rewrites the same value must
  // not mark the key.
  EXPECT_EQ(s_->keyChanged, 0);
  gc_->currentDrawMode = 0;
  ffeUpdatePointModeKey(gc_, s_);
  EXPECT_EQ(s_->keyChanged, 1);
  s_->keyChanged = 0;
  const uint8_t en[4] = {0, 0, 0, 0};
  const uint32_t modes[4] = {0x2402, 0x2402, 0x2402, 0x2400};
  // Names every enable and mode of unit 4, yet with all four coordinates disabled the field stays
  // zero.
  texGen(gc_, s_, 4, 0x1FE0, en, modes);
  EXPECT_EQ(s_->keyChanged, 0);
  ffeUpdateFogSourceKey(gc_, s_);
  // The key had no fog source bit before, so writing the source already in the context counts as a
  // change.
  EXPECT_EQ(s_->keyChanged, 1);
}

TEST_F(FfeVertexKeyTest, FieldsSplitOverTwoWordsReadBackWhole) {
  const uint8_t en[4] = {1, 1, 1, 1};
  const uint32_t modes[4] = {0x8511, 0x2402, 0x8512, 0x2401};  // 5, 3, 4, 1
  texGen(gc_, s_, 3, 0x1E0, en, modes);
  texGen(gc_, s_, 6, 0x1E0, en, modes);
  // 5 | 3 << 3 | 4 << 6 | 1 << 9 = 0x31D. Units 3 and 6 both start at bit 22, in W3 and W4, so the
  // ten low bits give the same 0xC7400000 in each word.
  EXPECT_EQ(ffeTexGenField(&s_->key, 3), 0x31Du);
  EXPECT_EQ(ffeTexGenField(&s_->key, 6), 0x31Du);
  EXPECT_EQ(s_->key.words[3], 0xC7400000u);
  EXPECT_EQ(s_->key.words[4], 0xC7400000u);
  EXPECT_EQ(s_->key.words[5], 0x00000000u);
  // Eye linear q sets bit 10 of the field, kept in W5.
  const uint32_t eyeQ[4] = {0x8511, 0x2402, 0x8512, 0x2400};
  texGen(gc_, s_, 6, 0x1000, en, eyeQ);
  // Only q moves from 1 to 2, so bit 9 goes out and bit 10 comes in: 0x11D | 0x400.
  EXPECT_EQ(ffeTexGenField(&s_->key, 6), 0x51Du);
  EXPECT_EQ(s_->key.words[5], 0x00001000u);
  // Only t changes: the other coordinates of unit 6 keep their modes.
  const uint32_t eye[4] = {0x2400, 0x2400, 0x2400, 0x2400};
  texGen(gc_, s_, 6, 0x400, en, eye);
  // t goes from 3 to 2, which turns 0x18 into 0x10. The array holds eye linear for s and r too,
  // but the flag does not name them, so they stay 5 and 4.
  EXPECT_EQ(ffeTexGenField(&s_->key, 6), 0x515u);
}

}  // namespace
}  // namespace zticd
