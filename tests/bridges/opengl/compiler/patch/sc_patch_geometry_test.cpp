// The generated pass-through geometry program for adjacency primitives:
// its maps from the vertex program's outputs and its words for literal
// primitive layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/patch/sc_final_assembly.h"
#include "compiler/patch/sc_patch_geometry.h"
#include "bridges/opengl/compiler/sc_patch_fixture.h"

namespace zticd {
namespace {

constexpr uint64_t kWait5 = 0x003E007800000005;
constexpr uint64_t kEmit = 0x0020000000000000;
constexpr uint64_t kCut = 0x0020000000000001;
constexpr uint64_t kEnd = 0x003E004800000000;

// An empty geometry program (its end word) under a vertex program whose
// outputs are the entries each case names.
class ScPatchGeometry : public ScPatchFixture {
 protected:
  void SetUp() override {
    state.options = &host.options;
    state.version = 0xFFFD0400;
    state.kind = 0xFFFD;
    state.result = &compiled;
    state.compiledWords = 1;
    state.inputMultiplier = 1;
    state.endCodeIndex = 0;
    state.functionCount = 1;
    state.stageFlags = 0x8;
    void* block = nullptr;
    ASSERT_EQ(host.options.allocate(8, kScHostTag, &block), 0u);
    *static_cast<uint64_t*>(block) = kEnd;
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = 8;
    // The compiled geometry output map names an entry the vertex program
    // does not write.
    auto* out = reinterpret_cast<ScOutputMap*>(compiled.mapCopies + 8);
    out->header.presence = 0x2;
    out->entries[1] = record(10);
    state.outputMap = *out;
    fc.stages[1] = {applied, lookup};
    fc.entry = &variant;
    fc.vertexStage = &vertex;
  }
  void TearDown() override { releaseAll({}, {8}); }
  ScMapEntry* record(uint32_t usage) {
    auto* e = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    for (uint32_t c = 0; c < 4; ++c) e->component[c] = {kScComponentUsed, 0, usage, -1, -1, 40 + int32_t(c)};
    return e;
  }
  void vertexWrites(uint32_t entries) {
    for (uint32_t e = 0; e < entries; ++e) {
      // Position, then coordinate sets 0, 1, ...
      ScMapEntry* r = record(e == 0 ? 0 : 5);
      for (ScMapComponent& c : r->component) c.flags = static_cast<uint16_t>(c.flags | (e > 0 ? e - 1 : 0) << 10);
      vertex.outputMap.entries[e + (e > 0)] = r;
      vertex.outputMap.header.presence |= uint64_t{1} << (e + (e > 0));
    }
  }
};

TEST_F(ScPatchGeometry, TrianglesWithAdjacencyEmitVertices02And4) {
  vertexWrites(3);  // entries 0, 2 and 3
  const std::vector<uint64_t> expected = {
      kEmit,
      0x1E27001500000208, 0x1E27009500000209, 0x1E2701150000020A, kWait5, kEmit,
      0x1E27001500000210, 0x1E27009500000211, 0x1E27011500000212, kWait5, kEmit,
      kCut, kEnd};
  EXPECT_EQ(assemble(0x2), expected);
  EXPECT_EQ(variant.inputRegisterCount, 1u);
  EXPECT_EQ(variant.tempRegisterCount, 6u);
  // Both maps hold the vertex outputs at registers 0, 1, 2; the entry the
  // vertex program does not write is no longer valid.
  auto* out = reinterpret_cast<ScOutputMap*>(variant.mapCopies + 8);
  EXPECT_EQ(out->header.presence, 0xFu);
  EXPECT_EQ(out->header.componentCount, 3u);
  EXPECT_EQ(out->header.roundedComponentCount, 4u);
  EXPECT_EQ(out->entries[1]->component[0].flags & kScComponentUsed, 0);
  const uint32_t entries[3] = {0, 2, 3};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(out->entries[entries[k]]->component[3].link, int32_t(k));
    EXPECT_EQ(out->entries[entries[k]]->component[3].usage, k == 0 ? 0u : 5u);
    ASSERT_NE(state.inputMap.entries[entries[k]], nullptr);
    EXPECT_EQ(state.inputMap.entries[entries[k]]->component[0].link, int32_t(k));
  }
  EXPECT_EQ(state.inputMap.header.presence, 0xDu);
}

TEST_F(ScPatchGeometry, LinesWithAdjacencyEmitVertices1And2) {
  vertexWrites(3);
  state.geometryInfo = 6u << 22;
  const std::vector<uint64_t> expected = {
      0x1E27001500000204, 0x1E27009500000205, 0x1E27011500000206, kWait5, kEmit,
      0x1E27001500000208, 0x1E27009500000209, 0x1E2701150000020A, kWait5, kEmit,
      kCut, kEnd};
  EXPECT_EQ(assemble(0x2), expected);
  EXPECT_EQ(variant.tempRegisterCount, 4u);
}

TEST_F(ScPatchGeometry, RegistersOfVertex4From64OnTakeTheWideSourceForm) {
  vertexWrites(13);  // P = 16: vertex 4 starts at register 64
  const std::vector<uint64_t> code = assemble(0x2);
  ASSERT_EQ(code.size(), 1u + 13 + 2 + 13 + 2 + 1 + 1);
  EXPECT_EQ(code[1], 0x1E27001500000220u) << "vertex 2 from register 32";
  EXPECT_EQ(code[13], 0x1E2706150000022Cu);
  EXPECT_EQ(code[16], 0x1E27001580000240u);
  EXPECT_EQ(code[28], 0x1E2706158000024Cu);
  EXPECT_EQ(variant.tempRegisterCount, 24u) << "(6 x 16 + 3) / 4";
}

TEST_F(ScPatchGeometry, MarkedCoordinatesOfVertices1And2FollowVertex0) {
  // Position and texture-coordinate set 0, P = 4; components 0 and 1 of
  // set 0 marked.
  vertexWrites(2);
  state.stageFlags = 0;
  applied[3] = 0x3;
  const std::vector<uint64_t> code = assemble(0x1);
  ASSERT_EQ(code.size(), 45u + 2 + 4 + 4 + 1 + 1);
  EXPECT_EQ(code[0], 0x0627061000F00201u) << "vertex 0's coordinate, scratch above the 12 input registers";
  EXPECT_EQ(code[1], 0x003E007800000000u) << "waits keep their mask bits";
  EXPECT_EQ(code[2], 0x0627069000F00205u) << "vertex 1's coordinate";
  EXPECT_EQ(code[23], 0x062700950000020Cu) << "the result back into vertex 0's register";
  EXPECT_EQ(code[24], 0x0627069000F00209u) << "the copy for vertex 2";
  EXPECT_EQ(code[44], 0x0611048000F83A0Du);
  const std::vector<uint64_t> passThrough = {kWait5, kEmit, 0x1E27001500000204, 0x1E27009500000205, kWait5, kEmit,
                                             0x1E27001500000208, 0x1E27009500000209, kWait5, kEmit, kCut, kEnd};
  EXPECT_TRUE(std::equal(passThrough.begin(), passThrough.end(), code.begin() + 45));
  EXPECT_EQ(variant.inputRegisterCount, 3u) << "one register a vertex, three vertices";
  EXPECT_EQ(variant.tempRegisterCount, 4u);
}

TEST_F(ScPatchGeometry, TwoVerticesOrNoMarkedComponentGiveFewerWords) {
  struct Case {
    uint32_t key0, key3, words;
  } cases[] = {
      {0x200, 0x3, 24 + 2 + 4 + 1 + 1},  // lines: no copy for vertex 2
      {0x0, 0x30, 2 + 4 + 4 + 1 + 1},    // only set 1 marked: the pass-through alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    TearDown();
    state = ScCompileState{};
    vertex = ScCompileState{};
    compiled = ScCompiledShader{};
    variant = ScCompiledShader{};
    std::memset(applied, 0, sizeof applied);
    SetUp();
    vertexWrites(2);
    state.stageFlags = 0;
    applied[0] = c.key0;
    applied[3] = c.key3;
    EXPECT_EQ(assemble(0x1 | (c.key0 & 0x100 ? 4 : 0)).size(), c.words);
  }
}

TEST_F(ScPatchGeometry, MoreThan60InputRegistersUseTheWideFormWithScratchAt60) {
  vertexWrites(21);  // P = 24: three vertices take 72 registers
  state.stageFlags = 0;
  applied[3] = 0x3;
  const std::vector<uint64_t> code = assemble(0x1);
  // Sets 0 and 12 (index - 12) both fall in key group 0: two blocks.
  ASSERT_EQ(code.size(), 2 * 45u + 2 + 2 * (21 + 2) + 1 + 1);
  EXPECT_EQ(code[0], 0x06271E1000F00201u);
  EXPECT_EQ(code[45], 0x06271E1000F0020Du) << "set 12 in register 13";
  EXPECT_EQ(code[5], 0x06111F0004F8F23Du) << "scratch registers stay at 60-63";
  EXPECT_EQ(code[23], 0x062700950000023Cu) << "from scratch register 60";
  EXPECT_EQ(variant.tempRegisterCount, 16u);
}

TEST_F(ScPatchGeometry, SixtyInputRegistersKeepTheNarrowFormWithScratchAfterTheVertices) {
  vertexWrites(17);  // P = 20: three vertices take 60 registers
  state.stageFlags = 0;
  applied[3] = 0x3;
  const std::vector<uint64_t> code = assemble(0x1);
  ASSERT_EQ(code.size(), 2 * 45u + 2 + 2 * (17 + 2) + 1 + 1);
  // The narrow form's words relocated by 60: its scratch register 0 is
  // register 60, which the literal 1.0 writes as in the wide form (the
  // literal's value has bit 28 set, which is no indexed read: it stayed in
  // register 0, the first input vertex's); the wide form would read
  // 0x06110A8000F8FA3C at word 22.
  EXPECT_EQ(code[10], 0x1E3F1E403F800000u);
  EXPECT_EQ(code[22], 0x06110A8000F8FA3Du);
  EXPECT_EQ(code[32], 0x1E3F1E403F800000u) << "vertex 2's copy";
  EXPECT_EQ(code[44], 0x0611148000F8FA3Du);
  EXPECT_EQ(variant.tempRegisterCount, 16u);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// A geometry program of its own: three moves and emissions, the position
// output at registers 40-43 and 16 temporaries.
// The continuity program needs the assembly's scratch area and the
// geometry stage's lookup key; without either it is refused and writes
// nothing.
TEST_F(ScPatchGeometry, WithoutScratchOrLookupKeyTheContinuityProgramIsRefused) {
  vertexWrites(2);
  applied[3] = lookup[3] = 0x3;
  uint64_t scratch[8] = {};
  const struct {
    uint64_t* scratch;
    bool key;
  } cases[] = {{nullptr, true}, {scratch, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ScPatchContext p{};
    p.scratch = c.scratch;
    p.budget = 4;
    fc.stages[1].lookupKey = c.key ? lookup : nullptr;
    EXPECT_EQ(scEmitTexCoordGeometryProgram(&fc, &state, &p, 0), static_cast<int32_t>(0x80004005));
    EXPECT_EQ(p.words, 0u);
    for (uint64_t w : scratch) EXPECT_EQ(w, 0u);
  }
  fc.stages[1].lookupKey = lookup;
}

class ScGeometryClipDistances : public ScPatchGeometry {
 protected:
  void SetUp() override {
    ScPatchGeometry::SetUp();
    static const uint64_t program[] = {0x1E27001500000204, kEmit, 0x1E27001500000208, kEmit,
                                       0x1E2700150000020C, kEmit, kCut, kEnd};
    host.options.free(compiled.code);
    void* block = nullptr;
    ASSERT_EQ(host.options.allocate(sizeof program, kScHostTag, &block), 0u);
    std::memcpy(block, program, sizeof program);
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = sizeof program;
    state.compiledWords = 8;
    state.stageFlags = 0;
    state.tempComponents = 16;
    state.secondCompileFlags = 0x3;
    auto* out = reinterpret_cast<ScOutputMap*>(compiled.mapCopies + 8);
    out->header.presence = 0x3;
    out->header.componentCount = 8;
    out->entries[0] = record(0);
    state.outputMap = *out;
    applied[0] = 0x100;
  }
};

TEST_F(ScGeometryClipDistances, EveryEmissionCallsTheSubroutineAfterTheEndWord) {
  const std::vector<uint64_t> expected = {
      0x1E27001500000204, 0x02360003F0090140, 0x1E27001500000208, 0x02360002F0090140,
      0x1E2700150000020C, 0x02360001F0090140, kCut, kEnd,
      // G = 16, Q = 17; the position's w from register 40's vector.
      0x1E21089A8003FE28, kWait5, 0x0027088000000211, 0x003E007800000000, 0x1E21081A8003FE28, kWait5,
      0x0011080080084610, 0x003F08C03F800000, kWait5, 0x0011088000084610, kWait5, kEmit, 0x0020001680000000,
      kEnd};
  EXPECT_EQ(assemble(0x4), expected);
  EXPECT_EQ(lookup[0] & 0x100, 0x100u) << "the bit stays in the key copy";
  EXPECT_EQ(variant.clipPlanesPresent, 1u);
  EXPECT_EQ(variant.outputRegisterCount, 4u) << "two outputs more";
  EXPECT_EQ(variant.tempRegisterCount, 6u) << "one temporary more, rounded to even";
  EXPECT_EQ(state.secondCompileFlags, 0x1u);
  EXPECT_EQ(state.patch.clipDistanceRegister, 18u);
  auto* out = reinterpret_cast<ScOutputMap*>(variant.mapCopies + 8);
  EXPECT_EQ(out->header.presence, 0xFu);
  struct Expect {
    uint32_t entry, index;
    int32_t reg;
  } outputs[] = {{2, 0, 16}, {3, 1, 17}};
  for (const Expect& e : outputs) {
    SCOPED_TRACE(e.entry);
    ASSERT_NE(out->entries[e.entry], nullptr);
    const ScMapComponent& c = out->entries[e.entry]->component[0];
    EXPECT_EQ(c.flags, 0x23 | e.index << 10);
    EXPECT_EQ(c.usage, 20u);
    EXPECT_EQ(c.link, e.reg);
    EXPECT_EQ(out->entries[e.entry]->component[1].flags & kScComponentUsed, 0);
  }
}

TEST_F(ScGeometryClipDistances, WithoutRoomForTheSubroutineOrItsOutputsTheVariantFails) {
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  state.patch.budget = 8 + 13;  // one word short
  EXPECT_EQ(scAssembleFinalCode(&fc, &state), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(variant.code, nullptr);
}

}  // namespace
}  // namespace zticd
