// State validation by pipeline mode: which per-draw step each pipeline
// side runs, the full and incremental fixed-function key steps, and the
// fixed-function constant uploads.
#include "hw/state/hw_validate_state.h"
#include "hw/programs/hw_arb_programs.h"

#include <gtest/gtest.h>

#include "bridges/opengl/hw/hw_state_fixture.h"

#include <cstring>
#include <memory>

#include "../../ffshader/ffe_fragment_test_context.h"
#include "ffshader/afs_translate.h"
#include "ffshader/evs_translate.h"
#include "ffshader/ffe_fragment_key.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_shader_cache.h"
#include "ffshader/ffe_vertex_key.h"

// The units the mapping reads come from the test (the link wraps
// gcTextureUnitState).
namespace zticd_test_units {
zticd::HwTextureUnitState units[64];
}
extern "C" zticd::HwTextureUnitState* __wrap__ZN5zticd18gcTextureUnitStateEPNS_9GlContextEj(zticd::GlContext*,
                                                                                          uint32_t unit) {
  return unit < 64 ? &zticd_test_units::units[unit] : nullptr;
}


namespace zticd {
namespace {

using Names = std::vector<std::string>;

class HwValidateStateTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    for (HwTextureUnitState& u : zticd_test_units::units) u = {};
  }
  void TearDown() override {
    for (HwTextureUnitState& u : zticd_test_units::units) u = {};
    HwStateFixture::TearDown();
  }
  void setModes(uint32_t vertex, uint32_t fragment) {
    hw_->vertexPipelineMode = vertex;
    hw_->fragmentPipelineMode = fragment;
  }
  void markUnit(uint32_t u, uint32_t w0, uint32_t w1) {
    gc_->dirty.gl.unitWords[u][0] = w0;
    gc_->dirty.gl.unitWords[u][1] = w1;
    gc_->dirty.gl.unitMask |= uint64_t{1} << u;
  }
  int count(const char* name, uint32_t value) const {
    int n = 0;
    for (const HwStateNeighbourCall& c : hwStateNeighbourCalls) n += c.name == name && c.value == value;
    return n;
  }
  // The GL state that selects the given modes (a mode no pipeline has
  // is never selected: nothing must change it).
  void enableFor(uint32_t vertex, uint32_t fragment) {
    gc_->enables.vertexShaderExt = vertex == 1;
    gc_->enables.vertexProgram = vertex == 2;
    gc_->glslInUse.hasVertexShader = vertex == 3;
    gc_->enables.fragmentShaderAti = fragment == 1;
    gc_->enables.fragmentProgram = fragment == 2;
    gc_->glslInUse.hasFragmentShader = fragment == 3;
    ati_.hwRecord = atiBuilt_.get();
    gc_->afs.current = &ati_;
    evs_->hwRecord = evsBuilt_.get();
    gc_->evs.current = evs_.get();
  }
  // The context's allocator and its fixed-function vertex record as context
  // creation makes them, over an identity modelview.
  void makeVertexRecord() {
    gc_->services.alloc = +[](GlContext*, uint32_t bytes) { return std::malloc(bytes); };
    gc_->services.calloc = +[](GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); };
    gc_->services.free = +[](GlContext*, void* block) { std::free(block); };
    hw_->services = gc_->services;
    gc_->transform.modelview.top = &modelview_;
    ffeInitContext(gc_, hw_);
  }
  void freeVertexRecord() {
    ffeFreeContext(gc_, hw_);
    gc_->transform.modelview.top = nullptr;
  }
  MatrixRecord modelview_ = {};
  GlslProgramObject program_ = {};
  AfsShaderObject ati_ = {};
  std::unique_ptr<AfsHwShaderRecord> atiBuilt_ = std::make_unique<AfsHwShaderRecord>();
  std::unique_ptr<EvsShaderObject> evs_ = std::make_unique<EvsShaderObject>();
  std::unique_ptr<EvsHwShaderRecord> evsBuilt_ = std::make_unique<EvsHwShaderRecord>();
};

TEST_F(HwValidateStateTest, EachPipelineModeRunsItsOwnPerDrawStep) {
  struct Case {
    const char* what;
    uint32_t vertex, fragment, dirtyProgram;
    Names calls;
  } const cases[] = {
      {"fixed function, nothing dirty", 0, 0, 0, {}},
      {"EXT and ATI objects", 1, 1, 0, {"refreshed:ext", "refreshed:ati"}},
      {"EXT object just rebuilt (bit 11)", 1, 1, 0x800, {"refreshed:ati"}},
      {"EXT object just rebuilt (bit 12)", 1, 1, 0x1000, {"refreshed:ati"}},
      {"an ARB program change leaves the objects' steps", 1, 1, 0x1, {"refreshed:ext", "refreshed:ati"}},
      {"ATI object just rebuilt (bit 13)", 1, 1, 0x2000, {"refreshed:ext"}},
      {"ATI object just rebuilt (bit 14)", 1, 1, 0x4000, {"refreshed:ext"}},
      {"ARB programs", 2, 2, 0, {"refreshed:vertex", "refreshed:fragment"}},
      {"ARB vertex program changed (bit 0)", 2, 2, 0x1, {"refreshed:fragment"}},
      {"ARB vertex program changed (bit 4)", 2, 2, 0x10, {"refreshed:fragment"}},
      {"ARB fragment program changed (bit 3)", 2, 2, 0x8, {"refreshed:vertex"}},
      {"ARB fragment program changed (bit 5)", 2, 2, 0x20, {"refreshed:vertex"}},
      {"GLSL both stages: prepared once", 3, 3, 0, {"ffeBuildStateBlock", "attributes bound"}},
      {"GLSL just linked or used", 3, 3, 0x8000, {}},
      {"GLSL vertex, fixed fragment", 3, 0, 0, {"ffeBuildStateBlock", "attributes bound"}},
      // The fixed-function vertex stage keeps its own elements.
      {"fixed vertex, GLSL fragment", 0, 3, 0, {"ffeBuildStateBlock"}},
      {"a mode no pipeline has", 7, 7, 0, {}},
  };
  gc_->glslInUse.program = &program_;
  // The program reads the colour (slot 3) in input register 5 and generic
  // attribute 4 (slot 20) in register 0.
  for (int32_t& r : program_.attributeSlots) r = -1;
  program_.attributeSlots[3] = 5;
  program_.attributeSlots[20] = 0;
  // The per-draw refresh of an ARB program starts by clearing its written
  // byte: a record that kept the mark was not refreshed.
  ArbHwProgram vertexProgram = {}, fragmentProgram = {};
  vertexProgram.target = 0;
  fragmentProgram.target = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hwStateNeighbourCalls.clear();
    hw_->boundVertexProgram = &vertexProgram;
    hw_->boundFragmentProgram = &fragmentProgram;
    vertexProgram.constantsWritten = fragmentProgram.constantsWritten = 7;
    // The EXT object's per-draw step consumes the pending derived values;
    // the ATI object's writes the changed constant 0 of the two it reads
    // (its selection writes both).
    hw_->boundVertexShaderExt = evs_.get();
    hw_->boundFragmentShaderAti = &ati_;
    hw_->arbDerived.pendingWord = 7;
    ati_.constantsRead = 0x3;
    gc_->afs.globalChangeMask = 0x1;
    hw_->pixelConstantBufferDirty[0] = 0;
    setModes(c.vertex, c.fragment);
    enableFor(c.vertex, c.fragment);
    clearGlDirty();
    *glWord(8) = c.dirtyProgram;
    for (int32_t& e : hw_->attributeElements) e = 9;
    hw_->dirty.vertexInputDirty = 0;
    hwValidateState(gc_);
    Names got = callNames();
    std::vector<int32_t> bound(32, -1);
    bound[3] = 5;
    bound[20] = 0;
    if (std::vector<int32_t>(hw_->attributeElements, hw_->attributeElements + 32) == bound)
      got.push_back("attributes bound");
    // A changed map sends the vertex elements again.
    EXPECT_EQ(hw_->dirty.vertexInputDirty == 1, got.size() > 1 && got.back() == "attributes bound");
    if (vertexProgram.constantsWritten != 7) got.push_back("refreshed:vertex");
    if (fragmentProgram.constantsWritten != 7) got.push_back("refreshed:fragment");
    if (c.vertex == 1 && hw_->arbDerived.pendingWord == 0) got.push_back("refreshed:ext");
    if (hw_->pixelConstantBufferDirty[0] == 0x1) got.push_back("refreshed:ati");
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(hw_->vertexPipelineMode, c.vertex) << "the selection keeps the stage the GL state names";
    EXPECT_EQ(hw_->fragmentPipelineMode, c.fragment);
  }
  hw_->boundVertexProgram = hw_->boundFragmentProgram = nullptr;
  // Without a current GLSL program the GLSL step does nothing.
  gc_->glslInUse.program = nullptr;
  hwStateNeighbourCalls.clear();
  setModes(3, 3);
  clearGlDirty();
  hwValidateState(gc_);
  EXPECT_TRUE(hwStateNeighbourCalls.empty());
}

TEST_F(HwValidateStateTest, LeavingProgramsRebuildsTheKeysOnceThenUpdatesThem) {
  gc_->glslInUse.program = &program_;
  setModes(3, 3);
  // The program in use has no stage of its own any more: the selection
  // gives both stages back to fixed function.
  *glWord(8) = 0x8000;
  hw_->ffeVertex.key.words[0] = 0x8F000000u;  // lit, as the programs left it
  // The point distance attenuation (0, 0, 0) is not (1, 0, 0): a rebuild
  // sets W1 bit 31.
  hw_->ffeVertex.key.words[1] = 0;
  hwValidateState(gc_);
  EXPECT_EQ(hw_->previousPipelineModes.vertexPipelineMode, 3u);
  EXPECT_EQ(hw_->previousPipelineModes.fragmentPipelineMode, 3u);
  EXPECT_EQ(hw_->ffeVertex.key.words[1], 0x80000000u) << "one full rebuild";
  EXPECT_EQ(hw_->ffeVertex.key.words[0], 0u) << "lighting off resets the lighting part of the vertex key";
  EXPECT_EQ(hw_->ffeKeys.changed, 1);
  EXPECT_EQ(hw_->ffeKeys.fragmentConstantsDirty, 1);
  EXPECT_EQ(hw_->ffeFragment.keyChanged, 1u);
  EXPECT_EQ(hw_->drawStages.ffFragmentKeyChanged, 1) << "the next draw looks its pixel program up";
  EXPECT_EQ(hw_->ffeFragment.stagedMask, 0x3FFu) << "every pixel constant is staged again";

  hwStateNeighbourCalls.clear();
  clearGlDirty();
  hw_->ffeVertex.key.words[1] = 0;
  hw_->featureFlags = 0x1000000;  // the profile offsets lines in the vertex program
  gc_->enables.polygonOffsetLine = 1;
  *glWord(2) = 0x4000;
  hwValidateState(gc_);
  EXPECT_TRUE(callNames().empty());
  EXPECT_EQ(hw_->ffeVertex.key.words[6], 0x1u) << "the depth-offset bit";
  EXPECT_EQ(hw_->ffeVertex.key.words[1], 0u) << "the incremental update only";

  // Only one side coming from a program: incremental.
  setModes(3, 0);
  hwStateNeighbourCalls.clear();
  clearGlDirty();
  *glWord(8) = 0x8000;
  hwValidateState(gc_);
  EXPECT_EQ(hw_->ffeVertex.key.words[1], 0u);
}

TEST_F(HwValidateStateTest, TheFullRebuildSetsEveryKeyFieldFromTheGlState) {
  gc_->enables.clipPlanes = 0x4;
  gc_->fogCoordSource = 0x8451;
  gc_->enables.fog = 1;
  gc_->currentDrawMode = 0;
  gc_->enables.normalize = 1;
  gc_->enables.rescaleNormal = 1;
  gc_->enables.lighting = 1;
  gc_->enables.colorSum = 1;
  gc_->fragment.fragmentClamp = 1;
  gc_->fogMode = 0x0801;  // GL_EXP2
  // Light 1: diffuse, positional, a spot.
  gc_->enables.lights[1] = 1;
  gc_->lighting.lights[1].diffuse[1] = 1.0f;
  gc_->lighting.lights[1].position[3] = 1.0f;
  gc_->lighting.lights[1].spotCutoff = 45.0f;
  gc_->enables.units[0].enabledTargetKind = 2;
  gc_->enables.units[5].texGen[0] = 1;
  gc_->textureUnits[5].texGen[0].mode = 0x2400;  // GL_EYE_LINEAR
  hwRebuildFixedFunctionKeys(gc_);
  const HwFixedFunctionKeys& k = hw_->ffeKeys;
  EXPECT_EQ(k.userClip, 1);
  EXPECT_EQ(k.fogCoordinateSource, 1);
  EXPECT_EQ(k.fogEnable, 1);
  EXPECT_EQ(k.pointPrimitive, 1);
  EXPECT_EQ(k.normalize, 1);
  EXPECT_EQ(k.rescaleNormal, 1);
  EXPECT_EQ(k.lighting, 1);
  EXPECT_EQ(k.separateSpecular, 0) << "lighting on clears it";
  EXPECT_EQ(k.fragmentColorClamp, 1);
  // One-sided lighting lights the front faces (bit 24); fog on in
  // fixed-function fragments makes the vertex program write the fog
  // coordinate (bit 30).
  EXPECT_EQ(hw_->ffeVertex.key.words[0], 0x41000000u);
  EXPECT_EQ(hw_->ffeVertex.lightKind[1], 3u) << "positional spot light";
  EXPECT_EQ(hw_->ffeVertex.activeLightMask, 0x2u);
  EXPECT_EQ(ffeKeyLightCount(&hw_->ffeVertex.key, 3), 1u);
  // Fragment key: colour sum, fog mode 3 (GL_EXP2), clamp; no unit samples.
  EXPECT_EQ(hw_->ffeFragment.key.control, 0x0F000000u);
  // Unit 5's texture generation from the GL state: S on, eye linear
  // (code 2), in W4 bits 11-21.
  EXPECT_EQ(hw_->ffeVertex.key.words[4] & 0x3FF800u, 0x1000u);
  EXPECT_EQ(hw_->ffeVertex.key.words[5], 0x202000u)
      << "unit 0's coordinates are in use; clip plane 2 makes the program write the eye position";

  // Lighting off; an ARB fragment program takes the coordinates itself.
  hwStateNeighbourCalls.clear();
  gc_->enables.lighting = 0;
  gc_->currentDrawMode = 4;
  gc_->polygonFrontMode = 0x1B00;
  hw_->fragmentPipelineMode = 2;
  gc_->enables.units[0].enabledTargetKind = 0;
  hwRebuildFixedFunctionKeys(gc_);
  EXPECT_EQ(k.lighting, 0);
  EXPECT_EQ(k.separateSpecular, 1);
  EXPECT_EQ(k.pointPrimitive, 1) << "front polygon mode GL_POINT";
  // The lighting part of the key is reset; the fog-output bit is left to
  // the fragment program's own selection.
  EXPECT_EQ(hw_->ffeVertex.key.words[0], 0x40000000u);
  EXPECT_EQ(hw_->ffeVertex.key.words[2], 0x82000000u)
      << "colour sum passes the secondary colour; GL_NORMALIZE normalises the normal";
  EXPECT_EQ(hw_->ffeVertex.key.words[5], 0x202000u) << "the coordinate outputs are left to the program";
  EXPECT_EQ(k.fogEnable, 1) << "not touched without fixed-function fragments";
  EXPECT_EQ(hw_->ffeFragment.key.control, 0x0F000000u) << "colour sum from GL_COLOR_SUM alone";
}

TEST_F(HwValidateStateTest, IncrementalKeyUpdatesFollowTheirDirtyBits) {
  struct Case {
    const char* what;
    int word;
    uint32_t bits;
    uint8_t lighting;
    Names calls;
    uint8_t keyChanged;  // the vertex key builders ran and changed the key
  } const cases[] = {
      {"fog", 2, 0x20, 0, {}, 1},
      {"cull face with lighting", 2, 0x400, 1, {}, 1},
      {"cull face without lighting", 2, 0x400, 0, {}, 0},
      {"polygon mode", 2, 0x800, 0, {}, 1},
      {"primitive", 2, 0x80000000u, 0, {}, 1},
      {"point size", 2, 0x800000, 0, {}, 0},
      {"point distance attenuation", 2, 0x10000000, 0, {}, 1},
      {"polygon offset line, profile without the vertex offset", 2, 0x4000, 0, {}, 0},
      {"colour sum", 3, 0x2000, 0, {}, 0},
      {"lighting enable", 4, 0x2, 0, {}, 1},
      {"colour control, lit", 4, 0x20, 1, {}, 1},
      {"front material, lit", 4, 0x40, 1, {}, 1},
      {"front material, unlit", 4, 0x40, 0, {}, 0},
      {"a light, lit", 5, 0x1, 1, {}, 1},
      {"a light, unlit", 5, 0x1, 0, {}, 0},
      {"viewport", 1, 0x1, 0, {}, 0},
  };
  // Light 0 is on and contributes; the draw is of points.
  gc_->enables.lights[0] = 1;
  gc_->lighting.lights[0].diffuse[0] = 1.0f;
  gc_->currentDrawMode = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hwStateNeighbourCalls.clear();
    hw_->ffeVertex = {};
    gc_->enables.lighting = c.lighting;
    clearGlDirty();
    *glWord(c.word) = c.bits;
    hwUpdateFixedFunctionKeys(gc_);
    EXPECT_EQ(callNames(), c.calls);
    EXPECT_EQ(hw_->ffeVertex.keyChanged, c.keyChanged);
  }
  gc_->currentDrawMode = 4;
  EXPECT_EQ(hw_->ffeVertex.key.words[1], 0u) << "the last case counts no light";

  // Fragment colour clamping, normalize and rescale, separate specular, clipping.
  gc_->fragment.fragmentClamp = 0x891D;  // GL_FIXED_ONLY
  gc_->visual.floatMode = 1;
  clearGlDirty();
  *glWord(1) = 0x80000000u;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.fragmentColorClamp, 0) << "float buffers are not clamped";
  EXPECT_EQ(hw_->ffeKeys.fragmentConstantsDirty, 1);
  gc_->visual.floatMode = 0;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.fragmentColorClamp, 1);
  gc_->enables.rescaleNormal = 1;
  gc_->enables.lighting = 0;
  gc_->enables.colorSum = 1;
  clearGlDirty();
  *glWord(3) = 0x10 | 0x2000;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.rescaleNormal, 1);
  EXPECT_EQ(hw_->ffeKeys.separateSpecular, 1);
  gc_->enables.rescaleNormal = 0;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.rescaleNormal, 1) << "never cleared here";
  // GL_NORMALIZE (dirty word 3 bit 0x8) sets and clears vertex key word 2
  // bit 31; the other bits of the word stay.
  struct Normalize {
    uint8_t enable;
    uint32_t word2, keyChanged;
  } const normalizes[] = {{1, 0x80001234u, 1}, {1, 0x80001234u, 0}, {0, 0x00001234u, 1}};
  hw_->ffeVertex.key.words[2] = 0x1234u;
  for (const Normalize& n : normalizes) {
    gc_->enables.normalize = n.enable;
    hw_->ffeVertex.keyChanged = 0;
    clearGlDirty();
    *glWord(3) = 0x8;
    hwUpdateFixedFunctionKeys(gc_);
    EXPECT_EQ(hw_->ffeKeys.normalize, n.enable);
    EXPECT_EQ(hw_->ffeVertex.key.words[2], n.word2) << int(n.enable);
    EXPECT_EQ(hw_->ffeVertex.keyChanged, n.keyChanged) << int(n.enable);
  }
  struct Specular {
    uint8_t lighting, colorSum, want;
  } const speculars[] = {{0, 1, 1}, {1, 1, 0}, {0, 0, 0}};
  for (const Specular& sp : speculars) {
    gc_->enables.lighting = sp.lighting;
    gc_->enables.colorSum = sp.colorSum;
    clearGlDirty();
    *glWord(3) = 0x2000;
    hwUpdateFixedFunctionKeys(gc_);
    EXPECT_EQ(hw_->ffeKeys.separateSpecular, sp.want) << int(sp.lighting) << int(sp.colorSum);
  }
  // GL_FOG reaches the key only with fixed-function fragments.
  gc_->enables.fog = 1;
  hw_->fragmentPipelineMode = 2;
  clearGlDirty();
  *glWord(2) = 0x80;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.fogEnable, 0);
  hw_->fragmentPipelineMode = 0;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.fogEnable, 1);
  // A clip-plane enable (dirty word 6) sets and clears vertex key word 5
  // bit 21, the eye-position output the planes measure; the other bits of
  // the word stay; an unchanged enable changes nothing.
  struct Clip {
    uint32_t planes, userClip, word5, keyChanged;
  } const clips[] = {{0x2, 1, 0x80202000u, 1}, {0x22, 1, 0x80202000u, 0}, {0, 0, 0x80002000u, 1}};
  hw_->ffeVertex.key.words[5] = 0x80002000u;
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.planes);
    gc_->enables.clipPlanes = c.planes;
    hw_->ffeKeys.changed = 0;
    hw_->ffeVertex.keyChanged = 0;
    clearGlDirty();
    *glWord(6) = 0x20000;
    hwUpdateFixedFunctionKeys(gc_);
    EXPECT_EQ(hw_->ffeKeys.userClip, c.userClip);
    EXPECT_EQ(hw_->ffeKeys.changed, c.keyChanged);
    EXPECT_EQ(hw_->ffeVertex.key.words[5], c.word5);
    EXPECT_EQ(hw_->ffeVertex.keyChanged, c.keyChanged);
  }
}

TEST_F(HwValidateStateTest, IncrementalUpdatesWriteTheFragmentKey) {
  makeVertexRecord();  // validation uploads the vertex constants too
  struct Case {
    const char* what;
    int word;
    uint32_t bits;
    uint8_t fog, lighting, colorSum;
    uint32_t fogMode, colorControl, clamp;
    uint32_t control;  // the fragment key's control word
    uint8_t drawLooksUp;
  } const cases[] = {
      {"linear fog", 2, 0x20, 1, 0, 0, 0x2601, 0, 0, 0x02000000u, 1},
      {"exp fog", 2, 0x20, 1, 0, 0, 0x0800, 0, 0, 0x04000000u, 1},
      {"exp2 fog", 2, 0x01, 1, 0, 0, 0x0801, 0, 0, 0x06000000u, 1},
      {"fog off", 2, 0x01, 0, 0, 0, 0x0801, 0, 0, 0u, 1},
      {"colour sum", 3, 0x2000, 0, 0, 1, 0, 0, 0, 0x01000000u, 1},
      {"separate specular under lighting", 4, 0x2, 0, 1, 0, 0, 0x81FA, 0, 0x01000000u, 1},
      {"single colour under lighting", 4, 0x2, 0, 1, 0, 0, 0x81F9, 0, 0u, 1},
      {"fragment clamping", 1, 0x80000000u, 0, 0, 0, 0, 0, 1, 0x08000000u, 1},
      {"viewport leaves the key", 1, 0x1, 1, 0, 1, 0x0801, 0, 1, 0u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->ffeFragment = {};
    hw_->drawStages.ffFragmentKeyChanged = 0;
    gc_->enables.fog = c.fog;
    gc_->enables.lighting = c.lighting;
    gc_->enables.colorSum = c.colorSum;
    gc_->fogMode = c.fogMode;
    gc_->lighting.colorControl = c.colorControl;
    gc_->fragment.fragmentClamp = c.clamp;
    clearGlDirty();
    *glWord(c.word) = c.bits;
    hwValidateState(gc_);
    EXPECT_EQ(hw_->ffeFragment.key.control, c.control);
    EXPECT_EQ(hw_->drawStages.ffFragmentKeyChanged, c.drawLooksUp);
  }
  // A fragment program's draw leaves the lookup to the program.
  hw_->ffeFragment = {};
  hw_->drawStages.ffFragmentKeyChanged = 0;
  gc_->enables.fragmentProgram = 1;
  setModes(0, 2);
  clearGlDirty();
  *glWord(2) = 0x20;
  hwValidateState(gc_);
  EXPECT_EQ(hw_->ffeFragment.keyChanged, 1u) << "the key follows the GL state";
  EXPECT_EQ(hw_->drawStages.ffFragmentKeyChanged, 0);
  freeVertexRecord();
}

TEST_F(HwValidateStateTest, TextureUnitKeysAndTheEnvironmentOfUnitZero) {
  // A transform change marks unit 0's environment.
  clearGlDirty();
  *glWord(3) = 0x1;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(gc_->dirty.gl.unitWords[0][0], 0x1u);
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0x1u);
  EXPECT_EQ(*glWord(0), 0x200u);
  EXPECT_TRUE(callNames().empty());
  EXPECT_EQ(hw_->ffeVertex.keyChanged, 1) << "unit 0's coordinate key";
  EXPECT_EQ(hw_->ffeFragment.keyChanged, 1u) << "unit 0's fragment key";

  // Unit 2 holds a depth texture shown as luminance, under GL_MODULATE.
  FfeTestTexture depth;
  depth.level.baseFormat = 0x1902;
  depth.object.params.depthTextureMode = 0x1909;
  gc_->textureBindings[2].effectiveTexture = &depth.object;
  gc_->textureUnits[2].envMode = 0x2100;
  HwBoundTexture texture = {};
  zticd_test_units::units[2].texture = &texture;
  const FfeTexEnvHandler stale = ffeTexEnvHandlerIntensity;
  struct Case {
    const char* what;
    uint32_t w0, w1, envMode;
    bool handlerBefore;        // the texture has a (stale) handler
    FfeTexEnvHandler handler;  // what the texture holds afterwards
    uint32_t colorWordLow;     // unit 2's colour word, bits 0-5 (the scales)
    uint32_t baseFormat = 0x1902;
  } const cases[] = {
      {"base format: handler and environment", 0x40004, 0, 0, true, ffeTexEnvHandlerLuminance, 0x9},
      {"combine4 environment keeps the later bits", 0x40004, 0, 0x8570, true, ffeTexEnvHandlerLuminance, 0},
      {"environment bits alone", 0x4000, 0, 0, true, stale, 0},
      {"a texture without a handler gets one", 0x4000, 0, 0, false, ffeTexEnvHandlerLuminance, 0},
      {"texture generation", 0x60, 0, 0, true, stale, 0},
      {"texture matrix", 0x8, 0, 0, true, stale, 0},
      {"depth mode of a depth texture resets the handler", 0, 0x1000, 0, true, ffeTexEnvHandlerLuminance, 0},
      {"depth mode of a depth-stencil texture resets it", 0, 0x1000, 0, true, ffeTexEnvHandlerLuminance, 0, 0x84F9},
      {"depth mode of a colour texture keeps it", 0, 0x1000, 0, true, stale, 0, 0x1908},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hwStateNeighbourCalls.clear();
    hw_->ffeFragment = {};
    zticd_test_units::units[2].envMode = c.envMode;
    texture.baseFormat = c.baseFormat;
    depth.level.baseFormat = c.baseFormat;
    depth.hw.texEnvHandler = c.handlerBefore ? stale : nullptr;
    clearGlDirty();
    markUnit(2, c.w0, c.w1);
    hwUpdateFixedFunctionKeys(gc_);
    EXPECT_TRUE(callNames().empty());
    EXPECT_EQ(depth.hw.texEnvHandler, c.handler);
    EXPECT_EQ(hw_->ffeFragment.key.units[2][0] & 0x3Fu, c.colorWordLow);
  }
  // The unit's target reaches the key's control word (3 bits per unit).
  gc_->textureUnits[2].effectiveTarget = 2;
  hw_->ffeFragment = {};
  clearGlDirty();
  markUnit(2, 0x1, 0);
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeFragment.key.control, 0x80u);
  EXPECT_EQ(hw_->ffeFragment.key.units[2][0] & 0x3Fu, 0x9u);
  gc_->textureUnits[2].effectiveTarget = 0;
  gc_->textureBindings[2].effectiveTexture = nullptr;
  // The vertex key's texture-generation field and texture-matrix bit of
  // unit 2 (W3 bits 11-21, W1 bit 29) follow the GL state they name.
  gc_->enables.units[2].texGen[0] = gc_->enables.units[2].texGen[1] = 1;
  gc_->textureUnits[2].texGen[0].mode = 0x2402;  // GL_SPHERE_MAP: code 3
  gc_->textureUnits[2].texGen[1].mode = 0x2400;  // GL_EYE_LINEAR: code 2
  clearGlDirty();
  markUnit(2, 0x60, 0);
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeVertex.key.words[3] & 0x3FF800u, 0x9800u);
  MatrixRecord scaled = {};
  scaled.matrix.kind = MK_AXIS_ALIGNED;
  gc_->transform.texture[2].top = &scaled;
  clearGlDirty();
  markUnit(2, 0x8, 0);
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeVertex.key.words[1] & (1u << 29), 1u << 29);
  gc_->transform.texture[2].top = nullptr;
  markUnit(2, 0x8, 0);
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeVertex.key.words[1] & (1u << 29), 0u);
  // No mipmaps: key bit 26 of the unit.
  clearGlDirty();
  markUnit(2, 0x2000, 0);
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.unitKeys[2], 0x4000000u);
  texture.hasMipmaps = 1;
  hwUpdateFixedFunctionKeys(gc_);
  EXPECT_EQ(hw_->ffeKeys.unitKeys[2], 0u);

  // Units from 8 never reach the fixed-function steps.
  hwStateNeighbourCalls.clear();
  hw_->ffeFragment = {};
  clearGlDirty();
  markUnit(8, 0xFFFFFFFFu, 0xFFFFFFFFu);
  hwUpdateFixedFunctionKeys(gc_);
  hwValidateFixedFunctionConstants(gc_);
  hwValidateFixedFragmentConstants(gc_);
  EXPECT_TRUE(hwStateNeighbourCalls.empty());
  EXPECT_EQ(hw_->ffeFragment.keyChanged, 0u);
  EXPECT_EQ(hw_->ffeFragment.stagedMask, 0u);
}

TEST_F(HwValidateStateTest, VertexConstantUploadsFollowTheirDirtyBits) {
  gc_->lighting.lights[0].diffuse[0] = 1.0f;  // light 0 is on and contributes
  gc_->enables.lights[0] = 1;
  makeVertexRecord();
  struct Case {
    const char* what;
    int word;
    uint32_t bits;
    uint8_t lighting;
    std::vector<uint32_t> registers;  // vertex constant registers written
  } const cases[] = {
      {"fog", 2, 0x1, 0, {236}},
      {"point parameters", 2, 0x2000000, 0, {16}},
      {"polygon offset", 2, 0x1000, 0, {244}},
      {"modelview", 3, 0x2, 0, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"projection", 3, 0x4, 0, {8, 9, 10, 11}},
      {"lighting on", 4, 0x2, 1, {34, 42, 50, 58, 74, 114, 122, 130}},
      {"lighting off", 4, 0x2, 0, {}},
      {"light model ambient", 4, 0x4, 0, {33, 24, 25, 31, 32}},
      {"front emission", 4, 0x80, 0, {21, 25}},
      {"back ambient", 4, 0x10000, 0, {29, 31, 32}},
      {"a light, lit", 5, 0x1, 1, {34, 122}},
      {"a light, unlit", 5, 0x1, 0, {}},
      {"shade model", 4, 0x1, 0, {}},
  };
  hw_->ffeVertex.key.words[6] = 1;  // the vertex program applies the depth offset
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hwStateNeighbourCalls.clear();
    gc_->enables.lighting = c.lighting;
    if (c.lighting) ffeUpdateLightingKey(gc_, &hw_->ffeVertex);
    for (int32_t& slot : hw_->ffeVertex.lightSlot) slot = -1;  // every light takes its slot anew
    std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty);
    clearGlDirty();
    *glWord(c.word) = c.bits;
    hwValidateFixedFunctionConstants(gc_);
    EXPECT_TRUE(hwStateNeighbourCalls.empty());
    uint32_t written = 0;
    for (uint16_t w : hw_->vertexConstantBufferDirty) written += static_cast<uint32_t>(__builtin_popcount(w));
    for (uint32_t r : c.registers) EXPECT_TRUE(hw_->vertexConstantBufferDirty[r >> 4] >> (r & 15) & 1u) << "c" << r;
    if (c.registers.empty()) EXPECT_EQ(written, 0u);
    EXPECT_EQ(hw_->ffeVertex.groupDirty, 0u) << "the derived groups are recomputed last";
  }
  gc_->enables.lighting = 0;
  hwStateNeighbourCalls.clear();
  clearGlDirty();
  // Unit 3's T planes changed (and S's enable, which holds no plane): the
  // T eye and object planes go to c149 and c181 as the GL state keeps them.
  const float eye[4] = {1.0f, 2.0f, -3.0f, 0.5f}, object[4] = {-1.0f, 0.0f, 4.0f, 8.0f};
  std::memcpy(gc_->textureUnits[3].texGen[1].eyePlane, eye, sizeof eye);
  std::memcpy(gc_->textureUnits[3].texGen[1].objectPlane, object, sizeof object);
  std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty);
  markUnit(3, 0x420, 0x7);
  hwValidateFixedFunctionConstants(gc_);
  EXPECT_TRUE(hwStateNeighbourCalls.empty());
  const uint32_t eyeWords[4] = {0x3F800000, 0x40000000, 0xC0400000, 0x3F000000};
  const uint32_t objectWords[4] = {0xBF800000, 0x00000000, 0x40800000, 0x41000000};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(hw_->vertexConstantFile[149][k], eyeWords[k]) << k;
    EXPECT_EQ(hw_->vertexConstantFile[181][k], objectWords[k]) << k;
  }
  EXPECT_EQ(hw_->vertexConstantBufferDirty[149 >> 4] >> (149 & 15) & 1u, 1u);
  EXPECT_EQ(hw_->vertexConstantBufferDirty[181 >> 4] >> (181 & 15) & 1u, 1u);
  EXPECT_EQ(hw_->vertexConstantFile[141][0], 0u) << "S's planes stay";
  freeVertexRecord();
}

TEST_F(HwValidateStateTest, EnvironmentColoursAreClampedUnderFragmentClamping) {
  gc_->services.alloc = +[](GlContext*, uint32_t bytes) { return std::malloc(bytes); };
  gc_->services.free = +[](GlContext*, void* block) { std::free(block); };
  ASSERT_TRUE(ffeInitFragmentState(gc_, hw_));
  ffeUploadFragmentConstants(hw_);  // what context creation staged
  const float colour[4] = {1.5f, -0.5f, 0.25f, 1.0f};
  for (int c = 0; c < 4; ++c) zticd_test_units::units[1].envColor[c] = colour[c];
  gc_->fogColor[0] = 2.0f;
  auto reg = [&](int r, int c) {
    float v;
    std::memcpy(&v, &hw_->pixelConstantFile[r][c], 4);
    return v;
  };
  struct Case {
    uint32_t clamp;
    float want[4];
    float fogRed;
  } const cases[] = {
      {1, {1.0f, 0.0f, 0.25f, 1.0f}, 1.0f},
      {0, {1.5f, -0.5f, 0.25f, 1.0f}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clamp);
    gc_->fragment.fragmentClamp = c.clamp;
    clearGlDirty();
    markUnit(1, 0x4000, 0);
    *glWord(2) = 0x10;
    std::memset(hw_->pixelConstantDirty, 0, sizeof hw_->pixelConstantDirty);
    hwValidateFixedFragmentConstants(gc_);
    EXPECT_TRUE(hwStateNeighbourCalls.empty());
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(reg(3, i), c.want[i]) << "c3: unit 1's colour " << i;
    EXPECT_FLOAT_EQ(reg(10, 0), c.fogRed) << "c10: the fog colour";
    EXPECT_FLOAT_EQ(reg(11, 1), 1.0f) << "c11.y with fog start equal to end";
    EXPECT_EQ(hw_->pixelConstantDirty[0], 0xC08u) << "c3, c10 and c11";
    EXPECT_EQ(hw_->ffeFragment.stagedMask, 0u) << "uploaded";
  }
  clearGlDirty();
  markUnit(1, 0x2000, 0);
  std::memset(hw_->pixelConstantDirty, 0, sizeof hw_->pixelConstantDirty);
  hwValidateFixedFragmentConstants(gc_);
  EXPECT_EQ(hw_->pixelConstantDirty[0], 0u) << "no environment colour, nothing sent";
  ffeFreeFragmentState(gc_, hw_);
}

}  // namespace
}  // namespace zticd
