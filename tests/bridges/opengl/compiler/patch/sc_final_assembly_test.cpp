// Feature selection for literal state keys, final assembly of a variant
// and the jump and state fixups that follow moved code.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_final_assembly.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "compiler/patch/sc_patch_geometry.h"
#include "compiler/patch/sc_patch_linkage.h"
#include "compiler/patch/sc_patch_vertex.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// The assembler's two failures as signed 32-bit results, the way scAssembleFinalCode returns them:
// E_OUTOFMEMORY when the host refuses an allocation, E_FAIL when a patch emitter gives up.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

// Three words of a program and its end word.
const std::vector<uint64_t> kBody = {0x0011028000081203, 0x0027011500000207, 0x003F04C03F800000, 0x003E004800000000};

// A program as the compiler leaves it: the compile state, its output entry
// with the code and the register maps, and the finalisation record a
// context keeps for its stages.
class ScFinalAssembly : public ::testing::Test {
 protected:
  // Gives back what the test and the code under test took from the host. The map records of both
  // shaders go through a set, so a record named by both is returned to the pool once. state.kind
  // must still be the kind of the program being torn down, because it decides where the maps lie
  // in mapCopies.
  void TearDown() override {
    std::set<ScMapEntry*> records;
    for (ScCompiledShader* c : {&compiled, &variant}) {
      auto* in = reinterpret_cast<ScInputMap*>(c->mapCopies);
      if (state.kind == kScKindPixel)
        for (ScMapEntry* e : in->entries) records.insert(e);
      for (ScMapEntry* e : outputMap(c)->entries) records.insert(e);
    }
    // Map entries with no record are null and must not reach the pool.
    records.erase(nullptr);
    for (ScMapEntry* e : records) scReturnMapItem(host.mapPool, e);
    // The live check skips a block the code under test has already freed. The relocation list is
    // here because tests allocate it and assembly leaves it alone.
    for (void* b : {static_cast<void*>(compiled.code), static_cast<void*>(variant.code),
                    static_cast<void*>(variant.stateFixups), static_cast<void*>(relocations)})
      if (b && host.live.count(b)) host.options.free(b);
  }
  // Finds the output map inside the packed mapCopies block: behind the whole input map for a pixel
  // program, at offset 0 for a vertex program, at byte 8 for the remaining kind, geometry. Reading
  // it with another kind set would yield entries from the wrong place.
  ScOutputMap* outputMap(ScCompiledShader* c) {
    const uint32_t at = state.kind == kScKindPixel ? sizeof(ScInputMap) : state.kind == kScKindVertex ? 0 : 8;
    return reinterpret_cast<ScOutputMap*>(c->mapCopies + at);
  }
  // Takes a record from the host's pool with all four components in use and consecutive register
  // numbers: firstRegister 4 gives 4, 5, 6 and 7. The caller must hang it in a map of one of the
  // two shaders, since TearDown finds records only there.
  ScMapEntry* record(uint32_t usage, int32_t firstRegister) {
    auto* e = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    for (uint32_t c = 0; c < 4; ++c) e->component[c] = {kScComponentUsed, 0, usage, -1, -1, firstRegister + int32_t(c)};
    return e;
  }
  // Builds by hand what a finished compile leaves behind. Its ASSERT returns from this helper
  // only, so a refused allocation leaves the rest of the setup undone.
  void program(uint32_t version, const std::vector<uint64_t>& words) {
    state.options = &host.options;
    state.version = version;
    state.kind = version >> 16;
    state.result = &compiled;
    state.compiledWords = static_cast<uint32_t>(words.size());
    state.tempComponents = 12;
    state.inputMultiplier = 1;
    // By default the last word is the end word and there is a single function. A test with
    // subroutines overrides both afterwards.
    state.endCodeIndex = static_cast<int32_t>(words.size()) - 1;
    state.functionCount = 1;
    void* block = nullptr;
    // One zeroed word more than the code is allocated, while codeBytes counts the code alone.
    ASSERT_EQ(host.options.allocate(static_cast<uint32_t>(words.size() * 8 + 8), kScHostTag, &block), 0u);
    std::memset(block, 0, words.size() * 8 + 8);
    std::memcpy(block, words.data(), words.size() * 8);
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = static_cast<uint32_t>(words.size() * 8);
    compiled.compileState = &state;
    compiled.outputRegisterCount = 2;
    // Outputs: position in registers 0-3, a colour in 4-7.
    ScOutputMap* out = outputMap(&compiled);
    // Eight components are two registers of four, and presence has one bit for each filled entry:
    // 0x3 for entries 0 and 1.
    out->header.componentCount = 8;
    out->header.presence = 0x3;
    out->entries[0] = record(0, 0);
    out->entries[1] = record(10, 4);
    // This copies the map, not the records: the state and the compiled shader now point at the
    // same ones. That is what lets a test see whether assembly has switched the state to the
    // variant's copies.
    state.outputMap = *out;
    if (state.kind == kScKindPixel) {
      auto* in = reinterpret_cast<ScInputMap*>(compiled.mapCopies);
      in->header.componentCount = 4;
      in->header.presence = 0x1;
      in->entries[0] = record(5, 0);
      state.inputMap = *in;
    }
    // Stage 0 is vertex, 1 geometry and 2 pixel. In each pair the first array is the key as the
    // state asks for it, the second receives the key reduced to what this program needs.
    for (uint32_t i = 0; i < 3; ++i) fc.stages[i] = {applied[i], lookup[i]};
    fc.entry = &variant;
    fc.clipPlanes = &planeTable;
  }
  // A new program of the kind, everything of the last one given back.
  void fresh(uint32_t version) {
    // Must come first: it needs the old kind and pointers. Clearing the structures afterwards
    // keeps the next TearDown from returning the same records again. Host options, planes and the
    // lookup arrays are not reset, so a case has to set the options it depends on.
    TearDown();
    state = ScCompileState{};
    compiled = ScCompiledShader{};
    variant = ScCompiledShader{};
    relocations = nullptr;
    std::memset(applied, 0, sizeof applied);
    program(version, kBody);
  }
  // The variant's key as the shader-object code copies it before assembly.
  void copyKey(uint32_t stage, uint32_t words) { std::memcpy(variant.key, lookup[stage], words * 4); }
  // The tests compare this count before and after a call to show that nothing stayed allocated.
  uint32_t liveBlocks() const { return static_cast<uint32_t>(host.live.size()); }

  ScTestHost host;
  ScCompileState state{};
  ScCompiledShader compiled{};
  ScCompiledShader variant{};
  ScFinalizeContext fc{};
  uint32_t applied[3][37] = {};
  uint32_t lookup[3][37] = {};
  uint32_t planes[30] = {};
  // The finalisation record wants the address of a pointer to the coefficients, so the pointer
  // needs storage that lives as long as the fixture.
  const uint32_t* planeTable = planes;
  ScBranchRelocation* relocations = nullptr;
};


// Each row gives a key and the outcome of scComputeFinalSize. The budget is the 4 compiled words
// plus the room of each selected slot: 14 for a clip plane (18), 6 for the point size (10). In the
// first row key 0x103 asks for planes 0 and 1 with the clip enable 0x100. Plane 1 has no usable
// coefficient, so its bit is dropped, which leaves key 0x101 and mask 0x1.
TEST_F(ScFinalAssembly, VertexKeysSelectTheirSlotsBudgetAndFixups) {
  struct Case {
    const char* name;
    uint32_t version, chip, specialFlags;
    std::vector<std::pair<uint32_t, uint32_t>> key;  // word, value
    uint32_t answer, mask, budget, fixups, word0;
  } cases[] = {
      {"planes 0 and 1 on, only plane 0 has coefficients", 0xFFFE0200, 0x20000, 0, {{0, 0x103}}, 1, 0x1, 18, 1, 0x101},
      {"planes without the clip enable", 0xFFFE0200, 0x20000, 0, {{0, 0x3}}, 0, 0, 0, 0, 0x0},
      {"a plane with only its distance", 0xFFFE0200, 0x20000, 0, {{0, 0x104}}, 1, 0x4, 18, 1, 0x104},
      {"point size", 0xFFFE0200, 0x20000, 0, {{0, 0x40}}, 1, 0x40, 10, 1, 0x40},
      {"point size the program writes", 0xFFFE0200, 0x20000, 0x4, {{0, 0x40}}, 0, 0, 0, 0, 0x0},
      {"the GL point size in place of the one the program writes", 0xFFFE0200, 0x20000, 0x4, {{0, 0x1040}}, 1, 0x40,
       10, 1, 0x1040},
      {"... at model 4 on chip 0x40000", 0xFFFE0400, 0x40000, 0x4, {{0, 0x1040}}, 1, 0x40, 10, 1, 0x1040},
      {"... without points: neither bit kept", 0xFFFE0200, 0x20000, 0x4, {{0, 0x1000}}, 0, 0, 0, 0, 0x0},
      {"... for a program that writes none: the plain point size", 0xFFFE0200, 0x20000, 0, {{0, 0x1040}}, 1, 0x40, 10,
       1, 0x40},
      {"point size at model 4 off chip 0x40000", 0xFFFE0400, 0x20000, 0, {{0, 0x40}}, 0, 0, 0, 0, 0x0},
      {"model 4 planes on 0x40000 with a clip vertex", 0xFFFE0400, 0x40000, 0x10, {{0, 0x101}}, 1, 0x1, 18, 1, 0x101},
      {"... unless clipping against position", 0xFFFE0400, 0x40000, 0x10, {{0, 0x301}}, 0, 0, 0, 0, 0x200},
      {"depth adjustment and position move", 0xFFFE0200, 0x20000, 0, {{0, 0xC00}}, 1, 0x2400, 14, 0, 0xC00},
      {"attribute conversion", 0xFFFE0200, 0x20000, 0, {{26, 7}}, 1, 0x4000, 24, 0, 0x0},
      {"slot-7 state without a linked state", 0xFFFE0200, 0x20000, 0, {{0, 0x80}, {1, 5}, {2, 0x76543210}}, 0, 0,
       0, 0, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(c.version);
    host.options.chipType = c.chip;
    state.special.flags = c.specialFlags;
    // The coefficients are raw float bits. The value -0.0 is not zero as an integer, so this setup
    // tells a real test for zero from a comparison of the bits.
    planes[1] = 0x3F800000;  // plane 0: a = 1.0; plane 1 all zero
    planes[6] = 0x80000000;  // plane 1: b = -0.0 is no coefficient
    planes[14] = 0x40000000; // plane 2: d = 2.0
    for (auto [w, v] : c.key) applied[0][w] = v;
    // Answer 0 means that no slot was selected and the compiled program can serve as it is. The
    // reduced key is written in that case too, which is why word 0 is checked for every row.
    EXPECT_EQ(scComputeFinalSize(&fc, &state), c.answer);
    EXPECT_EQ(lookup[0][0], c.word0);
    // The last row sets words 1 and 2. Without a linked state they have no effect on the code and
    // must vanish from the key, or equal programs would get different keys.
    EXPECT_EQ(lookup[0][1] | lookup[0][2], 0u);
    if (c.answer) {
      EXPECT_EQ(state.patch.featureMask, c.mask);
      EXPECT_EQ(state.patch.budget, c.budget);
      EXPECT_EQ(state.patch.fixupCount, c.fixups);
    }
  }
}

// Two words are reduced by different rules. The decode word is masked with the units in use: 0xF
// and 0x6 give 0x6. The code-copy word is kept whole or dropped whole, depending on whether it
// shares a unit with the sampled ones: 0x3 and 0x4 share none, so it becomes 0.
TEST_F(ScFinalAssembly, VertexUnitWordsAreReducedToTheUnitsInUse) {
  program(0xFFFE0200, kBody);
  state.encode.sampleCount = 3;
  state.unitsInUse[0] = 0x6;
  state.encode.usedUnits[0] = 0x4;
  state.compileFlags = 0x80000;
  applied[0][7] = 0xF;     // gamma decode of units 0-3
  applied[0][11] = 0x3;    // code copy of units 0-1: none sampled
  EXPECT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(lookup[0][7], 0x6u);
  EXPECT_EQ(lookup[0][11], 0u);
  EXPECT_EQ(state.patch.featureMask, 0x1000u);
  EXPECT_EQ(state.patch.budget, 4u + 30);
  // Unit 0 is not sampled, yet its bit survives: 0x5 shares unit 2 with 0x4, which keeps the whole
  // word. The copy adds slot bit 0x200 and 3 words for the three samples.
  applied[0][11] = 0x5;    // unit 2 is sampled: the applied words stay
  EXPECT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(lookup[0][11], 0x5u);
  EXPECT_EQ(state.patch.featureMask, 0x1200u);
  EXPECT_EQ(state.patch.budget, 4u + 30 + 3);
}

// A pixel program gets the input linkage, mask bit 0x2, even for an empty key, so the answer is 1
// in every row and the base budget is 4 + 99 = 103. Other slots add to that: the forced output
// block brings it to 264, a difference of 161. Replication is the exception. It selects its own
// bit alone, and its 72 words do not include the linkage.
TEST_F(ScFinalAssembly, PixelKeysSelectTheirSlotsAndTheInputLinkage) {
  struct Case {
    const char* name;
    uint32_t optionFlags, chip;
    std::vector<std::pair<uint32_t, uint32_t>> key;
    uint32_t mask, budget, fixups, word0;
  } cases[] = {
      // S = 2 samples, I = 1 input, 4 compiled words.
      {"nothing but the linkage", 0, 0x20000, {}, 0x2, 103, 0, 0x0},
      {"the linkage check of option bit 0 finds work", 0x1, 0x20000, {}, 0x2, 103, 0, 0x0},
      {"output block without force", 0, 0x20000, {{0, 0x1A}}, 0x2, 103, 0, 0x0},
      {"output block forced", 0, 0x20000, {{0, 0x1E}}, 0x3, 264, 0, 0x1E},
      {"output block on 0x40000", 0, 0x40000, {{0, 0x2}}, 0x3, 264, 0, 0x2},
      {"discards", 0, 0x20000, {{0, 0x60020}}, 0x6A, 142, 0, 0x60020},
      {"per-unit sequence", 0, 0x20000, {{0, 0x300}}, 0x12, 158, 3, 0x300},
      {"per-unit bits without the enable", 0, 0x20000, {{0, 0x1FE00}}, 0x2, 103, 0, 0x0},
      {"two-value prologue", 0, 0x20000, {{0, 0x80000}}, 0x102, 124, 1, 0x80000},
      {"position-derived input", 0, 0x20000, {{0, 0x100000}}, 0x10002, 126, 1, 0x100000},
      {"fog with option bit 2", 0x4, 0x20000, {{0, 0x31100000}}, 0x100002, 103, 1, 0x31100000},
      // Bit 24 still holds the position-derived input back when the fog bits
      // are cleared later.
      {"fog without option bit 2", 0, 0x20000, {{0, 0x31100000}}, 0x2, 103, 0, 0x100000},
      {"gamma encode and compare", 0, 0x20000, {{0, 0xC00000}}, 0x402002, 137, 0, 0xC00000},
      {"output conversion", 0, 0x20000, {{32, 0x1}}, 0x80002, 133, 0, 0x0},
      {"conversion word without its low byte", 0, 0x20000, {{32, 0x100}}, 0x2, 103, 0, 0x0},
      {"sample bit 55", 0x2, 0x20000, {{0, 0x1}}, 0x200002, 103, 0, 0x1},
      {"replication replaces everything", 0x1, 0x20000, {{0, 0x40000020}}, 0x1000000, 72, 0, 0x40000020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(0xFFFF0200);
    state.encode.sampleCount = 2;
    state.inputRecordCount = 1;
    // The options keep these flags in eight bits, so only values up to 0xFF can be given in a row.
    host.options.flags = static_cast<uint8_t>(c.optionFlags);
    host.options.chipType = c.chip;
    for (auto [w, v] : c.key) applied[2][w] = v;
    // The coordinate input is read by instruction 1 and no stage writes it.
    state.inputMap.entries[0]->component[0].index0 = 1;
    ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
    EXPECT_EQ(state.patch.featureMask, c.mask);
    EXPECT_EQ(state.patch.budget, c.budget);
    EXPECT_EQ(state.patch.fixupCount, c.fixups);
    EXPECT_EQ(lookup[2][0], c.word0);
  }
}

// The rows come in pairs, one where a slot is selected and one where a chip, option or switch
// holds it back. The same resource rewrite appears for all three kinds at 20 words: 123 - 103 for
// pixel, 24 - 4 for vertex and geometry. Its mask bit differs, 0x400, 0x100 and 0x10, because each
// kind numbers its slots separately.
TEST_F(ScFinalAssembly, ChipModelAndOptionWordsGateTheirSlots) {
  struct Case {
    const char* name;
    uint32_t version, chip, optionsC, coordinateSwitch;
    std::vector<std::pair<uint32_t, uint32_t>> key;
    uint32_t answer, mask, budget;
  } cases[] = {
      // S = 2, I = 1, R = 2, unit 0 in use, 4 compiled words.
      {"model 4 output block", 0xFFFF0400, 0x20000, 0, 0, {{0, 0x2}}, 1, 0x3, 336},
      {"signed expansion", 0xFFFF0200, 0x20000, 0x30300, 0, {{7, 0x1}}, 1, 0x202, 117},
      {"signed expansion without its option", 0xFFFF0200, 0x20000, 0x3000000, 0, {{7, 0x1}}, 1, 0x2, 103},
      {"gamma decode words are no resource set", 0xFFFF0200, 0xA0000, 0x300, 0, {{20, 0x1}}, 1, 0x20002, 178},
      {"resource rewrite", 0xFFFF0200, 0xA0000, 0x300, 0, {{17, 0x1}}, 1, 0x402, 123},
      {"resource rewrite before 0xA0000", 0xFFFF0200, 0x90001, 0x300, 0, {{17, 0x1}}, 1, 0x2, 103},
      {"alpha 1.0", 0xFFFF0200, 0xA0000, 0x300, 0, {{24, 0x1}}, 1, 0x1002, 105},
      {"alpha 1.0 on another chip", 0xFFFF0200, 0xA0001, 0x300, 0, {{24, 0x1}}, 1, 0x2, 103},
      {"coordinate sequence", 0xFFFF0200, 0xA0000, 0, 1, {{28, 0x1}}, 1, 0x800002, 125},
      {"coordinate sequence without its switch", 0xFFFF0200, 0xA0000, 0, 0, {{28, 0x1}}, 1, 0x2, 103},
      {"coordinate words are no alpha set", 0xFFFF0200, 0xA0000, 0x300, 0, {{28, 0x1}}, 1, 0x2, 103},
      {"geometry resource rewrite", 0xFFFD0400, 0xA0000, 0x300, 0, {{9, 0x1}}, 1, 0x10, 24},
      {"geometry resource rewrite before 0xA0000", 0xFFFD0400, 0x90000, 0x300, 0, {{9, 0x1}}, 0, 0, 0},
      {"vertex resource rewrite", 0xFFFE0200, 0xA0000, 0x300, 0, {{6, 0x1}}, 1, 0x100, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(c.version);
    state.encode.sampleCount = 2;
    state.inputRecordCount = 1;
    state.resourceCount = 2;
    state.unitsInUse[0] = 0x1;
    state.coordinateSwitch = c.coordinateSwitch;
    host.options.chipType = c.chip;
    host.options.optionsC = c.optionsC;
    const uint32_t stage = (c.version >> 16) == 0xFFFF ? 2 : (c.version >> 16) == 0xFFFE ? 0 : 1;
    for (auto [w, v] : c.key) applied[stage][w] = v;
    EXPECT_EQ(scComputeFinalSize(&fc, &state), c.answer);
    // With answer 0 the mask and budget in the row are placeholders and are not compared.
    if (!c.answer) continue;
    EXPECT_EQ(state.patch.featureMask, c.mask);
    EXPECT_EQ(state.patch.budget, c.budget);
  }
}

// Gates that come from the compile and not from the chip. The copy needs compile flag 0x80000 and
// at least one sampled unit in its word: 0x3 passes whole because unit 0 is sampled, 0x2 is
// cleared. The input modifiers need bit 0x40 of the second flag word. A refused request also
// leaves the reduced key.
TEST_F(ScFinalAssembly, CompileFlagsGateTheCodeCopyAndTheInputModifiers) {
  struct Case {
    const char* name;
    uint32_t compileFlags, secondFlags;
    std::vector<std::pair<uint32_t, uint32_t>> key;
    uint32_t mask, budget, word0, word12;
  } cases[] = {
      // S = 2, I = 1, unit 0 sampled, 4 compiled words.
      {"code copy", 0x80000, 0, {{12, 0x3}}, 0x802, 105, 0, 0x3},
      {"code copy of units not sampled", 0x80000, 0, {{12, 0x2}}, 0x2, 103, 0, 0},
      {"code copy without the switch", 0, 0, {{12, 0x1}}, 0x2, 103, 0, 0},
      {"input modifiers", 0, 0x40, {{0, 0x200000}}, 0x8002, 105, 0x200000, 0},
      {"input modifiers without their flag", 0, 0, {{0, 0x200000}}, 0x2, 103, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(0xFFFF0200);
    state.encode.sampleCount = 2;
    state.inputRecordCount = 1;
    state.encode.usedUnits[0] = 0x1;
    state.compileFlags = c.compileFlags;
    state.secondCompileFlags = c.secondFlags;
    for (auto [w, v] : c.key) applied[2][w] = v;
    ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
    EXPECT_EQ(state.patch.featureMask, c.mask);
    EXPECT_EQ(state.patch.budget, c.budget);
    EXPECT_EQ(lookup[2][0], c.word0);
    EXPECT_EQ(lookup[2][12], c.word12);
  }
}

// Assembly itself clears the register shift and its base, so they are seeded with 8 and 4 first.
// An origin of 13 keeps them, which shows that the test is for 14 exactly.
TEST_F(ScFinalAssembly, TheInputShiftIsClearedForOptionValue14AndChip0x40000) {
  struct Case {
    uint32_t programOrigin, chip, shift, base;
  } cases[] = {{0, 0x20000, 8, 4}, {14, 0x20000, 0, 0}, {0, 0x40000, 0, 0}, {13, 0xA0000, 8, 4}};
  for (const Case& c : cases) {
    // Joins both varying inputs into one number to name the failing row: origin 14 on chip 0x20000
    // prints as 0xE20000 in decimal.
    SCOPED_TRACE(c.programOrigin * 0x100000 + c.chip);
    fresh(0xFFFE0200);
    host.options.programOrigin = c.programOrigin;
    host.options.chipType = c.chip;
    state.patch.registerShift = 8;
    state.patch.shiftBase = 4;
    ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
    EXPECT_EQ(state.patch.registerShift, c.shift);
    EXPECT_EQ(state.patch.shiftBase, c.base);
  }
}

TEST_F(ScFinalAssembly, PixelUnitAndResourceWordsFollowTheProgram) {
  program(0xFFFF0200, kBody);
  state.encode.sampleCount = 2;
  state.inputRecordCount = 1;
  state.unitsInUse[0] = 0x5;
  host.options.chipType = 0xA0000;
  host.options.optionsC = 0x300;
  ScResourceEntry resources[3] = {{{0x1000}}, {{0}}, {{0x0007}}};
  // The state points at this local array, and scComputeFinalSize edits the entries in place.
  state.resourceTable = resources;
  state.resourceCount = 3;
  applied[2][5] = 0xF;        // conversion of units 0-3
  applied[2][8] = 0x2;        // coordinate move of unit 1, not in use
  // Bit n stands for resource n. The call makes flag 0x1000 of each entry follow its bit: entry 0
  // loses a flag left from before, entries 1 and 2 gain it, and the low bits 0x0007 of entry 2 are
  // untouched.
  applied[2][16] = 0x6;       // resources 1 and 2 rewritten
  EXPECT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(lookup[2][5], 0x5u);
  EXPECT_EQ(lookup[2][8], 0u);
  EXPECT_EQ(resources[0].words[0], 0x0000u);
  EXPECT_EQ(resources[1].words[0], 0x1000u);
  EXPECT_EQ(resources[2].words[0], 0x1007u);
  EXPECT_EQ(state.patch.featureMask, 0x406u);
  // The compiled words, then the resource rewrite for three resources, the conversion and the
  // input linkage: 4 + 126 + 30 + 99 = 259. The coordinate move adds nothing because its word was
  // masked to 0.
  EXPECT_EQ(state.patch.budget, 4u + (3 * 38 + 12) + 30 + 99);
}

// Key word 2 matters only to a program that is generated or passed through, so it survives as 9 in
// the first two rows and is cleared in the others. Clip distances can join generated coordinates,
// mask 0x4 with 0x1, or stand alone as a patch of 14 words on the 4 compiled ones.
TEST_F(ScFinalAssembly, GeometryKeysChooseAGeneratedProgramOrPatches) {
  struct Case {
    const char* name;
    uint32_t stageFlags;
    std::vector<std::pair<uint32_t, uint32_t>> key;
    uint32_t answer, mask, budget, word2;
  } cases[] = {
      {"generated coordinates", 0, {{3, 0x3}, {2, 9}, {0, 0x100}}, 1, 0x5, 850, 9},
      {"pass-through for adjacency", 0x8, {{2, 9}}, 1, 0x2, 149, 9},
      {"clip distances alone", 0, {{0, 0x100}, {2, 9}}, 1, 0x4, 18, 0},
      {"nothing", 0, {{2, 9}}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(0xFFFD0400);
    state.inputRecordCount = 1;
    state.stageFlags = c.stageFlags;
    for (auto [w, v] : c.key) applied[1][w] = v;
    EXPECT_EQ(scComputeFinalSize(&fc, &state), c.answer);
    EXPECT_EQ(lookup[1][2], c.word2);
    if (c.answer) {
      EXPECT_EQ(state.patch.featureMask, c.mask);
      EXPECT_EQ(state.patch.budget, c.budget);
    }
  }
}

// Calls the assembler without scComputeFinalSize, so no slot is selected and the result is a plain
// copy. What is checked is ownership: the variant gets its own code block and its own map records,
// and the working memory is gone again.
TEST_F(ScFinalAssembly, AVariantWithoutPatchesIsCopiedThroughTheAllocator) {
  program(0xFFFE0200, kBody);
  state.tempComponents = 9;
  // Register 30 would be the highest output if unused components counted. Registers 4 to 6 of this
  // record remain in use, hence the maximum of 6 below.
  outputMap(&compiled)->entries[1]->component[3] = {0, 0, 56, -1, -1, 30};  // unused
  const uint32_t itemsBefore = scTestMapItemsInUse(host);
  const uint32_t blocksBefore = liveBlocks();
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  EXPECT_EQ(state.result, &variant);
  ASSERT_NE(variant.code, nullptr);
  EXPECT_EQ(variant.codeBytes, 32u);
  EXPECT_EQ(host.bytesOf(variant.code), 40u) << "the code and one spare word";
  EXPECT_EQ(liveBlocks(), blocksBefore + 1) << "nothing but the code is left allocated";
  const uint64_t expected[5] = {0x0011028000081203, 0x0027011500000207, 0x003F04C03F800000, 0x003E004800000000, 0};
  // Compares five words, so the spare one behind the code must be zero as well.
  EXPECT_EQ(std::memcmp(variant.code, expected, sizeof expected), 0);
  EXPECT_EQ(variant.compileState, &state);
  EXPECT_EQ(variant.outputRegisterCount, 2u);
  EXPECT_EQ(variant.tempRegisterCount, 2u) << "two temporaries, rounded up to even";
  EXPECT_EQ(state.scratchRing, nullptr);
  EXPECT_EQ(state.patch.jumpFixups, nullptr);
  // The variant holds its own copies of the output records.
  EXPECT_EQ(scTestMapItemsInUse(host), itemsBefore + 2);
  ScOutputMap* out = outputMap(&variant);
  ASSERT_NE(out->entries[0], nullptr);
  EXPECT_NE(out->entries[0], outputMap(&compiled)->entries[0]);
  EXPECT_EQ(std::memcmp(out->entries[1], outputMap(&compiled)->entries[1], sizeof(ScMapEntry)), 0);
  // After success the state names the variant and its records, no longer the compiled ones.
  EXPECT_EQ(state.outputMap.entries[1], out->entries[1]);
  EXPECT_EQ(state.patch.maxOutputRegister, 6u) << "the highest register of a used component";
}

TEST_F(ScFinalAssembly, SubroutinesStayBehindAJumpFromTheMainBody) {
  // main: add, end jump; subroutine: move, a long-form jump; then the end word.
  program(0xFFFF0200, {0x0011028000081203, 0x003E004800000000, 0x0027011500000207, 0x0020805A00000000,
                       0x003E004800000000});
  // Code behind endCodeIndex belongs to the second function. The main body's end word at 1 cannot
  // simply be replaced by appended code, since the subroutine sits at 2 to 4, so it becomes a jump
  // to word 5.
  state.functionCount = 2;
  state.endCodeIndex = 1;
  // The compiled jumps: a short jump at 2 back to 0, a long one at 3 to 4.
  void* block = nullptr;
  ASSERT_EQ(host.options.allocate(16, kScHostTag, &block), 0u);
  relocations = static_cast<ScBranchRelocation*>(block);
  // Bit 31 means different things in the two fields: in a source it marks an entry already moved,
  // in a target it marks the long jump form. A target's moved mark is bit 30. So this entry is
  // simply a jump from 2 to 0, and the next one a long jump from 3 to 4.
  relocations[0] = {0x80000002, 0x40000000};  // moved flags left over are cleared
  relocations[1] = {3, 0x80000004};
  state.encode.relocations = relocations;
  state.encode.relocationCount = 2;
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  ASSERT_EQ(variant.codeBytes, 48u);
  // The distance is stored from bit 31 upwards: 4 << 31 is 0x200000000, added to the fixed part
  // 0x0030000070080200.
  EXPECT_EQ(variant.code[1], 0x0030000270080200u) << "a jump over 5 - 1 = 4 words to the appended code";
  // The field is replaced, not added to: -2 in 18 bits is 0x3FFFE, which from bit 31 on fills the
  // low 17 bits of the upper half and leaves bit 31 clear. The opcode bits above and the low bits
  // 0x207 stay.
  EXPECT_EQ(variant.code[2], 0x0027FFFF00000207u) << "distance -2 in the 18-bit field";
  EXPECT_EQ(variant.code[3], 0x0020805A00000001u) << "the long form's low half is the distance";
  EXPECT_EQ(variant.code[4], 0x003E004800000000u);
  EXPECT_EQ(variant.code[5], 0x003E004800000000u) << "the appended end word";
  EXPECT_EQ(state.patch.jumpFixups, nullptr) << "the list goes back once applied";
  // Assembly works on its own copy of the jump list, so the same compile can be finalised again
  // for another key.
  EXPECT_EQ(host.live.count(relocations), 1u) << "the compiled list stays with the compile state";
  EXPECT_EQ(variant.inputRegisterCount, 1u);
  EXPECT_EQ(variant.addedInputCount, 0u);
  EXPECT_NE(reinterpret_cast<ScInputMap*>(variant.mapCopies)->entries[0],
            reinterpret_cast<ScInputMap*>(compiled.mapCopies)->entries[0]);
}

// A model-4 main body's returns compile to end words of their own before the
// program's end word: each becomes a jump to where the patches start (here
// the point size, six words at word 5), so that the patches run.
TEST_F(ScFinalAssembly, TheReturnsOfAModel4MainJumpToThePatches) {
  // add; return; move; return; the end word.
  program(0xFFFE0400, {0x0011028000081203, 0x003E004800000000, 0x0027011500000207, 0x003E004800000000,
                       0x003E004800000000});
  // At model 4 the point size is selected on this chip, as the key table above shows. On 0x20000
  // the answer would be 0 and there would be no patch to jump to.
  host.options.chipType = 0x40000;
  applied[0][0] = 0x40;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  copyKey(0, 17);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  // Four program words before the end word, six of the patch and a new end word: 4 + 6 + 1 = 11.
  ASSERT_EQ(variant.codeBytes, 11u * 8);
  // Both returns reach index 4, where the patch begins: 1 + 3 and 3 + 1. Left as end words they
  // would finish the program before the point size was written.
  EXPECT_EQ(variant.code[1], 0x00300001F0080200u) << "a jump over 3 words";
  EXPECT_EQ(variant.code[3], 0x00300000F0080200u) << "a jump over 1 word";
  EXPECT_NE(variant.code[4], 0x003E004800000000u) << "the patch takes the end word's place";
  EXPECT_EQ(variant.code[10], 0x003E004800000000u);
}

// Each row gets through scComputeFinalSize and then fails inside an emitter, after the assembler
// has taken memory and map records. The failure has to undo all of it: no code, no fixups, no
// scratch ring, and the same block and record counts as before.
TEST_F(ScFinalAssembly, AnEmitterThatFailsLeavesNothingBehind) {
  // A built emitter left without its records or room for its words.
  struct Case {
    uint32_t version, stage, word0, linkedUnits, slot;
    bool built;
  } cases[] = {
      {0xFFFE0200, 0, 0x0, 1, 0x0, true},       // linked-state outputs without their records
      {0xFFFF0400, 2, 0x6, 0, 0x0, true},       // the output block's series form one word short
      {0xFFFD0400, 1, 0x100, 0, 0x0, true},     // clip distances one word short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    fresh(c.version);
    ScCompileState linked{};
    linked.linkedUnitCount = c.linkedUnits;
    fc.linkedState = c.linkedUnits ? &linked : nullptr;
    applied[c.stage][0] = c.word0;
    ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
    copyKey(c.stage, 17);
    // The budget is lowered after it was computed, so the slot is still selected but runs out of
    // room while writing.
    if (c.built && c.version == 0xFFFD0400) state.patch.budget -= 1;
    // Three program words and the block of 233, with no room for the end word.
    if (c.built && c.version == 0xFFFF0400) state.patch.budget = 3 + 233;
    const uint32_t items = scTestMapItemsInUse(host);
    const uint32_t blocks = liveBlocks();
    EXPECT_EQ(scAssembleFinalCode(&fc, &state), kFail);
    EXPECT_EQ(state.scratchRing, nullptr);
    EXPECT_EQ(variant.code, nullptr);
    EXPECT_EQ(variant.stateFixups, nullptr);
    EXPECT_EQ(liveBlocks(), blocks);
    EXPECT_EQ(scTestMapItemsInUse(host), items);
    EXPECT_EQ(state.outputMap.entries[0], outputMap(&compiled)->entries[0]) << "the compiled maps are named again";
    // The linked state is local to this iteration, so the record must not keep pointing at it.
    fc.linkedState = nullptr;
  }
}

// Fails the first request, then the second and so on, until one run gets through. Each attempt
// starts from a fresh program because assembly changes the state. The first request number past
// the expected count must succeed, so an extra allocation in the assembler shows up as a failure
// here.
TEST_F(ScFinalAssembly, OutOfMemoryAtEachAllocationReleasesWhatWasTaken) {
  // The point-size variant takes the jump list and its fixup array before
  // its emitter runs; the variant without patches its code last.
  for (uint32_t patched = 0; patched < 2; ++patched) {
    for (uint32_t failAt = 1;; ++failAt) {
      SCOPED_TRACE(testing::Message() << "patched " << patched << " request " << failAt);
      fresh(0xFFFE0200);
      void* block = nullptr;
      ASSERT_EQ(host.options.allocate(8, kScHostTag, &block), 0u);
      relocations = static_cast<ScBranchRelocation*>(block);
      relocations[0] = {2, 0};
      state.encode.relocations = relocations;
      state.encode.relocationCount = 1;
      // The key is set in both rounds, but a slot is chosen only by scComputeFinalSize. Without
      // that call the assembler makes a plain copy.
      applied[0][0] = 0x40;
      if (patched) ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
      const uint32_t items = scTestMapItemsInUse(host);
      const uint32_t blocks = liveBlocks();
      // Armed only now, relative to the requests already made, so that the setup's own allocations
      // do not count. It is disarmed right after the call for the same reason.
      host.failAt = host.requests + failAt;
      const int32_t rc = scAssembleFinalCode(&fc, &state);
      host.failAt = 0;
      // The jump list, then the fixups (patched) and the code.
      const uint32_t allocations = patched ? 3 : 2;
      if (failAt <= allocations) {
        EXPECT_EQ(rc, kOutOfMemory);
        EXPECT_EQ(liveBlocks(), blocks);
        EXPECT_EQ(scTestMapItemsInUse(host), items);
        EXPECT_EQ(state.scratchRing, nullptr);
        EXPECT_EQ(variant.code, nullptr);
        continue;
      }
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(variant.codeBytes, patched ? 80u : 32u) << "three words, the six of the point-size block and the end word";
      break;
    }
  }
}

// Moving a word rewrites every jump end and state fixup that names its old index, and marks it.
// The marks matter because a later move in the same pass may start at an index that an earlier one
// moved to: 4 becomes 6, and the move from 6 to 8 must then leave it alone.
TEST_F(ScFinalAssembly, FixupsFollowMovedAndShiftedCode) {
  program(0xFFFE0200, kBody);
  ScJumpFixup jumps[3] = {{4, 9}, {9, 0x80000004}, {7, 4}};
  ScStateFixup fixups[2] = {{64, 4, 1, 0, 0, 0}, {128, 9, 1, 0, 3, 2}};
  state.patch.jumpFixups = jumps;
  state.patch.jumpFixupCount = 3;
  variant.stateFixups = fixups;
  variant.stateFixupCount = 2;
  // State fixups are reached through the state's result, jumps through the patch record.
  state.result = &variant;
  scMoveFixups(&state, 4, 6);
  scMoveFixups(&state, 6, 8);   // moved entries are not moved again in this pass
  // A move onto the same index changes nothing and sets no mark, so the ends at 9 stay plain.
  scMoveFixups(&state, 9, 9);
  EXPECT_EQ(jumps[0].source, 0x80000006u);
  EXPECT_EQ(jumps[0].target, 9u);
  EXPECT_EQ(jumps[1].target, 0xC0000006u) << "the long form stays";
  EXPECT_EQ(jumps[2].target, 0x40000006u);
  EXPECT_EQ(fixups[0].codeIndex, 6u);
  EXPECT_EQ(fixups[0].moved, 1u);
  scClearFixupMarks(&state);
  EXPECT_EQ(jumps[0].source, 6u);
  EXPECT_EQ(jumps[1].target, 0x80000006u);
  EXPECT_EQ(fixups[0].moved, 0u);
  // A shift applies to all entries at once, as when words are put in front of the code. It changes
  // the index and keeps the long-form bit: 0x80000006 becomes 0x80000009.
  scShiftFixups(&state, 3);
  EXPECT_EQ(jumps[0].source, 9u);
  EXPECT_EQ(jumps[0].target, 12u);
  EXPECT_EQ(jumps[1].source, 12u);
  EXPECT_EQ(jumps[1].target, 0x80000009u);
  EXPECT_EQ(fixups[0].codeIndex, 9u);
  EXPECT_EQ(fixups[1].codeIndex, 12u);
  // Both arrays are locals of this test, so the fixture must not hold on to them.
  variant.stateFixups = nullptr;
  state.patch.jumpFixups = nullptr;
}

// The road of a compiled program: what scCompileShader leaves (with the
// passes not built yet answering 0, the program is its end word) is
// finalised for literal keys.
TEST(ScFinalAssemblyOfACompile, TheCompileOutputIsUsedAsItIsOrFinalised) {
  ScTestHost host;
  ScCompileState state{};
  scResetPassStubs();
  // The stubs are shared by all tests of the program. They are put into a known state before the
  // compile and reset at the end, so that no other test inherits passes that succeed.
  scPassStubsSucceed();
  openTestState(host, &state, 0xFFFE0300);
  ASSERT_EQ(scCompileShader(&host.input, &state), 0);
  ASSERT_EQ(host.result.codeBytes, 8u);
  EXPECT_EQ(state.compiledWords, 1u);
  uint32_t applied[27] = {}, lookup[27] = {};
  ScFinalizeContext fc{};
  fc.stages[0] = {applied, lookup};
  ScCompiledShader variant{};
  fc.entry = &variant;
  // No key bit: the compiled program serves.
  EXPECT_EQ(scComputeFinalSize(&fc, &state), 0u);
  // Assembled without patches: the end word alone, in memory of the host.
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  ASSERT_EQ(variant.codeBytes, 8u);
  EXPECT_EQ(variant.code[0], 0x003E004800000000u);
  // The end word and the spare word: 8 + 8 bytes.
  EXPECT_EQ(host.bytesOf(variant.code), 16u);
  EXPECT_EQ(state.result, &variant);
  host.options.free(variant.code);
  // Depth adjustment: 1 + 9 words; the end word follows the block.
  ScCompiledShader second{};
  fc.entry = &second;
  // The first assembly left the state naming its variant, whose code has just been freed. The
  // second one must start from the compiled program again.
  state.result = &host.result;
  applied[0] = 0x400;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(state.patch.featureMask, 0x400u);
  EXPECT_EQ(state.patch.budget, 10u);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  // Nine words of the block and the end word, 10 × 8 bytes, exactly the budget.
  ASSERT_EQ(second.codeBytes, 80u);
  EXPECT_EQ(second.code[2], 0x0010008D80080200u) << "w against R, both register 0 of a program without outputs";
  EXPECT_EQ(second.code[9], 0x003E004800000000u);
  host.options.free(second.code);
  // The variants' map records go back with them; the compile's stay.
  for (ScCompiledShader* v : {&variant, &second})
    for (ScMapEntry*& e : reinterpret_cast<ScOutputMap*>(v->mapCopies)->entries)
      if (e) scReturnMapItem(host.mapPool, e), e = nullptr;
  // Pointed back at the compile's own result so that releaseOutputs finds that shader and not a
  // variant local to this test.
  state.result = &host.result;
  host.releaseOutputs(&state);
  scResetPassStubs();
}

// Slot n of a table is bit n of the feature mask, so the order here has to agree with the masks in
// the tests above: the code copy is pixel slot 11 and vertex slot 9, hence 0x800 and 0x200.
// Emitters are shared between kinds, which the equal pointers check.
TEST_F(ScFinalAssembly, EmitterTablesFollowTheSlotOrder) {
  const ScPatchEmitterTable pixel = scPatchEmitterTableFor(0xFFFF);
  const ScPatchEmitterTable vertex = scPatchEmitterTableFor(0xFFFE);
  const ScPatchEmitterTable geometry = scPatchEmitterTableFor(0xFFFD);
  EXPECT_EQ(pixel.count, 26u);
  EXPECT_EQ(vertex.count, 15u);
  EXPECT_EQ(geometry.count, 6u);
  // The pixel table runs on into the geometry table in memory. Adding a slot between them, or
  // changing geometry slot 0, also changes what pixel slot 25 calls.
  EXPECT_EQ(&pixel.slots[25], &geometry.slots[0]) << "pixel slot 25 is geometry slot 0";
  EXPECT_EQ(pixel.slots[1], &scEmitPixelInputLinkage);
  EXPECT_EQ(pixel.slots[11], vertex.slots[9]);
  EXPECT_EQ(pixel.slots[11], geometry.slots[3]);
  EXPECT_EQ(pixel.slots[10], vertex.slots[8]);
  EXPECT_EQ(pixel.slots[10], geometry.slots[4]);
  EXPECT_EQ(pixel.slots[17], vertex.slots[12]);
  // Key bits 0 to 5 and vertex slots 0 to 5 belong to the same six planes.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(vertex.slots[i], &scEmitUserClipPlane);
}

}  // namespace
}  // namespace zticd
