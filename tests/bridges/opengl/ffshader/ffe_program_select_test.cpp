// Per-draw program selection: which program each stage gets and in which
// pipeline mode for literal program dirty words and GL state, what the
// pipeline switches redirect and re-send, and the stages that find no
// hardware program.
#include "ffshader/ffe_program_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ffe_test_context.h"
#include "ffshader/afs_translate.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_vertex_constants.h"
#include "hw/programs/hw_arb_select.h"
#include "compiler/driver/sc_shader_object.h"

// The link wraps the view of the bound ARB program so that a test can hand
// the selection a built program without assembling one.
namespace zticd_test_arb {
// Switches the wrapper below from the real answer to the prepared views. Entry 0 is the vertex
// target and entry 1 the fragment target.
bool give = false;
zticd::FfeArbProgramView view[2] = {};
}  // namespace zticd_test_arb
// With the linker's wrap option, calls to the function arrive at the __wrap_ name and the __real_
// name reaches the original. Both carry the mangled C++ name inside an extern "C" name, so a
// change to the function's name, namespace or parameter types has to be repeated in these strings
// and in the link options.
extern "C" bool __real__ZN5zticd21hwpArbDescribeProgramEPNS_9GlContextEjPNS_17FfeArbProgramViewE(
    zticd::GlContext*, uint32_t, zticd::FfeArbProgramView*);
extern "C" bool __wrap__ZN5zticd21hwpArbDescribeProgramEPNS_9GlContextEjPNS_17FfeArbProgramViewE(
    zticd::GlContext* gc, uint32_t target, zticd::FfeArbProgramView* view) {
  // The real function runs first in every case, so whatever it does to the context still happens
  // when a test substitutes the view. Its result is returned unchanged when nothing is to be given
  // or the target has no prepared entry.
  const bool built = __real__ZN5zticd21hwpArbDescribeProgramEPNS_9GlContextEjPNS_17FfeArbProgramViewE(gc, target, view);
  if (!zticd_test_arb::give || target > 1) return built;
  *view = zticd_test_arb::view[target];
  return true;
}

namespace zticd {
namespace {

using Names = std::vector<std::string>;

// Adds the fragment state to the context fixture. Substitution of ARB views is switched off on
// both sides of a test, so a test that stops at a failed assertion cannot pass its prepared views
// on to the next one.
class FfeProgramSelectTest : public FfeContextFixture {
 protected:
  void SetUp() override {
    FfeContextFixture::SetUp();
    ASSERT_TRUE(ffeInitFragmentState(gc_, hw_));
    zticd_test_arb::give = false;
  }
  void TearDown() override {
    // Has to come before the base class's TearDown, because it still needs the context and the
    // back-end record that the base fixture holds.
    ffeFreeFragmentState(gc_, hw_);
    zticd_test_arb::give = false;
    FfeContextFixture::TearDown();
  }
  uint32_t coordinates() const { return hw_->ffeFragment.key.coordinates; }
};

// GL state of a case.
struct State {
  // The cases fill this by position, so the order of the fields matters. ati is the enable and
  // atiBuilt says whether the current object has a hardware record; an enabled object without one
  // leaves the stage in fixed function.
  uint8_t arbVertex, evs, glslVertex, glslGeometry, arbFragment, ati, atiBuilt, glslFragment;
};

TEST_F(FfeProgramSelectTest, EachStageTakesTheFirstProgramKindThatApplies) {
  // Vertex modes are 0 for fixed function, 1 for EXT, 2 for ARB and 3 for GLSL; fragment modes are
  // 0, 1 for ATI, 2 for ARB and 3 for GLSL. When several kinds are enabled the rows show GLSL
  // before ARB, and ARB before EXT or ATI. A GLSL geometry stage alone leaves both modes at 0.
  struct Case {
    const char* what;
    uint32_t dirty;
    State state;
    uint32_t vertexMode, fragmentMode;
    Names calls;
  } const cases[] = {
      {"ARB vertex program enabled", 0x1, {1, 0, 0, 0, 0, 0, 0, 0}, 2, 0, {}},
      {"ARB and EXT enabled at once: ARB", 0x801, {1, 1, 0, 0, 0, 0, 0, 0}, 2, 0, {}},
      {"ARB disabled, EXT still enabled: EXT", 0x801, {0, 1, 0, 0, 0, 0, 0, 0}, 1, 0, {"EXT selected"}},
      {"GLSL vertex stage over ARB", 0x10001, {1, 0, 1, 0, 0, 0, 0, 0}, 3, 0, {}},
      {"GLSL vertex stage, second change bit", 0x40000, {0, 0, 1, 0, 0, 0, 0, 0}, 3, 0, {}},
      {"ARB environment parameter only", 0x40, {1, 0, 0, 0, 0, 0, 0, 0}, 2, 0, {}},
      {"ARB local parameter only", 0x100, {1, 0, 0, 0, 0, 0, 0, 0}, 2, 0, {}},
      {"ARB fragment program enabled", 0x8, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 2, {}},
      {"ARB fragment string", 0x20, {0, 0, 0, 0, 1, 1, 1, 0}, 0, 2, {}},
      {"ARB fragment environment parameter", 0x80, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 2, {}},
      {"ARB fragment local parameter", 0x200, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 2, {}},
      {"ATI enabled, object built", 0x2000, {0, 0, 0, 0, 0, 1, 1, 0}, 0, 1, {"ATI selected"}},
      {"ATI enabled, object not built: fixed function", 0x4000, {0, 0, 0, 0, 0, 1, 0, 0}, 0, 0, {}},
      {"GLSL fragment stage", 0x20000, {0, 0, 0, 0, 1, 0, 0, 1}, 0, 3, {}},
      {"GLSL geometry stage", 0x1000000, {0, 0, 0, 1, 0, 0, 0, 0}, 0, 0, {}},
      {"GLSL geometry stage, unchanged", 0x8, {0, 0, 0, 1, 0, 0, 0, 0}, 0, 0, {}},
      {"nothing enabled", 0x22809, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {}},
  };
  GlslProgramObject program = {};
  AfsShaderObject ati = {};
  auto built = std::make_unique<AfsHwShaderRecord>();
  // The selections of the EXT and ATI objects record the object they chose.
  int unselected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The address of a local serves as a mark that no selection would store. Any other value after
    // the call, null included, counts as a selection.
    hw_->boundVertexShaderExt = hw_->boundFragmentShaderAti = &unselected;
    // The modes the stages had: a stage with no change bits keeps its mode.
    hw_->vertexPipelineMode = c.vertexMode;
    // The expected mode is also the starting mode: a stage with change bits must arrive at it
    // again, and a stage without them must leave it alone.
    hw_->fragmentPipelineMode = c.fragmentMode;
    gc_->enables.vertexProgram = c.state.arbVertex;
    gc_->enables.vertexShaderExt = c.state.evs;
    gc_->enables.fragmentProgram = c.state.arbFragment;
    gc_->enables.fragmentShaderAti = c.state.ati;
    ati.hwRecord = c.state.atiBuilt ? built.get() : nullptr;
    gc_->afs.current = &ati;
    const bool glsl = c.state.glslVertex || c.state.glslGeometry || c.state.glslFragment;
    // The program pointer is set as soon as one stage is in use, and the three stage flags then
    // say which. With no flag set it is null, which means no GLSL program.
    gc_->glslInUse = {glsl ? &program : nullptr, c.state.glslVertex, c.state.glslGeometry, c.state.glslFragment};
    hwpSelectPrograms(gc_, c.dirty);
    Names got;
    if (hw_->boundVertexShaderExt != &unselected) got.push_back("EXT selected");
    if (hw_->boundFragmentShaderAti != &unselected) got.push_back("ATI selected");
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(hw_->vertexPipelineMode, c.vertexMode);
    EXPECT_EQ(hw_->fragmentPipelineMode, c.fragmentMode);
    EXPECT_EQ(hw_->geometryShaderBinding, nullptr) << "no GLSL program here has hardware shaders";
  }
}

TEST_F(FfeProgramSelectTest, StagesWithoutTheirChangeBitsKeepModeAndProgram) {
  HwShader vertex = {}, pixel = {};
  hw_->vertexPipelineMode = 2;
  hw_->fragmentPipelineMode = 2;
  hw_->drawStages.vertex.chosen = &vertex;
  hw_->drawStages.pixel.chosen = &pixel;
  gc_->enables.vertexProgram = 1;
  gc_->enables.fragmentProgram = 1;
  // These are parameter changes only. They must not look up the programs again: the bound ARB
  // programs are not built here, so a new lookup would lose the chosen shaders and report missing
  // stages.
  hwpSelectPrograms(gc_, 0x40 | 0x80);
  EXPECT_EQ(hw_->drawStages.vertex.chosen, &vertex);
  EXPECT_EQ(hw_->drawStages.pixel.chosen, &pixel);
  EXPECT_EQ(hw_->programSelection.missingStages, 0);
  // Disabled, the stage falls back to mode 0 at the next change.
  gc_->enables.vertexProgram = 0;
  // Only the vertex change bit is passed, so the vertex stage falls to fixed function while the
  // fragment stage stays in mode 2.
  hwpSelectPrograms(gc_, 0x1);
  EXPECT_EQ(hw_->vertexPipelineMode, 0u);
  EXPECT_EQ(hw_->fragmentPipelineMode, 2u);
  // A built ATI shader keeps its program through a vertex-only change.
  AfsShaderObject ati = {};
  auto built = std::make_unique<AfsHwShaderRecord>();
  ati.hwRecord = built.get();
  gc_->afs.current = &ati;
  gc_->enables.fragmentProgram = 0;
  gc_->enables.fragmentShaderAti = 1;
  hw_->fragmentPipelineMode = 1;
  // The fragment enables have changed from ARB to ATI, but a vertex bit alone must not make the
  // fragment stage choose again, so both the mode and the shader pointer survive.
  hwpSelectPrograms(gc_, 0x1);
  EXPECT_EQ(hw_->fragmentPipelineMode, 1u);
  EXPECT_EQ(hw_->drawStages.pixel.chosen, &pixel);
}

// Follows one prepared view per stage into the selection record, the fragment key and the
// fixed-function vertex key. The fragment view gives an input mask of 0x5, units 0 and 2, and the
// usage bit 0x20 for the fog coordinate.
TEST_F(FfeProgramSelectTest, ABuiltArbProgramBringsItsShaderMapAndCoordinates) {
  HwShader vertex = {}, pixel = {};
  const int32_t map[4] = {0, 3, 1, 2};
  zticd_test_arb::give = true;
  zticd_test_arb::view[0] = {&vertex, map, 0xAB012345, 0, 0};
  zticd_test_arb::view[1] = {&pixel, nullptr, 0, 0x5, 0x20};
  hw_->ffeFragment.key.coordinates = 0x7F000000;
  // Filled beforehand because the fragment view has no sampler table: the null found afterwards
  // shows that an old table is cleared and not left behind.
  hw_->programSelection.samplerTables[0] = map;
  gc_->enables.vertexProgram = 1;
  gc_->enables.fragmentProgram = 1;
  hw_->ffeFragment.keyChanged = 0;
  hwpSelectPrograms(gc_, 0x1 | 0x8);
  EXPECT_EQ(hw_->drawStages.vertex.chosen, &vertex);
  EXPECT_EQ(hw_->programSelection.vertexInputMap, map);
  EXPECT_EQ(hw_->programSelection.samplerTables[0], nullptr);
  EXPECT_EQ(coordinates(), 0x7F012345u) << "the low 24 bits from the program, the top 8 kept";
  EXPECT_EQ(hw_->ffeFragment.keyChanged, 1u);
  EXPECT_EQ(hw_->drawStages.pixel.chosen, &pixel);
  EXPECT_EQ(hw_->ffeVertex.key.words[0] & 0x40000000u, 0x40000000u) << "the program reads the fog coordinate";
  // Unit u's output bit is 13 + u, so units 0 and 2 give 0x2000 | 0x8000 = 0xA000.
  EXPECT_EQ(hw_->ffeVertex.key.words[5] & 0x1FE000u, 0xA000u) << "outputs of units 0 and 2 from the input mask";
  // The size fields are three bits wide, so a size of 4 in units 0 and 2 is 4 | 4 << 6 = 0x104.
  EXPECT_EQ(hw_->ffeVertex.key.words[0] & 0x3FFFFu, 0x104u) << "size fields of units 0 and 2 are 4";
  EXPECT_EQ(hw_->programSelection.missingStages, 0);
  EXPECT_EQ(hw_->ffeVertex.key.words[2] & 0x02000000u, 0u) << "the program reads no secondary colour";
  // A fragment program that does not read it clears the bit; one that reads
  // the secondary colour has it passed through while lighting is off.
  zticd_test_arb::view[1].inputUsage = 0x1F;
  hwpSelectPrograms(gc_, 0x20);
  EXPECT_EQ(hw_->ffeVertex.key.words[0] & 0x40000000u, 0u);
  EXPECT_EQ(hw_->ffeVertex.key.words[2] & 0x02000000u, 0x02000000u);
  // The bit is cleared by hand first, so that finding it still clear shows the selection left it
  // alone while the lighting bit is set.
  hw_->ffeVertex.key.words[2] = 0;
  hw_->ffeVertex.key.words[0] |= 0x80000000u;  // lit: the lighting code writes it
  hwpSelectPrograms(gc_, 0x20);
  EXPECT_EQ(hw_->ffeVertex.key.words[2] & 0x02000000u, 0u);
}

// Eight three-bit fields holding 4 make 0x924924 in the low 24 bits, and the top byte, 0xC5 here,
// must be kept. A parameter-only change leaves the counts as they were. The rows share one
// context, so the pipeline mode left by one row is where the next begins.
TEST_F(FfeProgramSelectTest, GlslVertexAndExtShadersSetEveryCoordinateCountToFour) {
  GlslProgramObject program = {};
  struct Case {
    const char* what;
    uint32_t dirty;
    uint8_t evs, glslVertex, glslGeometry;
    uint32_t coordinates;
  } const cases[] = {
      {"GLSL vertex stage", 0x10000, 0, 1, 0, 0xC5924924},
      {"EXT_vertex_shader selected", 0x800, 1, 0, 0, 0xC5924924},
      {"EXT_vertex_shader binding", 0x1000, 1, 0, 0, 0xC5924924},
      {"EXT parameters only", 0x40, 1, 0, 0, 0xC5000000},
      {"GLSL geometry stage", 0x2000000, 0, 0, 1, 0xC5924924},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->ffeFragment.key.coordinates = 0xC5000000;
    hw_->ffeFragment.keyChanged = 0;
    gc_->enables.vertexShaderExt = c.evs;
    gc_->glslInUse = {c.glslVertex || c.glslGeometry ? &program : nullptr, c.glslVertex, c.glslGeometry, 0};
    hwpSelectPrograms(gc_, c.dirty);
    EXPECT_EQ(coordinates(), c.coordinates);
    // The changed flag follows the counts: it is raised only in the rows that rewrite them, since
    // each row starts from counts of zero.
    EXPECT_EQ(hw_->ffeFragment.keyChanged, c.coordinates == 0xC5924924 ? 1u : 0u);
  }
}

TEST_F(FfeProgramSelectTest, GlslExtrasRunOnlyWithAProgramInUse) {
  // The program reads gl_ModelViewMatrix in the vertex stage's slot 0 at
  // word 4, its transpose at word 20, gl_NormalScale at word 36 and
  // gl_NormalMatrix at word 40: the program's use writes them there.
  static GlslProgramObject program;
  // The object is static and keeps its contents between runs of the test, so it is reset before
  // the fields are filled in.
  program = {};
  program.builtinMasks[0] = 0x2;
  program.builtinMasks[1] = 0x1 | 0x2 | 0x1000 | 0x2000;
  // The third group of each slot record holds the word offset per stage, with the vertex stage
  // first: 4, 20, 36 and 40 for the four builtins.
  program.builtinSlots[0] = {{1, 0, 0}, {0, 0, 0}, {4, 0, 0}};
  program.builtinSlots[1] = {{1, 0, 0}, {0, 0, 0}, {20, 0, 0}};
  program.builtinSlots[13] = {{1, 0, 0}, {0, 0, 0}, {36, 0, 0}};
  program.builtinSlots[12] = {{1, 0, 0}, {0, 0, 0}, {40, 0, 0}};
  float words[56] = {};
  // One byte per four-word register, so the 56 words need 14 bytes.
  uint8_t dirtyMap[14] = {};
  BufferUniformUsers users = {dirtyMap, nullptr};
  BufferObject storage = {};
  storage.size = sizeof words;
  storage.shadow = reinterpret_cast<uint8_t*>(words);
  storage.uniformUsers = &users;
  UniformStorageHandle handle = {0, 0, &storage};
  program.constantBuffers[0][0] = &handle;
  const float modelview[16] = {2, 0, 0, 0, 0, 3, 0, 2, 0, 0, 4, 0, 5, 6, 7, 1};
  // The same matrix with index 4 * c + r moved to 4 * r + c: the 5, 6, 7 at elements 12 to 14 go
  // to 3, 7 and 11, and the 2 at element 7 goes to 13.
  const float transposed[16] = {2, 0, 0, 5, 0, 3, 0, 6, 0, 0, 4, 7, 0, 2, 0, 1};
  MatrixRecord mv = {}, projection = {};
  std::memcpy(mv.matrix.m, modelview, sizeof modelview);
  // The stored inverse (kept transposed), up to date.
  for (int i = 0; i < 16; ++i) mv.inverseTranspose.m[i] = static_cast<float>(i + 1);
  gc_->transform.modelview.top = &mv;
  gc_->transform.projection.top = &projection;
  gc_->glslInUse = {&program, 0, 0, 0};
  hw_->dirty.pixelStageDirty = 0;
  hwpSelectPrograms(gc_, 0x8000 | 0x100000 | 0x800000);
  EXPECT_EQ(std::vector<float>(words + 4, words + 20), std::vector<float>(modelview, modelview + 16));
  EXPECT_EQ(std::vector<float>(words + 20, words + 36), std::vector<float>(transposed, transposed + 16));
  // 1 / sqrt(e7^2 + e11^2 + e15^2) = 1 / sqrt(5).
  EXPECT_FLOAT_EQ(words[36], 0.4472136f);
  // The scale is a single float, so the rest of its register must stay untouched. Its inputs are
  // elements 7, 11 and 15 of the modelview matrix, 2, 0 and 1, not those of the stored inverse.
  EXPECT_EQ(words[37], 0.0f);
  // The normal matrix: elements 0-3, 4-7 and 8-10 of the stored inverse in
  // three registers; the last register's fourth word is left.
  EXPECT_EQ(std::vector<float>(words + 40, words + 52),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
  // Words 4 to 51 are written, which are registers 1 to 12. Register 9 counts as dirty although
  // only its first word changed, and registers 0 and 13 stay clean.
  EXPECT_EQ(std::vector<uint8_t>(dirtyMap, dirtyMap + 14),
            (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(handle.dirty, 1);
  // The static program and the context outlive this function's locals. The handle and the matrix
  // records must be detached before the second selection and the fixture's teardown.
  program.constantBuffers[0][0] = nullptr;
  gc_->transform.modelview.top = gc_->transform.projection.top = nullptr;
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0x20u);
  hw_->dirty.pixelStageDirty = 0;
  gc_->glslInUse = {};
  // The same change bits without a program in use must do nothing, which the cleared dirty word
  // shows.
  hwpSelectPrograms(gc_, 0x8000 | 0x100000 | 0x800000);
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0u);
}

TEST_F(FfeProgramSelectTest, AGlslFragmentStageGivesTheFixedVertexStageTheOutputsItReads) {
  GlslProgramObject program = {};
  // Texture coordinate u is bit 8 + u of this mask, so 0x0A00 is units 1 and 3; the 0x30 covers
  // the secondary colour and the fog coordinate.
  program.inputMask = 0x0A30;  // gl_TexCoord[1] and [3], secondary colour, fog coordinate
  gc_->glslInUse = {&program, 0, 0, 1};
  s_->key.words[5] = 0x1FE000;  // every unit's output from an earlier program
  s_->keyChanged = 0;
  hwpSelectPrograms(gc_, 0x20000);
  EXPECT_EQ(hw_->fragmentPipelineMode, 3u);
  // Starting from all eight outputs, only those of units 1 and 3 may remain: 1 << 14 | 1 << 16 =
  // 0x14000. Their size fields of 4 are 4 << 3 | 4 << 9 = 0x820.
  EXPECT_EQ(s_->key.words[5] & 0x1FE000u, 0x14000u);
  EXPECT_EQ(s_->key.words[0] & 0x3FFFFu, 0x820u);
  EXPECT_EQ(s_->key.words[0] & 0x40000000u, 0x40000000u);
  EXPECT_EQ(s_->key.words[2] & 0x023F0000u, 0x02000000u);
  EXPECT_EQ(s_->keyChanged, 1);
  // Without its change bits the key stays.
  program.inputMask = 0;
  // The program's mask is now empty, but the change bit belongs to the ARB fragment program, so
  // the key must keep the outputs taken earlier.
  hwpSelectPrograms(gc_, 0x8);
  EXPECT_EQ(s_->key.words[5] & 0x1FE000u, 0x14000u);
  gc_->glslInUse = {};
}

TEST_F(FfeProgramSelectTest, AGlslFragmentChangeMarksEveryTextureBinding) {
  for (uint32_t dirty : {0x20000u, 0x80000u}) {
    SCOPED_TRACE(dirty);
    gc_->dirty = {};
    hwpSelectPrograms(gc_, dirty);
    // Twelve hex digits of F are 48 bits, one per binding. The word checks then sample the last
    // binding and one from the middle.
    EXPECT_EQ(gc_->dirty.gl.unitMask, 0xFFFFFFFFFFFFull) << "all 48 bindings";
    EXPECT_EQ(gc_->dirty.gl.unitWords[47][0], 0x80000000u);
    EXPECT_EQ(gc_->dirty.gl.unitWords[47][1], 0x2000u);
    EXPECT_EQ(gc_->dirty.gl.unitWords[20][0], 0x80000000u);
    EXPECT_EQ(gc_->dirty.gl.words[0] & 0x200u, 0x200u);
  }
  gc_->dirty = {};
  // A vertex stage change on its own must leave the texture bindings unmarked.
  hwpSelectPrograms(gc_, 0x10000);
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0u);
}

TEST_F(FfeProgramSelectTest, TheVertexSwitchRedirectsTheConstantsAndSendsThemBackInFull) {
  gc_->enables.vertexProgram = 1;
  gc_->dirty = {};
  hwpSelectPrograms(gc_, 0x1);
  // While a vertex program is active, the fixed-function code keeps running but writes to this
  // area, so it cannot overwrite the program's constants in the live file.
  EXPECT_EQ(s_->constants, hw_->programSelection.vertexDiscard);
  EXPECT_EQ(s_->constantDirty, hw_->programSelection.vertexDiscardDirty);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x4u) << "two-sided colour is applied again";
  EXPECT_EQ(gc_->dirty.gl.words[0] & 0x100u, 0x100u);
  // Fixed-function writes meanwhile land in the discard area.
  std::memset(hw_->vertexConstantFile, 0, sizeof hw_->vertexConstantFile);
  std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty);
  // A full upload after the live file and its dirty words were zeroed: anything that still reached
  // them would be seen. The 1.0 of c18, 0x3F800000, has to turn up in the discard area instead.
  ffeUploadAllConstants(gc_, s_);
  EXPECT_EQ(hw_->vertexConstantFile[18][2], 0u);
  EXPECT_EQ(hw_->programSelection.vertexDiscard[18][2], 0x3F800000u);
  EXPECT_EQ(hw_->vertexConstantBufferDirty[1], 0u);

  // Back to fixed function: all eight lights, the constants and the matrices.
  gc_->enables.vertexProgram = 0;
  gc_->dirty = {};
  s_->keyChanged = 0;
  hw_->drawStages.ffVertexKeyChanged = 0;
  // The live file missed what was written during program mode, so everything must go out again.
  // Lights and matrices are only marked dirty here, while the literals of c18 are stored by the
  // switch itself, with no upload call in between.
  hwpSelectPrograms(gc_, 0x1);
  EXPECT_EQ(hw_->vertexPipelineMode, 0u);
  EXPECT_EQ(s_->constants, hw_->vertexConstantFile);
  EXPECT_EQ(s_->constantDirty, hw_->vertexConstantBufferDirty);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gc_->dirty.gl.lightWords[i], 0x7FEu) << i;
  EXPECT_EQ(gc_->dirty.gl.words[5], 0xFFu);
  EXPECT_EQ(gc_->dirty.gl.words[3], 0x6u) << "modelview and projection";
  EXPECT_EQ(gc_->dirty.gl.words[0] & 0x28u, 0x28u);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0u);
  // The bit patterns of 0.0, 0.5, 1.0 and -1.0.
  const uint32_t literals[4] = {0x00000000, 0x3F000000, 0x3F800000, 0xBF800000};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(hw_->vertexConstantFile[18][k], literals[k]) << k;
  // The second dirty word starts at register 16, so c18 is bit 2, which is 0x4.
  EXPECT_EQ(hw_->vertexConstantBufferDirty[1] & 0x4u, 0x4u) << "c18's dirty bit";
  EXPECT_EQ(s_->keyChanged, 1);
  EXPECT_EQ(hw_->drawStages.ffVertexKeyChanged, 1);
}

TEST_F(FfeProgramSelectTest, TheFragmentSwitchRedirectsAndRestagesTheEnvironment) {
  FfeFragmentState& f = hw_->ffeFragment;
  gc_->enables.fragmentProgram = 1;
  hwpSelectPrograms(gc_, 0x8);
  EXPECT_EQ(f.constantFile, hw_->programSelection.pixelDiscard);
  EXPECT_EQ(f.constantDirty, hw_->programSelection.pixelDiscardDirty);

  // Only the address matters: it stands for tables left by a program, which the return to fixed
  // function has to drop.
  const int32_t table = 0;
  hw_->programSelection.samplerTables[2] = &table;
  hw_->programSelection.pixelInputMap = &table;
  gc_->enables.fragmentProgram = 0;
  gc_->enables.units[2].enabledTargetKind = 1;
  f.stagedMask = 0x300;
  f.keyChanged = 0;
  s_->key.words[5] = 0;
  gc_->dirty = {};
  hwpSelectPrograms(gc_, 0x8);
  EXPECT_EQ(hw_->fragmentPipelineMode, 0u);
  EXPECT_EQ(f.constantFile, hw_->pixelConstantFile);
  EXPECT_EQ(f.constantDirty, hw_->pixelConstantDirty);
  // The two bits that were already staged stay and the low eight are added: 0x300 | 0xFF = 0x3FF.
  EXPECT_EQ(f.stagedMask, 0x3FFu);
  EXPECT_EQ(f.keyChanged, 1u);
  EXPECT_EQ(s_->key.words[5], 1u << 15) << "the coordinate output of unit 2";
  EXPECT_EQ(hw_->programSelection.samplerTables[2], nullptr);
  EXPECT_EQ(hw_->programSelection.pixelInputMap, nullptr);
  // The return to fixed function marks eight units, unlike a GLSL fragment change, which marks all
  // 48 bindings.
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0xFFu);
  EXPECT_EQ(gc_->dirty.gl.unitWords[7][0], 0x4004u);
}

TEST_F(FfeProgramSelectTest, AProgramStageWithoutAHardwareShaderIsMissing) {
  // In missing, bit 0 is the vertex stage and bit 2 the fragment stage, so both together give 0x5.
  // The rows run in order on one context, and the last one shows that going back to fixed function
  // clears the bits the earlier rows set.
  struct Case {
    const char* what;
    uint32_t dirty;
    uint8_t arbVertex, evs, arbFragment;
    uint8_t missing;
  } const cases[] = {
      {"ARB vertex program not built", 0x1, 1, 0, 0, 0x1},
      {"EXT_vertex_shader not built", 0x800, 0, 1, 0, 0x1},
      {"ARB fragment program not built", 0x8, 0, 0, 1, 0x4},
      {"both", 0x9, 1, 0, 1, 0x5},
      {"back to fixed function", 0x9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->enables.vertexProgram = c.arbVertex;
    gc_->enables.vertexShaderExt = c.evs;
    gc_->enables.fragmentProgram = c.arbFragment;
    hwpSelectPrograms(gc_, c.dirty);
    EXPECT_EQ(hw_->programSelection.missingStages, c.missing);
    EXPECT_EQ(hw_->drawStages.vertex.chosen, nullptr);
  }
}

// Context creation clears the derived values of a context record that held
// others; the pending re-evaluations stay for the first draw.
TEST_F(FfeProgramSelectTest, ClearingTheStateBlockZeroesTheDerivedValuesAndKeepsThePendingWords) {
  HwArbDerivedValues& d = hw_->arbDerived;
  // A fill with 0x7F leaves no byte zero, so a zero found later was written by the clearing call.
  // The two pending fields then get values of their own, to be found unchanged.
  std::memset(&d, 0x7F, sizeof d);
  d.pendingWord = 0x3;
  d.pendingLightMask = 0xFFFFFFFFu;
  ffeClearStateBlock(gc_);
  // Compares byte by byte, so the same check serves arrays of different element types and sizes.
  const auto zero = [](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
  };
  EXPECT_TRUE(zero(d.sceneColors, sizeof d.sceneColors));
  EXPECT_TRUE(zero(d.halfVectors, sizeof d.halfVectors));
  EXPECT_TRUE(zero(d.lightProducts, sizeof d.lightProducts));
  EXPECT_TRUE(zero(d.transposed, sizeof d.transposed));
  EXPECT_TRUE(zero(d.mvpInverse, sizeof d.mvpInverse));
  EXPECT_EQ(d.pendingWord, 0x3u);
  EXPECT_EQ(d.pendingLightMask, 0xFFFFFFFFu);
  // Without a back end nothing happens.
  gc_->hw.device.hwContext = nullptr;
  ffeClearStateBlock(gc_);
  // Put back before the test ends, because the fixture's teardown still works with the context.
  gc_->hw.device.hwContext = hw_;
}

}  // namespace
}  // namespace zticd
