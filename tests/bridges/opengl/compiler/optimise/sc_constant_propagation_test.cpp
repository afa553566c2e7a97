// Constant propagation across blocks, the evaluation of instructions over
// the value lattice, the rewrite of the program from the values and the
// cross-block pass, over hand-built blocks. The fold of constant sources
// is another pass's; the test folds additions, moves and the conditions
// of jumps itself (the wrap below) so that values flow through them.
#include "compiler/optimise/sc_constant_propagation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <utility>

#include "compiler/driver/sc_compile.h"
#include "compiler/registers/sc_constant_slots.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_join_blocks.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_ssa_fixture.h"

namespace zticd {

uint32_t gFoldCalls = 0;

}  // namespace zticd

// Folds ADD and MOV of literals, a MOV of a constant register without a
// modifier and a bit copy of one with any modifier (a uniform value: the
// whole operand), and a jump's condition (its literal source 0 is not 0).
extern "C" int32_t __wrap__ZN5zticd18scFoldMachineInstrEPNS_14ScMachineInstrEjPNS_14ScCompileStateEPNS_16ScMachineOperandEj(
    zticd::ScMachineInstr* m, uint32_t c, zticd::ScCompileState*, zticd::ScMachineOperand* out, uint32_t) {
  using zticd::kSsaAdd;
  ++zticd::gFoldCalls;
  const auto& s = m->sources;
  if (m->opcodeWord == zticd::kSsaMov && s[0].kind == 3 && s[0].modifier == 0) {
    out->kind = 3;
    out->registerCode = s[0].registerCode;
    return 0;
  }
  if (m->opcodeWord == 0x8003102F && s[0].kind == 3) {
    *out = s[0];
    return 0;
  }
  if (m->opcodeWord == zticd::kSsaMov && s[0].kind == 4) {
    out->words[c & 3] = s[0].registerCode;
    return 0;
  }
  if (m->opcodeWord == kSsaAdd && s[0].kind == 4 && s[1].kind == 4) {
    out->words[c & 3] = std::bit_cast<uint32_t>(std::bit_cast<float>(s[0].registerCode) +
                                                std::bit_cast<float>(s[1].registerCode));
    return 0;
  }
  // A product, a multiply-add and one component of a dot product of
  // literals; a dot-product component reading a constant register stands
  // for the deferred dot product, held in c31.x (0x7C).
  const auto f = [](uint32_t bits) { return std::bit_cast<float>(bits); };
  const bool dot = m->opcodeWord == 0xC0070803 || m->opcodeWord == 0xC0070804 || m->opcodeWord == 0xC0070805;
  if (dot && (s[0].kind == 3 || s[1].kind == 3)) {
    out->kind = 3;
    out->registerCode = 0x7C;
    return 0;
  }
  if ((m->opcodeWord == zticd::kSsaMul || dot) && s[0].kind == 4 && s[1].kind == 4) {
    out->words[c & 3] = std::bit_cast<uint32_t>(f(s[0].registerCode) * f(s[1].registerCode));
    return 0;
  }
  if (m->opcodeWord == 0x80070000 && s[0].kind == 4 && s[1].kind == 4 && s[2].kind == 4) {
    out->words[c & 3] =
        std::bit_cast<uint32_t>(f(s[0].registerCode) * f(s[1].registerCode) + f(s[2].registerCode));
    return 0;
  }
  if (m->opcodeWord == zticd::kSsaIf && s[0].kind == 4) {
    out->words[c & 3] = s[0].registerCode != 0 ? 1 : 0;
    return 0;
  }
  return 1;
}

namespace zticd {
namespace {

constexpr uint32_t kConst = 3, kLiteral = 4;

class ScConstantPropagation : public ScSsaTest {
 protected:
  int32_t propagate() {
    int32_t r = buildForm();
    if (r != 0) return r;
    r = scBuildValueGraph(&form);
    if (r != 0) return r;
    return scPropagateConstants(&form);
  }
  const ScSsaValue* value(const ScMachineInstr* m, uint32_t slot = 0) { return scSsaInstr(&form, m)->values[slot]; }
  // The constant slot that holds `value` (the first free one was empty).
  uint32_t slotOf(uint32_t v) {
    const int32_t slot = scFindConstantSlotByValue(&state, v);
    EXPECT_GE(slot, 0) << std::hex << v;
    return static_cast<uint32_t>(slot);
  }
  // 2 branches on r0.x (0x300) to 4, else 3; 3 and 4 write r1 and join in
  // 5, which adds r1 to r9. `condition` is r0.x's literal, or none (r0.x
  // a temporary nothing writes). `fourWrites` is the register 4 writes;
  // when it is not r1, 5 writes r1 after the addition, so that r1 has the
  // two definition sites a merge at the join needs.
  void diamond(uint32_t inThree, uint32_t inFour, bool literalCondition = false, uint32_t condition = 0,
               uint32_t fourWrites = 0x100) {
    begin();
    if (literalCondition) lit(0x300, condition);
    ifInstr = branch(0x300, 4);
    closeBlock();  // 2
    three = lit(0x100, inThree);
    jump(5);
    closeBlock();  // 3
    four = lit(fourWrites, inFour);
    closeBlock();  // 4
    join = op(kSsaAdd, 0x110, 0x100, 0, 0x900);
    if (fourWrites != 0x100) lit(0x100, inFour);
    closeBlock();  // 5
    edges({{0, 2, 0}, {2, 3, 0}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 1, 0}});
  }
  ScMachineInstr* ifInstr = nullptr;
  ScMachineInstr* three = nullptr;
  ScMachineInstr* four = nullptr;
  ScMachineInstr* join = nullptr;
};

TEST_F(ScConstantPropagation, AMergeOfOneConstantIsThatConstant) {
  struct Case {
    const char* what;
    uint32_t three, four;
    uint32_t state;
    uint32_t fourWrites = 0x100;
  } cases[] = {
      {"equal on both arms", kSsaOne, kSsaOne, kScLatticeConstant},
      {"different", kSsaOne, kSsaTwo, kScLatticeVarying},
      // No definition reaches the join from 4: the merge takes 3's value,
      // whatever the register held before.
      {"r1 written on one arm only", kSsaOne, kSsaTwo, kScLatticeConstant, 0x104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    diamond(c.three, c.four, false, 0, c.fourWrites);
    ASSERT_EQ(propagate(), 0);
    const ScSsaValue* read = scReachingValue(&form, join, 0, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->origin, 1u);
    EXPECT_EQ(read->state, c.state);
    if (c.state == kScLatticeConstant) EXPECT_EQ(read->value, kSsaOne);
    // The addition reads a varying temporary: it varies, and every block
    // was reached.
    EXPECT_EQ(value(join)->state, kScLatticeVarying);
    for (uint32_t b = 2; b < 6; ++b) EXPECT_GE(ssa(b).executableIn, 1u) << b;
  }
}

// A merge of the same uniform register on both arms is that register only
// when the arms read it with the same modifier.
TEST_F(ScConstantPropagation, AMergeOfOneUniformKeepsItOnlyWithOneModifier) {
  struct Case {
    uint32_t inThree, inFour;  // the modifiers of the arms' copies of c8.x (0x20)
    uint32_t state, modifier;
  } cases[] = {
      {0, 0, kScLatticeUniform, 0},
      {1, 1, kScLatticeUniform, 1},
      {0, 1, kScLatticeVarying, 0},
      {2, 3, kScLatticeVarying, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inThree << " " << c.inFour);
    begin();
    branch(0x300, 4);
    closeBlock();  // 2
    op(0x8003102F, 0x100, 0x20, kConst)->sources[0].modifier = c.inThree;
    jump(5);
    closeBlock();  // 3
    op(0x8003102F, 0x100, 0x20, kConst)->sources[0].modifier = c.inFour;
    closeBlock();  // 4
    join = op(kSsaAdd, 0x110, 0x100, 0, 0x900);
    closeBlock();  // 5
    edges({{0, 2, 0}, {2, 3, 0}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    const ScSsaValue* read = scReachingValue(&form, join, 0, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->origin, 1u);
    EXPECT_EQ(read->state, c.state);
    EXPECT_EQ(read->value, c.state == kScLatticeUniform ? 0x20u : 0u);
    EXPECT_EQ(read->modifier, c.modifier);
  }
}

// A branch on a known condition takes one edge: the other arm is never
// evaluated and the join sees one definition.
TEST_F(ScConstantPropagation, ABranchOnAKnownConditionTakesOneEdge) {
  for (const uint32_t condition : {0u, 7u}) {
    SCOPED_TRACE(condition);
    diamond(kSsaOne, kSsaTwo, true, condition);
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(value(ifInstr)->state, kScLatticeConstant);
    EXPECT_EQ(value(ifInstr)->value, condition ? 1u : 0u);
    // Non-zero jumps to the target, block 4.
    const uint32_t taken = condition ? 4 : 3, skipped = condition ? 3 : 4;
    EXPECT_EQ(ssa(taken).executableIn, 1u);
    EXPECT_EQ(ssa(skipped).executableIn, 0u);
    EXPECT_EQ(value(state.functions[0].blocks[skipped].firstMachineInstr)->state, kScLatticeUndetermined);
    const ScSsaValue* read = scReachingValue(&form, join, 0, 0);
    EXPECT_EQ(read->state, kScLatticeConstant);
    EXPECT_EQ(read->value, condition ? kSsaTwo : kSsaOne);
  }
}

TEST_F(ScConstantPropagation, ValuesFlowThroughFoldedInstructions) {
  begin();
  ScMachineInstr* a = lit(0x100, kSsaOne);
  ScMachineInstr* b = op(kSsaAdd, 0x104, 0x100, 0, 0x100);
  ScMachineInstr* u = op(kSsaMov, 0x108, 0x20, kConst);  // c8.x, never defined: uniform
  ScMachineInstr* v = op(kSsaAdd, 0x10C, 0x104, 0, 0x500);
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
  const uint32_t before = gFoldCalls;
  ASSERT_EQ(propagate(), 0);
  EXPECT_EQ(value(a)->state, kScLatticeConstant);
  EXPECT_EQ(value(b)->state, kScLatticeConstant);
  EXPECT_EQ(value(b)->value, kSsaTwo);
  EXPECT_EQ(value(u)->state, kScLatticeUniform);
  EXPECT_EQ(value(u)->value, 0x20u);
  EXPECT_EQ(value(v)->state, kScLatticeVarying);
  EXPECT_GT(gFoldCalls, before);
  // Every evaluation puts the instruction back as it was.
  EXPECT_EQ(b->sources[0].kind, 0u);
  EXPECT_EQ(b->sources[0].registerCode, 0x100u);
  EXPECT_EQ(b->sources[1].kind, 0u);
  EXPECT_EQ(b->opcodeWord, kSsaAdd);
  EXPECT_EQ(u->sources[0].kind, kConst);
}

TEST_F(ScConstantPropagation, SomeValuesAlwaysVary) {
  struct Case {
    const char* what;
    uint32_t kind, reg;
    uint32_t word;
    bool guarded;
    uint32_t state;
  } cases[] = {
      {"a literal load", 0, 0x100, kSsaLit, false, kScLatticeConstant},
      {"under a guard", 0, 0x100, kSsaLit, true, kScLatticeVarying},
      {"the entry condition predicate", 1, 0x4800, kSsaLit, false, kScLatticeVarying},
      {"a result that keeps unwritten parts", 0, 0x100, kSsaLit | 0x8000, false, kScLatticeVarying},
      {"a jump that is always taken", 0, 0, kScJumpWord, false, kScLatticeConstant},
      {"a guarded jump", 0, 0, kScJumpWord, true, kScLatticeVarying},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    ScMachineInstr* m = lit(c.reg, kSsaOne);
    m->opcodeWord = c.word;
    m->result.kind = c.kind;
    m->conditionCode = c.word == kScJumpWord ? 7 : 0;
    if (c.guarded) m->predicates[kScInstrGuard].flags = 1;
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(value(m)->state, c.state);
  }
}

// A predicate holds a bit per component: 1 and -1 become 15, anything else 0.
TEST_F(ScConstantPropagation, APredicateWrittenWithAConstantHoldsItsComponentBits) {
  const uint32_t cases[][2] = {{1, 15}, {0xFFFFFFFF, 15}, {kSsaOne, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    begin();
    ScMachineInstr* m = lit(0x4001, c[0]);
    m->result.kind = 1;
    // A copy of the predicate's component 0 reads that component's bit.
    ScMachineInstr* copy = op(kSsaMov, 0x100, 0x4001, 1);
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(value(m)->predicate, 1u);
    EXPECT_EQ(value(m)->value, c[1]);
    EXPECT_EQ(value(copy)->state, kScLatticeConstant);
    EXPECT_EQ(value(copy)->value, c[1] & 1);
  }
}

TEST_F(ScConstantPropagation, TheLoopRegistersMergeVaries) {
  begin();
  ScMachineInstr* pre = lit(7, kSsaOne);
  pre->result.kind = kScSsaLoopRegisterKind;
  closeBlock();  // 2
  ScMachineInstr* body = op(kSsaAdd, 0x100, 7, kScSsaLoopRegisterKind, 0x900);
  ScMachineInstr* again = lit(7, kSsaOne);
  again->result.kind = kScSsaLoopRegisterKind;
  closeBlock();  // 3
  edges({{0, 2, 0}, {2, 3, 0}, {3, 3, 1}, {3, 1, 0}});
  ASSERT_EQ(propagate(), 0);
  const ScSsaValue* read = scReachingValue(&form, body, 0, 0);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->origin, 1u);
  EXPECT_EQ(read->state, kScLatticeVarying);
}

TEST_F(ScConstantPropagation, CombinedModifiers) {
  const uint32_t cases[][3] = {{0, 2, 2}, {1, 0, 1}, {1, 1, 0}, {1, 2, 3}, {1, 3, 2}, {2, 1, 2}, {3, 2, 3}, {2, 3, 2}};
  for (const auto& c : cases) EXPECT_EQ(scCombineModifiers(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// ---- the rewrite ----

TEST_F(ScConstantPropagation, ConstantResultsAndSourcesReadTheConstantFile) {
  diamond(kSsaOne, kSsaOne);
  ScMachineInstr* extra = op(kSsaAdd, 0x120, 0x110, 0, 0x100);  // reads the merged r1 and the varying sum
  state.functions[0].blocks[5].lastMachineInstr = extra;
  extra->blockIndex = 5;
  ASSERT_EQ(propagate(), 0);
  ASSERT_EQ(scApplyConstants(&form), 0);
  const uint32_t one = slotOf(kSsaOne);
  EXPECT_EQ(rows6(), (std::vector<ScSsaRow>{
                         {kSsaIf, 0, 0x300, 0, 0, kLiteral},
                         {kSsaMov, 0x100, one, kConst, 0, 0},
                         {kScJumpWord, 0, 0, 0, 0, 0},
                         {kSsaMov, 0x100, one, kConst, 0, 0},
                         {kSsaAdd, 0x110, one, kConst, 0x900, 0},
                         {kSsaAdd, 0x120, 0x110, 0, one, kConst},
                     }));
  EXPECT_EQ(extra->constantPosition, 1u);
  EXPECT_EQ(join->constantPosition, 0u);
  EXPECT_FALSE(state.workspace->flags & 0x2);
}

TEST_F(ScConstantPropagation, DifferentConstantsOnTheArmsLeaveTheReader) {
  diamond(kSsaOne, kSsaTwo);
  ASSERT_EQ(propagate(), 0);
  ASSERT_EQ(scApplyConstants(&form), 0);
  EXPECT_EQ(join->sources[0].kind, 0u);
  EXPECT_EQ(join->sources[0].registerCode, 0x100u);
}

TEST_F(ScConstantPropagation, AWordReadsOneConstantComponent) {
  begin();
  lit(0x100, kSsaOne);
  ScMachineInstr* add = op(kSsaAdd, 0x104, 0x100, 0, 0x24, kConst);  // c9.x is a program uniform
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
  ASSERT_EQ(propagate(), 0);
  ASSERT_EQ(scApplyConstants(&form), 0);
  EXPECT_EQ(add->sources[0].kind, 0u);
  EXPECT_EQ(add->sources[0].registerCode, 0x100u);
}

// A copy of a constant register is that register's value; a negated one
// is not (the fold leaves it).
TEST_F(ScConstantPropagation, UniformResultsBecomeCopiesOfTheirRegister) {
  for (const uint32_t modifier : {0u, 1u}) {
    SCOPED_TRACE(modifier);
    begin();
    ScMachineInstr* u = op(kSsaMov, 0x108, 0x21, kConst);
    u->sources[0].modifier = modifier;
    ScMachineInstr* reader = op(kSsaMul, 0x10C, 0x108, 0, 0x500);
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(value(u)->state, modifier ? kScLatticeVarying : kScLatticeUniform);
    ASSERT_EQ(scApplyConstants(&form), 0);
    EXPECT_EQ(rows6(), (std::vector<ScSsaRow>{{kSsaMov, 0x108, 0x21, kConst, 0, 0},
                                               {kSsaMul, 0x10C, modifier ? 0x108u : 0x21u, modifier ? 0u : kConst, 0x500, 0}}));
    EXPECT_EQ(u->sources[0].modifier, modifier);
    EXPECT_EQ(reader->constantPosition, modifier ? 1u : 0u);
  }
}

// An addition of a zero or a product with a one is its other source's
// value, with that source's modifier applied once: a read no definition
// reaches carries its modifier in its value already, and a defined value's
// modifier combines with the one the reader writes. The sum's readers then
// read the register with that modifier.
TEST_F(ScConstantPropagation, AnIdentityIsItsOtherSourceWithThatSourcesModifierOnce) {
  struct Case {
    const char* what;
    uint32_t sumModifier;      // on the add's c8.x
    uint32_t productModifier;  // on the product's read of the sum (0: no product)
    uint32_t modifier;         // of the last value, and of its reader's source
  } cases[] = {
      {"zero plus c8.x", 0, 0, 0},
      {"zero plus -c8.x", 1, 0, 1},
      {"zero plus |c8.x|", 2, 0, 2},
      {"-(zero plus -c8.x) times one", 1, 1, 0},
      {"-(zero plus |c8.x|) times one", 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    for (uint32_t g = 0; g < kScConstantGroups; ++g) state.constantGroups[g].allocatedMask = ~uint64_t{0};
    lit(0x100, 0);
    ScMachineInstr* sum = op(kSsaAdd, 0x104, 0x100, 0, 0x20, kConst);
    sum->sources[1].modifier = c.sumModifier;
    ScMachineInstr* last = sum;
    if (c.productModifier) {
      lit(0x108, kSsaOne);
      last = op(kSsaMul, 0x10C, 0x104, 0, 0x108);
      last->sources[0].modifier = c.productModifier;
    }
    ScMachineInstr* reader = op(kSsaMul, 0x110, last->result.registerCode, 0, 0x500);
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(value(sum)->state, kScLatticeUniform);
    EXPECT_EQ(value(sum)->value, 0x20u);
    EXPECT_EQ(value(sum)->modifier, c.sumModifier);
    EXPECT_EQ(value(last)->state, kScLatticeUniform);
    EXPECT_EQ(value(last)->value, 0x20u);
    EXPECT_EQ(value(last)->modifier, c.modifier);
    ASSERT_EQ(scApplyConstants(&form), 0);
    // The sum and the product become copies of the register, and the
    // reader reads it.
    EXPECT_EQ(last->opcodeWord, kSsaMov);
    EXPECT_EQ(last->sources[0].kind, kConst);
    EXPECT_EQ(last->sources[0].registerCode, 0x20u);
    EXPECT_EQ(last->sources[0].modifier, c.modifier);
    EXPECT_EQ(rows6().back(), (ScSsaRow{kSsaMul, 0x110, 0x20, kConst, 0x500, 0}));
    EXPECT_EQ(reader->sources[0].modifier, c.modifier);
    EXPECT_EQ(reader->constantPosition, 0u);
  }
}

// A bit copy of a constant register folds to the whole operand: a negated
// or absolute copy is the register with that modifier, which its reader
// then reads.
TEST_F(ScConstantPropagation, ABitCopyOfAUniformKeepsItsModifier) {
  for (const uint32_t modifier : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(modifier);
    begin();
    ScMachineInstr* copy = op(0x8003102F, 0x104, 0x20, kConst);
    copy->sources[0].modifier = modifier;
    ScMachineInstr* reader = op(kSsaMul, 0x110, 0x104, 0, 0x500);
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(value(copy)->state, kScLatticeUniform);
    EXPECT_EQ(value(copy)->value, 0x20u);
    EXPECT_EQ(value(copy)->modifier, modifier);
    ASSERT_EQ(scApplyConstants(&form), 0);
    EXPECT_EQ(reader->sources[0].kind, kConst);
    EXPECT_EQ(reader->sources[0].registerCode, 0x20u);
    EXPECT_EQ(reader->sources[0].modifier, modifier);
  }
}

// Bit copies of c8.x (0x20) into 0x104 and of c8.y (0x21) into 0x105, then
// a copy of both components (0x104, 0x105) into 0x108, 0x109 and a product
// reading 0x108, 0x109: the two-component copy and the product's read take
// c8 only when both components carry one modifier, and only when the second
// component is c8.y (not c9.y, 0x25).
TEST_F(ScConstantPropagation, TwoComponentsOfOneUniformAreOneReadOnlyWithOneModifier) {
  struct Case {
    uint32_t x, y;  // the modifiers of the copies of c8.x and c8.y
    bool whole;
    uint32_t second = 0x21;  // the register component copied into 0x105
  } cases[] = {{0, 0, true}, {1, 1, true}, {3, 3, true}, {0, 1, false}, {1, 0, false}, {2, 3, false},
               {0, 0, false, 0x25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.second);
    begin();
    op(0x8003102F, 0x104, 0x20, kConst)->sources[0].modifier = c.x;
    op(0x8003102F, 0x105, c.second, kConst)->sources[0].modifier = c.y;
    ScMachineInstr* pair = op(0x8003102F, 0x108, 0x104);
    pair->scalarComponent = 1;
    ScMachineInstr* reader = op(kSsaMul, 0x110, 0x108, 0, 0x500);
    reader->scalarComponent = 1;
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    ASSERT_EQ(value(pair, 1)->state, kScLatticeUniform);
    EXPECT_EQ(value(pair, 1)->value, c.second);
    EXPECT_EQ(value(pair, 1)->modifier, c.y);
    ASSERT_EQ(scApplyConstants(&form), 0);
    const std::vector<ScSsaRow> all = rows6();
    if (c.whole) {
      EXPECT_EQ(all[2], (ScSsaRow{kSsaMov, 0x108, 0x20, kConst, 0, 0}));
      EXPECT_EQ(pair->sources[0].modifier, c.x);
      EXPECT_EQ(all[3], (ScSsaRow{kSsaMul, 0x110, 0x20, kConst, 0x500, 0}));
      EXPECT_EQ(reader->sources[0].modifier, c.x);
    } else {
      EXPECT_EQ(all[2], (ScSsaRow{0x8003102F, 0x108, 0x104, 0, 0, 0}));
      EXPECT_EQ(pair->sources[0].modifier, 0u);
      EXPECT_EQ(all[3], (ScSsaRow{kSsaMul, 0x110, 0x108, 0, 0x500, 0}));
      EXPECT_EQ(reader->sources[0].modifier, 0u);
    }
  }
}

// A dot product of three components (a DP3 writing 0x200-0x202 and reading
// 0x104-0x106 and 0x108-0x10A, each written by a literal) is summed a
// component at a time: (1, 2, 3) . (4, 5, 6) = 32.0 in every component.
// With a uniform last component the dot product is the fold's deferred
// one (this test's fold keeps no staging across components, so the
// uniform stands last); a component nothing knows leaves it varying.
TEST_F(ScConstantPropagation, ADotProductOfConstantsIsSummedAComponentAtATime) {
  constexpr uint32_t kThree = 0x40400000, kFour = 0x40800000, kFive = 0x40A00000, kSix = 0x40C00000;
  constexpr uint32_t kVarying = 0xFFFFFFFF, kUniform = 0xFFFFFFFE;  // a source component: c8.x copied, or unknown
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t a[3], b[3];
    uint32_t state, value;
  } cases[] = {
      {"all constant", 0xC0070804, {kSsaOne, kSsaTwo, kThree}, {kFour, kFive, kSix}, kScLatticeConstant, 0x42000000},
      {"two components", 0xC0070803, {kSsaOne, kSsaTwo, kThree}, {kFour, kFive, kSix}, kScLatticeConstant,
       0x41600000},
      {"a negative product", 0xC0070804, {kSsaOne, kSsaTwo, kThree}, {kFour, kFive, 0xC0C00000}, kScLatticeConstant,
       0xC0800000},
      {"a uniform last component", 0xC0070804, {kSsaOne, kSsaTwo, kThree}, {kFour, kFive, kUniform},
       kScLatticeUniform, 0x7C},
      {"a varying component", 0xC0070804, {kSsaOne, kVarying, kThree}, {kFour, kFive, kSix}, kScLatticeVarying, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    for (uint32_t k = 0; k < 3; ++k) {
      for (const auto& [reg, v] : {std::pair{0x104 + k, c.a[k]}, std::pair{0x108 + k, c.b[k]}}) {
        if (v == kUniform)
          op(0x8003102F, reg, 0x20, kConst);
        else if (v != kVarying)
          lit(reg, v);
      }
    }
    ScMachineInstr* dot = op(c.word, 0x200, 0x104, 0, 0x108);
    dot->scalarComponent = 2;
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    for (uint32_t slot = 0; slot < 3; ++slot) {
      SCOPED_TRACE(slot);
      ASSERT_NE(value(dot, slot), nullptr);
      EXPECT_EQ(value(dot, slot)->state, c.state);
      if (c.state != kScLatticeVarying) EXPECT_EQ(value(dot, slot)->value, c.value);
    }
  }
}

// When the constant file is full a one-component constant becomes a
// literal load; a reader keeps its register. A program reading constant
// buffers (model 4) places nothing in the constant file either.
TEST_F(ScConstantPropagation, AFullConstantFileLeavesLiterals) {
  for (const uint32_t version : {0xFFFE0300u, 0xFFFE0400u}) {
    SCOPED_TRACE(testing::Message() << std::hex << version);
    begin(version);
    if (version == 0xFFFE0300u)
      for (uint32_t g = 0; g < kScConstantGroups; ++g) state.constantGroups[g].allocatedMask = ~uint64_t{0};
    lit(0x100, kSsaOne);
    op(kSsaAdd, 0x104, 0x100, 0, 0x100);
    op(kSsaMul, 0x108, 0x104, 0, 0x500);
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(propagate(), 0);
    ASSERT_EQ(scApplyConstants(&form), 0);
    EXPECT_EQ(rows6(), (std::vector<ScSsaRow>{{kSsaLit, 0x100, kSsaOne, kLiteral, 0, 0},
                                               {kSsaLit, 0x104, kSsaTwo, kLiteral, 0x100, 0},
                                               {kSsaMul, 0x108, 0x104, 0, 0x500, 0}}));
  }
}

// A branch on a known condition goes with the arm it skips.
TEST_F(ScConstantPropagation, AKnownBranchLosesTheArmItSkips) {
  struct Case {
    uint32_t condition;
    std::vector<ScSsaRow> after;
  } cases[] = {
      // Taken: the then part (block 3 up to the target 4) goes.
      {7, {{kSsaLit, 0x300, 7, kLiteral, 0, 0},
           {kSsaLit, 0x100, kSsaTwo, kLiteral, 0, 0},
           {kSsaAdd, 0x110, 0x100, 0, 0x900, 0}}},
      // Not taken: the jump over the else part and the else part go.
      {0, {{kSsaLit, 0x300, 0, kLiteral, 0, 0},
           {kSsaLit, 0x100, kSsaOne, kLiteral, 0, 0},
           {kSsaAdd, 0x110, 0x100, 0, 0x900, 0}}},
  };
  // Every kind of if structure: plain, on constants, on a compare, lowered,
  // and a switch's case test.
  for (const uint32_t kind : {1u, 2u, 3u, 4u, 12u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", condition " << c.condition);
      diamond(kSsaOne, kSsaTwo, true, c.condition);
      ifInstr->controlKind = kind;
      // No constant slot: the values stay literals, the reads keep literals.
      for (uint32_t g = 0; g < kScConstantGroups; ++g) state.constantGroups[g].allocatedMask = ~uint64_t{0};
      ASSERT_EQ(propagate(), 0);
      ASSERT_EQ(scApplyConstants(&form), 0);
      // The add's source stays a register read: a literal has no home there.
      EXPECT_EQ(rows6(), c.after);
      EXPECT_TRUE(state.workspace->flags & 0x2);
    }
  }
}

// The main program writes r1 and calls function 1 (plainly or under a
// condition), which reads it; the block after the call reads it again. r1 reaches the subroutine through
// its entry merge and comes back through its exit merge and the merge
// after the call.
TEST_F(ScConstantPropagation, AConstantCrossesACallAndComesBack) {
  for (const uint32_t kind : {kScKindCall, kScKindCallIf}) {
    SCOPED_TRACE(kind);
    begin();
    // A second function: its record and its block array, as the split makes them.
    void* table = nullptr;
    ASSERT_EQ(scAllocMemory(2 * sizeof(ScFunction), &table, &host.options), 0);
    auto* functions = static_cast<ScFunction*>(table);
    std::memset(functions, 0, 2 * sizeof(ScFunction));
    functions[0] = state.functions[0];
    void* old = state.functions;
    scFreeMemory(&old, &host.options);
    state.functions = functions;
    state.functionCount = 2;
    state.workspace->functionCapacity = 2;
    ScFunction& sub = functions[1];
    void* blocks = nullptr;
    ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &blocks, &host.options), 0);
    std::memset(blocks, 0, 64 * sizeof(ScBlock));
    sub.blocks = static_cast<ScBlock*>(blocks);
    sub.blockCapacity = 64;
    sub.callersHead = sub.calleesHead = -1;
    scInitBlock(&sub.blocks[0]);
    scInitBlock(&sub.blocks[1]);
    lit(0x100, kSsaOne);
    ScMachineInstr* call = op(kSsaIf, 0, 0);
    call->conditionCode = 7;
    call->controlKind = kind;
    call->targetBlock = 1;
    closeBlock();  // 2
    ScMachineInstr* after = op(kSsaAdd, 0x110, 0x100, 0, 0x900);
    closeBlock();  // 3
    state.functions[0].blocks[2].controlKind = kind;
    edges({{0, 2, 0}, {2, 3, 0}, {3, 1, 0}});
    // The subroutine: one block reading r1.
    ScMachineInstr* inside = nullptr;
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &inside, 0), 0);
    inside->opcodeWord = kSsaAdd;
    inside->result.registerCode = 0x500;
    inside->sources[0].registerCode = 0x100;
    inside->sources[1].registerCode = 0x100;
    inside->functionIndex = 1;
    inside->blockIndex = 2;
    sub.firstMachine = sub.lastMachine = inside;
    sub.blockCount = 1;
    scInitBlock(&sub.blocks[2]);
    sub.blocks[2].firstMachineInstr = sub.blocks[2].lastMachineInstr = inside;
    scAddSuccessor(1, &state, 0, 2, 0);
    scAddSuccessor(1, &state, 2, 1, 0);
    ASSERT_GE(scAddBlockEdge(&state, 0, 1, 2, 0), 0);
    ASSERT_EQ(propagate(), 0);
    // The merges: at the subroutine's first block and exit, after the call.
    const ScSsaValue* in = scReachingValue(&form, inside, 0, 0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->origin, 1u);
    const auto* entry = static_cast<const ScMergeRecord*>(scSsaInstr(&form, inside)->sources[0][0].def);
    EXPECT_EQ(entry->function, 1u);
    EXPECT_EQ(entry->block, 2u);
    EXPECT_EQ(operandKeys(entry), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(in->state, kScLatticeConstant);
    EXPECT_EQ(in->value, kSsaOne);
    const auto* back = static_cast<const ScMergeRecord*>(scSsaInstr(&form, after)->sources[0][0].def);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->function, 0u);
    EXPECT_EQ(back->block, 3u);
    // After a conditional call the merge also takes the caller's code blocks.
    std::vector<uint32_t> keys;
    for (const ScMergeOperand* o = back->operands; o; o = o->next) keys.push_back(o->key);
    const std::vector<uint32_t> plain = {1u << 16 | 1}, conditional = {3, 2, 1u << 16 | 1};
    EXPECT_EQ(keys, kind == kScKindCall ? plain : conditional);
    EXPECT_EQ(back->value->state, kScLatticeConstant);
    EXPECT_EQ(back->value->value, kSsaOne);
    EXPECT_GE(form.blocks[1][2].executableIn, 1u);
  }
}

// ---- the pass ----

TEST_F(ScConstantPropagation, ThePassRebuildsTheBlocksOnlyWhenABranchWentAway) {
  for (const bool known : {false, true}) {
    SCOPED_TRACE(known);
    diamond(kSsaOne, kSsaTwo, known, 3);
    state.functions[0].lastMachine = join;
    EXPECT_EQ(scOptimiseGlobally(&state), 1);
    const ScFunction& fn = state.functions[0];
    // Rebuilt: one block of three instructions; else the four blocks stay.
    EXPECT_EQ(fn.blockCount, known ? 1u : 4u);
    EXPECT_EQ(rows6().size(), known ? 3u : 5u);
    formOpen = false;
  }
}

// 2 branches on r0.x to 4, else 3; 3 writes r1 = `inThree` and jumps to
// 5, 4 writes r1 = `inFour` and falls into 5; 5 computes r1 + 1.0 into
// r1.y; 6 copies r1.y into r2.x and leaves.
class ScJoinBlocks : public ScConstantPropagation {
 protected:
  void joinShape(uint32_t inThree, uint32_t inFour) {
    begin();
    ifInstr = branch(0x300, 4);
    closeBlock();  // 2
    three = lit(0x100, inThree);
    jump(5);
    closeBlock();  // 3
    four = lit(0x100, inFour);
    closeBlock();  // 4
    join = op(kSsaAdd, 0x110, 0x100, 0, kSsaOne, kLiteral);
    closeBlock();  // 5
    reader = op(kSsaMov, 0x200, 0x110);
    closeBlock();  // 6
    edges({{0, 2, 0}, {2, 3, 0}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 6, 0}, {6, 1, 0}});
  }
  int32_t duplicate(uint32_t optionsB = kScOptionBDuplicateJoins) {
    host.options.optionsB = optionsB;
    return scDuplicateJoinBlocks(&form);
  }
  ScMachineInstr* reader = nullptr;
};

TEST_F(ScJoinBlocks, AJoinBlockIsCopiedIntoTheArmThatJumpsToIt) {
  joinShape(0, kSsaTwo);
  ASSERT_EQ(propagate(), 0);
  EXPECT_EQ(value(join)->state, kScLatticeVarying);
  ASSERT_EQ(duplicate(), 0);
  const ScFunction& fn = state.functions[0];
  // 3: r1 = 0, the copy of the addition, a jump past 4 to 6. 4: r1 = 2 and
  // the addition itself. 5 is empty.
  const ScBlock& arm1 = fn.blocks[3];
  ASSERT_EQ(arm1.firstMachineInstr, three);
  ScMachineInstr* copy = three->next;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->opcodeWord, kSsaAdd);
  EXPECT_EQ(copy->result.registerCode, 0x110u);
  EXPECT_EQ(copy->blockIndex, 3u);
  ScMachineInstr* jumpOut = copy->next;
  EXPECT_EQ(arm1.lastMachineInstr, jumpOut);
  EXPECT_EQ(jumpOut->opcodeWord, 0x83061A00u);
  EXPECT_EQ(jumpOut->conditionCode, 7u);
  EXPECT_EQ(jumpOut->controlKind, 5u);
  EXPECT_EQ(jumpOut->targetBlock, 6);
  EXPECT_EQ(jumpOut->next, four);
  EXPECT_EQ(fn.blocks[4].firstMachineInstr, four);
  EXPECT_EQ(fn.blocks[4].lastMachineInstr, join);
  EXPECT_EQ(join->blockIndex, 4u);
  EXPECT_EQ(fn.blocks[5].firstMachineInstr, nullptr);
  EXPECT_EQ(fn.blocks[5].lastMachineInstr, nullptr);
  EXPECT_NE(fn.blocks[5].flags & kScBlockVisited, 0u);
  EXPECT_NE(state.workspace->flags & 0x2, 0u);
  // The copy reads the then arm's r1, the addition the else arm's.
  EXPECT_EQ(scSsaInstr(&form, copy)->sources[0][0].def, three);
  EXPECT_EQ(scSsaInstr(&form, copy)->sources[0][0].byMerge, 0u);
  EXPECT_EQ(scSsaInstr(&form, join)->sources[0][0].def, four);
  // One merge of 0x110 at 5, fed by the copy from 3 and the addition from 4;
  // the reader in 6 reads it.
  ASSERT_EQ(mergeCount(5), 1u);
  const ScMergeRecord* m = mergeAt(5, 0x110);
  ASSERT_NE(m, nullptr);
  for (const ScMergeOperand* o = m->operands; o; o = o->next) {
    EXPECT_EQ(o->comp[0].def, (o->key & 0xFFFF) == 3 ? copy : join) << (o->key & 0xFFFF);
    EXPECT_EQ(o->comp[0].version, scSsaInstr(&form, static_cast<ScMachineInstr*>(o->comp[0].def))->resultVersion[0]);
  }
  EXPECT_EQ(operandKeys(m).size(), 2u);
  const ScSsaRef& read = scSsaInstr(&form, reader)->sources[0][0];
  EXPECT_EQ(read.byMerge, 1u);
  EXPECT_EQ(read.def, m);
  EXPECT_EQ(read.version, m->version[0]);
  // The next round finds each arm's sum; the merge of 1.0 and 3.0 varies.
  ASSERT_EQ(scPropagateConstants(&form), 0);
  EXPECT_EQ(value(copy)->state, kScLatticeConstant);
  EXPECT_EQ(value(copy)->value, 0x3F800000u);
  EXPECT_EQ(value(join)->state, kScLatticeConstant);
  EXPECT_EQ(value(join)->value, 0x40400000u);
  EXPECT_EQ(m->value->state, kScLatticeVarying);
  // 5 is not chosen again.
  EXPECT_EQ(duplicate(), 1);
}

// Through the pass with duplication on: after the copy the next round
// finds each arm's sum, the rewrite reads them from the constant file (the
// moves leave the sums' second sources unread), and
// the blocks are rebuilt with their edges: 2 to 3 and 4, 3 jumping past 4
// to the reader's block, 4 falling into it.
TEST_F(ScJoinBlocks, ThePassPropagatesAgainAfterACopyAndRebuildsTheBlocks) {
  joinShape(0, kSsaTwo);
  host.options.optionsB = 0xA00;
  state.functions[0].lastMachine = reader;
  EXPECT_EQ(scOptimiseGlobally(&state), 1);
  formOpen = false;
  const uint32_t zero = slotOf(0), one = slotOf(kSsaOne), two = slotOf(kSsaTwo), three = slotOf(0x40400000);
  EXPECT_EQ(rows6(), (std::vector<ScSsaRow>{
                         {kSsaIf, 0, 0x300, 0, 0, kLiteral},
                         {kSsaMov, 0x100, zero, kConst, 0, 0},
                         {kSsaMov, 0x110, one, kConst, kSsaOne, kLiteral},
                         {0x83061A00, 0, 0, 0, 0, 0},
                         {kSsaMov, 0x100, two, kConst, 0, 0},
                         {kSsaMov, 0x110, three, kConst, kSsaOne, kLiteral},
                         {kSsaMov, 0x200, 0x110, 0, 0, 0},
                     }));
  const ScFunction& fn = state.functions[0];
  ASSERT_EQ(fn.blockCount, 4u);
  const int32_t successors[][2] = {{2, -1}, {-1, -1}, {3, 4}, {5, -1}, {5, -1}, {1, -1}};
  for (uint32_t b = 0; b < 6; ++b) {
    EXPECT_EQ(fn.blocks[b].successors[0], successors[b][0]) << "block " << b;
    EXPECT_EQ(fn.blocks[b].successors[1], successors[b][1]) << "block " << b;
  }
}

TEST_F(ScJoinBlocks, JoinBlocksThatHideNoZeroStay) {
  struct Case {
    const char* what;
    uint32_t three, four, optionsB;
    bool thirdPredecessor;
  } cases[] = {
      {"option B without 0x800", 0, kSsaTwo, 0x200, false},
      {"no arm brings 0", kSsaOne, kSsaTwo, 0xA00, false},
      {"the same constant from both arms", 0, 0, 0xA00, false},
      {"three predecessors", 0, kSsaTwo, 0xA00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    joinShape(c.three, c.four);
    if (c.thirdPredecessor) edge(2, 5, 1);
    const std::vector<ScSsaRow> before = rows6();
    ASSERT_EQ(propagate(), 0);
    EXPECT_EQ(duplicate(c.optionsB), 1);
    EXPECT_EQ(rows6(), before);
    EXPECT_EQ(state.functions[0].blocks[5].flags & kScBlockVisited, 0u);
    EXPECT_EQ(state.workspace->flags & 0x2, 0u);
  }
}

// A join block that ends the function keeps its last instruction; its other
// instructions are copied and the copy arm jumps back to the kept one. The
// exit follows: no merge is made.
TEST_F(ScJoinBlocks, AJoinBlockEndingTheFunctionKeepsItsLastInstruction) {
  diamond(0, kSsaTwo);
  ScMachineInstr* last = append(kScReturnWord, 0, 0);
  last->blockIndex = 5;
  state.functions[0].blocks[5].lastMachineInstr = last;
  ASSERT_EQ(propagate(), 0);
  ASSERT_EQ(duplicate(), 0);
  const ScFunction& fn = state.functions[0];
  ScMachineInstr* copy = three->next;
  EXPECT_EQ(copy->opcodeWord, kSsaAdd);
  ScMachineInstr* back = copy->next;
  EXPECT_EQ(back->opcodeWord, 0x83061A00u);
  EXPECT_EQ(back->targetBlock, 5);
  EXPECT_EQ(back->linkTarget, last);
  EXPECT_EQ(fn.blocks[3].lastMachineInstr, back);
  EXPECT_EQ(back->next, four);
  EXPECT_EQ(fn.blocks[4].lastMachineInstr, join);
  EXPECT_EQ(fn.blocks[5].firstMachineInstr, last);
  EXPECT_EQ(fn.blocks[5].lastMachineInstr, last);
  EXPECT_EQ(last->blockIndex, 5u);
  EXPECT_EQ(fn.lastMachine, last);
  EXPECT_EQ(mergeCount(5), 0u);
}

// 2500 code blocks are still optimised: a binary tree of branches on r0.x
// (block 2 holds node 1, node i branches to nodes 2i and 2i + 1), r1 = 1.0
// written in the root, and every leaf adds r1 to itself. Each leaf's sum
// becomes a read of 2.0 from the constant file.
TEST_F(ScConstantPropagation, AProgramOfTwoThousandFiveHundredBlocksIsOptimised) {
  begin();
  constexpr uint32_t kNodes = 2500;
  std::vector<ScMachineInstr*> leaves;
  for (uint32_t i = 1; i <= kNodes; ++i) {
    if (i == 1) lit(0x100, kSsaOne);
    if (2 * i + 1 <= kNodes) {
      branch(0x300, static_cast<int32_t>(2 * i + 2));
    } else if (2 * i > kNodes) {
      leaves.push_back(op(kSsaAdd, 0x110, 0x100, 0, 0x100));
    } else {
      op(kSsaMov, 0x120, 0x900);
    }
    closeBlock();
  }
  edge(0, 2);
  for (uint32_t i = 1; i <= kNodes; ++i) {
    const auto b = static_cast<int32_t>(i + 1);
    if (2 * i > kNodes) {
      edge(b, 1);
      continue;
    }
    edge(b, static_cast<int32_t>(2 * i + 1), 0);
    if (2 * i + 1 <= kNodes) edge(b, static_cast<int32_t>(2 * i + 2), 1);
  }
  ASSERT_EQ(state.functions[0].blockCount, kNodes);
  EXPECT_EQ(scOptimiseGlobally(&state), 1);
  const uint32_t two = slotOf(kSsaTwo);
  for (const ScMachineInstr* leaf : {leaves.front(), leaves.back()}) {
    EXPECT_EQ(leaf->opcodeWord, kSsaMov);
    EXPECT_EQ(leaf->sources[0].kind, kConst);
    EXPECT_EQ(leaf->sources[0].registerCode, two);
  }
  formOpen = false;
}

TEST_F(ScConstantPropagation, LargeProgramsAndVectorFormAreLeftAlone) {
  diamond(kSsaOne, kSsaOne);
  const std::vector<ScSsaRow> before = rows6();
  state.modeFlags |= kScModeVector;
  EXPECT_EQ(scOptimiseGlobally(&state), 0);
  EXPECT_EQ(rows6(), before);
  state.modeFlags &= ~kScModeVector;
  state.functions[0].blockCount = 2501;
  EXPECT_EQ(scOptimiseGlobally(&state), 0);
  state.functions[0].blockCount = 4;
  EXPECT_EQ(rows6(), before);
  EXPECT_EQ(scOptimiseGlobally(&state), 1);
  EXPECT_NE(rows6(), before);
}

TEST_F(ScConstantPropagation, OutOfMemoryFailsThePassAndGivesEverythingBack) {
  uint32_t failures = 0;
  for (uint32_t at = 1; at < 40; ++at) {
    diamond(kSsaOne, kSsaOne);
    const size_t live = host.live.size();
    host.failAt = host.requests + at;
    const int32_t r = scOptimiseGlobally(&state);
    host.failAt = 0;
    EXPECT_TRUE(r == 1 || r == kScOutOfMemory) << at;
    failures += r == kScOutOfMemory ? 1 : 0;
    EXPECT_EQ(host.live.size(), live) << at;
  }
  EXPECT_GT(failures, 5u);
}

}  // namespace
}  // namespace zticd
