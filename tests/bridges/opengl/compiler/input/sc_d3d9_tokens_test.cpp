// Direct3D-9 token programs: the records the parser makes of literal
// streams (every operand form, comments, declarations and definitions,
// relative addressing, predicates, pixel 1.x co-issue), the refusals of
// malformed streams, the counter's figures, and random and truncated
// streams that must be parsed or refused without a read past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "bridges/opengl/compiler/sc_token_stream_fixture.h"

namespace zticd {
namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);

using ScD3D9Tokens = ScTokenStreamTest<scParseD3D9Tokens>;

TEST_F(ScD3D9Tokens, AVersionAndAnEndTokenMakeAnEmptyProgram) {
  EXPECT_EQ(parse({0xFFFE0300, 0x0000FFFF}), 0);
  EXPECT_EQ(state.firstInstr, nullptr);
  EXPECT_EQ(state.workspace->declaredTemps, 32u);
  // Comments (one of length 0) and a phase token hold no instruction.
  EXPECT_EQ(parse({0xFFFF0300, 0x0002FFFE, 0x0000FFFF, 0x12345678, 0x0000FFFE, 0x0000FFFD, 0x0000FFFF}), 0);
  EXPECT_EQ(state.firstInstr, nullptr);
}

TEST_F(ScD3D9Tokens, Vertex30OperandFormsFillResultsAndSlots) {
  ASSERT_EQ(parse({0xFFFE0300,
                   // dcl_position v0
                   0x0200001F, 0x80000000, 0x900F0000,
                   // def c5, 1.0, 0, 0.5, -1.0
                   0x05000051, 0xA00F0005, 0x3F800000, 0x00000000, 0x3F000000, 0xBF800000,
                   // mov_sat r1.xy, -c2.yzwx
                   0x02000001, 0x80130001, 0xA1390002,
                   // mov o0[aL], v0
                   0x03000001, 0xE00F2000, 0xF0000800, 0x90E40000,
                   // add r2, |r0|, -|r1|
                   0x03000002, 0x800F0002, 0x8BE40000, 0x8CE40001,
                   // (!p0.x) mov r3, r0
                   0x13000001, 0x800F0003, 0xBD001000, 0x80E40000,
                   // mov r4, c[a0.y + 3]
                   0x03000001, 0x800F0004, 0xA0E42003, 0xB0550000,
                   // setp_gt p0, r0, r1
                   0x0301005E, 0xB00F1000, 0x80E40000, 0x80E40001, 0x0000FFFF}),
            0);
  const std::vector<const ScInstr*> in = instrs();
  ASSERT_EQ(in.size(), 8u);
  EXPECT_EQ(state.lastInstr, in[7]);
  for (size_t i = 1; i < in.size(); ++i) EXPECT_EQ(in[i]->prev, in[i - 1]);
  // dcl: the declaration token whole, the register as result 0.
  EXPECT_EQ(in[0]->opcodeId, 31u);
  EXPECT_EQ(in[0]->operands[0].immediate[0], 0x80000000u);
  EXPECT_EQ(in[0]->result[0].registerType, 1u);
  EXPECT_EQ(in[0]->result[0].writeMask, 0xFu);
  EXPECT_EQ(in[0]->operandFlags, 1u);
  // def: the literals unchanged.
  EXPECT_EQ(in[1]->result[0].registerType, 2u);
  EXPECT_EQ(in[1]->result[0].registerNumber, 5u);
  const uint32_t literals[4] = {0x3F800000, 0, 0x3F000000, 0xBF800000};
  EXPECT_EQ(std::memcmp(in[1]->operands[0].immediate, literals, sizeof literals), 0);
  // mov_sat with a negated swizzled constant.
  EXPECT_EQ(in[2]->operandFlags, 9u);
  EXPECT_EQ(in[2]->result[0].registerNumber, 1u);
  EXPECT_EQ(in[2]->result[0].writeMask, 3u);
  EXPECT_EQ(in[2]->result[0].modifiers, 1u);
  EXPECT_EQ(in[2]->operands[0].registerType, 2u);
  EXPECT_EQ(in[2]->operands[0].registerNumber, 2u);
  EXPECT_EQ(in[2]->operands[0].modifier, 1u);
  expectSelectors(in[2]->operands[0], 1, 2, 3, 0);
  // An output indexed by the loop counter: the relative token in slot 10,
  // one source token left.
  EXPECT_EQ(in[3]->result[0].registerType, 6u);
  EXPECT_EQ(in[3]->result[0].relative, 1u);
  EXPECT_EQ(in[3]->operands[10].registerType, 15u);
  EXPECT_EQ(in[3]->operands[10].registerNumber, 0u);
  EXPECT_EQ(in[3]->operands[0].registerType, 1u);
  EXPECT_EQ(in[3]->operandFlags, 9u);
  // Absolute and negated absolute sources.
  EXPECT_EQ(in[4]->operands[0].modifier, 11u);
  EXPECT_EQ(in[4]->operands[1].modifier, 12u);
  EXPECT_EQ(in[4]->operands[1].registerNumber, 1u);
  EXPECT_EQ(in[4]->operandFlags, 0x19u);
  // A negated predicate.
  EXPECT_EQ(in[5]->predicateFlags, 3u);
  EXPECT_EQ(in[5]->predicateRegister, 0x4000u);
  EXPECT_EQ(in[5]->predicateComponent, 0u);
  EXPECT_EQ(in[5]->operands[0].registerType, 0u);
  EXPECT_EQ(in[5]->operandFlags, 9u);
  // A relatively addressed constant: a0.y in slot 5.
  EXPECT_EQ(in[6]->operands[0].flags & 0x4, 0x4u);
  EXPECT_EQ(in[6]->operands[0].registerNumber, 3u);
  EXPECT_EQ(in[6]->operands[5].registerType, 3u);
  expectSelectors(in[6]->operands[5], 1, 1, 1, 1);
  // The comparison in the controls, the predicate register as 0x4000 + n.
  EXPECT_EQ(in[7]->opcodeId, 94u);
  EXPECT_EQ(in[7]->opcodeControls, 1u);
  EXPECT_EQ(in[7]->result[0].registerType, 19u);
  EXPECT_EQ(in[7]->result[0].registerNumber, 0x4000u);
  EXPECT_EQ(in[7]->operandFlags, 0x19u);
  for (const ScInstr* i : in) {
    EXPECT_EQ(i->owner, &state);
    EXPECT_EQ(i->programKind, 0xFFFEu);
  }
}

TEST_F(ScD3D9Tokens, ModelOneStreamsCountSourcesByTheOpcode) {
  // vs_1_1 mov r0, c[a0.x + 2]: no length field, a0.x implied.
  ASSERT_EQ(parse({0xFFFE0101, 0x00000001, 0x800F0000, 0xA0E42002, 0x0000FFFF}), 0);
  ASSERT_EQ(instrs().size(), 1u);
  const ScInstr* mov = state.firstInstr;
  EXPECT_EQ(mov->operands[0].flags & 0x4, 0x4u);
  EXPECT_EQ(mov->operands[5].registerType, 3u);
  EXPECT_EQ(mov->operands[5].registerNumber, 0u);
  expectSelectors(mov->operands[5], 0, 0, 0, 0);
  // ps_1_4 texld r0, t0 has its source token; ps_1_1 tex t0 has none.
  ASSERT_EQ(parse({0xFFFF0104, 0x00000042, 0x800F0000, 0xB0E40000, 0x0000FFFF}), 0);
  ASSERT_EQ(instrs().size(), 1u);
  EXPECT_EQ(state.firstInstr->operandFlags, 9u);
  EXPECT_EQ(state.firstInstr->operands[0].registerType, 3u);
  ASSERT_EQ(parse({0xFFFF0101, 0x00000042, 0xB00F0000, 0x0000FFFF}), 0);
  ASSERT_EQ(instrs().size(), 1u);
  EXPECT_EQ(state.firstInstr->operandFlags, 1u);
}

TEST_F(ScD3D9Tokens, ACoIssuedReadOfThePairsResultGoesThroughATemporary) {
  // ps_1_1: mul r0.xyz, t0, c0 + add r0.w, r0, c1
  ASSERT_EQ(parse({0xFFFF0101, 0x00000005, 0x80070000, 0xB0E40000, 0xA0E40000, 0x40000002, 0x80080000, 0x80E40000,
                   0xA0E40001, 0x0000FFFF}),
            0);
  const std::vector<const ScInstr*> in = instrs();
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0]->opcodeId, 5u);
  EXPECT_EQ(in[0]->result[0].registerType, 0u);
  EXPECT_EQ(in[0]->result[0].registerNumber, 4096u);
  EXPECT_EQ(in[1]->opcodeId, 2u);
  EXPECT_EQ(in[1]->instrFlags & 1, 1u);
  EXPECT_EQ(in[1]->operands[0].registerNumber, 0u);  // the old r0
  EXPECT_EQ(in[2]->opcodeId, 1u);
  EXPECT_EQ(in[2]->operandFlags, 9u);
  EXPECT_EQ(in[2]->result[0].registerNumber, 0u);
  EXPECT_EQ(in[2]->result[0].writeMask, 7u);
  EXPECT_EQ(in[2]->operands[0].registerNumber, 4096u);
  EXPECT_EQ(in[2]->operands[0].registerType, 0u);
  expectSelectors(in[2]->operands[0], 0, 1, 2, 3);
  EXPECT_EQ(state.lastInstr, in[2]);
  // Not co-issued, or reading another register: no temporary.
  ASSERT_EQ(parse({0xFFFF0101, 0x00000005, 0x80070000, 0xB0E40000, 0xA0E40000, 0x40000002, 0x80080000, 0x80E40001,
                   0xA0E40001, 0x0000FFFF}),
            0);
  EXPECT_EQ(instrs().size(), 2u);
  EXPECT_EQ(state.firstInstr->result[0].registerNumber, 0u);
}

TEST_F(ScD3D9Tokens, DeclarationsDefinitionsAndTheSelectorInstruction) {
  ASSERT_EQ(parse({0xFFFF0300,
                   // dcl_cube s2; a sampler past the table
                   0x0200001F, 0x98000000, 0xA00F0802, 0x0200001F, 0x90000000, 0xA00F0814,
                   // defi i1, 3, 0, 1, 0
                   0x05000030, 0xF00F0001, 3, 0, 1, 0,
                   // defb b2, true
                   0x0200002F, 0xE00F0802, 1,
                   // private 104: result, source, selector bytes
                   0x00000068, 0x800F0001, 0x80E40002, 0x00010203, 0x0000FFFF}),
            0);
  const std::vector<const ScInstr*> in = instrs();
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(in[0]->result[0].registerType, 10u);
  EXPECT_EQ(in[0]->result[0].registerNumber, 2u);
  EXPECT_EQ(state.samplerTypes[2], 3u);
  EXPECT_EQ(in[1]->result[0].registerNumber, 20u);
  for (uint32_t s = 0; s < 16; ++s)
    if (s != 2) EXPECT_EQ(state.samplerTypes[s], 0u) << s;
  EXPECT_EQ(in[2]->result[0].registerType, 7u);
  EXPECT_EQ(in[2]->operands[0].immediate[0], 3u);
  EXPECT_EQ(in[2]->operands[0].immediate[2], 1u);
  EXPECT_EQ(in[3]->result[0].registerType, 14u);
  EXPECT_EQ(in[3]->operands[0].immediate[0], 1u);
  EXPECT_EQ(in[4]->operandFlags, 9u);
  EXPECT_EQ(in[4]->operands[0].registerNumber, 2u);
  expectSelectors(in[4]->operands[0], 3, 2, 1, 0);
}

TEST_F(ScD3D9Tokens, APredicateIsNegatedByTheNotModifiers) {
  struct Case {
    uint32_t modifier, negated;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {13, 1}, {4, 1}, {8, 1}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    // (p0.y) mov r3, r0
    ASSERT_EQ(parse({0xFFFE0300, 0x13000001, 0x800F0003, 0xB0551000 | c.modifier << 24, 0x80E40000, 0x0000FFFF}), 0);
    EXPECT_EQ(state.firstInstr->predicateFlags, 1 | c.negated << 1);
    EXPECT_EQ(state.firstInstr->predicateComponent, 0x55u);
  }
}

TEST_F(ScD3D9Tokens, ResultModifierRules) {
  struct Case {
    uint32_t version, optionsC, instr, dest;
    uint32_t modifiers;
  } cases[] = {
      {0xFFFE0200, 0, 0x02000013, 0x800F0000, 0},      // frc r0
      {0xFFFE0200, 0x100, 0x02000013, 0x800F0000, 1},  // saturated under either switch
      {0xFFFF0200, 0x200, 0x02000013, 0x800F0000, 1},
      {0xFFFE0300, 0x300, 0x02000013, 0x800F0000, 0},  // not from 3.0
      {0xFFFE0200, 0x100, 0x02000001, 0x800F0000, 0},  // mov
      {0xFFFE0200, 0, 0x02000001, 0xD00F0000, 1},      // an attribute output always
      {0xFFFF0300, 0, 0x02000001, 0x80CF0000, 0xC},    // centroid and partial precision kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    host.options.optionsC = c.optionsC;
    ASSERT_EQ(parse({c.version, c.instr, c.dest, 0x80E40001, 0x0000FFFF}), 0);
    EXPECT_EQ(state.firstInstr->result[0].modifiers, c.modifiers);
  }
}

TEST_F(ScD3D9Tokens, MalformedStreamsAreRefused) {
  const std::vector<uint32_t> cases[] = {
      {0xFFFE0300, 0x02000001, 0x800F0000, 0x80E40000},                          // no end token
      {0xFFFE0300, 0x02000001, 0x800F0000},                                      // length past the end
      {0xFFFE0300, 0x0005FFFE, 1, 0x0000FFFF},                                   // comment past the end
      {0xFFFE0300, 0x02000072, 0x800F0000, 0x80E40000, 0x0000FFFF},             // id 114
      {0xFFFE0300, 0x00000032, 0x0000FFFF},                                      // an empty row (50)
      {0xFFFE0300, 0x02000001, 0x000F0000, 0x80E40000, 0x0000FFFF},             // result bit 31 clear
      {0xFFFE0300, 0x02000001, 0x800F0000, 0x00E40000, 0x0000FFFF},             // source bit 31 clear
      {0xFFFE0300, 0x13000001, 0x800F0000, 0x3D001000, 0x80E40000, 0x0000FFFF}, // predicate bit 31 clear
      {0xFFFE0300, 0x05000051, 0xA00F2005, 0, 0, 0, 0, 0x0000FFFF},              // relative definition
      {0xFFFE0300, 0x0200001F, 0x80000000, 0x900F2000, 0x0000FFFF},             // relative declaration
      {0xFFFE0300, 0x0700000C, 0x800F0000, 0x80E40000, 0x80E40000, 0x80E40000, 0x80E40000, 0x80E40000, 0x80E40000,
       0x0000FFFF},                                                              // six sources
      {0xFFFE0300, 0x00000068, 0x800F0001, 0x80E40002},                          // 104 cut short
  };
  for (const std::vector<uint32_t>& c : cases) {
    SCOPED_TRACE(c.size());
    EXPECT_EQ(parse(c), kInvalid);
  }
}

TEST_F(ScD3D9Tokens, TheCompileRefusesAStreamCutShort) {
  uint32_t tokens[] = {0xFFFE0300, 0x02000001, 0x800F0000, 0x80E40000, 0x0000FFFF};
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = tokens;
  input.result = &host.result;
  ScCompileState s{};
  input.tokenCount = 4;
  EXPECT_EQ(scCompileShader(&input, &s), kInvalid);
  host.releaseOutputs(&s);
  input.tokenCount = 0;
  EXPECT_EQ(scCompileShader(&input, &s), kInvalid);
  host.releaseOutputs(&s);
}

TEST(ScD3D9Count, FiguresFollowTheCostRows) {
  ScStreamCounts counts{};
  const uint32_t tokens[] = {
      0xFFFE0300,
      0x02000001, 0x80070000, 0xA0E40000,              // mov r0.xyz, c0: 3 machine
      0x03000001, 0x800F0001, 0xA0E42003, 0xB0000000,  // mov r1, c[a0.x + 3]: 4
      0x03000002, 0x80010002, 0x80E40000, 0xB0E40000,  // add r2.x, r0, a0: 1, +4 for reading a0
      0x0200001F, 0x80000000, 0x900F0000,              // dcl: 1
      0x0100001E, 0xA0001002,                          // label l2: 1, four times the weight
      0x0000FFFF};
  scCountD3D9Tokens(&counts, tokens, sizeof tokens / 4, tokens[0]);
  EXPECT_EQ(counts.instructions, 1u + 1 + 1 + 1 + 4);
  EXPECT_EQ(counts.machine, 3u + 4 + 5 + 1 + 1);
  EXPECT_EQ(counts.sources, 1u + 1 + 1 + 2 + 1);  // with the relative operand
  EXPECT_EQ(counts.values, counts.machine);
  EXPECT_EQ(counts.smallItems, 2 * counts.machine);
  EXPECT_EQ(counts.functions, 1u);
  EXPECT_EQ(counts.labels, 1u);
  EXPECT_EQ(counts.flow, 3u);
  // Declarations and definitions skip their own tokens: the MOV after them
  // is counted as one.
  ScStreamCounts fixed{};
  const uint32_t definitions[] = {0xFFFF0300, 0x0200001F, 0x98000000, 0xA00F0802, 0x0200002F, 0xE00F0802, 1,
                                  0x05000051, 0xA00F0005, 1, 2, 3, 4, 0x05000030, 0xF00F0001, 3, 0, 1, 0,
                                  0x00000068, 0x800F0001, 0x80E40002, 0x00010203,
                                  0x02000001, 0x80030000, 0xA0E40000, 0x0000FFFF};
  scCountD3D9Tokens(&fixed, definitions, sizeof definitions / 4, definitions[0]);
  EXPECT_EQ(fixed.instructions, 6u);
  EXPECT_EQ(fixed.machine, 1u + 1 + 1 + 1 + 1 + 2);  // one each, the MOV one per component
  // The model-4 label opens a function too.
  ScStreamCounts label{};
  scAccumulateOpcodeCounts(0, scLookupOpcodeInfo(172), &label);
  EXPECT_EQ(label.functions, 1u);
  EXPECT_EQ(label.labels, 1u);
  EXPECT_EQ(label.flow, 3u);
  // Cut short, the count stops where the stream does.
  ScStreamCounts cut{};
  scCountD3D9Tokens(&cut, tokens, 6, tokens[0]);
  EXPECT_EQ(cut.instructions, 1u);
  EXPECT_EQ(cut.machine, 3u);
}

// Streams of random tokens (biased towards instruction tokens of the
// known ids with sensible lengths) and every prefix of literal streams:
// each is parsed or refused, and ASan sees no read past the block.
TEST_F(ScD3D9Tokens, RandomAndTruncatedStreamsAreParsedOrRefused) {
  std::mt19937 random(83);
  const uint32_t versions[] = {0xFFFE0101, 0xFFFE0200, 0xFFFE0300, 0xFFFF0101, 0xFFFF0104, 0xFFFF0200, 0xFFFF0300};
  uint32_t parsed = 0, refused = 0;
  for (uint32_t round = 0; round < 3000; ++round) {
    std::vector<uint32_t> tokens = {versions[random() % 7]};
    const uint32_t length = 1 + random() % 24;
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t pick = random() % 8;
      uint32_t t = random();
      if (pick < 3) t = (random() % 120) | (random() % 16) << 24 | (random() % 4 == 0 ? 0x50000000 : 0);
      else if (pick < 6) t |= 0x80000000;
      else if (pick == 6) t = (random() % 3 == 0) ? 0x0000FFFF : ((random() % 6) << 16 | 0xFFFE);
      tokens.push_back(t);
    }
    if (random() % 2) tokens.push_back(0x0000FFFF);
    ScStreamCounts counts{};
    scCountD3D9Tokens(&counts, tokens.data(), static_cast<uint32_t>(tokens.size()), tokens[0]);
    const int32_t rc = parse(tokens);
    EXPECT_TRUE(rc == 0 || rc == kInvalid) << rc;
    (rc == 0 ? parsed : refused)++;
    if (round % 20 == 0) {
      // The whole compile counts and parses the same block: a refused
      // stream ends it with the parser's code; a parsed one compiles or
      // stops at a pass that is not built (out of memory).
      closeTestState(host, &state);
      open = false;
      ScCompileInput input{};
      input.options = &host.options;
      input.tokens = stream.data();
      input.tokenCount = static_cast<uint32_t>(stream.size());
      input.result = &host.result;
      ScCompileState whole{};
      const int32_t compiled = scCompileShader(&input, &whole);
      if (rc == 0) {
        EXPECT_TRUE(compiled == 0 || compiled == static_cast<int32_t>(0x8007000E)) << compiled;
      } else {
        EXPECT_EQ(compiled, kInvalid);
      }
      host.releaseOutputs(&whole);
    }
  }
  EXPECT_GT(parsed, 100u);
  EXPECT_GT(refused, 100u);
  const std::vector<uint32_t> whole = {0xFFFE0300, 0x0002FFFE, 1, 2, 0x13000001, 0x800F0003, 0xBD001000, 0x80E40000,
                                       0x03000001, 0xE00F2000, 0xF0000800, 0x90E40000, 0x05000051, 0xA00F0005, 1,
                                       2, 3, 4, 0x00000068, 0x800F0001, 0x80E40002, 0x00010203, 0x0000FFFF};
  ASSERT_EQ(parse(whole), 0);
  for (size_t n = 1; n < whole.size(); ++n) {
    const std::vector<uint32_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    ScStreamCounts counts{};
    scCountD3D9Tokens(&counts, prefix.data(), static_cast<uint32_t>(n), prefix[0]);
    EXPECT_EQ(parse(prefix), kInvalid) << n;
  }
}

}  // namespace
}  // namespace zticd
