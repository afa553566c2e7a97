// The program scan of token streams and literal lists: function count,
// relative addressing and the constants read, the register-pressure
// estimate, the property bits, the SINCOS, MOVC and IF rewrites; the
// predication of IFs on predicate registers; the state-variant pass.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "compiler/translate/stub_opcode_handlers.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Builds small shader programs, runs one pass over each and reads the results back from the
// compile state. A program comes either from Direct3D 9 tokens through parse(), or from start()
// followed by add() calls that append instructions for the test to fill in by hand. The pass is
// then scan(), scRewritePredicateIf or scApplyStateVariant, and the checks look at flags, counts
// and the changed instruction list. The fixture holds one compile at a time, so a test that loops
// over cases has to finish the compile, clear the state and reset the open flag before the next
// case begins.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);

// A temporary result (type 0).
ScResultOperand writes(uint32_t reg, uint32_t mask, uint32_t modifiers = 0) {
  // Fields not set below stay zero, and that includes the register type, which makes this a
  // temporary.
  ScResultOperand r{};
  r.registerNumber = reg;
  r.writeMask = mask;
  r.modifiers = modifiers;
  return r;
}

// The open flag tells TearDown whether a compile still has to be finished. A test that closes its
// own compile clears the flag; one that stops early at a failed assertion leaves it set, and the
// compile is finished here.
class ScProgramScan : public ::testing::Test {
 protected:
  void SetUp() override { scResetPassStubs(); }
  void TearDown() override {
    if (open) scFinishCompile(&host.input, &state, 0);
    host.releaseOutputs(&state);
    scResetPassStubs();
  }
  // A compile set up for the stream, parsed.
  void parse(const std::vector<uint32_t>& tokens) {
    // The tokens are copied into the fixture because the compile input keeps a pointer to them,
    // and that input is used again when the compile is finished, after the caller's list is gone.
    stream = tokens;
    host.input = ScCompileInput{};
    host.input.options = &host.options;
    host.input.tokens = stream.data();
    host.input.tokenCount = static_cast<uint32_t>(stream.size());
    host.input.result = &host.result;
    // A failed ASSERT leaves this helper but not the test that called it, so the test body goes on
    // and may report further failures.
    ASSERT_EQ(scSetUpCompile(&host.input, &state), 0);
    // Set before parsing, so that a compile whose parse fails is still finished in TearDown.
    open = true;
    ASSERT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), host.input.tokenCount), 0);
  }
  // A compile for a literal list (model 4: no parser yet).
  void start(uint32_t version) {
    // The second word depends on the kind of version. 0x00010040 has 1 in its high half, so a
    // length of 2 tokens follows; 0xFFFE0300 has 0xFFFE there, so the Direct3D 9 end token
    // follows.
    stream = {version, (version >> 16) <= 5 ? 2u : 0xFFFFu};
    host.input = ScCompileInput{};
    host.input.options = &host.options;
    host.input.tokens = stream.data();
    host.input.tokenCount = 2;
    host.input.result = &host.result;
    ASSERT_EQ(scSetUpCompile(&host.input, &state), 0);
    open = true;
  }
  // The cursor goes in as the last instruction and comes back as the new one, so repeated calls
  // build the list in program order. The returned pointer lets the test fill in operands before
  // the scan.
  ScInstr* add(uint32_t id) {
    ScInstr* cursor = state.lastInstr;
    EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
    cursor->opcodeId = id;
    return cursor;
  }
  // Returns the function count the scan reports. A failing scan is recorded but doesn't stop the
  // test.
  uint32_t scan() {
    uint32_t count = 0;
    EXPECT_EQ(scScanInstructions(&host.options, &state, &count), 0);
    return count;
  }
  // Takes a snapshot by following the next links, so it has to be called after a pass that removes
  // instructions.
  std::vector<ScInstr*> instrs() const {
    std::vector<ScInstr*> out;
    for (ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(i);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> stream;
  bool open = false;
};

// m4x4 reads four constants in a row starting at the one named, and m3x3 reads three, although
// each instruction names just the first.
TEST_F(ScProgramScan, ConstantsReadAreMarkedRowByRowForTheMatrixMacros) {
  parse({0xFFFE0300,
         0x02000001, 0x800F0001, 0xA0E40005,  // mov r1, c5
         0x03000014, 0x800F0000, 0x90E40000, 0xA0E40008,  // m4x4 r0, v0, c8
         0x03000017, 0x80070002, 0x90E40000, 0xA0E40014,  // m3x3 r2.xyz, v0, c20
         0x02000001, 0x800F0003, 0xA0E40005,  // mov r3, c5 again
         0x02000001, 0x800F0005, 0xA0E40032,  // mov r5, c50
         0x0000FFFF});
  EXPECT_EQ(scan(), 1u);
  // The two reads of c5 count once: 1 + 4 + 3 + 1 = 9.
  EXPECT_EQ(state.usedConstantCount, 9u);  // c5, c8-c11, c20-c22, c50
  const ScConstantGroup* g = state.workspace->constantGroups;
  // A group covers 16 constants with four mask bits each. c5 takes bits 20 to 23, and c8 to c11
  // take bits 32 to 47.
  EXPECT_EQ(g[0].allocatedMask, 0x0000FFFF00F00000ull);  // c5, c8-c11
  EXPECT_EQ(g[1].allocatedMask, 0x0FFF0000ull);          // c20-c22: rows 4-6 of group 1
  EXPECT_EQ(g[2].allocatedMask, 0ull);
  // 50 = 3 * 16 + 2, so the constant lands in group 3 at bits 8 to 11.
  EXPECT_EQ(g[3].allocatedMask, 0x00000F00ull);          // c50: row 2 of group 3
  EXPECT_EQ(state.allConstantsUsed, 0u);
  // 0x2E0 joins 0x20, 0x40, 0x80 and 0x200, the flags the next two tests see set by relative
  // addressing. Constants named directly must set none of them.
  EXPECT_EQ(state.programFlags & 0x2E0, 0u);
}

// The value of a0.y is known only at run time, so the read can reach any constant and the offset
// of 3 narrows nothing down.
TEST_F(ScProgramScan, ARelativeConstantReadMakesEveryConstantLive) {
  parse({0xFFFE0300,
         0x03000001, 0x800F0004, 0xA0E42003, 0xB0550000,  // mov r4, c[a0.y + 3]
         0x0000FFFF});
  scan();
  EXPECT_EQ(state.programFlags & 0x20, 0x20u);
  EXPECT_EQ(state.workspace->relativeBuffers[0], 1u);
  EXPECT_EQ(state.allConstantsUsed, 1u);
  // 16 groups of 16 constants; the single relative read counts as a use of each of them.
  EXPECT_EQ(state.usedConstantCount, 256u);
  for (uint32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(state.workspace->constantGroups[k].allocatedMask, ~0ull) << k;
    EXPECT_EQ(state.workspace->constantGroups[k].flags & 0x10000, 0x10000u) << k;
  }
  // Group 16 lies just past the 256 constants and must stay empty.
  EXPECT_EQ(state.workspace->constantGroups[16].allocatedMask, 0ull);
}

// Each case holds one instruction with one relative operand. Type 7 is the counterexample among
// the results: it is addressed relatively too but sets no flag.
TEST_F(ScProgramScan, RelativeOperandsSetTheirProgramFlagsAndSets) {
  struct Case {
    const char* what;
    bool result;
    uint32_t type, firstIndex, flags;
    // The arrays value has one bit per array index: array 3 gives 0x8 and array 9 gives 0x200. A
    // buffer of 99 matches no index of the check loop, so all 17 entries are expected to be zero.
    uint32_t programFlags, arrays, buffer;  // buffer: the index set to 1, or 99
  } cases[] = {
      {"input", false, 1, 0, kScOperandRelative, 0x40, 0, 99},
      {"input, second index", false, 1, 0, kScOperandRelative | kScOperandRelativeSecond, 0x240, 0, 99},
      {"array 3", false, 42, 3, kScOperandRelative, 0, 0x8, 99},
      {"constant buffer 5", false, 43, 5, kScOperandRelative, 0, 0, 5},
      {"result of type 5", true, 5, 0, 0, 0x80, 0, 99},
      {"result of type 6", true, 6, 0, 0, 0x80, 0, 99},
      {"result of type 8", true, 8, 0, 0, 0x80, 0, 99},
      {"result of type 9", true, 9, 0, 0, 0x80, 0, 99},
      {"result of type 20", true, 20, 0, 0, 0x80, 0, 99},
      {"result of type 41", true, 41, 0, 0, 0x80, 0, 99},
      {"result of type 7", true, 7, 0, 0, 0, 0, 99},
      {"result array 9", true, 42, 9, 0, 0, 0x200, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0x00010040);
    ScInstr* i = add(1);
    // 9 goes with one result and one source. Further down, a two-source instruction carries 25 and
    // a three-source MOVC 57, so each added source sets the next higher bit.
    i->operandFlags = 9;
    if (c.result) {
      i->result[0].registerType = c.type;
      i->result[0].firstIndex = c.firstIndex;
      // A result marks relative addressing in a field of its own, a source in its flag bits, hence
      // the two branches.
      i->result[0].relative = 1;
    } else {
      i->operands[0].registerType = c.type;
      i->operands[0].firstIndex = c.firstIndex;
      i->operands[0].flags = c.flags;
    }
    scan();
    // The whole word is compared, so a flag set in addition to the expected one fails as well.
    EXPECT_EQ(state.programFlags, c.programFlags);
    EXPECT_EQ(state.workspace->relativeArrays, c.arrays);
    for (uint32_t b = 0; b < 17; ++b) EXPECT_EQ(state.workspace->relativeBuffers[b], b == c.buffer ? 1u : 0u) << b;
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    // Without this, TearDown would try to finish a compile that the loop has already closed.
    open = false;
  }
}

// The function count is one more than the number of 172 instructions, so two of them give 3 and
// none gives 1.
TEST_F(ScProgramScan, CountsGiveFunctionsAndPropertyBits) {
  struct Case {
    const char* what;
    std::vector<uint32_t> ids;
    uint32_t chipType;
    uint32_t functions, properties, modeBit7;
  } cases[] = {
      {"two labels", {172, 172, 1}, 0, 3, 0, 0},
      {"150 samples", std::vector<uint32_t>(150, 197), 0, 1, 0, 0},
      {"151 samples of the six ids", [] {
         std::vector<uint32_t> v{173, 174, 197, 198, 199, 200, 201, 202};
         // resize keeps the eight ids and adds 143 more of id 200, for 151 in total. 150 samples
         // leave the bit clear, so each of the eight has to count: with one left out the total
         // would be 150.
         v.resize(151, 200);
         return v;
       }(),
       0, 1, 0x4, 0},
      {"one discard on chip 0xA0000", {141, 1}, 0xA0000, 1, 0, 0x80},
      {"two discards", {141, 141}, 0xA0000, 1, 0, 0},
      {"one discard on another chip", {141}, 0x40000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before start(), which passes the options to the set-up. start() doesn't reset the
    // options, so each case has to write its own chip type.
    host.options.chipType = c.chipType;
    start(0x00010040);
    for (uint32_t id : c.ids) add(id);
    EXPECT_EQ(scan(), c.functions);
    // The mask also takes in 0x8, which must stay clear in these programs.
    EXPECT_EQ(state.workspace->properties & 0xC, c.properties);
    EXPECT_EQ(state.modeFlags & 0x80, c.modeBit7);
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

TEST_F(ScProgramScan, ThreeInstructionsWithOneTexSetPropertyBitThree) {
  // The programs differ by one mov. A texld with two movs is three instructions and sets the bit;
  // with a third mov it is four and the bit stays clear.
  struct Case {
    uint32_t version;
    std::vector<uint32_t> tokens;
    uint32_t bit;
  } cases[] = {
      {0xFFFF0200,
       {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800,  // texld r0, t0, s0
        0x02000001, 0x800F0001, 0x80E40000, 0x02000001, 0x800F0800, 0x80E40001},
       0x8},
      {0xFFFF0200,
       {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0001, 0x80E40000, 0x02000001,
        0x800F0002, 0x80E40001, 0x02000001, 0x800F0800, 0x80E40002},
       0},
  };
  for (const Case& c : cases) {
    // The cases hold just the instruction words, so the version goes in front and the end token
    // behind.
    std::vector<uint32_t> t{c.version};
    t.insert(t.end(), c.tokens.begin(), c.tokens.end());
    t.push_back(0x0000FFFF);
    parse(t);
    scan();
    EXPECT_EQ(state.workspace->properties & 0x8, c.bit);
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

// The load can take over the modifier only if each read of the loaded value uses it, since a plain
// read would otherwise see the changed value. What counts is the loaded value, not the register:
// once r0.x is overwritten by c0, a plain read of r0.x no longer concerns the load.
TEST_F(ScProgramScan, ATextureReadOnlyThroughTheSignedModifierIsFetchedSigned) {
  // ps_1_4 texld r0, t0 (and a second texld r1, t1), then moves; _bx2 is source modifier 4.
  const uint32_t texld0[] = {0x00000042, 0x800F0000, 0xB0E40000}, texld1[] = {0x00000042, 0x800F0001, 0xB0E40001};
  // The source modifier sits in bits 24 to 27 of the token, so 0x80E40000 becomes 0x84E40000 when
  // modifier 4 is added.
  constexpr uint32_t kR0 = 0x80E40000, kR0Signed = 0x84E40000, kR1Signed = 0x84E40001, kC0 = 0xA0E40000;
  constexpr uint32_t kR0x = 0x80000000, kR0ySigned = 0x84550000;  // r0.x, r0.y_bx2
  // Model 1 opcode words carry no instruction length, so the word is 0x00000001 here where the
  // model 2 and 3 streams in this file use 0x02000001.
  auto mov = [](uint32_t dst, uint32_t src) { return std::vector<uint32_t>{0x00000001, dst, src}; };
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> body;
    std::vector<uint32_t> texModifiers;  // result modifiers of each texld
    // When the load is marked, the signed moves drop their modifier to 0, or it would be applied
    // twice. When the load stays plain, they keep 4.
    std::vector<uint32_t> readModifiers;  // source-0 modifiers of the moves
  } cases[] = {
      {"two signed reads", {mov(0x800F0002, kR0Signed), mov(0x800F0003, kR0Signed)}, {0x10}, {0, 0}},
      {"a plain read after a signed one", {mov(0x800F0002, kR0Signed), mov(0x800F0003, kR0)}, {0}, {4, 0}},
      {"a plain read before a signed one", {mov(0x800F0002, kR0), mov(0x800F0003, kR0Signed)}, {0}, {0, 4}},
      {"overwritten after the signed read",
       {mov(0x800F0002, kR0Signed), mov(0x800F0000, kC0), mov(0x800F0003, kR0)}, {0x10}, {0, 0, 0}},
      {"overwritten before the signed read", {mov(0x800F0000, kC0), mov(0x800F0002, kR0Signed)}, {0}, {0, 4}},
      {"a component written over, another read signed",
       {mov(0x80010000, kC0), mov(0x80010002, kR0ySigned)}, {0x10}, {0, 0}},
      {"the written-over component read plainly after",
       {mov(0x80010000, kC0), mov(0x80010002, kR0ySigned), mov(0x80010003, kR0x)}, {0x10}, {0, 0, 0}},
      {"no read at all", {mov(0x800F0002, kC0)}, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> t{0xFFFF0104};
    t.insert(t.end(), std::begin(texld0), std::end(texld0));
    for (const auto& i : c.body) t.insert(t.end(), i.begin(), i.end());
    t.push_back(0x0000FFFF);
    parse(t);
    scan();
    const std::vector<ScInstr*> list = instrs();
    // One texld plus the moves. The size has to be right before the list is indexed below.
    ASSERT_EQ(list.size(), 1 + c.body.size());
    EXPECT_EQ(list[0]->result[0].modifiers & 0x10, c.texModifiers[0]);
    for (size_t k = 0; k < c.body.size(); ++k) EXPECT_EQ(list[1 + k]->operands[0].modifier, c.readModifiers[k]) << k;
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
  // Two loads: only the one read solely through the modifier is marked.
  std::vector<uint32_t> t{0xFFFF0104};
  t.insert(t.end(), std::begin(texld0), std::end(texld0));
  t.insert(t.end(), std::begin(texld1), std::end(texld1));
  for (const auto& i : {mov(0x800F0002, kR1Signed), mov(0x800F0003, kR0Signed), mov(0x800F0004, kR0)})
    t.insert(t.end(), i.begin(), i.end());
  t.push_back(0x0000FFFF);
  parse(t);
  scan();
  const std::vector<ScInstr*> list = instrs();
  ASSERT_EQ(list.size(), 5u);
  // r0 is read once through the modifier and once plainly, so its load stays plain and the move in
  // list[3] keeps modifier 4. r1 has a single, signed read, so its modifier moves from list[2] to
  // the load in list[1].
  EXPECT_EQ(list[0]->result[0].modifiers & 0x10, 0u);
  EXPECT_EQ(list[1]->result[0].modifiers & 0x10, 0x10u);
  EXPECT_EQ(list[2]->operands[0].modifier, 0u);
  EXPECT_EQ(list[3]->operands[0].modifier, 4u);
}

TEST_F(ScProgramScan, RegisterPressureOfModelsOneToThree) {
  // r0.xyzw, r1.xy, r0.x again, r16 (not counted), dcl v0, dcl t0 (pixel).
  parse({0xFFFE0300,
         0x0200001F, 0x80000000, 0x900F0000,  // dcl_position v0
         0x02000001, 0x800F0000, 0x90E40000,  // mov r0, v0
         0x02000001, 0x80030001, 0x90E40000,  // mov r1.xy, v0
         0x02000001, 0x80010000, 0x90E40000,  // mov r0.x, v0
         0x02000001, 0x800F0010, 0x90E40000,  // mov r16, v0
         0x0000FFFF});
  scan();
  // r0 gives 4 components and r1.xy gives 2. The second write of r0.x adds nothing because that
  // component is already counted, and r16 is left out, so 6 * 2 + 4 = 16.
  EXPECT_EQ(state.workspace->pressureEstimate, 16u);  // 6 components x 2 + 4
  EXPECT_EQ(state.workspace->flags & kScWsMergeOff, 0u);
}

TEST_F(ScProgramScan, RegisterPressureOfModelFour) {
  // The count is four for each temporary and four for each declaration, and the estimate is twice
  // the count. With 10 temporaries and 2 declarations that is 48 and 96; with none and 3 it is 12
  // and 24, which leaves (128 - 24) / 4 = 26 spare registers.
  struct Row {
    uint32_t temps, declarations, estimate, spare, high;
  } rows[] = {
      {10, 2, 96, 8, 0},     // count 48: estimate 96, (128 - 96) / 4 = 8
      {15, 1, 128, 0, 0x8},  // count 64 > 63
      {16, 0, 128, 0, 0x8},
      {20, 0, 160, 0, 0x8},  // estimate past 130: no spare registers
      {0, 3, 24, 26, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.temps);
    start(0x00010040);
    // Instruction 232 brings the number of temporaries in the first immediate of its source, not
    // in a register number.
    add(232)->operands[0].immediate[0] = r.temps;
    // The step of 4 yields the ids 223, 227 and 231, the same three declarations that the next
    // test lowers one by one.
    for (uint32_t k = 0; k < r.declarations; ++k) add(223 + 4 * k);
    scan();
    EXPECT_EQ(state.workspace->pressureEstimate, r.estimate);
    EXPECT_EQ(state.workspace->spareRegisters, r.spare);
    EXPECT_EQ(state.workspace->flags & kScWsMergeOff, r.high);
    EXPECT_EQ(state.workspace->declaredTemps, r.temps);
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

// Counted through the lowering stand-ins (their call counter): when a
// handler lands, its row here counts what it records instead.
TEST_F(ScProgramScan, DeclarationsGoToTheirLoweringBeforeTranslation) {
  // What the scan's call of the lowering records: map 0 the input map, 1 the
  // output map (flags of one component, its usage), 2 the resource table's
  // first word, 3 the geometry word (a declaration the scan leaves alone).
  struct Case {
    // The map entry is the register number and the component is the highest one in the mask:
    // register 2 with mask 0x3 is checked at entry 2, component 1, and mask 0xF at component 3.
    uint32_t id, type, reg, mask, values[3];
    uint32_t map, entry, component, flags, usage;
  } cases[] = {
      {223, 1, 2, 0x3, {0, 0, 0}, 0, 2, 1, 0x0830, 27},
      {227, 1, 1, 0x1, {6, 10, 0}, 0, 1, 0, 0x0330, 35},
      {231, 2, 0, 0xF, {0, 1, 0}, 1, 0, 3, 0x0030, 0},
      {216, 7, 3, 0x0, {4, 0, 8}, 2, 3, 0, 0x0084, 0},
      {31, 1, 3, 0x3, {0x80010005, 0, 0}, 0, 3, 1, 0x0530, 5},
      {222, 0, 0, 0x0, {0, 5, 0}, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    start(0x00010040);
    ScInstr* i = add(c.id);
    i->result[0].registerType = c.type;
    i->result[0].registerNumber = c.reg;
    i->result[0].writeMask = c.mask;
    for (uint32_t k = 0; k < 3; ++k) i->operands[0].immediate[k] = c.values[k];
    const uint32_t before = scOpcodeStubCalls;
    scan();
    // Each call of a stub handler raises this counter, so an unchanged value shows that the scan
    // reached none for these ids.
    EXPECT_EQ(scOpcodeStubCalls, before);
    if (c.map <= 1) {
      const ScMapComponent& m = (c.map ? state.outputMap.entries : state.inputMap.entries)[c.entry]->component[c.component];
      // The low four bits of the flags are masked off and so take no part in the comparison.
      EXPECT_EQ(m.flags & 0xFFF0, c.flags);
      EXPECT_EQ(m.usage, c.usage);
    } else if (c.map == 2) {
      EXPECT_EQ(state.resourceTable[c.entry].words[0] & 0x10FF, c.flags);
    } else {
      EXPECT_EQ(state.geometryInfo, c.flags);
    }
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

TEST_F(ScProgramScan, PairedSinCosOfOneSourceBecomeOne) {
  struct Case {
    // Result 0 is the sine and result 1 the cosine, and a mask of 0 means that half isn't written.
    // Two instructions merge when each supplies the half the other lacks. In the last case the
    // first already writes both, so it has no room for a second cosine.
    uint32_t sinA, cosA, sinB, cosB;
    bool merged;
    uint32_t sin, cos;  // the masks of the one left
  } cases[] = {
      {0x1, 0, 0, 0x2, true, 0x1, 0x2},  // sine only, then cosine only
      {0, 0x4, 0x8, 0, true, 0x8, 0x4},  // cosine only, then sine only
      {0x1, 0, 0x2, 0, false, 0x1, 0},   // both sines
      {0x1, 0x2, 0, 0x4, false, 0x1, 0x2},
  };
  for (const Case& c : cases) {
    start(0x00010040);
    ScInstr* a = add(205);
    ScInstr* b = add(205);
    a->result[0].writeMask = c.sinA;
    a->result[1].writeMask = c.cosA;
    b->result[0].writeMask = c.sinB;
    b->result[1].writeMask = c.cosB;
    a->result[1].registerNumber = 1;
    b->result[0].registerNumber = 20;
    b->result[1].registerNumber = 21;
    // Both read r7, and none of the results is register 7, so the value is the same at both
    // places.
    a->operands[0].registerNumber = b->operands[0].registerNumber = 7;
    scan();
    EXPECT_EQ(instrs().size(), c.merged ? 1u : 2u);
    // The first instruction is the one that survives and takes over the other's mask. After a
    // merge the second is out of the list, so the checks don't read it.
    EXPECT_EQ(a->result[0].writeMask, c.sin);
    EXPECT_EQ(a->result[1].writeMask, c.cos);
    // The removed instruction was the tail, so the end of the list has to move back to the first
    // one.
    if (c.merged) EXPECT_EQ(state.lastInstr, a);
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
  // Another source: both stay.
  start(0x00010040);
  ScInstr* a = add(205);
  ScInstr* b = add(205);
  a->result[0].writeMask = 1;
  b->result[1].writeMask = 2;
  // One half is a sine and the other a cosine, as in the merged cases, but the sources are now r0
  // and r8.
  b->operands[0].registerNumber = 8;
  scan();
  EXPECT_EQ(instrs().size(), 2u);
}

// The condition becomes the NE's first source, reading the component the
// NE compared in all four places (r9.wzyx compared at y is r9.zzzz); a
// condition that reads another component somewhere is left alone.
TEST_F(ScProgramScan, AMovcConditionFromNeZeroReadsTheComparedValue) {
  struct Case {
    const char* what;
    uint32_t writerMask, secondType, secondValue;
    bool between;  // another write of the register with another mask in between
    uint32_t conditionSelectors[4];
    uint32_t condition;  // register the MOVC reads afterwards
    uint32_t selector;   // in all four places, when rewritten
  } cases[] = {
      {"ne r3.y, r9, 0", 0x2, 37, 0, false, {1, 1, 1, 1}, 9, 2},
      {"with a write of r3.xz between", 0x2, 37, 0, true, {1, 1, 1, 1}, 9, 2},
      {"ne r3.y, r9, 1", 0x2, 37, 1, false, {1, 1, 1, 1}, 3, 1},
      {"ne r3.y, r9, r0", 0x2, 0, 0, false, {1, 1, 1, 1}, 3, 1},
      {"ne r3.x: another component", 0x1, 37, 0, false, {1, 1, 1, 1}, 3, 1},
      {"a condition r3.yxyy", 0x2, 37, 0, false, {1, 0, 1, 1}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0x00010040);
    ScInstr* ne = add(185);
    ne->result[0] = writes(3, c.writerMask);
    ne->operands[0].registerNumber = 9;
    // The selectors become 3, 2, 1, 0. The NE writes y, so it compares the component chosen at
    // index 1, which is 2, and that is the selector expected in the rewritten condition.
    for (uint32_t k = 0; k < 4; ++k) ne->operands[0].selector[k] = 3 - k;  // .wzyx
    ne->operands[1].registerType = c.secondType;
    ne->operands[1].immediate[0] = c.secondValue;
    // Mask 0x5 writes x and z and leaves y alone, so the value the MOVC tests still comes from the
    // NE.
    if (c.between) add(1)->result[0] = writes(3, 0x5);
    ScInstr* movc = add(183);
    movc->operands[0].registerNumber = 3;
    for (uint32_t k = 0; k < 4; ++k) movc->operands[0].selector[k] = c.conditionSelectors[k];
    scan();
    EXPECT_EQ(movc->operands[0].registerNumber, c.condition);
    // Register 9 marks the rows where the rewrite takes place; in the others the MOVC goes on
    // reading r3.
    if (c.condition == 9)
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(movc->operands[0].selector[k], c.selector) << k;
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

// The program is IF r0.x, A, ELSE, B, ENDIF, with A and B writing r1.xy. After the rewrite both
// run without a condition and the ENDIF becomes the MOVC that picks one of the two values by r0.x.
TEST_F(ScProgramScan, ATwoWayIfOfSingleMovesBecomesAMovc) {
  struct Case {
    const char* what;
    uint32_t test, idA, maskB, modifiersA;
    bool rewritten;
    uint32_t src1, src2;
  } cases[] = {
      {"if_nz", 1, 1, 0x3, 0, true, 4096, 4097},
      {"if_z", 0, 1, 0x3, 0, true, 4097, 4096},
      {"another test", 2, 1, 0x3, 0, false, 0, 0},
      {"A is an IMUL", 1, 166, 0x3, 0, false, 0, 0},
      {"A is id 37", 1, 37, 0x3, 0, false, 0, 0},
      {"A is a SINCOS", 1, 205, 0x3, 0, false, 0, 0},
      {"A is a UDIV", 1, 206, 0x3, 0, false, 0, 0},
      {"A is a UMUL", 1, 209, 0x3, 0, false, 0, 0},
      {"A is internal 640", 1, 640, 0x3, 0, false, 0, 0},
      {"A is an ADD", 1, 2, 0x3, 0, true, 4096, 4097},
      {"A is a sample", 1, 197, 0x3, 0, false, 0, 0},
      {"B writes another mask", 1, 1, 0x1, 0, false, 0, 0},
      {"A saturates", 1, 1, 0x3, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0x00010040);
    ScInstr* ifInstr = add(159);
    // The test kind is placed from bit 7 upwards: 1 takes A when the value is nonzero, 0 when it
    // is zero. For 0 the two MOVC sources change places, and 2 prevents the rewrite.
    ifInstr->opcodeControls = c.test << 7;
    ifInstr->operands[0].registerNumber = 0;  // r0.x
    ScInstr* a = add(c.idA);
    a->operandFlags = 9;
    a->result[0] = writes(1, 0x3, c.modifiersA);
    a->operands[0].registerNumber = 2;
    add(146);
    ScInstr* b = add(1);
    b->operandFlags = 9;
    b->result[0] = writes(1, c.maskB);
    b->operands[0].registerNumber = 3;
    ScInstr* endIf = add(149);
    scan();
    const std::vector<ScInstr*> list = instrs();
    if (!c.rewritten) {
      // A refused pattern has to keep its IF, A, ELSE, B and ENDIF; removing just some of them
      // would leave the nesting unbalanced.
      EXPECT_EQ(list.size(), 5u);
      EXPECT_EQ(endIf->opcodeId, 149u);
    } else {
      // The IF and the ELSE are gone; A, B and the former ENDIF remain.
      ASSERT_EQ(list.size(), 3u);
      EXPECT_EQ(list[0], a);
      // A and B get separate registers because both now run: if both still wrote r1, the second
      // would overwrite the first before the MOVC could choose.
      EXPECT_EQ(a->result[0].registerNumber, 4096u);
      EXPECT_EQ(b->result[0].registerNumber, 4097u);
      EXPECT_EQ(endIf->opcodeId, 183u);
      EXPECT_EQ(endIf->operandFlags, 57u);
      EXPECT_EQ(endIf->result[0].registerNumber, 1u);
      EXPECT_EQ(endIf->result[0].writeMask, 0x3u);
      EXPECT_EQ(endIf->operands[1].registerNumber, c.src1);
      EXPECT_EQ(endIf->operands[2].registerNumber, c.src2);
      for (uint32_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(endIf->operands[k].registerType, 0u);
        // The selectors follow the write mask 0x3: x and y read themselves, and the places past
        // them repeat y.
        EXPECT_EQ(endIf->operands[k].selector[0], 0u);  // .xyyy
        EXPECT_EQ(endIf->operands[k].selector[1], 1u);
        EXPECT_EQ(endIf->operands[k].selector[3], 1u);
      }
      // The IF was the head of the list, so removing it must make A the first instruction.
      EXPECT_EQ(state.firstInstr, a);
    }
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

// ---- predicate IFs ----

TEST_F(ScProgramScan, AnIfOnAPredicateBecomesPredication) {
  parse({0xFFFE0200,
         0x01000028, 0xB0001000,              // if p0.x
         0x02000001, 0x800F0000, 0x80E40001,  // mov r0, r1
         0x0000002A,                          // else
         0x02000001, 0x800F0000, 0x80E40002,  // mov r0, r2
         0x0000002B,                          // endif
         0x0000FFFF});
  // The rewrite is called directly, without the scan, so the checks see its effect alone.
  scRewritePredicateIf(&state);
  const std::vector<ScInstr*> l = instrs();
  // The instruction count doesn't change: the IF is turned into a move, and the ELSE and ENDIF
  // become opcode 0 in place.
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0]->opcodeId, 1u);
  EXPECT_EQ(l[0]->operandFlags, 9u);
  // p0 is 0x4000, so 0x4004 is p4, the first register past p0 to p3. The condition is copied
  // there, and the instructions of both branches refer to the copy.
  EXPECT_EQ(l[0]->result[0].registerNumber, 0x4004u);
  EXPECT_EQ(l[0]->result[0].registerType, 19u);
  EXPECT_EQ(l[0]->result[0].writeMask, 1u);
  EXPECT_EQ(l[0]->operands[0].registerNumber, 0x4000u);
  EXPECT_EQ(l[1]->predicateFlags, 1u);
  EXPECT_EQ(l[1]->predicateRegister, 0x4004u);
  EXPECT_EQ(l[1]->predicateComponent, 0u);
  EXPECT_EQ(l[2]->opcodeId, 0u);
  EXPECT_EQ(l[3]->predicateFlags, 3u);  // not p4.x
  EXPECT_EQ(l[3]->predicateRegister, 0x4004u);
  EXPECT_EQ(l[4]->opcodeId, 0u);
}

TEST_F(ScProgramScan, NestedPredicateIfsCombineTheirConditions) {
  parse({0xFFFF0300,
         0x01000028, 0xB0001000,              // if p0.x
         0x01000028, 0xB0551000,              // if p0.y
         0x02000001, 0x800F0000, 0x80E40001,  // mov r0, r1
         0x0000002A,                          // else
         0x02000001, 0x800F0000, 0x80E40002,  // mov r0, r2
         0x0000002B,                          // endif
         0x0000002A,                          // else
         0x02000001, 0x800F0000, 0x80E40003,  // mov r0, r3
         0x0000002B,                          // endif
         0x0000FFFF});
  scRewritePredicateIf(&state);
  const std::vector<ScInstr*> l = instrs();
  ASSERT_EQ(l.size(), 9u);
  // p5.x = p0.y and p4.x
  EXPECT_EQ(l[1]->opcodeId, 111u);
  // 25 is 9 with one more bit, for the second source the IF didn't have.
  EXPECT_EQ(l[1]->operandFlags, 25u);
  EXPECT_EQ(l[1]->result[0].registerNumber, 0x4005u);
  EXPECT_EQ(l[1]->operands[0].selector[0], 1u);
  EXPECT_EQ(l[1]->operands[1].registerNumber, 0x4004u);
  EXPECT_EQ(l[1]->operands[1].registerType, 19u);
  // The second source is a new operand in the former IF, so its modifier, index and flags have to
  // be zero as well as its register being right.
  EXPECT_EQ(l[1]->operands[1].modifier, 0u);
  EXPECT_EQ(l[1]->operands[1].firstIndex, 0u);
  EXPECT_EQ(l[1]->operands[1].flags, 0u);
  EXPECT_EQ(l[2]->predicateRegister, 0x4005u);
  EXPECT_EQ(l[2]->predicateFlags, 1u);
  // The inner ELSE: p5.x = not p0.y and p4.x; the register holds it.
  EXPECT_EQ(l[3]->opcodeId, 111u);
  EXPECT_EQ(l[3]->result[0].registerNumber, 0x4005u);
  // The inner ELSE has to compute its condition afresh, as negating p5 would be wrong. With p4.x
  // false, p5.x is false too, and its negation would run the inner ELSE inside an outer branch
  // that isn't taken.
  EXPECT_EQ(l[3]->operands[0].modifier, 13u);
  EXPECT_EQ(l[3]->operands[1].registerNumber, 0x4004u);
  EXPECT_EQ(l[4]->predicateFlags, 1u);
  EXPECT_EQ(l[4]->predicateRegister, 0x4005u);
  EXPECT_EQ(l[5]->opcodeId, 0u);
  // The outer ELSE at depth 1.
  EXPECT_EQ(l[6]->opcodeId, 0u);
  // The outermost ELSE has no enclosing condition, so negating p4.x on the instruction is enough
  // and no new AND is needed.
  EXPECT_EQ(l[7]->predicateFlags, 3u);
  EXPECT_EQ(l[7]->predicateRegister, 0x4004u);
  EXPECT_EQ(l[8]->opcodeId, 0u);
}

TEST_F(ScProgramScan, OrdinaryIfsAndPredicatedInstructionsInsideAPredicateIf) {
  parse({0xFFFE0300,
         0x01000028, 0xB0001000,              // if p0.x
         0x01000028, 0xE0E40800,              // if b0
         0x02000001, 0x800F0000, 0x80E40001,  // mov r0, r1
         0x0000002B,                          // endif (the ordinary one)
         0x13000001, 0x800F0002, 0xB0001001, 0x80E40001,  // (p1.x) mov r2, r1
         0x0000002B,                          // endif
         0x0000FFFF});
  scRewritePredicateIf(&state);
  const std::vector<ScInstr*> l = instrs();
  ASSERT_EQ(l.size(), 6u);
  // The IF on b0 keeps its opcode, but its ENDIF comes first in the stream. The rewrite has to
  // count ordinary IFs as well, or it would take that ENDIF for the end of the predicate IF and
  // leave the instructions after it without the condition.
  EXPECT_EQ(l[1]->opcodeId, 40u);
  EXPECT_EQ(l[2]->predicateRegister, 0x4004u);
  EXPECT_EQ(l[3]->opcodeId, 43u);  // closes the ordinary IF: kept
  EXPECT_EQ(l[4]->predicateRegister, 0x4001u);  // its own predicate stays
  EXPECT_EQ(l[4]->parserWork[0], 1u);           // the IF's goes to the second fields
  // The instruction must now satisfy two conditions, p1.x from its own token and p4.x from the IF,
  // so the second is stored beside the first instead of replacing it.
  EXPECT_EQ(l[4]->parserWork[1], 0x4004u);
  EXPECT_EQ(l[5]->opcodeId, 0u);
}

TEST_F(ScProgramScan, AFifthNestedPredicateIfStaysAnIf) {
  std::vector<uint32_t> t{0xFFFE0300};
  // Five IFs, one mov and five ENDIFs make the 11 instructions checked below.
  for (uint32_t k = 0; k < 5; ++k) t.insert(t.end(), {0x01000028, 0xB0001000});
  t.insert(t.end(), {0x02000001, 0x800F0000, 0x80E40001});
  for (uint32_t k = 0; k < 5; ++k) t.push_back(0x0000002B);
  t.push_back(0x0000FFFF);
  parse(t);
  scRewritePredicateIf(&state);
  const std::vector<ScInstr*> l = instrs();
  ASSERT_EQ(l.size(), 11u);
  // The four levels that are rewritten use 0x4004 to 0x4007, and the fourth IF takes the last of
  // them.
  EXPECT_EQ(l[3]->result[0].registerNumber, 0x4007u);
  EXPECT_EQ(l[4]->opcodeId, 40u);
  // The mov lies inside the remaining fifth IF, so it takes the predicate of the fourth level and
  // still depends on the IF around it.
  EXPECT_EQ(l[5]->predicateRegister, 0x4007u);
  EXPECT_EQ(l[6]->opcodeId, 43u);  // the fifth IF's ENDIF
  for (uint32_t k = 7; k < 11; ++k) EXPECT_EQ(l[k]->opcodeId, 0u) << k;
}

TEST_F(ScProgramScan, PredicateIfsOfModelsBelowTwoStay) {
  // A model 1.1 stream, so the opcode words carry no length.
  parse({0xFFFE0101, 0x00000028, 0xB0001000, 0x0000002B, 0x0000FFFF});
  scRewritePredicateIf(&state);
  EXPECT_EQ(state.firstInstr->opcodeId, 40u);
}

// ---- state variant ----

TEST_F(ScProgramScan, TheStateVariantAdaptsPixelPrograms) {
  struct Case {
    uint32_t version, variant;
    uint16_t limit;
    uint32_t calls;
    uint32_t abandoned;  // model 4 gives up a chain at every instruction
  } cases[] = {
      {0xFFFF0300, 1, 16, 2, 0},
      {0x00000040, 1, 27, 2, 2},  // model-4 pixel program
      {0xFFFE0300, 1, 0, 0, 0},   // vertex: nothing
      {0xFFFF0300, 0, 0, 0, 0},   // no variant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Written for each case before start(), because the options live in the host and keep the
    // value of the previous case.
    host.options.stateVariant = c.variant;
    start(c.version);
    // Two instructions, which is why the model 4 case expects two abandoned chains.
    add(1);
    add(66);
    // The two starting values show both halves of the change: from 0x1FFFF the low five bits are
    // cleared, giving 0x1FFE0, and from zero bits 5 to 12 are set, giving 0x1FE0. Bits 13 to 16
    // keep what they held.
    state.workspace->variantComponents[5] = 0x1FFFF;
    state.workspace->variantComponents[63] = 0x0;
    EXPECT_EQ(scApplyStateVariant(&state, &host.options), 0);
    // Where the pass does nothing, for a vertex program or without a variant, the limit stays at
    // the zero of a fresh state.
    EXPECT_EQ(state.registerLimit, c.limit);
    EXPECT_EQ(state.workspace->abandonedChains, c.abandoned);
    // Here the calls value serves as a yes or no: nonzero marks the cases in which the component
    // words are adapted.
    if (c.calls) {
      EXPECT_EQ(state.workspace->variantComponents[5], 0x1FFE0u);
      EXPECT_EQ(state.workspace->variantComponents[63], 0x1FE0u);
    }
    scFinishCompile(&host.input, &state, 0);
    state = ScCompileState{};
    open = false;
  }
}

}  // namespace
}  // namespace zticd
