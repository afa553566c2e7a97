// Redundancy elimination across blocks and the rematerialisation of
// constant-only values before it, on jump-built programs: the instruction
// list before and after the pass.
#include "compiler/optimise/sc_code_motion.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801, kJump = 0x83061A00;
// The first shared register of the compile (scalar form).
constexpr uint32_t kShared = 0x5A04;

class ScCodeMotion : public ScMachineListTest {
 protected:
  // The registers the programs read are written first, from file 2 (no
  // constant-only values, no expression classes).
  void open(uint32_t version = 0xFFFE0300, uint32_t optionsA = 0x48) {
    start(version);
    host.options.optionsA = optionsA;
    host.options.optionsB = 0;
    for (uint32_t r : {0x208u, 0x20Cu, 0x210u, 0x214u, 0x400u, 0x500u, 0x504u}) op(kMov, r, r, 0, 2);
  }
  ScMachineInstr* op(uint32_t w, uint32_t r, uint32_t s0, uint32_t s1, uint32_t kind = 0) {
    ScMachineInstr* m = append(w, r, s0);
    m->sources[1].registerCode = s1;
    m->sources[0].kind = m->sources[1].kind = kind;
    // Vector form (geometry programs): whole registers, identity selectors.
    m->result.writeMask = 15;
    for (uint8_t c = 0; c < 4; ++c) m->sources[0].selector[c] = m->sources[1].selector[c] = c;
    return m;
  }
  // A jump of a control kind; its target is linked by `to`.
  ScMachineInstr* jump(uint32_t kind) {
    ScMachineInstr* m = append(kJump, 0, 0);
    m->controlKind = kind;
    m->conditionCode = kind == kScKindIfCompare ? 2 : 7;
    m->sources[0].kind = m->sources[1].kind = 4;
    m->result.writeMask = 1;
    return m;
  }
  static void to(ScMachineInstr* j, ScMachineInstr* target) {
    j->linkTarget = target;
    ++target->useCount;
  }
  void graph() {
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  }
  int32_t run() { return scEliminateRedundancyAcrossBlocks(&state); }
  // Opcode, result and both sources of every instruction that is no jump.
  using Row = std::vector<uint32_t>;
  std::vector<Row> code() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next) {
      if (m->opcodeWord == kMov && m->sources[0].kind == 2) continue;
      if (m->opcodeWord == kJump) {
        out.push_back({kJump, m->controlKind});
        continue;
      }
      out.push_back({m->opcodeWord, m->result.registerCode, m->sources[0].registerCode,
                     m->opcodeWord == kMov ? 0 : m->sources[1].registerCode});
    }
    return out;
  }
};

// if (...) { r1 = r2 + r3 } else { r4 = r5 * r5 }; r6 = r2 + r3: the arm
// without the sum computes it, the sum after the join reads it.
TEST_F(ScCodeMotion, ASumInOneArmAndAfterTheJoinIsComputedInTheOtherArmAndReadAfter) {
  open();
  ScMachineInstr* ifJump = jump(kScKindIfCompare);
  op(kAdd, 0x104, 0x208, 0x20C);
  ScMachineInstr* elseJump = jump(kScKindElse);
  ScMachineInstr* elseArm = op(kMul, 0x110, 0x214, 0x214);
  ScMachineInstr* join = op(kAdd, 0x118, 0x208, 0x20C);
  to(ifJump, elseArm);
  to(elseJump, join);
  graph();
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(code(), (std::vector<Row>{{kJump, 3},
                                      {kAdd, kShared, 0x208, 0x20C},
                                      {kMov, 0x104, kShared, 0},
                                      {kJump, 5},
                                      {kMul, 0x110, 0x214, 0x214},
                                      {kAdd, kShared, 0x208, 0x20C},
                                      {kMov, 0x118, kShared, 0}}));
  // The copy in the else arm is the arm's own: the if-jump still lands on
  // the product and the else-jump on the join's MOV.
  EXPECT_EQ(ifJump->linkTarget, elseArm);
  EXPECT_EQ(elseJump->linkTarget, join);
}

// rep { r1 = r2 * r3; r4 = r1 + r5 } r6 = r4 + r4: the product's operands
// never change in the loop, so it is computed once in front of the loop;
// the sum reads r1, which the loop writes, and stays.
TEST_F(ScCodeMotion, ALoopInvariantProductMovesInFrontOfTheLoopAndAVaryingSumStays) {
  open();
  op(kAdd, 0x400, 0x500, 0x504);
  ScMachineInstr* rep = jump(kScKindRep);
  op(kMul, 0x104, 0x208, 0x20C);
  op(kAdd, 0x110, 0x104, 0x214);
  ScMachineInstr* endRep = jump(kScKindEndRep);
  ScMachineInstr* after = op(kAdd, 0x118, 0x110, 0x110);
  to(rep, after);
  to(endRep, rep);
  graph();
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(code(), (std::vector<Row>{{kAdd, 0x400, 0x500, 0x504},
                                      {kMul, kShared, 0x208, 0x20C},
                                      {kJump, 8},
                                      {kMov, 0x104, kShared, 0},
                                      {kAdd, 0x110, 0x104, 0x214},
                                      {kJump, 9},
                                      {kAdd, 0x118, 0x110, 0x110}}));
  // The back edge still goes to the loop's test, not to the hoisted product.
  EXPECT_EQ(endRep->linkTarget, rep);
  EXPECT_EQ(state.functions[0].blocks[rep->blockIndex].firstMachineInstr, rep);
}

// Both arms compute r2 + r3 and so does the join, twice, with r2 written
// in between: the join's first sum reads the shared register, the second
// is a sum of the new r2 and stays.
TEST_F(ScCodeMotion, OnlyTheSumBeforeAWriteOfItsOperandReadsTheSharedRegister) {
  open();
  ScMachineInstr* ifJump = jump(kScKindIfCompare);
  op(kAdd, 0x104, 0x208, 0x20C);
  ScMachineInstr* elseJump = jump(kScKindElse);
  ScMachineInstr* elseArm = op(kAdd, 0x110, 0x208, 0x20C);
  ScMachineInstr* join = op(kAdd, 0x118, 0x208, 0x20C);
  op(kMul, 0x208, 0x214, 0x214);
  op(kAdd, 0x11C, 0x208, 0x20C);
  to(ifJump, elseArm);
  to(elseJump, join);
  graph();
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(code(), (std::vector<Row>{{kJump, 3},
                                      {kAdd, kShared, 0x208, 0x20C},
                                      {kMov, 0x104, kShared, 0},
                                      {kJump, 5},
                                      {kAdd, kShared, 0x208, 0x20C},
                                      {kMov, 0x110, kShared, 0},
                                      {kMov, 0x118, kShared, 0},
                                      {kMul, 0x208, 0x214, 0x214},
                                      {kAdd, 0x11C, 0x208, 0x20C}}));
}

// rep { r1 = r2 * r3; if (...) r2 = r5 * r5 }: another block of the loop
// writes the first product's operand, so it stays in the loop; the second
// product's operand never changes, so it goes in front of the loop.
TEST_F(ScCodeMotion, AProductWhoseOperandAnotherBlockOfTheLoopWritesStaysInTheLoop) {
  open();
  ScMachineInstr* rep = jump(kScKindRep);
  op(kMul, 0x104, 0x208, 0x20C);
  ScMachineInstr* skip = jump(kScKindIfCompare);
  op(kMul, 0x208, 0x214, 0x214);
  ScMachineInstr* endRep = jump(kScKindEndRep);
  ScMachineInstr* after = op(kAdd, 0x118, 0x104, 0x104);
  to(rep, after);
  to(skip, endRep);
  to(endRep, rep);
  graph();
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(code(), (std::vector<Row>{{kMul, kShared, 0x214, 0x214},
                                      {kJump, 8},
                                      {kMul, 0x104, 0x208, 0x20C},
                                      {kJump, 3},
                                      {kMov, 0x208, kShared, 0},
                                      {kJump, 9},
                                      {kAdd, 0x118, 0x104, 0x104}}));
}

// What must not change: a program of one block, shader model 1, the pass
// without redundancy elimination within blocks (A 0x40), and an operand
// written in the arm between the two computations.
TEST_F(ScCodeMotion, NothingMovesWhereThePassMayNotRunOrTheValueDiffers) {
  struct Case {
    const char* what;
    uint32_t version, optionsA;
    bool oneBlock, writeOperand;
  } cases[] = {
      {"one block", 0xFFFE0300, 0x48, true, false},
      {"shader model 1", 0xFFFE0101, 0x48, false, false},
      {"without A 0x40", 0xFFFE0300, 0x08, false, false},
      {"an operand written in the arm", 0xFFFE0300, 0x48, false, true},
      {"vector form, an operand written in the arm", 0x00020040, 0x48, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.version, c.optionsA);
    std::vector<Row> before;
    if (c.oneBlock) {
      op(kAdd, 0x104, 0x208, 0x20C);
      op(kAdd, 0x118, 0x208, 0x20C);
    } else {
      ScMachineInstr* ifJump = jump(kScKindIfCompare);
      op(kAdd, 0x104, 0x208, 0x20C);
      if (c.writeOperand) op(kMul, 0x208, 0x214, 0x214);
      ScMachineInstr* elseJump = jump(kScKindElse);
      ScMachineInstr* elseArm = op(kMul, 0x110, 0x214, 0x214);
      ScMachineInstr* join = op(kAdd, 0x118, 0x208, 0x20C);
      to(ifJump, elseArm);
      to(elseJump, join);
    }
    graph();
    before = code();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(code(), before);
  }
}

// r1 = c0 * c1 in the first block, read in both arms: each arm computes it
// at its start and the first block's product goes; the if-jump lands on
// the else arm's copy.
TEST_F(ScCodeMotion, AConstantProductReadInTwoLaterBlocksIsComputedInEachAndItsDefinitionGoes) {
  struct Case {
    const char* what;
    bool readHere;  // also read in its own block: the definition stays
    uint32_t sourceKind;
  } cases[] = {{"read only later", false, 3}, {"also read in its own block", true, 3},
               {"literal and constant", false, 4}, {"a register source", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(0xFFFE0300, 0x48);
    ScMachineInstr* def = op(kMul, 0x104, 0x0, 0x1, 3);
    def->sources[0].kind = c.sourceKind;
    if (c.sourceKind == 0) def->sources[0].registerCode = 0x208;
    if (c.readHere) op(kAdd, 0x300, 0x104, 0x208);
    ScMachineInstr* ifJump = jump(kScKindIfCompare);
    op(kAdd, 0x110, 0x104, 0x20C);
    ScMachineInstr* elseJump = jump(kScKindElse);
    ScMachineInstr* elseArm = op(kAdd, 0x114, 0x104, 0x210);
    ScMachineInstr* join = op(kAdd, 0x118, 0x110, 0x114);
    to(ifJump, elseArm);
    to(elseJump, join);
    graph();
    const uint32_t k0 = c.sourceKind;
    const std::vector<Row> before = code();
    ASSERT_EQ(run(), 0);
    if (k0 == 0) {
      EXPECT_EQ(code(), before);
      continue;
    }
    std::vector<Row> expected;
    if (c.readHere) expected.insert(expected.end(), {{kMul, 0x104, 0x0, 0x1}, {kAdd, 0x300, 0x104, 0x208}});
    expected.insert(expected.end(), {{kJump, 3},
                                     {kMul, 0x104, 0x0, 0x1},
                                     {kAdd, 0x110, 0x104, 0x20C},
                                     {kJump, 5},
                                     {kMul, 0x104, 0x0, 0x1},
                                     {kAdd, 0x114, 0x104, 0x210},
                                     {kAdd, 0x118, 0x110, 0x114}});
    EXPECT_EQ(code(), expected);
    ASSERT_NE(ifJump->linkTarget, nullptr);
    EXPECT_EQ(ifJump->linkTarget->opcodeWord, kMul);
    EXPECT_EQ(ifJump->linkTarget->next, elseArm);
    EXPECT_EQ(ifJump->linkTarget->flags2 & kScInsertedMark, kScInsertedMark);
    if (c.readHere) EXPECT_EQ(def->flags2 & kScInsertedMark, kScInsertedMark);
  }
}

// Constant products read in a loop: fewer than eight keep their register
// (computed once, before the loop); eight or more are computed in the loop.
TEST_F(ScCodeMotion, ConstantValuesReadInALoopAreComputedThereFromEightOn) {
  for (const uint32_t values : {7u, 8u}) {
    SCOPED_TRACE(values);
    open(0xFFFE0300, 0x48);
    for (uint32_t v = 0; v < values; ++v) op(kMul, 0x100 + 4 * v, v, v + 1, 3);
    ScMachineInstr* rep = jump(kScKindRep);
    ScMachineInstr* first = op(kAdd, 0x300, 0x100, 0x400);
    for (uint32_t v = 1; v < values; ++v) op(kAdd, 0x300, 0x100 + 4 * v, 0x300);
    ScMachineInstr* endRep = jump(kScKindEndRep);
    ScMachineInstr* after = op(kAdd, 0x304, 0x300, 0x300);
    to(rep, after);
    to(endRep, rep);
    graph();
    ASSERT_EQ(run(), 0);
    uint32_t before = 0, inside = 0;
    bool inLoop = false;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next) {
      if (m == rep) inLoop = true;
      if (m->opcodeWord != kMul) continue;
      (inLoop ? inside : before) += 1;
    }
    EXPECT_EQ(before, values < 8 ? values : 0u);
    EXPECT_EQ(inside, values < 8 ? 0u : values);
    if (values == 8) EXPECT_EQ(first->prev->opcodeWord, kMul);
  }
}

// rep { r1 = r2 * r3; break } endrep; mov r4, r4; r6 = r1 + r1: the
// self-move the break leaves to goes before the pass (as the removal of
// redundant moves takes it). The pre-header makes the pass build the
// blocks again, which links the break to its break target: that is now
// the sum after the loop, not the instruction taken out of the list. (The
// end of the loop, which nothing reaches after the break, goes then too.)
TEST_F(ScCodeMotion, ABreakWhoseTargetWasRemovedLeavesToTheNextInstructionAfterTheBlocksAreBuiltAgain) {
  open();
  state.workspace->properties |= kScPropFlowControl;
  ScMachineInstr* rep = jump(kScKindRep);
  op(kMul, 0x104, 0x208, 0x20C);
  ScMachineInstr* leave = jump(kScKindBreak);
  ScMachineInstr* endRep = jump(kScKindEndRep);
  ScMachineInstr* self = op(kMov, 0x110, 0x110, 0);
  ScMachineInstr* after = op(kAdd, 0x118, 0x104, 0x104);
  to(rep, self);
  to(endRep, rep);
  leave->breakTarget = self;
  graph();
  ASSERT_EQ(leave->linkTarget, self);
  scRemoveMachineInstr(0, self, &state, self->blockIndex);
  EXPECT_EQ(leave->breakTarget, after);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(code(), (std::vector<Row>{{kMul, kShared, 0x208, 0x20C},
                                      {kJump, 8},
                                      {kMov, 0x104, kShared, 0},
                                      {kJump, 10},
                                      {kAdd, 0x118, 0x104, 0x104}}));
  EXPECT_EQ(leave->linkTarget, after);
  EXPECT_EQ(leave->breakTarget, after);
  EXPECT_EQ(rep->linkTarget, after);
}

TEST_F(ScCodeMotion, OutOfMemoryIsReported) {
  open();
  ScMachineInstr* ifJump = jump(kScKindIfCompare);
  op(kAdd, 0x104, 0x208, 0x20C);
  ScMachineInstr* elseJump = jump(kScKindElse);
  ScMachineInstr* elseArm = op(kMul, 0x110, 0x214, 0x214);
  ScMachineInstr* join = op(kAdd, 0x118, 0x208, 0x20C);
  to(ifJump, elseArm);
  to(elseJump, join);
  graph();
  host.failAt = host.requests + 1;
  EXPECT_EQ(run(), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
}

}  // namespace
}  // namespace zticd
