// The pixel input linkage: the check against the previous stage's outputs
// for literal keys, and the variant's words after the linkage emitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/patch/sc_final_assembly.h"
#include "compiler/patch/sc_patch_linkage.h"
#include "bridges/opengl/compiler/sc_patch_fixture.h"

namespace zticd {
namespace {

constexpr uint64_t kWait5 = 0x003E007800000005;
// Each literal program closes with this word, since code() takes the last word it is given as the
// end of the program.
constexpr uint64_t kEnd = 0x003E004800000000;
constexpr uint64_t kMultiplyAdd = 0x00010202C0082203;  // r4 = r3 * r8 + r5
constexpr uint64_t kMultiply = 0x0011030080080A01;     // r6 = r1 * r2

// A pixel program reading a colour (entry 0, registers 0-3) and a
// texture coordinate (entry 1, registers 8-11); the vertex program writes
// what each case gives it.
class ScPatchLinkage : public ScPatchFixture {
 protected:
  // The map is copied by value but its entries are pointers, so state.inputMap and
  // compiled.mapCopies share the same two records. A later write through input() is therefore seen
  // from both.
  void SetUp() override {
    state.options = &host.options;
    state.version = 0xFFFF0200;
    state.kind = kScKindPixel;
    state.result = &compiled;
    state.inputMultiplier = 1;
    state.functionCount = 1;
    vertex.outputMap.header.presence = 0;
    fc.stages[2] = {applied, lookup};
    fc.entry = &variant;
    fc.vertexStage = &vertex;
    auto* in = reinterpret_cast<ScInputMap*>(compiled.mapCopies);
    in->header.componentCount = 8;
    in->header.presence = 0x3;
    in->entries[0] = record(10, 0, 0);
    in->entries[1] = record(5, 0, 8);
    state.inputMap = *in;
  }
  void TearDown() override { releaseAll({0}, {sizeof(ScInputMap)}); }
  ScMapEntry* record(uint32_t usage, uint32_t index, int32_t firstRegister) {
    auto* e = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    // The usage index sits in the flags from bit 10 up, so index 2 adds 0x800. Both read positions
    // start at -1, meaning no instruction reads the component until a test sets index0.
    for (uint32_t c = 0; c < 4; ++c)
      e->component[c] = {static_cast<uint16_t>(kScComponentUsed | index << 10), 0, usage, -1, -1,
                         firstRegister + int32_t(c)};
    return e;
  }
  void writes(ScCompileState& stage, uint32_t entry, uint32_t usage, uint32_t index) {
    // Registers follow from the entry number: entry 1 gets registers 4-7 and presence bit 0x2.
    stage.outputMap.entries[entry] = record(usage, index, 4 * int32_t(entry));
    stage.outputMap.header.presence |= uint64_t{1} << entry;
  }
  ScMapComponent& input(uint32_t entry, uint32_t c) { return state.inputMap.entries[entry]->component[c]; }
  // Takes a whole program and needs the end word last: three words give 24 bytes, compiledWords 3
  // and endCodeIndex 2. A failed allocation leaves only this helper, and the calling test runs on.
  void code(const std::vector<uint64_t>& words) {
    void* block = nullptr;
    ASSERT_EQ(host.options.allocate(static_cast<uint32_t>(words.size() * 8), kScHostTag, &block), 0u);
    std::memcpy(block, words.data(), words.size() * 8);
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = static_cast<uint32_t>(words.size() * 8);
    compiled.compileState = &state;
    state.compiledWords = static_cast<uint32_t>(words.size());
    state.endCodeIndex = static_cast<int32_t>(words.size()) - 1;
  }
};

TEST_F(ScPatchLinkage, TheCheckComparesTheReadInputsWithThePreviousStage) {
  struct Case {
    const char* name;
    // The three keys go to words 0, 3 and 4 of the pixel stage's lookup key.
    uint32_t version, chip, key0, key3, key4;
    int32_t colourWritten;    // usage-10 index the vertex program writes, or -1
    bool texCoordWritten, geometryColour, coordinateRead;
    uint32_t needed;
  } cases[] = {
      {"the colour is written", 0xFFFF0200, 0x20000, 0, 0, 0, 0, false, false, false, 0},
      {"the colour is not written", 0xFFFF0200, 0x20000, 0, 0, 0, -1, false, false, false, 1},
      {"key bits 6-7 = 01 unlink the colour", 0xFFFF0200, 0x20000, 0x40, 0, 0, 0, false, false, false, 1},
      {"key bits 6-7 = 11 do not", 0xFFFF0200, 0x20000, 0xC0, 0, 0, 0, false, false, false, 0},
      {"key bit 0 unlinks every input", 0xFFFF0200, 0x20000, 0x1, 0, 0, 0, false, false, false, 1},
      {"colour 2 stands in on chip 0x40000", 0xFFFF0200, 0x40000, 0, 0, 0, 2, false, false, false, 0},
      {"... and on no other chip", 0xFFFF0200, 0x20000, 0, 0, 0, 2, false, false, false, 1},
      {"the geometry stage is the previous one", 0xFFFF0200, 0x20000, 0, 0, 0, -1, false, true, false, 0},
      {"an unwritten coordinate that is read", 0xFFFF0200, 0x20000, 0, 0, 0, 0, false, false, true, 1},
      {"the coordinate written", 0xFFFF0200, 0x20000, 0, 0, 0, 0, true, false, true, 0},
      {"model 1.3 projects set 0 by w", 0xFFFF0103, 0x20000, 0, 0x4, 0x1, 0, true, false, true, 1},
      {"model 1.4 does not", 0xFFFF0104, 0x20000, 0, 0x4, 0x1, 0, true, false, true, 0},
      {"model 1.3 without the set in word 4", 0xFFFF0103, 0x20000, 0, 0x4, 0x2, 0, true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each pass first releases the previous setup.
    // Clearing the structs before that would lose the pointers they hold; the last pass is left to
    // the framework's own TearDown.
    TearDown();
    state = ScCompileState{};
    vertex = ScCompileState{};
    geometry = ScCompileState{};
    compiled = ScCompiledShader{};
    variant = ScCompiledShader{};
    SetUp();
    // fc is not cleared between passes, so the geometry stage set by one case would otherwise
    // still count as the previous stage in the next.
    fc.geometryStage = nullptr;
    // This has to follow SetUp, which puts version 0xFFFF0200 back.
    state.version = c.version;
    host.options.chipType = c.chip;
    lookup[0] = c.key0;
    lookup[3] = c.key3;
    lookup[4] = c.key4;
    // The vertex program writes the colour in entry 1 while the pixel program reads it in entry 0,
    // so a match has to come from usage and index, not from the entry number.
    if (c.colourWritten >= 0) writes(vertex, 1, 10, static_cast<uint32_t>(c.colourWritten));
    if (c.texCoordWritten) writes(vertex, 2, 5, 0);
    if (c.geometryColour) {
      writes(geometry, 1, 10, 0);
      fc.geometryStage = &geometry;
    }
    input(0, 0).index0 = 3;  // the colour's red is read by instruction 3
    // Without these reads the coordinate does not count: the first case leaves it unwritten and
    // still expects 0.
    if (c.coordinateRead)
      for (uint32_t i = 0; i < 4; ++i) input(1, i).index0 = static_cast<int16_t>(4 + i);
    EXPECT_EQ(scNeedsInputLinkage(&fc, &state), c.needed);
  }
}

TEST_F(ScPatchLinkage, ReadsOfAnUnwrittenColourBecomeAnAddAndAMove) {
  // The multiply-add with unit bits 22-23 = 3 and its bit 28 set.
  code({kMultiplyAdd | 0x10C00000, kMultiply, kEnd});
  // Red is read by word 0, the multiply-add, and green by word 1, the multiply. Blue and alpha
  // stay unread.
  input(0, 0).index0 = 0;
  input(0, 1).index0 = 1;
  writes(vertex, 2, 5, 0);  // the coordinate is written, the colour not
  // Register 6 is the destination of kMultiply. Index 9 lies outside the three-word program, so
  // the 0 expected after assembly cannot be the starting value carried over.
  state.trackedRegister = 6;
  state.trackedIndex = 9;
  // Both words are replaced in place, so the length stays three and the end word keeps its index.
  const std::vector<uint64_t> expected = {0x0011020004881603, 0x0027031500080A01, kEnd};
  EXPECT_EQ(assemble(0x2), expected);
  EXPECT_EQ(state.patch.trackedIndex, 0u) << "the move writes the tracked register";
  // The variant holds its own copy of a changed record. Clearing the linked bit in the shared one
  // would alter the compiled program for its other variants too.
  auto* in = reinterpret_cast<ScInputMap*>(variant.mapCopies);
  EXPECT_EQ(in->entries[0]->component[0].needed & kScInputLinked, 0);
  EXPECT_EQ(in->entries[0]->component[2].needed & kScInputLinked, kScInputLinked) << "unread: nothing to simplify";
  EXPECT_EQ(in->entries[1]->component[0].needed & kScInputLinked, kScInputLinked);
  EXPECT_EQ(reinterpret_cast<ScInputMap*>(compiled.mapCopies)->entries[0]->component[0].needed, 0)
      << "the compiled program's records stay";
}

TEST_F(ScPatchLinkage, ProjectedCoordinatesOfModel13AreDividedInAPrologue) {
  struct Case {
    uint32_t optionsC;
    std::vector<uint64_t> prologue;
  } cases[] = {
      {0,
       {0x002705800000020B, kWait5, 0x0011040080082E08, 0x0011048080082E09, 0x0011050080082E0A, 0x002705800000020B,
        kWait5}},
      {0x100,
       {0x002705800000020B, 0x003E007800000000, kWait5, 0x0011040080082E08, 0x0011048080082E09, 0x0011050080082E0A,
        0x002705800000020B, 0x003E007800000000, kWait5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsC);
    TearDown();
    state = ScCompileState{};
    vertex = ScCompileState{};
    compiled = ScCompiledShader{};
    variant = ScCompiledShader{};
    SetUp();
    code({kMultiply, kEnd});
    state.version = 0xFFFF0103;
    // The index points into the compiled words, so it has to move with the code: the 7-word
    // prologue takes it from 1 to 8, the 9-word one to 10.
    state.trackedIndex = 1;
    host.options.optionsC = c.optionsC;
    // Both inputs are written by the vertex program, so no read is simplified and the multiply
    // must come through unchanged behind the prologue.
    writes(vertex, 1, 10, 0);
    writes(vertex, 2, 5, 0);
    applied[3] = 0x4;  // set 0 divided by its w
    applied[4] = 0x1;
    std::vector<uint64_t> expected = c.prologue;
    expected.push_back(kMultiply);
    expected.push_back(kEnd);
    EXPECT_EQ(assemble(0x2), expected);
    EXPECT_EQ(state.patch.trackedIndex, 1u + c.prologue.size());
    auto* in = reinterpret_cast<ScInputMap*>(variant.mapCopies);
    // Only x, y and z are marked as projected; w is the divisor and keeps its flag clear.
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(in->entries[1]->component[i].needed & kScInputProjected, i < 3 ? kScInputProjected : 0) << i;
  }
}

}  // namespace
}  // namespace zticd
