// The draw's shader stages: vertex and pixel binding with their dirty bits
// and output flags, the fixed-function vertex key's current-value bits, the
// built-in adjacency geometry shaders (built once, relinked to the vertex
// outputs, dropped for other primitives, never replacing a program's own),
// the alpha-test shortcut and the colour-target list.
#include "hw/draw/hw_draw_stages.h"

#include <gtest/gtest.h>

#include "cil/os/block_pool.h"
#include "compiler/driver/stub_compiler_passes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "chip/cil_views.h"
#include "compiler/driver/sc_shader_object.h"
#include "cil/os/os_memory.h"
#include "hw/state/hw_finalize_state.h"
#include "ffshader/ffe_shader_cache.h"
#include "glcore/lighting_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

// The compile of a generated vertex program is not built: the link wraps it
// so that the fixed-function selection gets a shader.
namespace zticd_test_vertex {
zticd::HwShader* shader = nullptr;  // the template of every created shader
zticd::HwShader* last = nullptr;    // the last one created
uint32_t creates = 0;
}  // namespace zticd_test_vertex
extern "C" bool __wrap__ZN5zticd21hwpCreateVertexShaderEPNS_9HwContextEPKjjPPNS_8HwShaderE(
    zticd::HwContext*, const uint32_t*, uint32_t, zticd::HwShader** out) {
  ++zticd_test_vertex::creates;
  // A record of its own, as the creation makes: the cache frees it with the
  // context's free.
  *out = nullptr;
  if (zticd_test_vertex::shader) {
    *out = static_cast<zticd::HwShader*>(std::malloc(sizeof(zticd::HwShader)));
    **out = *zticd_test_vertex::shader;
    // The draw stages' record too is the shader's own.
    if (zticd_test_vertex::shader->state) {
      (*out)->state = static_cast<zticd::HwShaderState*>(std::malloc(sizeof(zticd::HwShaderState)));
      *(*out)->state = *zticd_test_vertex::shader->state;
    }
  }
  zticd_test_vertex::last = *out;
  return *out != nullptr;
}
// Its twin of unclamped colours (the fixture's context has run no state
// validation, so no clamp is in force) comes the same way, and is the one
// drawn; `creates` counts the programs the selection generates.
extern "C" bool __wrap__ZN5zticd30hwpCreateUnclampedVertexShaderEPNS_9HwContextEPKjjPPNS_8HwShaderE(
    zticd::HwContext* hw, const uint32_t* tokens, uint32_t count, zticd::HwShader** out) {
  const uint32_t creates = zticd_test_vertex::creates;
  const bool created = __wrap__ZN5zticd21hwpCreateVertexShaderEPNS_9HwContextEPKjjPPNS_8HwShaderE(hw, tokens, count, out);
  zticd_test_vertex::creates = creates;
  return created;
}

namespace zticd {
namespace {


bool failAllocations = false;
bool failCompilerRequests = false;  // the compiler's host refuses every request
// The compiler's host callbacks of the context's compile options.
uint32_t compilerAllocate(uint32_t size, uint32_t, void** out) {
  if (failCompilerRequests) return 1;
  *out = std::malloc(size ? size : 1);
  return 0;
}
void compilerFree(void* block) { std::free(block); }
uint32_t compilerResize(void** table, uint32_t* capacity, uint32_t grow, uint32_t itemSize) {
  if (failCompilerRequests) return 1;
  void* block = std::calloc(*capacity + grow, itemSize);
  if (*table) std::memcpy(block, *table, size_t{*capacity} * itemSize);
  std::free(*table);
  *table = block;
  *capacity += grow;
  return 0;
}
void* testAlloc(GlContext*, uint32_t bytes) { return failAllocations ? nullptr : std::malloc(bytes); }
void* testCalloc(GlContext*, uint32_t count, uint32_t size) {
  return failAllocations ? nullptr : std::calloc(count, size);
}
void testFree(GlContext*, void* block) { std::free(block); }

class HwDrawStagesTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    osCreateHeap(nullptr);  // the compiled-shader tables come from the driver heap
    failAllocations = false;
    failCompilerRequests = false;
    hw_->services.calloc = testCalloc;
    hw_->services.free = testFree;
    vertex_.serial = 5;
    vertex_.state = &vertexState_;
    pixel_.serial = 9;
    pixel_.state = &pixelState_;
    hw_->drawStages.vertex.chosen = &vertex_;
    hw_->drawStages.pixel.chosen = &pixel_;
    hw_->vertexPipelineMode = 3;  // a GLSL program: no fixed-function key work
    // The compiler's passes that are not built yet let the compile through.
    scResetPassStubs();
    scPassStubsSucceed();
    options_.allocate = compilerAllocate;
    options_.free = compilerFree;
    options_.resize = compilerResize;
    options_.registerMapPool = pool_ = osBlockPoolCreate();
    hw_->compileOptions = &options_;
  }
  void TearDown() override {
    hwReleaseAdjacencyGeometryShaders(hw_, gc_);
    EXPECT_EQ(pool_->firstPage ? pool_->firstPage->itemsInUse : 0u, 0u);
    osBlockPoolDestroy(pool_);
    scResetPassStubs();
    HwStateFixture::TearDown();
  }
  // A draw of primitive code `code`, as the mapping marks a move between
  // adjacency classes.
  void bindFor(uint32_t code) {
    hw_->stageChange |= 0x2;
    hw_->primitiveCode = code;
    hwBindShaderStages(hw_, gc_);
  }
  HwShader vertex_ = {}, pixel_ = {};
  HwShaderState vertexState_ = {}, pixelState_ = {};
  ScCompileOptions options_ = {};
  BlockPool* pool_ = nullptr;
};

TEST_F(HwDrawStagesTest, VertexAndPixelBindingRaiseTheirDirtyBitsOnce) {
  hwBindShaderStages(hw_, gc_);
  EXPECT_EQ(hw_->vertexShaderState, &vertexState_);
  EXPECT_EQ(hw_->pixelShaderState, &pixelState_);
  EXPECT_EQ(hw_->dirty.vertexStageDirty, 0xDu);
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0x2Du);  // 0x20: its output mapping is sent again
  EXPECT_EQ(hw_->dirty.vertexInputDirty, 1u);
  EXPECT_EQ(hw_->dirty.stageSetDirty, 0x5u);  // vertex and pixel became present
  EXPECT_EQ(hw_->drawStages.vertex.boundId, 5u);
  EXPECT_EQ(hw_->drawStages.pixel.boundId, 9u);
  // Same ids: nothing is bound again.
  hw_->dirty = {};
  hwBindShaderStages(hw_, gc_);
  EXPECT_EQ(hw_->dirty.vertexStageDirty, 0u);
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0u);
  EXPECT_EQ(hw_->dirty.stageSetDirty, 0u);
  // Chips whose feature word has 0x80 refresh the input layout every draw.
  caps_.flags = 0x80;
  hwBindShaderStages(hw_, gc_);
  EXPECT_EQ(hw_->dirty.vertexInputDirty, 0x400u);
  EXPECT_EQ(hw_->dirty.vertexStageDirty, 0x400u);
}

TEST_F(HwDrawStagesTest, PixelShaderFlagsSetTheOutputFlagBytes) {
  struct Case {
    uint32_t flags, codeSize, chipClass;
    uint8_t first, second;
  };
  const Case cases[] = {
      {0, 200, 13, 0x80, 0},     // neither low bit: bit 7 set
      {1, 200, 13, 0x88, 0},
      {2, 96, 13, 0x80, 1},      // small code
      {2, 104, 13, 0x00, 1},
      {3, 103, 13, 0x88, 1},     // 103 less its low bits is 96
      {7, 111, 13, 0x08, 3},     // 111 less its low bits is 104
      {4, 8, 14, 0x00, 2},       // chip class 14 clears it
      {0, 8, 14, 0x80, 0},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 1000 + c.codeSize);
    chip_.chipClass = c.chipClass;
    pixel_.outputFlags = c.flags;
    pixel_.codeSize = c.codeSize;
    pixel_.serial = ++id;
    hw_->outputKey.flags1 = 0x77;  // bits 0-2 and 4-6 are not the binding's
    hw_->outputKey.spare[0] = 0xF3;  // nor bits 2-7 of the second byte
    hwBindShaderStages(hw_, gc_);
    EXPECT_EQ(hw_->outputKey.flags1, 0x77 | c.first);
    EXPECT_EQ(hw_->outputKey.spare[0], 0xF0 | c.second);
  }
}

TEST_F(HwDrawStagesTest, FixedFunctionKeyTakesTheCurrentValueAttributes) {
  // A context with its fixed-function vertex record; the compile of a
  // generated program answers with this shader.
  HwShader ffVertex = {};
  ffVertex.serial = 40;
  ffVertex.state = &vertexState_;
  zticd_test_vertex::shader = &ffVertex;
  gc_->services.alloc = testAlloc;
  gc_->services.calloc = testCalloc;
  gc_->services.free = testFree;
  hw_->services = gc_->services;
  ASSERT_EQ(gcInitLightingState(gc_), 1);
  ffeInitContext(gc_, hw_);
  hw_->ffeVertex.keyChanged = 0;
  hw_->vertexPipelineMode = 0;
  // The constant attributes go to the top ten bits of key word 5; its
  // other bits stay.
  hw_->ffeVertex.key.words[5] = 0x002ABCDE;
  struct Case {
    uint32_t mask, programWord;
    uint32_t key;
    bool selected;
  };
  const Case cases[] = {
      {0x104, 0, 0x106ABCDE, true},
      {0x104, 0, 0x106ABCDE, false},  // unchanged: no new selection
      {0xF1C, 0, 0xF1EABCDE, true},
      {0xF1C, 7, 0xF1EABCDE, false},  // a vertex program word keeps the attribute map
      // Bits outside 0xf1c: the top bits are cleared and the key changes.
      {0x20, 7, 0x002ABCDE, true},
      {0x20, 7, 0x002ABCDE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    hw_->drawStages.vertex.chosen = nullptr;
    gc_->drawDescription.constantMask = c.mask;
    hw_->drawStages.vertexProgramWord = c.programWord;
    hwBindShaderStages(hw_, gc_);
    EXPECT_EQ(hw_->ffeVertex.key.words[5], c.key);
    EXPECT_EQ(hw_->drawStages.vertex.chosen, c.selected ? zticd_test_vertex::last : nullptr);
  }
  EXPECT_EQ(hw_->drawStages.vertex.boundId, 40u);
  // Three keys, a program for each; the repeated ones are found again in
  // the cache.
  EXPECT_EQ(zticd_test_vertex::creates, 3u);

  // A texture-coordinate element of the draw sizes its unit's field: the
  // key changed and a program for it is generated.
  gc_->drawDescription.bufferCount = 1;
  gc_->drawDescription.buffers[0].streamCount = 1;
  gc_->drawDescription.buffers[0].streams[0].attribute = 9;
  gc_->drawDescription.buffers[0].streams[0].components = 3;
  gc_->drawDescription.constantMask = 0x20;
  hw_->drawStages.vertexProgramWord = 0;
  hwBindShaderStages(hw_, gc_);
  EXPECT_EQ(hw_->ffeVertex.key.words[0] & 0x38u, 0x18u) << "unit 1's size field";
  EXPECT_EQ(zticd_test_vertex::creates, 4u);
  EXPECT_EQ(hw_->ffeVertex.keyChanged, 0);
  ffeFreeContext(gc_, hw_);
  zticd_test_vertex::shader = nullptr;
}

TEST_F(HwDrawStagesTest, LinesWithAdjacencyGetTheBuiltInGeometryShaderAndLoseIt) {
  vertex_.outputMask = 0xB;  // registers 0, 1 and 3
  for (uint32_t r : {0u, 1u, 3u})
    for (uint32_t k = 0; k < 4; ++k) vertex_.outputs[r].components[k] = 0x100 * r + k;
  vertex_.outputTable[0] = 0x11;
  vertex_.outputTable[111] = 0x22;
  vertex_.signature[0] = 0x5A;
  bindFor(9);
  HwBuiltInGeometryShader* b = hw_->drawStages.builtIn[0];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(hw_->drawStages.builtIn[1], nullptr);
  EXPECT_EQ(std::vector<uint32_t>(kHwLinesAdjacencyTokens, kHwLinesAdjacencyTokens + 7),
            (std::vector<uint32_t>{0x00020040, 0x00000007, 0x0100305d, 0x0100185c, 0x0200005e, 0x00000002,
                                   0x0100003e}));
  // Compiled as a model-4 geometry program, its state words built.
  EXPECT_EQ(b->compileState.kind, 0xFFFDu);
  EXPECT_EQ(b->compileState.version, 0xFFFD0400u);
  EXPECT_EQ(b->shader->compileState, &b->compileState);
  EXPECT_EQ(b->shader->baseWords[0], 0x25002A51u);
  EXPECT_EQ(b->compileFlags, 8u);
  EXPECT_EQ(b->kind, 3u);
  EXPECT_EQ(b->entry->outputPrimitiveKind, 3u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->entry->key)[0], 0x5A);
  EXPECT_EQ(b->compileStatePointer, &b->compileState);
  // Linked to the vertex outputs: registers 0, 1, 3 numbered 0, 1, 2.
  const HwShader* g = b->shader;
  EXPECT_EQ(g->inputCount, 3u);
  EXPECT_EQ(g->roundedInputCount, 4u);
  EXPECT_EQ(g->stateRegisterInputCount, 4u);
  EXPECT_EQ(g->inputs[3].number, 2u);
  EXPECT_EQ(g->outputs[3].components[2], 0x302u);
  EXPECT_EQ(g->inputs[2].declared, 0u);
  EXPECT_EQ(g->outputTable[111], 0x22);
  EXPECT_TRUE(hw_->drawStages.geometry.present);
  EXPECT_EQ(hw_->drawStages.geometry.bound, g);
  EXPECT_EQ(hw_->dirty.stageSetDirty & 0x2, 0x2);
  EXPECT_EQ(hw_->stageChange, 0u);

  // A line strip with adjacency keeps it without building again.
  hw_->dirty = {};
  bindFor(10);
  EXPECT_EQ(hw_->drawStages.geometry.bound, g);
  EXPECT_EQ(hw_->dirty.stageSetDirty, 0u);

  // GL_TRIANGLES drops it; the shader is kept for later.
  bindFor(4);
  EXPECT_FALSE(hw_->drawStages.geometry.present);
  EXPECT_EQ(hw_->geometryShaderState, nullptr);
  EXPECT_EQ(hw_->drawStages.geometry.bound, nullptr);
  EXPECT_EQ(hw_->drawStages.geometry.boundId, 0u);
  EXPECT_EQ(hw_->dirty.stageSetDirty & 0x2, 0x2);
  EXPECT_EQ(hw_->drawStages.builtIn[0], b);
}

TEST_F(HwDrawStagesTest, SelectionReportsWhetherTheStageFollowsThePrimitive) {
  HwShader own = {};
  own.serial = 77;
  struct Case {
    const char* name;
    uint32_t code;
    bool ownShader;
    bool compiles;
    bool result;
  } const cases[] = {
      {"lines with adjacency", 9, false, true, true},
      {"no adjacency: none", 4, false, true, true},
      {"a program's own shader stays", 11, true, true, false},
      {"a failed build", 11, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->drawStages.geometry.chosen = c.ownShader ? &own : nullptr;
    failCompilerRequests = !c.compiles;  // the compiler's host requests fail the model-4 compile
    hw_->primitiveCode = c.code;
    EXPECT_EQ(hwSelectAdjacencyGeometryShader(hw_), c.result);
    if (c.ownShader) EXPECT_EQ(hw_->drawStages.geometry.chosen, &own);
  }
}

TEST_F(HwDrawStagesTest, TrianglesWithAdjacencyTakeTheirOwnKind) {
  for (uint32_t code : {11u, 12u}) {
    SCOPED_TRACE(code);
    bindFor(code);
    HwBuiltInGeometryShader* b = hw_->drawStages.builtIn[1];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, 2u);
    EXPECT_EQ(b->entry->outputPrimitiveKind, 2u);
    EXPECT_EQ(hw_->drawStages.geometry.bound, b->shader);
  }
  EXPECT_EQ(std::vector<uint32_t>(kHwTrianglesAdjacencyTokens, kHwTrianglesAdjacencyTokens + 7),
            (std::vector<uint32_t>{0x00020040, 0x00000007, 0x0100385d, 0x0100285c, 0x0200005e, 0x00000003,
                                   0x0100003e}));
  EXPECT_EQ(hw_->drawStages.builtIn[1]->compileState.kind, 0xFFFDu);
}

TEST_F(HwDrawStagesTest, AProgramsOwnGeometryShaderStays) {
  HwShader own = {};
  HwShaderState ownState = {};
  own.serial = 77;
  own.state = &ownState;
  hw_->drawStages.geometry.chosen = &own;
  bindFor(11);
  EXPECT_EQ(hw_->drawStages.geometry.bound, &own);
  EXPECT_EQ(hw_->geometryShaderState, &ownState);
  EXPECT_EQ(hw_->drawStages.builtIn[1], nullptr);
}

TEST_F(HwDrawStagesTest, AGeometryShaderThatCannotBeBuiltLeavesTheStage) {
  struct Case {
    bool failAlloc;
    bool options;
    bool parser;
  };
  const Case cases[] = {
      {true, true, true},    // no record
      {false, false, true},  // no compile options
      {false, true, false},  // the compile fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAlloc * 100 + c.options * 10 + c.parser);
    hwReleaseAdjacencyGeometryShaders(hw_, gc_);
    failAllocations = c.failAlloc;
    hw_->compileOptions = c.options ? &options_ : nullptr;
    failCompilerRequests = !c.parser;  // the compiler's host requests fail the model-4 compile
    bindFor(9);
    EXPECT_FALSE(hw_->drawStages.geometry.present);
    EXPECT_EQ(hw_->drawStages.geometry.bound, nullptr);
  }
  // A failed compile keeps its record in the slot; the next attempt uses it.
  EXPECT_NE(hw_->drawStages.builtIn[0], nullptr);
}

TEST_F(HwDrawStagesTest, AlphaTestShortcut) {
  hw_->vertexPipelineMode = 0;
  gc_->enables.alphaTest = 1;
  struct Case {
    uint32_t func;
    float ref, alpha;
    uint8_t clamp;
    uint32_t keyWord5, keyWord0, pixelFlags;
    uint8_t known, result, hwTest;
  };
  // Key word 5 bit 23: the colour is the current one; word 0 bit 31: lighting.
  constexpr uint32_t kCurrent = 1u << 23, kLighting = 1u << 31;
  const Case cases[] = {
      {0x204, 0.5f, 0.25f, 0, kCurrent, 0, 0, 1, 0, 0},         // GL_GREATER fails: known
      {0x204, 0.5f, 0.75f, 0, kCurrent, 0, 0, 1, 1, 0},
      {0x204, 0.5f, 0.25f, 0, kCurrent, kLighting, 0, 0, 0, 1},  // lighting brings the test back
      {0x204, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 1},                 // colour not from the current value
      {0x204, 0.5f, 0.25f, 0, kCurrent, 0, 0x2000, 0, 0, 1},     // the shader changes alpha
      {0x202, 1.5f, 2.0f, 1, kCurrent, 0, 0, 1, 1, 0},           // clamped: 1 == 1
      {0x202, 1.5f, 2.0f, 0, kCurrent, 0, 0, 1, 0, 0},
      {0x200, 0.0f, 1.0f, 0, kCurrent, 0, 0, 1, 0, 0},           // GL_NEVER
      {0x207, 0.0f, 0.0f, 0, kCurrent, kLighting, 0, 0, 0, 0},   // GL_ALWAYS needs no test
      {0x201, 0.5f, 0.5f, 0, kCurrent, 0, 0, 1, 0, 0},           // GL_LESS
      {0x203, 0.5f, 0.5f, 0, kCurrent, 0, 0, 1, 1, 0},           // GL_LEQUAL
      {0x205, 0.5f, 0.5f, 0, kCurrent, 0, 0, 1, 0, 0},           // GL_NOTEQUAL
      {0x206, 0.5f, 0.25f, 0, kCurrent, 0, 0, 1, 0, 0},          // GL_GEQUAL
  };
  HwShader boundPixel = {};
  hw_->drawStages.pixel.bound = &boundPixel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    gc_->fragment.alphaFunc = c.func;
    gc_->fragment.alphaRef = c.ref;
    gc_->currentColor[3] = c.alpha;
    hw_->ffeKeys.fragmentColorClamp = c.clamp;
    hw_->ffeVertex.key.words[5] = c.keyWord5;
    hw_->ffeVertex.key.words[0] = c.keyWord0;
    boundPixel.outputFlags = c.pixelFlags;
    hwFoldAlphaTest(hw_, gc_);
    EXPECT_EQ(hw_->drawStages.alphaKnown, c.known);
    if (c.known) EXPECT_EQ(hw_->drawStages.alphaResult, c.result);
    EXPECT_EQ(hw_->outputKey.flags0, c.hwTest ? 0x4 : 0);
  }
}

TEST_F(HwDrawStagesTest, AlphaShortcutRaisesItsDirtyBitsOnChanges) {
  hw_->vertexPipelineMode = 0;
  gc_->enables.alphaTest = 1;
  gc_->fragment.alphaFunc = 0x204;
  gc_->fragment.alphaRef = 0.5f;
  hw_->ffeVertex.key.words[5] = 1u << 23;
  struct Case {
    float alpha;
    uint32_t keyWord0;
    uint32_t pixelDirty, outputDirty;
  };
  const Case cases[] = {
      {0.25f, 0, 0x40, 0x4000},  // becomes known
      {0.25f, 0, 0, 0},          // the same result
      {0.75f, 0, 0x40, 0},       // a new result
      {0.75f, 1u << 31, 0, 0x4000},  // unknown again
      {0.75f, 1u << 31, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    hw_->dirty = {};
    gc_->currentColor[3] = c.alpha;
    hw_->ffeVertex.key.words[0] = c.keyWord0;
    hwFoldAlphaTest(hw_, gc_);
    EXPECT_EQ(hw_->dirty.pixelStageDirty, c.pixelDirty);
    EXPECT_EQ(hw_->dirty.outputDirty, c.outputDirty);
  }
}

TEST_F(HwDrawStagesTest, BoundColourTargetsSetTheSecondPlaneModeOfPairedTargets) {
  // Paired colour targets in slots 1 and 5 whose subresource has auxiliary
  // data (flag 0x4). One target alone enters second-plane-only mode (flag
  // 0x8; bit 3 of the 0x5804 value, word 46, cleared); two targets leave it
  // again. Nothing was written, so nothing is resolved.
  struct Case {
    const char* what;
    uint32_t outputMode;
    bool second;        // slot 5 holds a target too
    uint32_t paired;    // flags word of the view in slot 1
    uint32_t subFlags;  // subresource flags before the bind
    uint32_t word46;    // the 0x5804 value before the bind
    uint32_t subAfter, word46After;
  } const cases[] = {
      {"one paired target", 0, false, 1, 0x4, 0xF, 0xC, 0x7},
      {"two paired targets", 0, true, 1, 0xC, 0x7, 0x4, 0xF},
      {"one target already second-plane-only", 0, false, 1, 0xC, 0x7, 0xC, 0x7},
      {"first target not paired", 0, true, 0, 0x4, 0xF, 0x4, 0xF},
      {"no auxiliary data", 0, false, 1, 0x0, 0xF, 0x0, 0xF},
      {"render-target kind 7", 7, false, 1, 0x4, 0xF, 0x4, 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CilSubresource subs[2] = {};
    CilResource ra = {}, rb = {};
    CilResource* resources[2] = {&ra, &rb};
    for (int i = 0; i < 2; ++i) {
      resources[i]->subresources = &subs[i];
      resources[i]->subresourceCount = 1;
      resources[i]->mipLevels = 1;
      subs[i].flags = c.subFlags;
    }
    CilViewDesc a = {}, b = {};
    a.resource = &ra;
    b.resource = &rb;
    a.sliceCount = b.sliceCount = 1;
    a.words[0] = c.paired;
    b.words[0] = 1;
    a.words[46] = b.words[46] = c.word46;
    hw_->colorTargetViews[1] = &a;
    hw_->colorTargetViews[5] = c.second ? &b : nullptr;
    hw_->outputMode = c.outputMode;
    hwBindRenderTargets(hw_);
    EXPECT_EQ(subs[0].flags, c.subAfter);
    EXPECT_EQ(a.words[46], c.word46After);
    if (c.second) {
      EXPECT_EQ(subs[1].flags, c.subAfter);
      EXPECT_EQ(b.words[46], c.word46After);
    }
  }
  hw_->colorTargetViews[1] = hw_->colorTargetViews[5] = nullptr;
  hw_->outputMode = 0;
}

TEST_F(HwDrawStagesTest, FinalisationOfStagesWhoseLinkageChanged) {
  hwBindShaderStages(hw_, gc_);
  // Binding a pixel shader links the stages again; here only the vertex
  // stage's linkage changes.
  ASSERT_NE(hw_->drawStages.pixel.bound, nullptr);
  EXPECT_EQ(hw_->drawStages.pixel.bound->linkageChanged, 1);
  hw_->drawStages.pixel.bound->linkageChanged = 0;
  hw_->dirty = {};
  vertex_.linkageChanged = 1;
  vertex_.refreshStateBlock = 1;
  vertex_.stateBlockId = 31;
  for (int32_t& e : hw_->attributeElements) e = 7;
  hwFinalizeShaderStages(hw_);
  // The fixture's shader was never compiled: no variant to select, and
  // every attribute is its own element.
  EXPECT_EQ(std::vector<int32_t>(hw_->attributeElements, hw_->attributeElements + 17),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1}));
  EXPECT_EQ(hw_->drawStages.vertex.stateBlockId, 31u);
  EXPECT_EQ(hw_->dirty.vertexStageDirty, 0xDu);
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0u);
  hwFinalizeShaderStages(hw_);
}

// A relinked stage lays the context register block out again with the
// interpolator slots of the bound programs: the position in slot 0, the
// colour output (register 1) in slot 1 for the pixel program's colour.
TEST_F(HwDrawStagesTest, ARelinkedStageWritesTheSlotsIntoTheContextBlock) {
  auto* vs = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
  auto* ps = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
  vs->version = 0xFFFE0200;
  ps->version = 0xFFFF0200;
  ScMapEntry position = {}, colour = {}, input = {};
  for (uint16_t k = 0; k < 4; ++k) {
    position.component[k] = {kScComponentUsed, 0, 0, -1, -1, k};
    colour.component[k] = {kScComponentUsed, 0, 10, -1, -1, 4 + k};
    input.component[k] = {kScComponentUsed, 0, 10, -1, -1, k};
  }
  vs->outputMap.entries[0] = &position;
  vs->outputMap.entries[3] = &colour;
  vs->outputMap.header.presence = 0x9;
  ps->inputMap.entries[0] = &input;
  ps->inputMap.header.presence = 0x1;
  vertex_.compileState = vs;
  pixel_.compileState = ps;
  hwBindShaderStages(hw_, gc_);
  const auto words = [&] { return reinterpret_cast<const uint32_t*>(hw_->contextRegisterBlock + 80); };
  // Newly bound shaders are finalised, and so relinked, at their first draw;
  // a later change of one stage's linkage relinks again.
  hwFinalizeShaderStages(hw_);
  EXPECT_EQ(words()[61], 0xA7262524u);
  std::memset(hw_->contextRegisterBlock + 80, 0, 4 * 62);
  pixel_.linkageChanged = 1;
  hwFinalizeShaderStages(hw_);
  EXPECT_EQ(words()[1], 0x0100u);
  EXPECT_EQ(words()[10], 0x200000u);
  EXPECT_EQ(words()[60], 0x23222120u);
  EXPECT_EQ(words()[61], 0xA7262524u);
  EXPECT_EQ(words()[98], 1u);
  vertex_.compileState = pixel_.compileState = nullptr;
  std::free(vs);
  std::free(ps);
}

TEST_F(HwDrawStagesTest, FinalisationReadsTheCurrentPointSizeFogAndTheStagesConstants) {
  gc_->pointSize = 3.5f;
  gc_->fogStart = 2.0f;
  gc_->fogEnd = 40.0f;
  gc_->fogDensity = 0.25f;
  const float vertexC1[4] = {1.5f, -2.0f, 0.5f, 8.0f}, pixelC1[4] = {0.125f, 4.0f, -1.0f, 2.0f};
  std::memcpy(hw_->vertexConstantFile[1], vertexC1, sizeof vertexC1);
  std::memcpy(hw_->pixelConstantFile[1], pixelC1, sizeof pixelC1);
  const struct {
    uint32_t stage;
    const float* c1;
  } cases[] = {{0, vertexC1}, {1, vertexC1}, {2, pixelC1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    hwKeepFinalizeState(hw_, gc_, c.stage);
    const ScFinalizeContext& fc = hw_->finalizeContext;
    ASSERT_NE(fc.pointSize, nullptr);
    EXPECT_EQ(*fc.pointSize, 3.5f);
    EXPECT_EQ(*fc.fogStart, 2.0f);
    EXPECT_EQ(*fc.fogEnd, 40.0f);
    EXPECT_EQ(*fc.fogDensity, 0.25f);
    EXPECT_EQ(fc.constantsIndirect, nullptr);
    EXPECT_EQ(std::vector<float>(fc.constants + 4, fc.constants + 8), std::vector<float>(c.c1, c.c1 + 4));
  }
  // Later values are read through the pointers.
  gc_->pointSize = 6.0f;
  EXPECT_EQ(*hw_->finalizeContext.pointSize, 6.0f);
}

}  // namespace
}  // namespace zticd
