// The machine-instruction emitters in scalar form: records per written
// component with their opcode word, result and source fields, the cursor
// left on an empty record at the end, predicates per component, the
// constant position, the special forms, the per-word rules of the
// two-source emitter and the failures.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Gives each test an open vertex-program state, a two-source instruction and a machine list
// holding one empty record. An emitter fills the record at `cursor`, appends one more for each
// further component and moves `cursor` to a fresh empty record, so the span from `first` up to
// `cursor` is what was emitted. The emitters return 1 for success and 0 for failure, the reverse
// of the setup calls, where 0 is success.
class ScEmit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
    // Marker values on the starting record: later checks expect the function and block index on
    // each emitted record and the group word on the empty record at the end.
    first->functionIndex = 2;
    first->blockIndex = 7;
    first->groupWord = 5;
    in.owner = &state;
    // Bit 0 marks the result, bit 3 source 0 and bit 4 source 1. Tests that need source 2 add bit
    // 5 (0x39), and the literal case drops to 0x9.
    in.operandFlags = 0x19;
    // add r5.xz, -c3.wzyx, |r1|
    in.result[0] = {};
    in.result[0].registerNumber = 5;
    in.result[0].writeMask = 0x5;
    source(0, 2, 3, 3, 2, 1, 0);
    in.operands[0].modifier = 1;
    source(1, 0, 1, 0, 1, 2, 3);
    in.operands[1].modifier = 11;
  }
  void TearDown() override { closeTestState(host, &state); }
  // Sets operand `k` without touching its modifier or immediates, so values from `SetUp` survive a
  // later call. The selectors are indexed by written component: `selector[2]` is what the z
  // component reads.
  void source(uint32_t k, uint32_t type, uint32_t number, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    in.operands[k].registerType = type;
    in.operands[k].registerNumber = number;
    in.operands[k].selector[0] = x;
    in.operands[k].selector[1] = y;
    in.operands[k].selector[2] = z;
    in.operands[k].selector[3] = w;
  }
  // The records from the first up to the cursor's (excluded).
  std::vector<ScMachineInstr*> records() const {
    // Tests that emit several times set `first = cursor` beforehand, so this list holds just the
    // latest emission. When nothing was emitted the two are equal and the list is empty.
    std::vector<ScMachineInstr*> out;
    for (ScMachineInstr* m = first; m && m != cursor; m = m->next) out.push_back(m);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  ScInstr in{};
};

TEST_F(ScEmit, BinaryFillsOneRecordPerWrittenComponentAndEndsOnAnEmptyOne) {
  ASSERT_EQ(scEmitBinary(&in, 0xC0070800, &cursor), 1u);
  const std::vector<ScMachineInstr*> m = records();
  ASSERT_EQ(m.size(), 2u);
  // A register code is four times the register number plus the component. Result r5.x is 20 and
  // r5.z is 22; c3 is read through wzyx, so x takes w (12 + 3 = 15) and z takes y (12 + 1 = 13);
  // r1 gives 4 and 6.
  struct Want {
    uint32_t result, source0, source1;
  } want[] = {{20, 15, 4}, {22, 13, 6}};  // components x and z
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i]->opcodeWord, 0xC0070800u);
    EXPECT_EQ(m[i]->result.kind, 0u);
    EXPECT_EQ(m[i]->result.registerCode, want[i].result);
    EXPECT_EQ(m[i]->result.writeMask, 0u);  // scalar form: no mask
    EXPECT_EQ(m[i]->sources[0].kind, 3u);
    EXPECT_EQ(m[i]->sources[0].registerCode, want[i].source0);
    EXPECT_EQ(m[i]->sources[0].modifier, 1u);
    EXPECT_EQ(m[i]->sources[1].kind, 0u);
    EXPECT_EQ(m[i]->sources[1].registerCode, want[i].source1);
    EXPECT_EQ(m[i]->sources[1].modifier, 2u);
    EXPECT_EQ(m[i]->constantPosition, 0u);
    EXPECT_EQ(m[i]->functionIndex, 2u);
    EXPECT_EQ(m[i]->blockIndex, 7u);
  }
  EXPECT_EQ(m[1]->prev, m[0]);
  EXPECT_EQ(m[1]->next, cursor);
  EXPECT_EQ(cursor->prev, m[1]);
  EXPECT_EQ(cursor->next, nullptr);
  EXPECT_EQ(cursor->opcodeWord, 0u);
  EXPECT_EQ(cursor->groupWord, 5);
  // The emitted records hold 0 because source 0 is a constant; the fresh record starts again at 1,
  // the value that stands when no constant claims the position.
  EXPECT_EQ(cursor->constantPosition, 1u);
}

// Mask 0x9 writes x and w, giving two records. For the words that keep it, each record carries the
// whole mask 9, not just the bit of its own component.
TEST_F(ScEmit, AFewOperationFieldsKeepTheWriteMaskInScalarForm) {
  in.result[0].writeMask = 0x9;
  struct Case {
    uint32_t word, mask;
  } cases[] = {{0x82431034, 9}, {0x82431039, 9}, {0x8243103A, 9}, {0x8243103B, 9},
               {0x82431038, 0}, {0x8243103C, 0}, {0x82431033, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    first = cursor;
    ASSERT_EQ(scEmitUnary(&in, c.word, &cursor), 1u);
    for (ScMachineInstr* m : records()) EXPECT_EQ(m->result.writeMask, c.mask);
  }
}

TEST_F(ScEmit, MasksAndOutputsChooseTheRecords) {
  // No component written: no record, success.
  in.result[0].writeMask = 0;
  // Success with an unmoved cursor: the starting record is still empty, so the next call can fill
  // it without `first` being reset.
  EXPECT_EQ(scEmitUnary(&in, 0xC0070800, &cursor), 1u);
  EXPECT_EQ(cursor, first);
  // A special-register depth output with xyzw: one record, component x.
  in.result[0].writeMask = 0xF;
  in.result[0].registerType = 9;
  in.operandFlags |= 0x1000;
  ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);
  const std::vector<ScMachineInstr*> m = records();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]->result.kind, 16u);
  EXPECT_EQ(m[0]->result.registerCode, 0u);
  EXPECT_EQ(m[0]->flags & 0x700000, 0x700000u);
}

// Both emitters run without resetting `first`, so the list holds the mad record and then the
// binary one. The saturate modifier reaches both results, but only the mad word changes, from
// 0x80070000 to 0x80070100.
TEST_F(ScEmit, SaturationTurnsOnlyMadIntoItsSaturatingWord) {
  in.result[0].modifiers = 1;
  in.result[0].writeMask = 1;
  in.operandFlags = 0x39;
  source(2, 0, 2, 0, 1, 2, 3);
  ASSERT_EQ(scEmitTernary(&in, 0x80070000, &cursor), 1u);
  ASSERT_EQ(scEmitBinary(&in, 0xC0070800, &cursor), 1u);
  const std::vector<ScMachineInstr*> m = records();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]->opcodeWord, 0x80070100u);
  EXPECT_EQ(m[0]->result.modifier, 1u);
  EXPECT_EQ(m[1]->opcodeWord, 0xC0070800u);
  EXPECT_EQ(m[1]->result.modifier, 1u);
}

TEST_F(ScEmit, EachRecordTakesThePredicateSelectorOfItsComponent) {
  in.result[0].writeMask = 0xF;
  // The register number picks the predicate slot: below 0x4000 slot 0, from 0x4000 slot 1, from
  // 0x5000 slot 2. Codes advance by four per register within a slot: 0x4000 to 0x4FFF is 0xFFF
  // registers, and 0x4000 + 4 * 0xFFF = 0x7FFC.
  struct Case {
    uint32_t reg, ref, code;  // the code of component x
  } cases[] = {{0x3FFF, 0, 0xDBFC}, {0x4000, 1, 0x4000}, {0x4FFF, 1, 0x7FFC}, {0x5000, 2, 0x8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    first = cursor;
    in.predicateFlags = 3;  // predicated, negated
    in.predicateRegister = c.reg;
    // Two bits per component, x lowest. For register 0x4000 the x record therefore tests code
    // 0x4001 and the w record 0x4000.
    in.predicateComponent = 1 | 2 << 2 | 3 << 4 | 0 << 6;  // y, z, w, x
    ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);
    const std::vector<ScMachineInstr*> m = records();
    ASSERT_EQ(m.size(), 4u);
    const uint32_t selector[4] = {1, 2, 3, 0};
    for (uint32_t i = 0; i < 4; ++i) {
      const ScPredicateRef& p = m[i]->predicates[c.ref];
      EXPECT_EQ(p.flags & 1, 1u);
      EXPECT_EQ(p.value, c.code + selector[i]);
      EXPECT_EQ(p.negate, 1u);
      for (uint32_t other = 0; other < 3; ++other)
        if (other != c.ref) EXPECT_EQ(m[i]->predicates[other].flags & 1, 0u);
    }
  }
}

TEST_F(ScEmit, TheConstantPositionNamesSourceZeroOrTwo) {
  in.operandFlags = 0x39;
  in.result[0].writeMask = 1;
  // A constant (type 2) in source 2 gives 2, even when source 0 is one too; otherwise a constant
  // in source 0 gives 0. A constant in source 1 alone leaves 1, the same as no constant at all.
  struct Case {
    uint32_t t0, t1, t2, position;
  } cases[] = {{2, 0, 2, 2}, {0, 2, 0, 1}, {2, 2, 0, 0}, {0, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t0 << c.t1 << c.t2);
    first = cursor;
    source(0, c.t0, 1, 0, 1, 2, 3);
    source(1, c.t1, 2, 0, 1, 2, 3);
    source(2, c.t2, 3, 0, 1, 2, 3);
    ASSERT_EQ(scEmitTernary(&in, 0x80070000, &cursor), 1u);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(first->constantPosition, c.position);
    EXPECT_EQ(first->sources[2].registerCode, 12u);
  }
  // No position stays none.
  first = cursor;
  // The marker must be on the record before the call, since the emitter looks at the record it is
  // about to fill. Source 0 is a constant here and would otherwise give 0.
  cursor->constantPosition = 0xFFFFFFFF;
  source(0, 2, 1, 0, 1, 2, 3);
  ASSERT_EQ(scEmitTernary(&in, 0x80070000, &cursor), 1u);
  EXPECT_EQ(first->constantPosition, 0xFFFFFFFFu);
}

TEST_F(ScEmit, SpecialSourceZeroAndLiterals) {
  in.result[0].writeMask = 2;
  // With this bit set, source 0 is encoded by component alone: c3 read through z gives code 2, not
  // 3 * 4 + 2 = 14. A constant becomes kind 17 and a temporary kind 16.
  in.operandFlags |= 0x2000;
  ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);  // source 0 the constant c3, selector z for y
  EXPECT_EQ(first->sources[0].kind, 17u);
  EXPECT_EQ(first->sources[0].registerCode, 2u);
  EXPECT_EQ(first->flags & 0x700000, 0x100000u);
  EXPECT_EQ(first->constantPosition, 0u);
  first = cursor;
  cursor->constantPosition = 0xFFFFFFFF;  // none stays none
  ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);
  EXPECT_EQ(first->constantPosition, 0xFFFFFFFFu);
  first = cursor;
  source(0, 0, 4, 3, 3, 3, 3);
  // Set beforehand to show that the three-bit field at bits 20-22 is replaced, not merged: the
  // result must be 0x300000, with bit 22 cleared.
  cursor->flags |= 0x400000;
  ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);
  EXPECT_EQ(first->sources[0].kind, 16u);
  EXPECT_EQ(first->sources[0].registerCode, 3u);
  EXPECT_EQ(first->flags & 0x700000, 0x300000u);
  // A literal reads its immediate value of the selected component.
  first = cursor;
  in.operandFlags = 0x9;
  // Only y is written and its selector is 3, so the value comes from `immediate[3]`. The register
  // code then holds the raw float bits of 1.0 instead of a register number.
  source(0, 37, 0, 0, 3, 0, 0);
  in.operands[0].immediate[3] = 0x3F800000;
  ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);
  EXPECT_EQ(first->sources[0].kind, 4u);
  EXPECT_EQ(first->sources[0].registerCode, 0x3F800000u);
}

TEST_F(ScEmit, UnaryKeepsTheFirstRecordsMarksOnEveryRecord) {
  ScMachineInstr partner{};
  in.result[0].writeMask = 0x3;
  // The marks go on the record to be filled, before the call; the emitter has to copy them to the
  // records it appends for the further components.
  first->flags |= 0x8;
  first->flags2 |= 0x80;
  first->arrayRecordId = 9;
  first->partner = &partner;
  ASSERT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 1u);
  const std::vector<ScMachineInstr*> m = records();
  ASSERT_EQ(m.size(), 2u);
  for (ScMachineInstr* r : m) {
    EXPECT_EQ(r->flags & 0x8, 0x8u);
    EXPECT_EQ(r->flags2 & 0x80, 0x80u);
    EXPECT_EQ(r->arrayRecordId, 9u);
    EXPECT_EQ(r->partner, &partner);
  }
  // The binary emitter carries flag bit 3 only.
  first = cursor;
  cursor->flags |= 0x8;
  cursor->arrayRecordId = 4;
  ASSERT_EQ(scEmitBinary(&in, 0xC0070800, &cursor), 1u);
  EXPECT_EQ(first->next->flags & 0x8, 0x8u);
  EXPECT_EQ(first->next->arrayRecordId, 0u);
  // So does the ternary one (an integer select over x, y, z and w), and a
  // ternary word without the flag gets none on any record.
  for (const uint32_t flag : {0x8u, 0x0u}) {
    SCOPED_TRACE(flag);
    first = cursor;
    cursor->flags |= flag;
    in.operandFlags = 0x39;
    in.result[0].writeMask = 0xF;
    ASSERT_EQ(scEmitTernary(&in, 0x82070300, &cursor), 1u);
    uint32_t n = 0;
    for (ScMachineInstr* r = first; r != cursor; r = r->next, ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(r->opcodeWord, 0x82070300u);
      EXPECT_EQ(r->flags & 0x8, flag);
    }
    EXPECT_EQ(n, 4u);
  }
}

TEST_F(ScEmit, DotProductMultipliesChainUnderOptionBitTwo) {
  // The chain length counts the multiplies after the first and follows the opcode, not the write
  // mask: a three-term dot product (8) gives 2, a four-term one (9) gives 3 and a two-term one
  // (90) gives 1, although the mask yields three records each time. The word 0x92070905 sets the
  // chain flag without a length, and with the option bit clear neither is set.
  struct Case {
    uint32_t optionsB, id, word, chain, chained;
  } cases[] = {
      {0x4, 8, 0xD0070801, 2, 1}, {0x4, 9, 0xD0070801, 3, 1},  {0x4, 90, 0xD0070801, 1, 1},
      {0x4, 143, 0xD0070801, 1, 1}, {0x4, 8, 0x82070300, 0, 0}, {0x4, 8, 0x92070905, 0, 1},
      {0x4, 5, 0xD0070801, 0, 0}, {0, 8, 0xD0070801, 0, 0},
  };
  in.result[0].writeMask = 0x7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.word);
    state.options->optionsB = c.optionsB;
    in.opcodeId = c.id;
    first = cursor;
    ASSERT_EQ(scEmitBinary(&in, c.word, &cursor), 1u);
    EXPECT_EQ(first->chainLength, c.chain);
    EXPECT_EQ(first->groupLeadCount, c.chain);  // the scheduler issues the chain as one group
    EXPECT_EQ(first->flags & 0x4, c.chained * 4);
    // Only the leading record holds the length; the records after it stay at 0.
    EXPECT_EQ(first->next->chainLength, 0u);
  }
}

TEST_F(ScEmit, BinaryWordsCarryTheirConditionImmediateOrSelector) {
  // Both candidate values are set for all cases, so a word that takes the wrong one, or takes one
  // where it should take none, shows up as a nonzero field.
  in.opcodeControls = 5;
  in.operands[1].word = 0x1234;
  in.result[0].writeMask = 0x6;  // y and z
  struct Case {
    uint32_t word, condition, immediate;
  } cases[] = {{0xC0070818, 5, 0}, {0x82870920, 5, 0}, {0x82431020, 5, 0}, {0x8100102D, 5, 0},
               {0x868F0A00, 0, 0x1234}, {0x828F0BC0, 0, 0x1234}, {0x864B1100, 0, 0x1234}, {0x824B12C0, 0, 0x1234},
               {0xC0070800, 0, 0},      {0x800709FF, 0, 0},      {0x80070BC1, 0, 0},      {0x800710FF, 0, 0},
               {0x800712C1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    first = cursor;
    ASSERT_EQ(scEmitBinary(&in, c.word, &cursor), 1u);
    for (ScMachineInstr* m : records()) {
      EXPECT_EQ(m->conditionCode, c.condition);
      EXPECT_EQ(m->immediateB, c.immediate);
    }
  }
  // The component select reads source 0's first selector; source 1 names
  // 4 + the selector of the component.
  first = cursor;
  ASSERT_EQ(scEmitBinary(&in, 0x8043102C, &cursor), 1u);
  const std::vector<ScMachineInstr*> m = records();
  ASSERT_EQ(m.size(), 2u);
  // Source 0's swizzle is wzyx. Its first selector, w, fixes source 0 for both records, while its
  // y and z selectors (2 and 1) supply source 1's components, giving 6 and then 5. Source 1's own
  // selectors would give 5 and then 6.
  EXPECT_EQ(m[0]->sources[0].registerCode, 15u);  // c3.w for both
  EXPECT_EQ(m[1]->sources[0].registerCode, 15u);
  EXPECT_EQ(m[0]->sources[1].registerCode, 6u);   // 4 + z
  EXPECT_EQ(m[1]->sources[1].registerCode, 5u);   // 4 + y
}

TEST_F(ScEmit, MissingOperandsAndRefusedRegistersFail) {
  struct Case {
    uint32_t flags;
    uint32_t unary, binary, ternary;
  } cases[] = {{0, 0, 0, 0}, {0x10, 0, 1, 1}, {0x20, 0, 0, 1}};
  // An empty mask keeps successful calls from adding records, so the cursor check after the loop
  // holds for all cases. It also shows that a missing operand fails even when nothing would be
  // written.
  in.result[0].writeMask = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    in.operandFlags = c.flags;
    EXPECT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), c.unary);
    EXPECT_EQ(scEmitBinary(&in, 0xC0070800, &cursor), c.binary);
    EXPECT_EQ(scEmitTernary(&in, 0x80070000, &cursor), c.ternary);
  }
  EXPECT_EQ(cursor, first);
  // A register type the encoder does not take: the first record fails.
  in.operandFlags = 0x19;
  in.result[0].writeMask = 0x3;
  in.operands[1].registerType = 10;
  EXPECT_EQ(scEmitBinary(&in, 0xC0070800, &cursor), 0u);
  // A failed call leaves the cursor where it was, so the next failing call starts from the same
  // record.
  EXPECT_EQ(cursor, first);
  in.result[0].registerType = 11;
  EXPECT_EQ(scEmitUnary(&in, 0xC003132A, &cursor), 0u);
  EXPECT_EQ(cursor, first);
}

TEST(ScEmitModifiers, OnlyNegateAndAbsoluteReachTheMachine) {
  // Modifier 1 (negate) maps to 1, 11 (absolute) to 2 and 12 (negated absolute) to 3, the two bits
  // combined. The other values in this range map to 0, so they leave no trace in the record.
  const uint32_t want[14] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0};
  for (uint32_t m = 0; m < 14; ++m) EXPECT_EQ(scMachineModifierCode(m), want[m]) << m;
}

}  // namespace
}  // namespace zticd
