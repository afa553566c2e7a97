// What the declarations record: Direct3D-9 DCL tokens through the parser
// and the scan, model-4 declarations as literal lists (through the scan for
// the map declarations, through the opcode table for the others).
#include <gtest/gtest.h>

#include <vector>

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_ir.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "compiler/input/sc_opcode_table.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Checks what declaration instructions leave in the compile state: the input and output maps, the
// resource, buffer and sampler records, and the geometry and compute settings. Direct3D-9 cases go
// in as token streams through the parser and the scan, while model-4 cases append hand-built
// instructions to an empty list. The handlers are then reached through the scan, through the
// opcode table, or both, and the state is read back. Declarations may be handled twice, once by
// the scan and once by the translation, so several tests lower an instruction again and expect
// unchanged records. A compile must be begun before instructions are added.
struct Expect {
  // The flags are compared without their low four bits, and from bit 10 up they hold the usage
  // index: 0x930 is index 2 (0x800) plus 0x130. Flags 0 with usage 56 stand for a component that
  // was not declared.
  uint32_t entry, flags[4], usage[4];
};

class ScLowerDeclarations : public ::testing::Test {
 protected:
  void SetUp() override { scResetPassStubs(); }
  void TearDown() override {
    // The compile is finished while its state is still intact; the outputs are released only after
    // that.
    close();
    host.releaseOutputs(&state);
    scResetPassStubs();
  }
  // The open mark makes a second call harmless, so begin() and TearDown() can both call it.
  void close() {
    if (open) scFinishCompile(&host.input, &state, 0);
    open = false;
  }
  // Can be called repeatedly within one test, as the table loops do. The previous compile has to
  // be finished before the state is overwritten, or scFinishCompile would be given the new, blank
  // state.
  void begin(const std::vector<uint32_t>& tokens) {
    close();
    state = ScCompileState{};
    // The input keeps only a pointer to the tokens, so they are copied into a member that outlives
    // the caller's temporary list.
    stream = tokens;
    host.input = ScCompileInput{};
    host.input.options = &host.options;
    host.input.tokens = stream.data();
    host.input.tokenCount = static_cast<uint32_t>(stream.size());
    host.input.result = &host.result;
    // A failed ASSERT leaves only this helper, not the test that called it; open then stays false
    // and close() does not finish a compile that was never set up.
    ASSERT_EQ(scSetUpCompile(&host.input, &state), 0);
    open = true;
  }
  // A Direct3D-9 stream parsed and scanned.
  void scanD3D9(const std::vector<uint32_t>& tokens) {
    begin(tokens);
    ASSERT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), host.input.tokenCount), 0);
    uint32_t functions = 0;
    ASSERT_EQ(scScanInstructions(&host.options, &state, &functions), 0);
  }
  // A model-4 compile (pixel) with an empty list.
  void beginModel4() { begin({0x00000040, 2}); }
  // Appends after the last instruction and fills in what a parsed declaration would carry: the
  // declared register in the result, the declaration's values in the first operand's immediates.
  // It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  ScInstr* add(uint32_t id, uint32_t type, uint32_t reg, uint32_t mask, uint32_t v0 = 0, uint32_t v1 = 0,
               uint32_t v2 = 0) {
    ScInstr* cursor = state.lastInstr;
    EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
    cursor->opcodeId = id;
    cursor->owner = &state;
    cursor->result[0].registerType = type;
    cursor->result[0].registerNumber = reg;
    cursor->result[0].writeMask = mask;
    cursor->operands[0].immediate[0] = v0;
    cursor->operands[0].immediate[1] = v1;
    cursor->operands[0].immediate[2] = v2;
    return cursor;
  }
  // Passes no machine-word cursor, so it suits only declarations that record state and emit
  // nothing. The system-value primitive id emits moves, and its test calls the handler with a real
  // cursor.
  uint32_t lower(ScInstr* i) { return scLookupOpcodeDesc(i->opcodeId)->lower(&host.options, i, nullptr); }
  void scan() {
    uint32_t functions = 0;
    ASSERT_EQ(scScanInstructions(&host.options, &state, &functions), 0);
  }
  void expectEntry(ScMapEntry* const* entries, const Expect& e) {
    for (uint32_t c = 0; c < 4; ++c) {
      SCOPED_TRACE(c);
      // The mask drops the low bits, among them bit 0, the use mark that the index range test
      // checks separately.
      EXPECT_EQ(entries[e.entry]->component[c].flags & 0xFFF0, e.flags[c]);
      EXPECT_EQ(entries[e.entry]->component[c].usage, e.usage[c]);
    }
  }

  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> stream;
  bool open = false;
};

// Opcode 31 with a length of two: the declaration token and the destination token follow.
constexpr uint32_t kDcl = 0x0200001F;
constexpr uint32_t kEnd = 0x0000FFFF;

// In the declaration token the low bits are the usage and bits 16-19 its index; in the destination
// token bits 16-19 are the write mask. So 0x80010005 with 0x90030003 is usage 5, index 1, on
// v3.xy, and is expected as 0x400 + 0x130 in entry 3. The destination's 0x00400000 is the centroid
// modifier, which shows up as 0x40 in the flags.
TEST_F(ScLowerDeclarations, Direct3D9InputDeclarationsFillTheInputMap) {
  struct Case {
    const char* name;
    uint32_t version, declaration, dest;
    bool output;
    Expect expect;
  } cases[] = {
      // Models 1 and 2 declare all four components whatever the mask.
      {"vs_2_0 dcl_texcoord1 v3.xy", 0xFFFE0200, 0x80010005, 0x90030003, false,
       {3, {0x530, 0x530, 0x530, 0x530}, {5, 5, 5, 5}}},
      // A colour input of a pixel program up to model 3 is centroid.
      {"ps_2_0 dcl v0", 0xFFFF0200, 0x8000000A, 0x900F0000, false,
       {0, {0x170, 0x170, 0x170, 0x170}, {10, 10, 10, 10}}},
      {"ps_3_0 dcl_texcoord0_centroid v1.xy", 0xFFFF0300, 0x80000005, 0x90430001, false,
       {1, {0x170, 0x170, 0, 0}, {5, 5, 56, 56}}},
      {"ps_3_0 dcl_texcoord1 v2.xyz", 0xFFFF0300, 0x80010005, 0x90070002, false,
       {2, {0x530, 0x530, 0x530, 0}, {5, 5, 5, 56}}},
      // The face register: component x of entry 11 only.
      {"ps_3_0 dcl vFace", 0xFFFF0300, 0x80000000, 0x910F1001, false, {11, {0x130, 0, 0, 0}, {29, 56, 56, 56}}},
      {"ps_3_0 dcl vPos.xy", 0xFFFF0300, 0x80000000, 0x91031000, false, {10, {0x130, 0x130, 0, 0}, {0, 0, 56, 56}}},
      {"ps_2_0 dcl t1.xy", 0xFFFF0200, 0x80000000, 0xB00F0001, false,
       {3, {0x130, 0x130, 0x130, 0x130}, {5, 5, 5, 5}}},
      {"vs_3_0 dcl_normal2 v5.xyz", 0xFFFE0300, 0x80020003, 0x90070005, false,
       {5, {0x930, 0x930, 0x930, 0}, {3, 3, 3, 56}}},
      {"vs_3_0 dcl_position o0", 0xFFFE0300, 0x80000000, 0xE00F0000, true,
       {0, {0x130, 0x130, 0x130, 0x130}, {0, 0, 0, 0}}},
      {"vs_3_0 dcl_color1 o2.xyz", 0xFFFE0300, 0x8001000A, 0xE0070002, true,
       {2, {0x530, 0x530, 0x530, 0}, {10, 10, 10, 56}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scanD3D9({c.version, kDcl, c.declaration, c.dest, kEnd});
    expectEntry(c.output ? state.outputMap.entries : state.inputMap.entries, c.expect);
    // The translation's second call leaves the records as the scan made them.
    ASSERT_NE(state.firstInstr, nullptr);
    EXPECT_EQ(lower(state.firstInstr), 1u);
    expectEntry(c.output ? state.outputMap.entries : state.inputMap.entries, c.expect);
  }
}

// The first byte packs a present bit, the component mask from bit 1 and the component count from
// bit 5: xyz gives 1 + (7 << 1) + (3 << 5) = 0x6F, and w alone 1 + (8 << 1) + (1 << 5) = 0x31. The
// second byte is the output register. The three declarations of o4 overlap in x and y; adding up
// their masks separately would count five components instead of three.
TEST_F(ScLowerDeclarations, TextureCoordinateOutputsCountEachComponentOnce) {
  // vs_3_0: dcl_texcoord2 o4.xy, dcl_texcoord2 o4.x (again), dcl_texcoord2
  // o4.yz; then dcl_texcoord5 o6.w.
  scanD3D9({0xFFFE0300, kDcl, 0x80020005, 0xE0030004, kDcl, 0x80020005, 0xE0010004, kDcl, 0x80020005, 0xE0060004,
            kDcl, 0x80050005, 0xE0080006, kEnd});
  EXPECT_EQ(state.workspace->flags & 0x1000, 0x1000u);
  EXPECT_EQ(state.workspace->texCoordOutputs[2][0], 0x6F);  // three components, xyz, present
  EXPECT_EQ(state.workspace->texCoordOutputs[2][1], 4);
  EXPECT_EQ(state.workspace->texCoordOutputs[5][0], 0x31);
  EXPECT_EQ(state.workspace->texCoordOutputs[5][1], 6);
  EXPECT_EQ(state.workspace->texCoordOutputs[0][0], 0);
  expectEntry(state.outputMap.entries, {4, {0x930, 0x930, 0x930, 0}, {5, 5, 5, 56}});
}

// The mode and sv columns become the first and second immediate. In the pixel rows the
// interpolation mode picks the flags: constant (1) lacks 0x20, perspective linear (2) has 0x100,
// mode 5 has 0x40 without 0x100, and mode 6 has 0x100 and 0x200. Generic values use their register
// number as index, so v3 gives 0xC00. Depth and coverage outputs are placed by register type, in
// entries 8 and 7, although their register number is 0.
TEST_F(ScLowerDeclarations, Model4InputAndOutputDeclarationsFillTheMaps) {
  struct Case {
    const char* name;
    uint32_t chip, id, type, reg, mask, mode, sv;
    bool output;
    Expect expect;
    uint32_t programFlags;
  } cases[] = {
      {"input v2.xy", 0, 223, 1, 2, 0x3, 0, 0, false, {2, {0x830, 0x830, 0, 0}, {27, 27, 56, 56}}, 0},
      {"vertex id", 0, 224, 1, 0, 0x1, 0, 6, false, {0, {0x30, 0, 0, 0}, {25, 56, 56, 56}}, 0},
      {"constant ps input", 0, 226, 1, 4, 0xF, 1, 0, false,
       {4, {0x1010, 0x1010, 0x1010, 0x1010}, {28, 28, 28, 28}}, 0},
      {"linear centroid no perspective", 0, 226, 1, 3, 0x1, 5, 0, false, {3, {0xC70, 0, 0, 0}, {27, 56, 56, 56}}, 0},
      {"linear sample", 0, 226, 1, 2, 0x1, 6, 0, false, {2, {0xB30, 0, 0, 0}, {27, 56, 56, 56}}, 0x1000},
      {"ps instance id", 0, 227, 1, 5, 0x1, 2, 8, false, {5, {0x1530, 0, 0, 0}, {28, 56, 56, 56}}, 0},
      {"ps sample index", 0, 228, 1, 1, 0x1, 1, 10, false, {1, {0x10, 0, 0, 0}, {35, 56, 56, 56}}, 0x800},
      {"ps clip distance", 0, 228, 1, 6, 0x3, 4, 2, false, {6, {0x1830, 0x1830, 0, 0}, {20, 20, 56, 56}}, 0},
      {"ps colour 1 (own name)", 0x40000, 228, 1, 7, 0x1, 2, 259, false, {7, {0x530, 0, 0, 0}, {10, 56, 56, 56}}, 0},
      {"ps colour 1, other chip", 0, 228, 1, 7, 0x1, 2, 259, false, {7, {0x130, 0, 0, 0}, {10, 56, 56, 56}}, 0},
      {"output o3.xz", 0, 229, 2, 3, 0x5, 0, 0, true, {3, {0xC30, 0, 0xC30, 0}, {27, 56, 27, 56}}, 0},
      {"depth output", 0, 229, 9, 0, 0x1, 0, 0, true, {8, {0x30, 0, 0, 0}, {12, 56, 56, 56}}, 0},
      {"coverage output", 0, 229, 47, 0, 0x1, 0, 0, true, {7, {0x30, 0, 0, 0}, {34, 56, 56, 56}}, 0},
      {"position output", 0, 231, 2, 0, 0xF, 0, 1, true, {0, {0x30, 0x30, 0x30, 0x30}, {0, 0, 0, 0}}, 0},
      {"point size output (own name)", 0, 231, 2, 1, 0x1, 0, 256, true, {1, {0x30, 0, 0, 0}, {4, 56, 56, 56}}, 0},
      {"texcoord 3 output (own name)", 0, 231, 2, 2, 0x1, 0, 266, true, {2, {0x30, 0, 0, 0}, {3, 56, 56, 56}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    beginModel4();
    // The chip type matters for the colour rows: the same declaration of colour 1 keeps its index
    // (0x530) with 0x40000 and gets index 0 (0x130) without it.
    host.options.chipType = c.chip;
    // Cleared after the set-up so that the bits checked below can only come from the declaration.
    state.programFlags = 0;
    ScInstr* i = add(c.id, c.type, c.reg, c.mask, c.mode, c.sv);
    scan();
    expectEntry(c.output ? state.outputMap.entries : state.inputMap.entries, c.expect);
    EXPECT_EQ(state.programFlags & 0x1800, c.programFlags);
    EXPECT_EQ(lower(i), 1u);
    expectEntry(c.output ? state.outputMap.entries : state.inputMap.entries, c.expect);
  }
}

TEST_F(ScLowerDeclarations, ClipDistanceOutputMarksTheResult) {
  beginModel4();
  // The result belongs to the host and begin() does not reset it, so it is cleared here to show
  // that the handler sets it.
  host.result.writesDistances = 0;
  // System value 3 is recorded as usage 21, whereas the pixel input with value 2 in the table
  // above gets usage 20.
  ScInstr* clip = add(230, 2, 3, 0xF, 0, 3);
  EXPECT_EQ(lower(clip), 1u);
  expectEntry(state.outputMap.entries, {3, {0xC30, 0xC30, 0xC30, 0xC30}, {21, 21, 21, 21}});
  EXPECT_EQ(host.result.writesDistances, 1u);
}

TEST_F(ScLowerDeclarations, ASystemValuePrimitiveIdIsCopiedIntoThreeVertices) {
  // Three moves of special register 8 (kind 2) into vertices 0, 1 and 2 of
  // v4.x: in the whole-register form of geometry programs the vertex is
  // 32 registers of the input block, a pixel program's scalar code names
  // the register alone.
  struct Case {
    uint32_t version, id;
    // All codes start from 0x3F2A00. The geometry form adds vertex * 32 + register, so vertex 2 of
    // v4 is 2 * 32 + 4 = 0x44; the scalar form adds 4 * register + component, 0x10 for v4.x,
    // whatever the vertex.
    uint32_t codes[3];
  } cases[] = {
      {0x00020040, 224, {0x3F2A04, 0x3F2A24, 0x3F2A44}},
      {0x00020040, 225, {0x3F2A04, 0x3F2A24, 0x3F2A44}},
      {0x00000040, 225, {0x3F2A10, 0x3F2A10, 0x3F2A10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + c.id);
    begin({c.version, 2});
    // dcl_input_sgv v4.x, primitive id: the scan declares it and emits
    // nothing.
    ScInstr* i = add(c.id, 1, 4, 0x1, 0, 7);
    scan();
    EXPECT_EQ(state.primitiveId[0], 9u);  // 2 * 4 + 1
    expectEntry(state.inputMap.entries, {4, {0x30, 0, 0, 0}, {26, 56, 56, 56}});
    ScMachineInstr* cursor = nullptr;
    // The cursor stands on a blank word that the next emission fills. The word saved as first
    // therefore becomes the first move, and the loop below stops before the blank that is left at
    // the end.
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    ScMachineInstr* const first = cursor;
    ASSERT_EQ(scLookupOpcodeDesc(c.id)->lower(&host.options, i, &cursor), 1u);
    std::vector<std::vector<uint32_t>> rows;
    for (const ScMachineInstr* m = first; m != cursor; m = m->next)
      rows.push_back({m->opcodeWord, m->result.kind, m->result.registerCode, m->sources[0].kind,
                      m->sources[0].registerCode});
    const uint32_t mov = 0xD003132A;
    EXPECT_EQ(rows, (std::vector<std::vector<uint32_t>>{{mov, 0, c.codes[0], 2, 8},
                                                        {mov, 0, c.codes[1], 2, 8},
                                                        {mov, 0, c.codes[2], 2, 8}}));
    EXPECT_EQ(state.primitiveId[0], 9u);
    expectEntry(state.inputMap.entries, {4, {0x30, 0, 0, 0}, {26, 56, 56, 56}});
  }
}

// Register type 45 sets the first word to 1 and puts the register number in the second, unlike the
// system-value form, which packs 2 * register + 1 into the first. The separate mark lets register
// 0 be told from no primitive id at all. The map entry of the same number must stay undeclared:
// usage 56 and bit 0x10 clear.
TEST_F(ScLowerDeclarations, ThePrimitiveIdInputIsNotedOutsideTheMaps) {
  for (uint32_t reg : {0u, 5u}) {
    SCOPED_TRACE(reg);
    beginModel4();
    EXPECT_EQ(state.primitiveId[0], 0u);
    ScInstr* i = add(223, 45, reg, 0x1);
    scan();
    EXPECT_EQ(lower(i), 1u);
    EXPECT_EQ(state.primitiveId[0], 1u);
    EXPECT_EQ(state.primitiveId[1], reg);
    EXPECT_EQ(state.inputMap.entries[reg]->component[0].usage, 56u);
    EXPECT_EQ(state.inputMap.entries[reg]->component[0].flags & 0x10, 0u);
  }
}

TEST_F(ScLowerDeclarations, ResourceBufferGeometryAndStructuredRecords) {
  beginModel4();
  // Filled beforehand to show which bits survive: 0x1F00 loses bit 12, keeps 0x0F00 and gains 8 <<
  // 4 and 4, which makes 0x0F84.
  state.resourceTable[3].words[0] = 0x1F00;
  EXPECT_EQ(lower(add(216, 7, 3, 0, 4, 0, 0x18)), 1u);
  EXPECT_EQ(state.resourceTable[3].words[0], 0x0F84);  // bit 12 cleared, 8 samples, dimension 4
  // Starts with bits 0 and 1 set. The declaration clears bit 0, keeps bit 1 and sets bit 2 from
  // its first value, so 0x3 becomes 0x6 with value 1 and 0x2 with value 0.
  state.constantBuffers[2].flags = 0x3;
  EXPECT_EQ(lower(add(217, 8, 16, 0, 1)), 1u);
  // The slot is the first index.
  ScInstr* cb = add(217, 8, 16, 0, 1);
  cb->result[0].firstIndex = 2;
  EXPECT_EQ(lower(cb), 1u);
  EXPECT_EQ(state.constantBuffers[2].flags, 0x6u);
  // The register number of this operand is the buffer's size, not its slot.
  EXPECT_EQ(state.constantBuffers[2].bindingCount, 16);
  cb->operands[0].immediate[0] = 0;
  EXPECT_EQ(lower(cb), 1u);
  EXPECT_EQ(state.constantBuffers[2].flags, 0x2u);

  // Three declarations share this word: the vertex limit in the low bits, the output topology from
  // bit 16 and the input primitive from bit 22. Thus 18, 5 and 7 give 0x12 + 0x50000 + 0x1C00000 =
  // 0x01C50012, and each handler must leave the fields of the others alone.
  state.geometryInfo = 0;
  EXPECT_EQ(lower(add(222, 0, 0, 0, 0, 18)), 1u);
  EXPECT_EQ(lower(add(220, 0, 0, 0, 5)), 1u);
  EXPECT_EQ(lower(add(221, 0, 0, 0, 7)), 1u);
  EXPECT_EQ(state.geometryInfo, 0x01C50012u);
  EXPECT_EQ(state.inputMultiplier, 6);
  // Pairs of input primitive and vertices per primitive. Codes 6 and 7 are the adjacency forms
  // with 4 and 6 vertices; the codes here that name no primitive (0, 4, 5, 12) give 0. Each pass
  // also checks that the old primitive is replaced, not ORed into.
  const uint8_t vertices[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 0}, {6, 4}, {7, 6}, {12, 0}};
  for (const auto& v : vertices) {
    SCOPED_TRACE(v[0]);
    EXPECT_EQ(lower(add(221, 0, 0, 0, v[0])), 1u);
    EXPECT_EQ(state.inputMultiplier, v[1]);
    EXPECT_EQ(state.geometryInfo >> 22 & 0x3F, v[0]);
    EXPECT_EQ(state.geometryInfo & 0x3FFFFF, 0x050012u);
  }

  // The stride where the parser leaves it, the first value (the second
  // is not read).
  state.uavRecords[1] = {0, 1, 0};
  EXPECT_EQ(lower(add(286, 0, 1, 0, 24, 7)), 1u);
  EXPECT_EQ(state.uavRecords[1].stride, 24u);
  EXPECT_EQ(state.uavRecords[1].slot, 1u);
  EXPECT_EQ(lower(add(286, 0, 9, 0, 24)), 1u);  // past the records: nothing written
  EXPECT_EQ(lower(add(290, 0, 4, 0, 48, 7)), 1u);
  EXPECT_EQ(state.structuredRecords[4].stride, 48u);
}

// Despite their names, entryCount holds the lowest indexed entry and zero the highest. The second
// range is merged by minimum and maximum: 2..3 with 4..6 gives 2..6. Register type 41 selects the
// output map, type 1 the input map.
TEST_F(ScLowerDeclarations, IndexRangesWidenTheMapRangeAndFillItsUndeclaredEntries) {
  beginModel4();
  state.programFlags = 0;
  // dcl_output o2 (generic, index 2), o5.xy; two ranges o2..o3 and o4..o6 on the output map.
  EXPECT_EQ(lower(add(229, 2, 2, 0xF)), 1u);
  EXPECT_EQ(lower(add(229, 2, 5, 0x3)), 1u);
  EXPECT_EQ(state.outputMap.header.entryCount, 32);  // none yet
  EXPECT_EQ(lower(add(219, 41, 2, 0xF, 2)), 1u);
  EXPECT_EQ(state.outputMap.header.entryCount, 2);
  EXPECT_EQ(state.outputMap.header.zero, 3);
  EXPECT_EQ(lower(add(219, 41, 4, 0xF, 3)), 1u);
  EXPECT_EQ(state.outputMap.header.entryCount, 2);
  EXPECT_EQ(state.outputMap.header.zero, 6);
  EXPECT_EQ(state.programFlags, 0x10080u);
  // o2 keeps its declaration; o3, o4 and o6 copy it with their own index;
  // o5 keeps its own declaration (x and y). All components of o2..o6 used.
  const Expect want[] = {{2, {0x830, 0x830, 0x830, 0x830}, {27, 27, 27, 27}},
                         {3, {0xC30, 0xC30, 0xC30, 0xC30}, {27, 27, 27, 27}},
                         {4, {0x1030, 0x1030, 0x1030, 0x1030}, {27, 27, 27, 27}},
                         {5, {0x1430, 0x1430, 0, 0}, {27, 27, 56, 56}},
                         {6, {0x1830, 0x1830, 0x1830, 0x1830}, {27, 27, 27, 27}}};
  for (const Expect& e : want) {
    SCOPED_TRACE(e.entry);
    expectEntry(state.outputMap.entries, e);
    // The use mark is set on all four components, even on o5.z and o5.w, which stay undeclared.
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(state.outputMap.entries[e.entry]->component[c].flags & 0x1, 0x1);
  }
  // The entry just past the range must not be marked.
  EXPECT_EQ(state.outputMap.entries[7]->component[0].flags & 0x1, 0);
  // An input range: flag 0x8000 and the input map's bytes; a range past the
  // map, or empty, is refused and changes nothing.
  EXPECT_EQ(lower(add(219, 1, 10, 0xF, 4)), 1u);
  EXPECT_EQ(state.inputMap.header.entryCount, 10);
  EXPECT_EQ(state.inputMap.header.zero, 13);
  EXPECT_EQ(state.programFlags, 0x18080u);
  // 47 with a count of 3 would reach entry 49. A refused range returns 0, unlike the record
  // declarations in the other tests, which return 1 and write nothing when their index is too
  // high.
  EXPECT_EQ(lower(add(219, 1, 47, 0xF, 3)), 0u);
  EXPECT_EQ(lower(add(219, 41, 1, 0xF, 0)), 0u);
  EXPECT_EQ(state.inputMap.header.zero, 13);
  EXPECT_EQ(state.outputMap.header.entryCount, 2);
}

// The thread group sizes are the three immediates in order. A shared memory block is stored under
// its register number as stride, then count; the check of block 2 shows that its neighbour is not
// touched.
TEST_F(ScLowerDeclarations, ComputeDeclarationsRecordTheThreadGroupAndSharedMemoryBlocks) {
  beginModel4();
  EXPECT_EQ(lower(add(283, 0, 0, 0, 8, 4, 2)), 1u);
  const ScModel4Parse& p = state.workspace->model4;
  EXPECT_EQ(p.threadGroup[0], 8u);
  EXPECT_EQ(p.threadGroup[1], 4u);
  EXPECT_EQ(p.threadGroup[2], 2u);
  // g3: structures of 12 bytes, 64 of them.
  EXPECT_EQ(lower(add(288, 31, 3, 0, 12, 64)), 1u);
  EXPECT_EQ(p.sharedMemory[3][0], 12u);
  EXPECT_EQ(p.sharedMemory[3][1], 64u);
  EXPECT_EQ(p.sharedMemory[2][0], 0u);
  EXPECT_EQ(lower(add(288, 31, 8, 0, 12, 64)), 1u);  // past the records: nothing written
}

TEST_F(ScLowerDeclarations, ASamplerDeclarationRecordsItsMode) {
  beginModel4();
  // A value set beforehand, to show that the declaration writes only the mode word and leaves the
  // slot as it was.
  state.samplers[3].slot = 254;
  EXPECT_EQ(lower(add(218, 6, 3, 0, 1)), 1u);
  EXPECT_EQ(state.samplers[3].word, 1u);
  EXPECT_EQ(state.samplers[3].slot, 254);
  EXPECT_EQ(lower(add(218, 6, 16, 0, 1)), 1u);  // past the slots: nothing written
}

}  // namespace
}  // namespace zticd
