// Model-4 token programs: the records the parser makes of literal streams
// (operand forms, relative indices, immediates, custom-data blocks,
// declarations, SWITCH lists, the power-of-two rewrites), the refusals of
// malformed streams, the counter's figures, and mutated and truncated
// streams that must be parsed or refused without a read past their end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "bridges/opengl/compiler/sc_token_stream_fixture.h"

namespace zticd {
namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);

using ScD3D10Tokens = ScTokenStreamTest<scParseD3D10Tokens>;

TEST_F(ScD3D10Tokens, AnEmptyStreamIsASingleRet) {
  for (const uint32_t length : {2u, 1u, 0u}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(parse({0x00000040, length}), 0);
    const std::vector<const ScInstr*> list = instrs();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->opcodeId, 190u);
    EXPECT_EQ(list[0]->programKind, 0xFFFFu);
    EXPECT_EQ(list[0]->owner, &state);
  }
}

TEST_F(ScD3D10Tokens, LongProgramsAreMarkedPastThreeThousandTokens) {
  for (const uint32_t instructions : {3000u, 3001u}) {
    std::vector<uint32_t> tokens = {0x00010040, instructions + 2};
    tokens.insert(tokens.end(), instructions, 0x0100003A);  // NOP
    ASSERT_EQ(parse(tokens), 0);
    EXPECT_EQ(instrs().size(), instructions);
    EXPECT_EQ(state.workspace->properties & 0x2, instructions == 3001 ? 0x2 : 0) << instructions;
  }
}

TEST_F(ScD3D10Tokens, OperandFormsFillResultsAndSlots) {
  const std::vector<uint32_t> first = {
      // mov o0.xy, v1.xxxx
      0x05000036, 0x00102032, 0, 0x00101006, 1,
      // mov_sat r0, cb0[2 + r1.x]
      0x08002036, 0x001000F2, 0, 0x06208E46, 0, 2, 0x0010000A, 1,
      // mov r3.zw, -|cb1[r2.y][5]|.zwxy
      0x08000036, 0x001000C2, 3, 0x80A084E6, 0x000000C1, 0x0010001A, 2, 5};
  // mov r4, l(1, 2, 3, 4) with a length one short: its last value would
  // be read past the instruction.
  std::vector<uint32_t> tokens = {0x00010040, 30};
  tokens.insert(tokens.end(), first.begin(), first.end());
  tokens.insert(tokens.end(), {0x07000036, 0x001000F2, 4, 0x00004002, 1, 2, 3});
  EXPECT_EQ(parse(tokens), kInvalid);
  tokens = {0x00010040, 31};
  tokens.insert(tokens.end(), first.begin(), first.end());
  tokens.insert(tokens.end(), {0x08000036, 0x001000F2, 4, 0x00004002, 1, 2, 3, 4});
  ASSERT_EQ(parse(tokens), 0);
  const std::vector<const ScInstr*> list = instrs();
  ASSERT_EQ(list.size(), 4u);
  // Output 0, mask x, y; input 1 as x, x, x, x.
  const ScInstr& a = *list[0];
  EXPECT_EQ(a.opcodeId, 182u);
  EXPECT_EQ(a.operandFlags, 9u);
  EXPECT_EQ(a.result[0].registerType, 41u);
  EXPECT_EQ(a.result[0].writeMask, 3u);
  EXPECT_EQ(a.result[0].registerNumber, 0u);
  EXPECT_EQ(a.result[0].modifiers, 0u);
  EXPECT_EQ(a.operands[0].registerType, 1u);
  EXPECT_EQ(a.operands[0].registerNumber, 1u);
  expectSelectors(a.operands[0], 0, 0, 0, 0);
  EXPECT_EQ(a.instrFlags & 2u, 0u);
  // Buffer 0, register 2 + r1.x: the second index relative.
  const ScInstr& b = *list[1];
  EXPECT_EQ(b.opcodeControls, 0x4u);
  EXPECT_EQ(b.result[0].modifiers, 1u);
  EXPECT_EQ(b.result[0].writeMask, 15u);
  const ScOperand& cb = b.operands[0];
  EXPECT_EQ(cb.registerType, 43u);
  EXPECT_EQ(cb.firstIndex, 0u);
  EXPECT_EQ(cb.registerNumber, 2u);
  EXPECT_EQ(cb.flags & 6u, 6u);
  EXPECT_EQ(cb.relativeKind, 0u);
  expectSelectors(cb, 0, 1, 2, 3);
  EXPECT_EQ(b.operands[5].registerType, 0u);
  EXPECT_EQ(b.operands[5].registerNumber, 1u);
  expectSelectors(b.operands[5], 0, 0, 0, 0);
  // The first index relative (kind 1) and an extended token (negated
  // absolute); the swizzle z, w, x, y; the result mask z, w.
  const ScInstr& c = *list[2];
  EXPECT_EQ(c.result[0].writeMask, 12u);
  EXPECT_EQ(c.result[0].registerNumber, 3u);
  const ScOperand& rel = c.operands[0];
  EXPECT_EQ(rel.registerType, 43u);
  EXPECT_EQ(rel.firstIndex, 0u);
  EXPECT_EQ(rel.registerNumber, 5u);
  EXPECT_EQ(rel.flags & 6u, 4u);
  EXPECT_EQ(rel.relativeKind, 1u);
  EXPECT_EQ(rel.modifier, 12u);
  expectSelectors(rel, 2, 3, 0, 1);
  EXPECT_EQ(c.operands[5].registerNumber, 2u);
  expectSelectors(c.operands[5], 1, 1, 1, 1);
  // Four immediate values.
  const ScOperand& imm = list[3]->operands[0];
  EXPECT_EQ(imm.registerType, 37u);
  EXPECT_EQ(imm.immediate[0], 1u);
  EXPECT_EQ(imm.immediate[1], 2u);
  EXPECT_EQ(imm.immediate[3], 4u);
  expectSelectors(imm, 0, 1, 2, 3);
  // icb[r1.x + 1]: one index, relative with an immediate part.
  ASSERT_EQ(parse({0x00010040, 9, 0x07000036, 0x001000F2, 0, 0x00D09E46, 1, 0x0010000A, 1}), 0);
  const ScOperand& icb = state.firstInstr->operands[0];
  EXPECT_EQ(icb.registerType, 44u);
  EXPECT_EQ(icb.registerNumber, 1u);
  EXPECT_EQ(icb.firstIndex, 0u);
  EXPECT_EQ(icb.flags & 6u, 4u);
  EXPECT_EQ(icb.relativeKind, 0u);
  EXPECT_EQ(state.firstInstr->operands[5].registerNumber, 1u);
  // One immediate value for the four.
  ASSERT_EQ(parse({0x00010040, 7, 0x05000036, 0x001000F2, 4, 0x00004001, 9}), 0);
  const ScOperand& one = state.firstInstr->operands[0];
  EXPECT_EQ(one.immediate[0], 9u);
  EXPECT_EQ(one.immediate[3], 9u);
}

TEST_F(ScD3D10Tokens, SelectorsAndModifiersByTheirFields) {
  struct Case {
    uint32_t source, extended;
    uint32_t selectors[4];
    uint32_t modifier;
  } cases[] = {
      {0x00100002, 0, {0, 1, 2, 3}, 0},            // mask mode, mask 0
      {0x00100062, 0, {1, 2, 2, 2}, 0},            // mask y, z
      {0x0010002A, 0, {2, 2, 2, 2}, 0},            // select z
      {0x001001B7, 0, {3, 2, 1, 0}, 0},            // N components, swizzle w, z, y, x
      {0x001001FE, 0, {0, 1, 2, 3}, 0},            // selection mode 3
      {0x001000F1, 0, {0, 0, 0, 0}, 0},            // one component
      {0x8010001A, 0x00000041, {1, 1, 1, 1}, 1},   // negate
      {0x8010001A, 0x00000081, {1, 1, 1, 1}, 11},  // absolute
      {0x8010001A, 0x00000080, {1, 1, 1, 1}, 0},   // extended type 0: no modifier
      {0x8010001A, 0x00000101, {1, 1, 1, 1}, 0},   // modifier 4: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<uint32_t> tokens = {0x00000040, 0, 0, 0x001000F2, 0, c.source};
    if (c.source & 0x80000000) tokens.push_back(c.extended);
    tokens.push_back(7);
    tokens[1] = static_cast<uint32_t>(tokens.size());
    tokens[2] = 0x00000036 | static_cast<uint32_t>(tokens.size() - 2) << 24;
    ASSERT_EQ(parse(tokens), 0);
    const ScOperand& o = state.firstInstr->operands[0];
    expectSelectors(o, c.selectors[0], c.selectors[1], c.selectors[2], c.selectors[3]);
    EXPECT_EQ(o.modifier, c.modifier);
    EXPECT_EQ(o.registerNumber, 7u);
  }
}

TEST_F(ScD3D10Tokens, ResultModifiersAndIndexPlacement) {
  // Controls bits 2, 3, 4 (opcode bits 13, 14, 15): saturate, bit 2, bit 1.
  const uint32_t controls[][2] = {{0x2000, 1}, {0x4000, 4}, {0x8000, 2}, {0xE000, 7}, {0x1800, 0}};
  for (const auto& c : controls) {
    ASSERT_EQ(parse({0x00000040, 7, 0x05000036 | c[0], 0x001000F2, 1, 0x00100E46, 2}), 0);
    EXPECT_EQ(state.firstInstr->result[0].modifiers, c[1]) << c[0];
  }
  // An indexable temporary x1[3] as result: the first index 1, register 3.
  ASSERT_EQ(parse({0x00000040, 8, 0x06000036, 0x002030F2, 1, 3, 0x00100E46, 2}), 0);
  EXPECT_EQ(state.firstInstr->result[0].registerType, 42u);
  EXPECT_EQ(state.firstInstr->result[0].firstIndex, 1u);
  EXPECT_EQ(state.firstInstr->result[0].registerNumber, 3u);
  // o[r2.x + 4]: the immediate part as register, slot 10 the index.
  ASSERT_EQ(parse({0x00000040, 9, 0x07000036, 0x00D020F2, 4, 0x0010000A, 2, 0x00100E46, 2}), 0);
  const ScInstr& r = *state.firstInstr;
  EXPECT_EQ(r.result[0].registerNumber, 4u);
  EXPECT_EQ(r.result[0].relative, 1u);
  EXPECT_EQ(r.operands[10].registerNumber, 2u);
  expectSelectors(r.operands[10], 0, 0, 0, 0);
  // A geometry input v[2][5]: index 0 to the first index, index 1 the
  // register; the vector form.
  ASSERT_EQ(parse({0x00020040, 8, 0x06000036, 0x001000F2, 0, 0x00201E46, 2, 5}), 0);
  EXPECT_EQ(state.firstInstr->operands[0].firstIndex, 2u);
  EXPECT_EQ(state.firstInstr->operands[0].registerNumber, 5u);
  EXPECT_EQ(state.firstInstr->instrFlags & 2u, 2u);
  // The same in a vertex program keeps only index 1.
  ASSERT_EQ(parse({0x00010040, 8, 0x06000036, 0x001000F2, 0, 0x00201E46, 2, 5}), 0);
  EXPECT_EQ(state.firstInstr->operands[0].firstIndex, 0u);
  EXPECT_EQ(state.firstInstr->operands[0].registerNumber, 5u);
}

TEST_F(ScD3D10Tokens, CustomDataBlocks) {
  std::vector<uint32_t> tokens = {0x00000040, 0, 0x0100003A,
                                  0x00000035, 3, 0xAAAAAAAA,  // a comment
                                  0x00001835, 18};            // an immediate constant buffer of 4 entries
  for (uint32_t v = 0; v < 16; ++v) tokens.push_back(0x100 + v);
  tokens.push_back(0x0100003A);
  tokens[1] = static_cast<uint32_t>(tokens.size());
  ASSERT_EQ(parse(tokens), 0);
  const std::vector<const ScInstr*> list = instrs();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->opcodeId, 186u);
  const ScInstr& icb = *list[1];
  EXPECT_EQ(icb.opcodeId, 181u);
  EXPECT_EQ(icb.customDataClass, 3u);
  EXPECT_EQ(icb.customDataLength, 16);
  EXPECT_EQ(icb.customData, stream.data() + 8);
  EXPECT_EQ(state.workspace->model4.immediateBuffer, stream.data() + 8);
  EXPECT_EQ(state.workspace->model4.immediateEntries, 4u);
  EXPECT_EQ(list[2]->opcodeId, 186u);
  EXPECT_EQ(list[2]->customDataLength, -1);
  EXPECT_EQ(list[2]->customDataClass, 0u);
}

TEST_F(ScD3D10Tokens, SampleControlsGiveTexelOffsets) {
  // sample_aoffimmi(1, -1, 0) r0, v0.xyxx, t0, s0; then the same with a
  // second extended token, stepped over.
  const std::vector<uint32_t> operands = {0x001000F2, 0, 0x00101046, 0, 0x00107E46, 0, 0x00106000, 0};
  for (const bool chained : {false, true}) {
    std::vector<uint32_t> tokens = {0x00000040, 0, 0, chained ? 0x8001E201u : 0x0001E201u};
    if (chained) tokens.push_back(0x00000003);
    tokens.insert(tokens.end(), operands.begin(), operands.end());
    tokens[1] = static_cast<uint32_t>(tokens.size());
    tokens[2] = 0x80000045 | static_cast<uint32_t>(tokens.size() - 2) << 24;
    ASSERT_EQ(parse(tokens), 0) << chained;
    const ScInstr& s = *state.firstInstr;
    EXPECT_EQ(s.opcodeId, 197u);
    EXPECT_EQ(s.result[0].texelOffsets, 0x0F1u);
    EXPECT_EQ(s.operands[1].registerType, 3u);
    EXPECT_EQ(s.operands[2].registerType, 10u);
    expectSelectors(s.operands[0], 0, 1, 0, 0);
  }
  // Other extended types give no offsets.
  ASSERT_EQ(parse({0x00000040, 12, 0x8A000045, 0x0001E202, 0x001000F2, 0, 0x00101046, 0, 0x00107E46, 0, 0x00106000,
                   0}),
            0);
  EXPECT_EQ(state.firstInstr->result[0].texelOffsets, 0u);
}

TEST_F(ScD3D10Tokens, DeclarationsFillTheirRecords) {
  ASSERT_EQ(parse({0x00000040, 34,
                   // dcl_resource_texture2d t3; dcl_resource_texture2dms(4) t1
                   0x04001858, 0x00107000, 3, 0x00005555, 0x04042058, 0x00107000, 1, 0x00005555,
                   // dcl_constantbuffer cb2[7], dynamicIndexed
                   0x04000859, 0x00208E46, 2, 7,
                   // dcl_sampler s0, mode_comparison
                   0x0300085A, 0x00106000, 0,
                   // dcl_input_ps linear v1.xy
                   0x03001062, 0x00101032, 1,
                   // dcl_output_siv o0, position
                   0x04000067, 0x001020F2, 0, 1,
                   // dcl_indexrange v2 3
                   0x0400005B, 0x001010F2, 2, 3,
                   // dcl_temps 5
                   0x02000068, 5,
                   // dcl_indexable_temp x1[6], 4
                   0x04000069, 1, 6, 4}),
            0);
  const std::vector<const ScInstr*> list = instrs();
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0]->opcodeId, 216u);
  EXPECT_EQ(list[0]->result[0].registerType, 3u);
  EXPECT_EQ(list[0]->result[0].registerNumber, 3u);
  EXPECT_EQ(list[0]->operands[0].immediate[0], 3u);
  EXPECT_EQ(list[0]->operands[0].immediate[1], 0x5555u);
  EXPECT_EQ(list[1]->operands[0].immediate[0], 4u);
  EXPECT_EQ(list[1]->operands[0].immediate[2], 4u);
  // Dense resource slots in declaration order.
  EXPECT_EQ(state.resourceTable[3].words[2], 0u);
  EXPECT_EQ(state.resourceTable[1].words[2], 1u);
  EXPECT_EQ(state.resourceTable[0].words[2], 0xFFFFu);
  EXPECT_EQ(state.resourceSlots, 2u);
  EXPECT_EQ(state.multisampleCount, 1u);
  EXPECT_EQ(list[2]->operands[0].immediate[0], 1u);
  EXPECT_EQ(list[2]->result[0].registerType, 43u);
  EXPECT_EQ(list[2]->result[0].firstIndex, 2u);
  EXPECT_EQ(list[2]->result[0].registerNumber, 7u);
  EXPECT_EQ(list[3]->operands[0].immediate[0], 1u);
  EXPECT_EQ(list[3]->result[0].registerType, 10u);
  EXPECT_EQ(list[4]->operands[0].immediate[0], 2u);
  EXPECT_EQ(list[4]->result[0].writeMask, 3u);
  EXPECT_EQ(list[4]->result[0].registerNumber, 1u);
  EXPECT_EQ(list[4]->result[0].modifiers, 0u);
  EXPECT_EQ(list[5]->opcodeId, 231u);
  EXPECT_EQ(list[5]->operands[0].immediate[1], 1u);
  EXPECT_EQ(list[6]->operands[0].immediate[0], 3u);
  EXPECT_EQ(state.workspace->model4.inputRangeCount, 1u);
  EXPECT_EQ(state.workspace->model4.inputRanges[0], 2u);
  EXPECT_EQ(list[7]->operands[0].immediate[0], 5u);
  EXPECT_EQ(state.workspace->declaredTemps, 5u);
  EXPECT_EQ(list[8]->result[0].registerType, 42u);
  EXPECT_EQ(list[8]->result[0].writeMask, 15u);
  EXPECT_EQ(list[8]->result[0].firstIndex, 1u);
  EXPECT_EQ(list[8]->result[0].registerNumber, 6u);
  // An output index range is no input range.
  ASSERT_EQ(parse({0x00000040, 6, 0x0400005B, 0x001020F2, 1, 2}), 0);
  EXPECT_EQ(state.workspace->model4.inputRangeCount, 0u);
  EXPECT_EQ(state.firstInstr->operands[0].immediate[0], 2u);
  // cb0[0] sets the workspace mark.
  EXPECT_EQ(state.workspace->flags & 0x20u, 0u);
  ASSERT_EQ(parse({0x00000040, 6, 0x04000059, 0x00208E46, 0, 0}), 0);
  EXPECT_EQ(state.workspace->flags & 0x20u, 0x20u);
}

TEST_F(ScD3D10Tokens, GeometryComputeAndStructuredDeclarations) {
  ASSERT_EQ(parse({0x00020040, 9, 0x0100305D, 0x0100185C, 0x0200005E, 12, 0x0100003A, 0x0100003A, 0x0100003A}), 0);
  const std::vector<const ScInstr*> gs = instrs();
  ASSERT_EQ(gs.size(), 6u);
  EXPECT_EQ(gs[0]->opcodeId, 221u);
  EXPECT_EQ(gs[0]->operands[0].immediate[0], 6u);
  EXPECT_EQ(gs[1]->operands[0].immediate[0], 3u);
  EXPECT_EQ(gs[2]->operands[0].immediate[0], 12u);
  ASSERT_EQ(parse({0x00050050, 23,
                   // dcl_thread_group 8, 4, 1
                   0x0400009B, 8, 4, 1,
                   // dcl_uav_structured u2, 16; dcl_resource_structured t5, 32; u0, 4
                   0x0400009E, 0x0011E000, 2, 16, 0x040000A2, 0x00107000, 5, 32, 0x0400009E, 0x0011E000, 0, 4,
                   // dcl_tgsm_structured g0, 12, 64
                   0x050000A0, 0x0011F000, 0, 12, 64}),
            0);
  const std::vector<const ScInstr*> cs = instrs();
  ASSERT_EQ(cs.size(), 5u);
  EXPECT_EQ(cs[0]->operands[0].immediate[0], 8u);
  EXPECT_EQ(cs[0]->operands[0].immediate[1], 4u);
  EXPECT_EQ(cs[0]->operands[0].immediate[2], 1u);
  EXPECT_EQ(cs[1]->result[0].registerType, 77u);
  EXPECT_EQ(cs[1]->operands[0].immediate[0], 16u);
  // UAVs and structured resources share the slot counter.
  EXPECT_EQ(state.uavRecords[2].slot, 0u);
  EXPECT_EQ(state.structuredRecords[5].slot, 1u);
  EXPECT_EQ(state.uavRecords[0].slot, 2u);
  EXPECT_EQ(state.structuredSlotCount, 3u);
  EXPECT_EQ(cs[4]->result[0].registerType, 78u);
  EXPECT_EQ(cs[4]->operands[0].immediate[0], 12u);
  EXPECT_EQ(cs[4]->operands[0].immediate[1], 64u);
  // Numbers without a record, and a 33rd input index range, are refused.
  EXPECT_EQ(parse({0x00050050, 6, 0x0400009E, 0x0011E000, 8, 16}), kInvalid);
  EXPECT_EQ(state.structuredSlotCount, 0u);
  EXPECT_EQ(parse({0x00050050, 6, 0x040000A2, 0x00107000, 19, 16}), kInvalid);
  EXPECT_EQ(parse({0x00000040, 6, 0x04001858, 0x00107000, 129, 0x5555}), kInvalid);
  std::vector<uint32_t> ranges = {0x00010040, 2 + 33 * 4};
  for (uint32_t i = 0; i < 33; ++i) ranges.insert(ranges.end(), {0x0400005B, 0x001010F2, i, 1});
  EXPECT_EQ(parse(ranges), kInvalid);
  EXPECT_EQ(state.workspace->model4.inputRangeCount, 32u);
  EXPECT_EQ(state.workspace->model4.inputRanges[31], 31u);
}

TEST_F(ScD3D10Tokens, SwitchesListTheirCases) {
  // switch r0.x { case 1: switch r1.x { case 2: } case 3: } ; as ids and
  // the CASE each record links to.
  ASSERT_EQ(parse({0x00000040, 19, 0x0300004C, 0x0010000A, 0, 0x03000006, 0x00004001, 1, 0x0300004C, 0x0010000A, 1,
                   0x03000006, 0x00004001, 2, 0x01000017, 0x03000006, 0x00004001, 3, 0x01000017}),
            0);
  const std::vector<const ScInstr*> l = instrs();
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0]->opcodeId, 204u);
  EXPECT_EQ(l[0]->nextCase, l[1]);
  EXPECT_EQ(l[1]->nextCase, l[5]);
  EXPECT_EQ(l[5]->nextCase, nullptr);
  EXPECT_EQ(l[2]->nextCase, l[3]);
  EXPECT_EQ(l[3]->nextCase, nullptr);
  EXPECT_EQ(l[5]->operands[0].immediate[0], 3u);
  // 64 open levels are accepted, 65 refused.
  for (const uint32_t levels : {64u, 65u}) {
    std::vector<uint32_t> tokens = {0x00000040, 2 + 3 * levels};
    for (uint32_t i = 0; i < levels; ++i) tokens.insert(tokens.end(), {0x0300004C, 0x0010000A, 0});
    EXPECT_EQ(parse(tokens), levels == 64 ? 0 : kInvalid) << levels;
  }
}

TEST_F(ScD3D10Tokens, PowerOfTwoDivisionsAndProductsBecomeShifts) {
  struct Case {
    uint32_t optionsA;
    std::vector<uint32_t> tokens;
    uint32_t id;
    uint32_t immediate[4];  // of source 1 afterwards
    uint32_t source0Type;
  } cases[] = {
      // udiv r0, null, r1, l(4, 4, 4, 4)
      {0x10000000, {0x0B00004E, 0x001000F2, 0, 0x0000D000, 0x00100E46, 1, 0x00004002, 4, 4, 4, 4}, 213, {2, 2, 2, 2}, 0},
      {0, {0x0B00004E, 0x001000F2, 0, 0x0000D000, 0x00100E46, 1, 0x00004002, 4, 4, 4, 4}, 206, {4, 4, 4, 4}, 0},
      {0x10000000, {0x0B00004E, 0x001000F2, 0, 0x0000D000, 0x00100E46, 1, 0x00004002, 4, 3, 4, 4}, 206, {4, 3, 4, 4}, 0},
      // udiv r0.xy, null, r1, l(4, 8, 0, 0): zero where not written
      {0x10000000, {0x0B00004E, 0x00100032, 0, 0x0000D000, 0x00100E46, 1, 0x00004002, 4, 8, 0, 0}, 213, {2, 3, 0, 0}, 0},
      {0x10000000, {0x0B00004E, 0x00100012, 0, 0x0000D000, 0x00100E46, 1, 0x00004002, 4, 8, 0, 0}, 213, {2, 3, 0, 0}, 0},
      {0x10000000, {0x0B00004E, 0x001000F2, 0, 0x0000D000, 0x00100E46, 1, 0x00004002, 4, 8, 0, 0}, 206, {4, 8, 0, 0}, 0},
      // udiv r0, r2, r1, l(4, ...): the remainder is wanted
      {0x10000000, {0x0C00004E, 0x001000F2, 0, 0x001000F2, 2, 0x00100E46, 1, 0x00004002, 4, 4, 4, 4}, 206, {4, 4, 4, 4}, 0},
      // umul null, r0, r1, l(2, 4, 8, 16)
      {0x10000000, {0x0B000051, 0x0000D000, 0x001000F2, 0, 0x00100E46, 1, 0x00004002, 2, 4, 8, 16}, 169, {1, 2, 3, 4}, 0},
      {0, {0x0B000051, 0x0000D000, 0x001000F2, 0, 0x00100E46, 1, 0x00004002, 2, 4, 8, 16}, 209, {2, 4, 8, 16}, 0},
      // umul null, r0, l(8, 8, 8, 8), r1: the sources exchanged
      {0x10000000, {0x0B000051, 0x0000D000, 0x001000F2, 0, 0x00004002, 8, 8, 8, 8, 0x00100E46, 1}, 169, {3, 3, 3, 3}, 0},
      // umul null, r0, l(6, ...), l(2, ...): the second immediate is tried
      {0x10000000, {0x0E000051, 0x0000D000, 0x001000F2, 0, 0x00004002, 6, 6, 6, 6, 0x00004002, 2, 2, 2, 2}, 169, {1, 1, 1, 1}, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens[0] & 0xFF);
    SCOPED_TRACE(c.tokens[7]);
    host.options.optionsA = c.optionsA;
    std::vector<uint32_t> tokens = {0x00000040, static_cast<uint32_t>(c.tokens.size() + 2)};
    tokens.insert(tokens.end(), c.tokens.begin(), c.tokens.end());
    ASSERT_EQ(parse(tokens), 0);
    const ScInstr& i = *state.firstInstr;
    EXPECT_EQ(i.opcodeId, c.id);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(i.operands[1].immediate[k], c.immediate[k]) << k;
    EXPECT_EQ(i.operands[0].registerType, c.source0Type);
    if (c.id == 169) {
      // The low result moved to result 0.
      EXPECT_EQ(i.result[0].registerType, 0u);
      EXPECT_EQ(i.result[0].writeMask, 15u);
      EXPECT_EQ(i.result[1].writeMask, 0u);
      EXPECT_EQ(i.result[1].registerNumber, 0u);
    }
  }
  // An exchanged count whose components are equal reads x everywhere;
  // one whose components differ keeps its selectors.
  host.options.optionsA = 0x10000000;
  ASSERT_EQ(parse({0x00000040, 13, 0x0B000051, 0x0000D000, 0x001000F2, 0, 0x00004002, 8, 8, 8, 8, 0x00100E46, 1}), 0);
  expectSelectors(state.firstInstr->operands[1], 0, 0, 0, 0);
  EXPECT_EQ(state.firstInstr->operands[0].registerNumber, 1u);
  ASSERT_EQ(parse({0x00000040, 13, 0x0B000051, 0x0000D000, 0x001000F2, 0, 0x00004002, 2, 4, 8, 16, 0x00100E46, 1}), 0);
  expectSelectors(state.firstInstr->operands[1], 0, 1, 2, 3);
  EXPECT_EQ(state.firstInstr->operands[1].immediate[3], 4u);
}

TEST_F(ScD3D10Tokens, ReturnTypesOfResourceQueries) {
  // resinfo_uint r0, l(0), t1
  ASSERT_EQ(parse({0x00000040, 9, 0x0700103D, 0x001000F2, 0, 0x00004001, 0, 0x00107E46, 1}), 0);
  EXPECT_EQ(state.firstInstr->opcodeId, 189u);
  EXPECT_EQ(state.firstInstr->parserWork[0], 2u);
  EXPECT_EQ(state.firstInstr->operands[1].registerNumber, 1u);
}

TEST_F(ScD3D10Tokens, MalformedStreamsAreRefused) {
  const std::vector<uint32_t> cases[] = {
      {0x00000040},                                           // no length token
      {0x00000040, 4, 0x0100003A},                            // shorter than its length token
      {0x00000040, 3, 0x0000003A},                            // an instruction of length 0
      {0x00000040, 3, 0x0200003A},                            // longer than the tokens left
      {0x00000040, 3, 0x010007FF},                            // id 127: no descriptor
      {0x00000040, 3, 0x010000CF},                            // id 335 (abort): no descriptor
      {0x00000040, 3, 0x010001FF},                            // id 639
      {0x00000040, 3, 0x01000228},                            // id 680
      {0x00000040, 3, 0x00000035},                            // custom data without its length
      {0x00000040, 4, 0x00000035, 5},                         // a block past the end
      {0x00000040, 4, 0x00000035, 1},                         // a block shorter than its header
      {0x00000040, 4, 0x00000035, 0},                         // a block of length 0
      {0x00000040, 5, 0x03000006, 0x00004001, 1},             // CASE outside a SWITCH
      {0x00000040, 3, 0x01000017},                            // ENDSWITCH outside a SWITCH
      {0x00000040, 5, 0x03000036, 0x001000F2, 0},             // MOV without its source
      {0x00000040, 7, 0x05000036, 0x001000F2, 0, 0x00128E46, 1},  // operand type 40
      {0x00000040, 7, 0x05000036, 0x001000F2, 0, 0x00500E46, 1},  // index representation 1
      {0x00000040, 7, 0x05000036, 0x001000F2, 0, 0x01100E46, 1},  // index representation 4
      {0x00000040, 7, 0x05000036, 0x001000F2, 0, 0x00300E46, 1},  // three indices
      {0x00000040, 7, 0x05000036, 0x801000F2, 0, 0x00100E46, 1},  // an extended result token
      {0x00000040, 9, 0x07000036, 0x001000F2, 0, 0x00900E46, 0x00900E46, 0, 0},  // relative in relative
      {0x00000040, 3, 0x8100003A},                            // extended opcode token missing
      {0x00000040, 4, 0x03000068, 1},                         // dcl_temps longer than the stream
      {0x00000040, 5, 0x0300005B, 0x001010F2, 2},             // dcl_indexrange without its count
      {0x00000040, 5, 0x03001858, 0x00107000, 3},             // dcl_resource without its return type
  };
  for (const std::vector<uint32_t>& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    EXPECT_EQ(parse(c), kInvalid);
  }
}

TEST_F(ScD3D10Tokens, TheCompileParsesAndRefusesThroughTheDriver) {
  uint32_t tokens[] = {0x00010040, 7, 0x05000036, 0x00102032, 0, 0x00101006, 1};
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = tokens;
  input.result = &host.result;
  ScCompileState s{};
  // Cut short: refused by the parser.
  input.tokenCount = 6;
  EXPECT_EQ(scCompileShader(&input, &s), kInvalid);
  host.releaseOutputs(&s);
  // Whole: parsed; the compile goes on to the passes after the parse.
  input.tokenCount = 7;
  EXPECT_NE(scCompileShader(&input, &s), kInvalid);
  host.releaseOutputs(&s);
}

TEST(ScD3D10Count, FiguresFollowTheCostRows) {
  const uint32_t tokens[] = {
      0x00000040, 27,
      0x05000036, 0x00102032, 0, 0x00101006, 1,                  // mov o0.xy, v1: 2 machine
      0x86000036, 0x00000002, 0x001000E2, 0, 0x00100E46, 1,      // mov r0.xyz, r1 after an extended token: 3
      0x02000068, 5,                                             // dcl_temps: 1
      0x00000035, 3, 7,                                          // a comment: not counted
      0x00001835, 6, 1, 2, 3, 4,                                 // an immediate constant buffer: 1
      0x01000017};                                               // endswitch (flow): 1, four times the weight
  ScStreamCounts counts{};
  scCountD3D10Tokens(&counts, tokens, sizeof tokens / 4);
  EXPECT_EQ(counts.instructions, 1u + 1 + 1 + 1 + 4);
  EXPECT_EQ(counts.machine, 2u + 3 + 1 + 1 + 1);
  EXPECT_EQ(counts.results, 2u);
  EXPECT_EQ(counts.sources, 2u);
  EXPECT_EQ(counts.flow, 1u);
  EXPECT_EQ(counts.values, counts.machine);
  // Cut short, the count stops where the stream does.
  ScStreamCounts cut{};
  scCountD3D10Tokens(&cut, tokens, 10);
  EXPECT_EQ(cut.instructions, 1u);
  EXPECT_EQ(cut.machine, 2u);
  // The empty stream counts its RET.
  ScStreamCounts empty{};
  const uint32_t none[] = {0x00000040, 2};
  scCountD3D10Tokens(&empty, none, 2);
  EXPECT_EQ(empty.instructions, 4u);
  // An immediate constant buffer without data at the end is counted.
  ScStreamCounts bare{};
  const uint32_t header[] = {0x00000040, 4, 0x00001835, 2};
  scCountD3D10Tokens(&bare, header, 4);
  EXPECT_EQ(bare.instructions, 1u);
  // An id without a row ends the count.
  ScStreamCounts bad{};
  const uint32_t unknown[] = {0x00000040, 4, 0x0100003A, 0x010000CF};
  scCountD3D10Tokens(&bad, unknown, 4);
  EXPECT_EQ(bad.instructions, 1u);
}

// Mutations of literal streams (random tokens, flipped bits, lengths and
// counts) and every prefix of one: each is parsed or refused, and ASan
// sees no read past the block.
TEST_F(ScD3D10Tokens, MutatedAndTruncatedStreamsAreParsedOrRefused) {
  const std::vector<uint32_t> whole = {
      0x00010040, 45,
      0x04001858, 0x00107000, 3, 0x00005555,
      0x04000859, 0x00208E46, 2, 7,
      0x05000036, 0x00102032, 0, 0x00101006, 1,
      0x08002036, 0x001000F2, 0, 0x06208E46, 0, 2, 0x0010000A, 1,
      0x00000035, 3, 0xAAAAAAAA,
      0x00001835, 6, 1, 2, 3, 4,
      0x0300004C, 0x0010000A, 0, 0x03000006, 0x00004001, 1, 0x01000017,
      0x8200003A, 0x0001E201, 0x0400009E, 0x0011E000, 2, 16};
  ASSERT_EQ(whole.size(), 45u);
  std::mt19937 random(93);
  uint32_t parsed = 0, refused = 0;
  for (uint32_t round = 0; round < 3000; ++round) {
    std::vector<uint32_t> tokens = whole;
    const uint32_t edits = 1 + random() % 4;
    for (uint32_t e = 0; e < edits; ++e) {
      const uint32_t at = 1 + random() % (static_cast<uint32_t>(tokens.size()) - 1);
      switch (random() % 5) {
        case 0: tokens[at] = random(); break;
        case 1: tokens[at] ^= 1u << (random() % 32); break;
        case 2: tokens[at] = (tokens[at] & 0x80FFFFFF) | (random() % 16) << 24; break;
        case 3: tokens.resize(1 + random() % tokens.size()); break;
        default: tokens[1] = random() % 64; break;
      }
      if (tokens.size() < 2) break;
    }
    ScStreamCounts counts{};
    scCountD3D10Tokens(&counts, tokens.data(), static_cast<uint32_t>(tokens.size()));
    const int32_t rc = parse(tokens);
    EXPECT_TRUE(rc == 0 || rc == kInvalid) << rc;
    (rc == 0 ? parsed : refused)++;
    if (round % 25 == 0) {
      // The whole compile counts and parses the same block: a refused
      // stream ends it with the parser's code.
      closeTestState(host, &state);
      open = false;
      ScCompileInput input{};
      input.options = &host.options;
      input.tokens = stream.data();
      input.tokenCount = static_cast<uint32_t>(stream.size());
      input.result = &host.result;
      ScCompileState whole_{};
      const int32_t compiled = scCompileShader(&input, &whole_);
      if (rc != 0) EXPECT_EQ(compiled, kInvalid);
      host.releaseOutputs(&whole_);
    }
  }
  EXPECT_GT(parsed, 100u);
  EXPECT_GT(refused, 100u);
  ASSERT_EQ(parse(whole), 0);
  for (size_t n = 1; n < whole.size(); ++n) {
    const std::vector<uint32_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    ScStreamCounts counts{};
    scCountD3D10Tokens(&counts, prefix.data(), static_cast<uint32_t>(n));
    EXPECT_EQ(parse(prefix), kInvalid) << n;
  }
}

}  // namespace
}  // namespace zticd
