// State validation on a current context: the shadow filter per state group,
// the summary word, the software side, the one call of the back end, the
// draw-path memory, the derived stencil, texture-unit and clamp state, and
// the program decisions.
#include <cmath>

#include "glcore/gl_object_records.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_validate_state.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// What the back end's validateState saw of the GL dirty set.
int gCalls = 0;
GcDirtySide gSeen = {};
void recordValidation(GlContext* gc) {
  ++gCalls;
  gSeen = gc->dirty.gl;
}
uint8_t gHasCode = 1;
uint8_t hasCode(GlContext*, GlslProgramObject*) { return gHasCode; }

class VcValidateStateTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gc_->hw.validateState = recordValidation;
    gc_->hw.hasGlslProgram = hasCode;
    gHasCode = 1;
    // Make-current validated everything: the shadow holds the live state.
    reset();
  }
  void reset() {
    gCalls = 0;
    gSeen = {};
    std::memset(&gc_->dirty, 0, sizeof gc_->dirty);
    gc_->errorLatch = 0;
  }
  void mark(int word, uint32_t bits) { gcDirtyMark(gc_->dirty.gl, word, bits); }
};

TEST_F(VcValidateStateTest, ChangedGroupsSurviveAndUnchangedOnesAreDropped) {
  const struct {
    const char* what;
    int word;
    uint32_t bit;
    void (*change)(GlContext*);  // null: the value stays
  } rows[] = {
      {"viewport width", 1, 0x1, [](GlContext* gc) { gc->viewport.width += 1; }},
      {"alpha reference", 1, 0x4, [](GlContext* gc) { gc->fragment.alphaRef = 0.5f; }},
      {"alpha function alone", 1, 0x4, [](GlContext* gc) { gc->fragment.alphaFunc = GL_LESS; }},
      {"alpha test unchanged", 1, 0x8, nullptr},
      {"blend destination alpha", 1, 0x20, [](GlContext* gc) { gc->fragment.blendDstAlpha = GL_ONE; }},
      {"blend enable of buffer 7", 1, 0x80, [](GlContext* gc) { gc->enables.blend[7] = 1; }},
      {"colour mask of buffer 3 alpha", 1, 0x800, [](GlContext* gc) { gc->fragment.colorMasks[3][3] = 0; }},
      {"clear index", 1, 0x400, [](GlContext* gc) { gc->fragment.clearIndex = 2.0f; }},
      {"scissor height", 1, 0x2000000, [](GlContext* gc) { gc->scissor.height += 1; }},
      {"depth bounds maximum", 1, 0x10000000, [](GlContext* gc) { gc->depthBounds[1] = 0.5f; }},
      {"depth function unchanged", 1, 0x2000, nullptr},
      {"fog end", 2, 0x10, [](GlContext* gc) { gc->fogEnd = 9.0f; }},
      {"polygon back mode", 2, 0x800, [](GlContext* gc) { gc->polygonBackMode = GL_LINE; }},
      {"polygon offset units", 2, 0x1000, [](GlContext* gc) { gc->polygonOffsetUnits = 3.0f; }},
      {"line stipple pattern", 2, 0x200000, [](GlContext* gc) { gc->lineStipplePattern = 0x0F0F; }},
      {"point distance attenuation", 2, 0x10000000, [](GlContext* gc) { gc->pointDistanceAttenuation[2] = 2.0f; }},
      {"point size unchanged", 2, 0x800000, nullptr},
      {"sample coverage invert", 3, 0x20, [](GlContext* gc) { gc->fragment.sampleCoverageInvert = 1; }},
      {"framebuffer sRGB", 3, 0x10000, [](GlContext* gc) { gc->enables.framebufferSrgb = 1; }},
      {"normalize unchanged", 3, 0x8, nullptr},
      {"light model two-side", 4, 0x10, [](GlContext* gc) { gc->lighting.twoSide = 1; }},
      {"back shininess", 4, 0x8000, [](GlContext* gc) { gc->lighting.back.shininess = 5.0f; }},
      {"colour material mode", 4, 0x40000, [](GlContext* gc) { gc->lighting.colorMaterialMode = GL_EMISSION; }},
      {"shade model unchanged", 4, 0x1, nullptr},
  };
  for (const auto& row : rows) {
    reset();
    mark(row.word, row.bit);
    if (row.change) row.change(gc_);
    gcValidateState(gc_);
    EXPECT_EQ(gCalls, row.change ? 1 : 0) << row.what;
    if (row.change) {
      EXPECT_EQ(gSeen.words[row.word], row.bit) << row.what;
      EXPECT_EQ(gSeen.words[0], 1u << row.word) << row.what;
      EXPECT_EQ(gc_->dirty.sw.words[row.word], row.bit) << row.what;
      EXPECT_EQ(gc_->dirty.sw.words[0], 1u << row.word) << row.what;
    } else {
      EXPECT_EQ(gc_->dirty.sw.words[row.word], 0u) << row.what;
    }
    // The GL side is always left empty.
    EXPECT_EQ(gc_->dirty.gl.words[0], 0u) << row.what;
    EXPECT_EQ(gc_->dirty.gl.words[row.word], 0u) << row.what;
    // The shadow took the value: the same mark again is dropped.
    reset();
    mark(row.word, row.bit);
    gcValidateState(gc_);
    EXPECT_EQ(gCalls, 0) << row.what;
  }
}

TEST_F(VcValidateStateTest, EveryComparedGroupOfAnUnchangedStateIsDropped) {
  // Every bit of the word marked with nothing changed: what stays is the
  // passed-on bits and the bits no group names.
  const struct {
    int word;
    uint32_t left;
  } rows[] = {
      {1, 0},
      {2, 0x80020040u},
      {3, ~0x1A3F8u},
      {4, 0xFFF00000u},
  };
  for (const auto& row : rows) {
    reset();
    mark(row.word, 0xFFFFFFFFu);
    gcValidateState(gc_);
    EXPECT_EQ(gSeen.words[row.word], row.left) << row.word;
    EXPECT_EQ(gCalls, row.left ? 1 : 0) << row.word;
  }
  // A unit's bits 5 to 30 and a light's eleven bits likewise.
  reset();
  gcDirtyMarkUnit(gc_->dirty.gl, 4, 0, 0x7FFFFFE0u);
  gcDirtyMarkLight(gc_->dirty.gl, 3, 0x7FF);
  gcValidateState(gc_);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(gc_->dirty.sw.unitWords[4][0], 0u);
  EXPECT_EQ(gc_->dirty.sw.lightWords[3], 0u);
}

TEST_F(VcValidateStateTest, AnUnchangedGroupDropsOnlyItsOwnBit) {
  mark(2, 0x1 | 0x80);  // fog colour changed, fog enable not
  gc_->fogColor[1] = 0.75f;
  gcValidateState(gc_);
  EXPECT_EQ(gSeen.words[2], 0x1u);
}

TEST_F(VcValidateStateTest, ThereAndBackIsFreeButANaNAlwaysReachesTheBackEnd) {
  const float start = gc_->fogDensity;
  mark(2, 0x4);
  gc_->fogDensity = 0.25f;
  gc_->fogDensity = start;
  gcValidateState(gc_);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(gc_->dirty.sw.words[2], 0u);
  for (int i = 0; i < 2; ++i) {
    reset();
    mark(2, 0x4);
    gc_->fogDensity = std::nanf("");
    gcValidateState(gc_);
    EXPECT_EQ(gCalls, 1) << i;
    EXPECT_EQ(gSeen.words[2], 0x4u) << i;
  }
  // Passed-on bits are never filtered.
  reset();
  mark(2, 0x20000 | 0x80000000u);
  mark(3, 0x2 | 0x4000);
  gcValidateState(gc_);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gSeen.words[2], 0x80020000u);
  EXPECT_EQ(gSeen.words[3], 0x4002u);
  EXPECT_EQ(gSeen.words[0], 0xCu);
}

TEST_F(VcValidateStateTest, TwoSidedStencilIsEffectiveOnlyWithTheStencilTest) {
  FragmentState& f = gc_->fragment;
  f.twoSideFront.func = GL_LESS;
  f.twoSideBack.writeMask = 0x0F;
  const struct {
    uint8_t stencilTest;
    uint8_t twoSide;
    uint32_t frontFunc;
    uint32_t backWriteMask;
  } rows[] = {
      {1, 1, GL_LESS, 0x0F},
      {0, 1, f.stencilFront.func, f.stencilBack.writeMask},
      {1, 0, f.stencilFront.func, f.stencilBack.writeMask},
  };
  for (const auto& row : rows) {
    reset();
    gc_->enables.stencilTest = row.stencilTest;
    gc_->enables.stencilTestTwoSide = row.twoSide;
    mark(1, 0x20000 | 0x400000);
    gcValidateState(gc_);
    EXPECT_EQ(f.effectiveStencil[0].func, row.frontFunc);
    EXPECT_EQ(f.effectiveStencil[1].writeMask, row.backWriteMask);
  }
  // The first row changed both groups; the later rows went back.
  reset();
  gc_->enables.stencilTest = 1;
  gc_->enables.stencilTestTwoSide = 1;
  mark(1, 0x20000 | 0x400000);
  gcValidateState(gc_);
  EXPECT_EQ(gSeen.words[1], 0x420000u);
}

TEST_F(VcValidateStateTest, LightsAndClipPlanesAreFilteredOneByOne) {
  gcDirtyMarkLight(gc_->dirty.gl, 2, 0x2 | 0x400);
  gcDirtyMarkLight(gc_->dirty.gl, 5, 0x1);
  gc_->lighting.lights[2].ambient[1] = 0.5f;  // ambient changed, cut-off not
  gcDirtyMarkClipPlane(gc_->dirty.gl, 1);
  gcDirtyMarkClipEnable(gc_->dirty.gl, 3);
  gcDirtyMarkClipEnable(gc_->dirty.gl, 4);
  gc_->enables.clipPlanes |= 1u << 4;
  gcValidateState(gc_);
  ASSERT_EQ(gCalls, 1);
  EXPECT_EQ(gSeen.words[5], 0x4u);
  EXPECT_EQ(gSeen.lightWords[2], 0x2u);
  EXPECT_EQ(gSeen.lightWords[5], 0u);
  EXPECT_EQ(gSeen.words[6], 0x100000u);
  EXPECT_EQ(gSeen.words[0], 0x60u);
  EXPECT_EQ(gc_->dirty.sw.lightWords[2], 0x2u);
  // The enable's shadow bit follows: disabling it again is a change.
  reset();
  gc_->enables.clipPlanes &= ~(1u << 4);
  gcDirtyMarkClipEnable(gc_->dirty.gl, 4);
  gcValidateState(gc_);
  EXPECT_EQ(gSeen.words[6], 0x100000u);
}

TEST_F(VcValidateStateTest, DrawPathMemorySurvivesOnlyAMaterialChange) {
  const struct {
    const char* what;
    int word;
    uint32_t bit;
    void (*change)(GlContext*);
    uintptr_t drawFlag;
  } rows[] = {
      {"front diffuse", 4, 0x800, [](GlContext* gc) { gc->lighting.front.diffuse[0] = 0.1f; }, 1},
      {"back emission", 4, 0x2000, [](GlContext* gc) { gc->lighting.back.emission[0] = 0.1f; }, 1},
      {"lighting enable", 4, 0x2, [](GlContext* gc) { gc->enables.lighting ^= 1; }, 0},
      {"line width", 2, 0x80000, [](GlContext* gc) { gc->lineWidth = 3.0f; }, 0},
  };
  for (const auto& row : rows) {
    reset();
    gc_->hw.drawFlag = 1;
    mark(row.word, row.bit);
    row.change(gc_);
    gcValidateState(gc_);
    EXPECT_EQ(gCalls, 1) << row.what;
    EXPECT_EQ(gc_->hw.drawFlag, row.drawFlag) << row.what;
  }
  gc_->hw.drawFlag = 0;
}

TEST_F(VcValidateStateTest, ProgramWordAlwaysReachesTheBackEndAndDecidesValidity) {
  // An unchanged enable of word 8: the bit goes, the summary stays.
  mark(8, 0x2);
  gcValidateState(gc_);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gSeen.words[8], 0u);
  EXPECT_EQ(gSeen.words[0], 0x100u);

  // A program in use without hardware code for its vertex stage.
  GlslProgramObject program = {};
  program.kind = kGlslObjectProgram;
  program.name = 5;
  gc_->glslInUse = {&program, 1, 0, 1};
  gHasCode = 0;
  reset();
  mark(8, 0x8000);
  gcValidateState(gc_);
  EXPECT_EQ(gSeen.words[8] & 0x4930000u, 0x4930000u);  // stage bits, uniforms, samplers, change
  EXPECT_NE(gc_->flags & 0x2000u, 0u);
  EXPECT_NE(gc_->flags & 0x4000u, 0u);
  EXPECT_EQ(gc_->flags & 0x40000u, 0u);
  EXPECT_EQ(gc_->errorLatch, 0u);  // no error for an invalid program
  // The same program again is dropped; with code, both stages are valid.
  reset();
  mark(8, 0x8000);
  gcValidateState(gc_);
  EXPECT_EQ(gSeen.words[8], 0u);
  // A geometry stage appears beside the two that stay.
  gHasCode = 1;
  reset();
  program.name = 6;
  gc_->glslInUse = {&program, 1, 1, 1};
  mark(8, 0x8000);
  gcValidateState(gc_);
  EXPECT_EQ(gSeen.words[8] & 0x30F0000u, 0x10C0000u);
  EXPECT_EQ(gc_->flags & 0x46000u, 0u);
  reset();
  gc_->glslInUse = {};
  mark(8, 0x8000);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->flags & 0x6000u, 0u);
  EXPECT_EQ(gSeen.words[8] & 0x30F0000u, 0x1030000u);  // all three stages disappeared
}

TEST_F(VcValidateStateTest, ProgramStagesLoadTheirUnitTargetsAndSamplerChangesRebuildTables) {
  // Vertex sampler 1 (index 17) a sampler2D on unit 3, fragment sampler 0 a
  // samplerCube on unit 5.
  GlslSamplerElement vertexUse = {}, fragmentUse = {};
  vertexUse.used[0] = 1;
  vertexUse.slot[0] = 1;
  fragmentUse.used[2] = 1;
  GlslSamplerRecord samplers[2] = {};
  samplers[0].type = 26;
  samplers[0].elements = 1;
  samplers[0].stages = &vertexUse;
  samplers[1].type = 28;
  samplers[1].elements = 1;
  samplers[1].stages = &fragmentUse;
  GlslProgramObject program = {};
  program.kind = kGlslObjectProgram;
  program.name = 9;
  program.linkInfo.samplerCount = 2;
  program.linkInfo.samplers = samplers;
  for (int k = 0; k < 48; ++k) program.samplerUnits[k] = 48;
  program.samplerUnits[17] = 3;
  program.samplerUnits[0] = 5;
  gc_->glslInUse = {&program, 1, 0, 1};
  mark(8, 0x8000);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->enables.units[3].derived[0], 2u);
  EXPECT_EQ(gc_->enables.units[5].derived[2], 4u);
  EXPECT_EQ(gSeen.unitMask & 0x28u, 0x28u);
  EXPECT_EQ(gSeen.unitWords[3][0] & 0x7u, 0x7u);
  // A new target brings every parameter bit; with no complete texture on
  // the unit nothing filters them.
  EXPECT_EQ(gSeen.unitWords[5][1], 0x3FFFFu);
  // The tables were built: unit 3 lists vertex sampler 17, unit 5 fragment
  // sampler 0.
  EXPECT_EQ(program.unitSamplerLists[3].counts[0], 1u);
  EXPECT_EQ(program.unitSamplerLists[3].samplers[0][0], 17u);
  EXPECT_EQ(program.unitSamplerLists[5].counts[2], 1u);
  EXPECT_EQ(program.unitSamplerLists[5].samplers[2][0], 0u);
  EXPECT_EQ(program.textureConflict, 0u);
  EXPECT_EQ(gc_->validation.samplerUnitTable[17], 3u);
  EXPECT_EQ(gc_->validation.samplerUnitTable[1], 48u);
  EXPECT_EQ(gc_->validation.samplerUnitsChanged, 0u) << "emptied with the hand-off";
  // A fragment stage without hardware code has no table: its targets go.
  reset();
  gHasCode = 0;
  program.name = 10;
  mark(8, 0x8000);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->enables.units[5].derived[2], 0u);
  EXPECT_EQ(gc_->enables.units[3].derived[0], 0u);
  EXPECT_NE(gSeen.unitWords[5][0] & 0x1u, 0u);
  // glUseProgram(0): the built-in sampler table, no table rebuild.
  reset();
  gHasCode = 1;
  gc_->glslInUse = {};
  program.unitSamplerLists[3].counts[0] = 7;
  mark(8, 0x8000 | 0x100000);
  gcValidateState(gc_);
  EXPECT_EQ(program.unitSamplerLists[3].counts[0], 7u);
  EXPECT_EQ(gc_->validation.samplerUnitTable[17], 48u);
  EXPECT_EQ(gc_->validation.samplerUnitTable[15], 15u);
}

// A bound ARB fragment program's units take the targets its assembly left
// (kind + 1: 3D 3 on unit 0, 2D 2 on unit 2, rectangle 5 on unit 15); the
// rest none.
TEST_F(VcValidateStateTest, AnArbFragmentProgramLoadsItsUnitTargets) {
  ArbProgramObject* p = gc_->arb.current[1];
  ASSERT_NE(p, nullptr);
  const ArbProgramObject saved = *p;
  std::memset(p->samplerTargets, 0, sizeof p->samplerTargets);
  p->samplerTargets[0] = 3;
  p->samplerTargets[2] = 2;
  p->samplerTargets[15] = 5;
  p->samplerTargets[6] = 8;  // the last of the eight kinds
  p->samplerTargets[7] = 9;  // past them: no target
  p->status = 0x5;  // a text was given and assembled
  gc_->enables.units[7].derived[2] = 3;
  gc_->enables.units[20].derived[2] = 3;  // a unit past the program's 16
  gc_->enables.fragmentProgram = 1;
  mark(8, 0x8);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->enables.units[2].derived[2], 2u);
  EXPECT_EQ(gc_->enables.units[15].derived[2], 5u);
  EXPECT_EQ(gc_->enables.units[0].derived[2], 3u);
  EXPECT_EQ(gc_->enables.units[1].derived[2], 0u);
  EXPECT_EQ(gc_->enables.units[6].derived[2], 8u);
  EXPECT_EQ(gc_->enables.units[7].derived[2], 0u);
  EXPECT_EQ(gc_->enables.units[20].derived[2], 0u);
  EXPECT_EQ(gSeen.unitWords[2][0] & 0x6u, 0x6u);
  // Without the program the targets go.
  reset();
  gc_->enables.fragmentProgram = 0;
  mark(8, 0x8);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->enables.units[2].derived[2], 0u);
  EXPECT_EQ(gc_->enables.units[15].derived[2], 0u);
  *p = saved;
}

TEST_F(VcValidateStateTest, UnitTargetsCompletenessAndConflicts) {
  GcValidationState& v = gc_->validation;
  TextureUnitEnables& en = gc_->enables.units[1];
  // The vertex stage samples a 2D texture, the fixed function a cube map.
  en.derived[0] = 2;
  en.enabledTargetKind = 4;
  gcDirtyMarkUnit(gc_->dirty.gl, 1, 0, 0x1);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(v.unitConflictMask, 0x2u);
  EXPECT_EQ(gc_->textureUnits[1].effectiveTarget, 0u);
  EXPECT_EQ(gc_->textureBindings[1].effectiveTexture, nullptr);
  EXPECT_EQ(gc_->flags & 0x80000u, 0u) << "without a program the conflict flag stays clear";
  // Unit bit 0 brings bits 1 and 2; no parameter bits without a target.
  EXPECT_EQ(gSeen.unitWords[1][0], 0x7u);
  EXPECT_EQ(gSeen.unitWords[1][1], 0u);
  EXPECT_EQ(gSeen.unitMask, 0x2u);
  EXPECT_EQ(gSeen.words[0], 0x200u);
  // A pending error is not replaced.
  reset();
  gc_->errorLatch = GL_INVALID_VALUE;
  gcDirtyMarkUnit(gc_->dirty.gl, 1, 0, 0x10);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_VALUE));
  // Agreeing targets end the conflict; an unchanged LOD bias is dropped and
  // the unit leaves the mask.
  reset();
  en.enabledTargetKind = 2;
  gcDirtyMarkUnit(gc_->dirty.gl, 1, 0, 0x10);
  gcValidateState(gc_);
  EXPECT_EQ(v.unitConflictMask, 0u);
  EXPECT_EQ(gc_->errorLatch, 0u);
  en.derived[0] = 0;
  en.enabledTargetKind = 0;
  reset();
  gcDirtyMarkUnit(gc_->dirty.gl, 1, 0, 0x10);
  gcValidateState(gc_);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0u);
}

TEST_F(VcValidateStateTest, ACompleteTextureBecomesTheUnitsEffectiveTexture) {
  const uint8_t texel[4] = {1, 2, 3, 4};
  zticd::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  zticd::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  zticd::glEnable(GL_TEXTURE_2D);
  TextureObject* bound = gc_->textureBindings[0].objects[kTexture2D];
  ASSERT_NE(bound, nullptr);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->textureUnits[0].effectiveTarget, 2u);  // 2D kind + 1
  EXPECT_EQ(gc_->textureBindings[0].effectiveTexture, bound);
  EXPECT_EQ(gc_->validation.completeUnitMask & 0x1u, 0x1u);
  // A new target: every parameter bit goes to the back end.
  EXPECT_EQ(gSeen.unitWords[0][0] & 0x7u, 0x7u);
  EXPECT_EQ(gSeen.unitWords[0][1], 0x3FFFFu);
  // GL_DECAL refuses an image of another format than RGB, RGBA, RG, RED.
  const struct {
    GLenum format;
    uint32_t target;
  } rows[] = {{GL_LUMINANCE, 0}, {GL_RGB, 2}, {GL_ALPHA, 0}, {GL_RGBA, 2}};
  zticd::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  for (const auto& row : rows) {
    zticd::glTexImage2D(GL_TEXTURE_2D, 0, row.format, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    if (gc_->dirty.gl.words[0]) gcValidateState(gc_);
    EXPECT_EQ(gc_->textureUnits[0].effectiveTarget, row.target) << row.format;
  }
  // The fragment stage's target takes the place of the fixed one: a 2D
  // fragment target against a 3D vertex target conflicts even though the
  // fixed function selects 3D.
  reset();
  TextureUnitEnables& en = gc_->enables.units[0];
  const uint32_t fixed = en.enabledTargetKind;
  en.derived[0] = 3;
  en.derived[2] = 2;
  en.enabledTargetKind = 3;
  gcDirtyMarkUnit(gc_->dirty.gl, 0, 0, 0x1);
  gcValidateState(gc_);
  EXPECT_EQ(gc_->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc_->validation.unitConflictMask, 0x1u);
  en.derived[0] = 0;
  en.derived[2] = 0;
  en.enabledTargetKind = fixed;
}

TEST_F(VcValidateStateTest, RevalidationReloadsOnlyThePresentStages) {
  GlslProgramObject program = {};
  program.kind = kGlslObjectProgram;
  program.name = 12;
  for (int s = 0; s < 3; ++s) program.unitTargets[s][7] = 5;
  gc_->glslInUse = {&program, 1, 0, 0};  // a vertex stage only
  GcValidationState& v = gc_->validation;
  v.vertexStageValid = 0;
  v.geometryStageValid = 0;
  v.fragmentStageValid = 0;
  gcRevalidateProgramState(gc_);
  EXPECT_EQ(v.vertexStageValid, 1u);
  EXPECT_EQ(v.geometryStageValid, 0u);
  EXPECT_EQ(v.fragmentStageValid, 0u);
  EXPECT_EQ(gc_->enables.units[7].derived[0], 5u);
  EXPECT_EQ(gc_->enables.units[7].derived[1], 0u);
  EXPECT_EQ(gc_->enables.units[7].derived[2], 0u);
  EXPECT_EQ(gc_->dirty.gl.unitWords[7][0] & 0x7u, 0x7u);
  EXPECT_EQ(gc_->flags & 0x6000u, 0u) << "revalidation leaves the context flags";
  gc_->glslInUse = {};
  gcRevalidateProgramState(gc_);
  EXPECT_EQ(gc_->enables.units[7].derived[0], 0u);
}

TEST_F(VcValidateStateTest, UnitEnvironmentAndCoordinateGenerationAreCompared) {
  TextureUnitState& unit = gc_->textureUnits[2];
  const struct {
    const char* what;
    uint32_t bit;
    void (*change)(TextureUnitState&, TextureUnitEnables&);
  } rows[] = {
      {"env mode", 1u << 13, [](TextureUnitState& u, TextureUnitEnables&) { u.envMode = GL_ADD; }},
      {"env colour", 1u << 14, [](TextureUnitState& u, TextureUnitEnables&) { u.envColor[2] = 0.5f; }},
      {"source 1 alpha", 1u << 21, [](TextureUnitState& u, TextureUnitEnables&) { u.sources[3] = GL_CONSTANT; }},
      {"operand 2 rgb", 1u << 25, [](TextureUnitState& u, TextureUnitEnables&) { u.operands[4] = GL_ONE_MINUS_SRC_COLOR; }},
      {"alpha scale", 1u << 30, [](TextureUnitState& u, TextureUnitEnables&) { u.alphaScale = 2.0f; }},
      {"texgen R enable", 1u << 7, [](TextureUnitState&, TextureUnitEnables& e) { e.texGen[2] = 1; }},
      {"eye plane of T in eye-linear mode", 1u << 10,
       [](TextureUnitState& u, TextureUnitEnables&) { u.texGen[1].eyePlane[0] = 4.0f; }},
      {"object plane of T in eye-linear mode", 0,
       [](TextureUnitState& u, TextureUnitEnables&) { u.texGen[1].objectPlane[0] = 4.0f; }},
  };
  unit.texGen[1].mode = 0x2400;  // GL_EYE_LINEAR
  gcDirtyMarkUnit(gc_->dirty.gl, 2, 0, 1u << 10);
  gcValidateState(gc_);
  for (const auto& row : rows) {
    reset();
    row.change(unit, gc_->enables.units[2]);
    gcDirtyMarkUnit(gc_->dirty.gl, 2, 0, row.bit ? row.bit : 1u << 10);
    gcValidateState(gc_);
    EXPECT_EQ(gCalls, row.bit ? 1 : 0) << row.what;
    if (row.bit) EXPECT_EQ(gSeen.unitWords[2][0], row.bit) << row.what;
  }
}

TEST_F(VcValidateStateTest, FixedOnlyClampFollowsTheFramebufferAndRemarksWhatItAffects) {
  GcValidationState& v = gc_->validation;
  gc_->fragment.fragmentClamp = 0x891D;  // GL_FIXED_ONLY
  gc_->fragment.vertexClamp = GL_FALSE;
  gc_->visual.floatMode = 1;
  mark(1, 0x40000000u | 0x80000000u);
  gcValidateState(gc_);
  EXPECT_EQ(v.fragmentClampInForce, 0u);
  EXPECT_EQ(v.vertexClampInForce, 0u);
  // A fixed-point framebuffer turns the fragment clamp on and re-marks the
  // colours it affects on both sides.
  reset();
  gc_->visual.floatMode = 0;
  mark(1, 0x80000000u);
  gcValidateState(gc_);
  EXPECT_EQ(v.fragmentClampInForce, 1u);
  ASSERT_EQ(gCalls, 1);
  EXPECT_EQ(gSeen.words[1] & 0x80000014u, 0x80000014u);
  EXPECT_EQ(gSeen.words[2] & 0x1u, 0x1u);
  EXPECT_EQ(gSeen.unitMask, 0xFFFFFFFFFFFFull);
  EXPECT_EQ(gSeen.unitWords[47][0] & (1u << 14), 1u << 14);
  EXPECT_EQ(gSeen.unitWords[0][1] & (1u << 5), 1u << 5);
  EXPECT_EQ(gc_->dirty.sw.unitWords[47][1] & (1u << 5), 1u << 5);
  EXPECT_EQ(gc_->dirty.sw.words[2] & 0x1u, 0x1u);
  // Integer colour buffers: both clamps off whatever the settings.
  FramebufferObject fbo = {};
  fbo.name = 3;
  fbo.integerFormat = 1;
  FramebufferObject* saved = gc_->framebuffers.draw;
  gc_->framebuffers.draw = &fbo;
  gc_->fragment.vertexClamp = GL_TRUE;
  reset();
  mark(1, 0x40000000u | 0x80000000u);
  gcValidateState(gc_);
  EXPECT_EQ(v.fragmentClampInForce, 0u);
  EXPECT_EQ(v.vertexClampInForce, 0u);
  gc_->framebuffers.draw = saved;
}

}  // namespace
}  // namespace zticd_test
