// The late rewriting passes on literal machine-instruction lists, before
// and after as tables of opcode word, result register and source-0
// register: indexed reads with a special source, sample results copied out,
// special-register results, modified indexed sources, swizzled indexed
// reads, modified select operands, and trivial jumps.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/optimise/sc_late_passes.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMove = 0xD003132A, kRead = 0x8242903B, kWrite = 0x8243503A, kPlain = 0x80031000;
constexpr uint32_t kJump = 0x83061A00, kAlwaysJump = 0x80201F90;
// The first copy registers: scalar 4 x 23041 - 69120, vector 23041.
constexpr uint32_t kScalarCopy = 23044, kVectorCopy = 23041;

using Row = ScMachineRow;

// Builds short lists by hand, runs one pass or the whole sequence on them, and compares the list
// with a table of rows. start() without a version gives the scalar form, where a copy has one
// register code per component; version 0x00020040 gives the vector form, where one code covers the
// register.
class ScLatePasses : public ScMachineListTest {
 protected:
  ScMachineInstr* add(uint32_t word, uint32_t result = 0, uint32_t source = 0) { return append(word, result, source); }
  // Call this before blocks(), because a jump target opens a new block. The target's use count
  // goes up with each link, and the default condition 7 makes the jump unconditional.
  static void jump(ScMachineInstr* from, ScMachineInstr* to, uint32_t condition = 7) {
    from->linkTarget = to;
    from->conditionCode = condition;
    ++to->useCount;
  }
  // Runs the passes in sequence and returns the first nonzero code, skipping the rest.
  // scSimplifyJumps reports success as 1 where the others use 0, so its result is checked here and
  // not merged into r.
  int32_t all() {
    int32_t r = scExpandFlaggedSourceOps(&state);
    if (r == 0) r = scInsertResultCopies(&state);
    if (r == 0) r = scSplitIndexedSources(&state);
    if (r == 0) r = scSplitIndexedSourcesCompat(&state);
    if (r == 0) r = scSplitIndexedSourcesAlu(&state);
    if (r == 0) EXPECT_EQ(scSimplifyJumps(&state), 1u);
    return r;
  }
};

TEST_F(ScLatePasses, AListWithoutTheirShapesStaysAsItIs) {
  for (const uint32_t version : {0xFFFE0300u, 0x00020040u}) {
    SCOPED_TRACE(version);
    start(version);
    add(kPlain, 1, 2);
    // The list holds near misses: words that the passes do look at, each without the feature that
    // would trigger a rewrite.
    add(kRead, 3, 4);  // no special source, no swizzle, no modifier
    add(0x82070300, 5, 6);
    ScMachineInstr* j = add(kJump, 0, 0);
    ScMachineInstr* t = add(kPlain, 7, 8);
    jump(j, t, 3);  // conditional: stays
    blocks();
    const std::vector<Row> before = rows();
    EXPECT_EQ(all(), 0);
    EXPECT_EQ(rows(), before);
    // The counter still stands at 23040, so no copy register was taken; the first one would have
    // been 23041.
    EXPECT_EQ(state.workspace->registerCounters[2], 23040u);
  }
}

TEST_F(ScLatePasses, AJumpToTheNextBlockGoesAndAJumpOverABlockIsMarked) {
  start();
  ScMachineInstr* a = add(kPlain, 1, 0);
  ScMachineInstr* toNext = add(kJump);
  ScMachineInstr* b = add(kPlain, 2, 0);
  ScMachineInstr* over = add(kJump);
  add(kPlain, 3, 0);
  ScMachineInstr* d = add(kPlain, 4, 0);
  // The first jump leads to the block right after its own and does nothing, so it can go. The
  // second passes over block 4 and has to stay.
  jump(toNext, b);
  jump(over, d);
  blocks();
  // Blocks: 2 {a, jump}, 3 {b, jump}, 4 {c}, 5 {d}.
  ASSERT_EQ(state.functions[0].blockCount, 4u);
  ASSERT_EQ(scSimplifyJumps(&state), 1u);
  EXPECT_EQ(rows(), (std::vector<Row>{{kPlain, 1, 0}, {kPlain, 2, 0}, {kAlwaysJump, 0, 0}, {kPlain, 3, 0}, {kPlain, 4, 0}}));
  // The removed jump was the end of block 2, so the end moves back to a, and the block now simply
  // runs on into block 3.
  EXPECT_EQ(block(2).lastMachineInstr, a);
  EXPECT_EQ(block(2).controlKind, 0u);
  EXPECT_EQ(block(2).flags & kScBlockSkipped, 0u);
  // The kept jump and its target block are both marked. Block 3 was the target of the removed jump
  // only, so it must not carry the 0x800 mark.
  EXPECT_EQ(over->flags2 & 0x10, 0x10u);
  EXPECT_EQ(block(5).flags & 0x800, 0x800u);
  EXPECT_EQ(block(3).flags & 0x800, 0u);
}

TEST_F(ScLatePasses, ABlockOfOnlyARemovedJumpIsSkipped) {
  start();
  ScMachineInstr* j = add(kJump);
  ScMachineInstr* b = add(kPlain, 2, 0);
  jump(j, b);
  blocks();
  scSimplifyJumps(&state);
  EXPECT_EQ(rows(), (std::vector<Row>{{kPlain, 2, 0}}));
  // The emptied block stays in the table and is flagged, so the other blocks keep their numbers.
  EXPECT_EQ(block(2).flags & kScBlockSkipped, kScBlockSkipped);
  // The jump was also the function's first instruction, so that pointer has to move on to b.
  EXPECT_EQ(state.functions[0].firstMachine, b);
  // Skipped blocks are passed over by every pass.
  EXPECT_EQ(all(), 0);
}

TEST_F(ScLatePasses, ASpecialRegisterResultIsCopiedOutComponentByComponent) {
  start();
  add(kPlain, 1, 0);
  ScMachineInstr* m = add(kPlain, 0x50, 9);
  // Flag bit 20 and result kind 1 together make this a special-register result; the next test
  // shows that neither is enough alone.
  m->flags |= 0x100000;
  m->result.kind = 1;
  m->result.writeMask = 0x7;
  m->scalarComponent = 2;
  m->predicates[1] = {0x4001, 1, 1};
  blocks();
  ASSERT_EQ(scInsertResultCopies(&state), 0);
  // The instruction now writes scalar codes 23044 to 23046, and one move per component brings them
  // to the special register. The destination stays 0x50 with mask 0x7 in all three moves; only the
  // source code advances.
  EXPECT_EQ(rows(), (std::vector<Row>{{kPlain, 1, 0},
                                      {kPlain, kScalarCopy, 9},
                                      {kMove, 0x50, kScalarCopy},
                                      {kMove, 0x50, kScalarCopy + 1},
                                      {kMove, 0x50, kScalarCopy + 2}}));
  const std::vector<ScMachineInstr*> l = list();
  EXPECT_EQ(m->result.kind, 0u);
  for (uint32_t k = 2; k < 5; ++k) {
    EXPECT_EQ(l[k]->result.kind, 1u) << k;
    EXPECT_EQ(l[k]->result.writeMask, 0x7u) << k;
    EXPECT_EQ(l[k]->sources[0].kind, 0u) << k;
    EXPECT_EQ(l[k]->sources[0].selector[3], 3u) << k;
    // The moves do the visible write, so each needs the predicate in its own slot with its
    // negation. Without it they would write 0x50 even where the predicate says not to.
    EXPECT_EQ(l[k]->predicates[1].value, 0x4001u) << k;
    EXPECT_EQ(l[k]->predicates[1].flags & 1, 1u) << k;
    EXPECT_EQ(l[k]->predicates[1].negate, 1u) << k;
    EXPECT_EQ(l[k]->predicates[0].flags & 1, 0u) << k;
  }
  // The instruction was last in its block and its function, so both end pointers must advance to
  // the last move.
  EXPECT_EQ(block(2).lastMachineInstr, l[4]);
  EXPECT_EQ(state.functions[0].lastMachine, l[4]);
}

TEST_F(ScLatePasses, OnlyASpecialRegisterResultOfKindOneIsCopied) {
  // Each turn leaves out one of the two conditions, so a pass that tested only the other would add
  // a move and fail.
  for (const bool special : {true, false}) {
    start();
    ScMachineInstr* m = add(kPlain, 0x50, 9);
    if (special)
      m->result.kind = 2;  // flag bit 20 with another kind
    else
      m->result.kind = 1;  // kind 1 without flag bit 20
    if (special) m->flags |= 0x100000;
    blocks();
    ASSERT_EQ(scInsertResultCopies(&state), 0);
    EXPECT_EQ(rows(), (std::vector<Row>{{kPlain, 0x50, 9}}));
  }
}

TEST_F(ScLatePasses, VectorFormCopiesUseTheCounterItself) {
  start(0x00020040);
  ScMachineInstr* m = add(kPlain, 0x50, 9);
  m->flags |= 0x100000;
  m->result.kind = 1;
  blocks();
  ASSERT_EQ(scInsertResultCopies(&state), 0);
  // The vector form uses counter value 23041 as it is, where the scalar form would turn it into 4
  // x 23041 - 69120 = 23044. One move is enough for the register.
  EXPECT_EQ(rows(), (std::vector<Row>{{kPlain, kVectorCopy, 9}, {kMove, 0x50, kVectorCopy}}));
}

TEST_F(ScLatePasses, AnIndexedReadWithASpecialSourceReadsThroughMoves) {
  start();
  add(kPlain, 1, 0);
  ScMachineInstr* m = add(kRead, 0x60, 0x120);
  m->result.writeMask = 0x5;
  m->result.kind = 3;
  m->sources[0].kind = 2;
  m->sources[1].registerCode = 7;
  // An active predicate in slot 3 marks the special source in these tests.
  m->predicates[3] = {0x4801, 1, 1};
  // A second active predicate shows that the pass clears the other slots of the instruction too,
  // not just slot 3.
  m->predicates[0] = {0x10, 1, 0};
  m->flags |= 0x100000;
  blocks();
  ASSERT_EQ(scExpandFlaggedSourceOps(&state), 0);
  // Mask 0x5 covers components 0 and 2, so there are two moves, offset alike on both sides: 0x120
  // to 23044 and 0x122 to 23046. Component 1 gets no move, and 23045 is left unused.
  EXPECT_EQ(rows(), (std::vector<Row>{{kPlain, 1, 0},
                                      {kMove, kScalarCopy, 0x120},
                                      {kMove, kScalarCopy + 2, 0x122},
                                      {kWrite, kScalarCopy, 0x60},
                                      {kRead, kScalarCopy, 0x120}}));
  const std::vector<ScMachineInstr*> l = list();
  for (uint32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(l[k]->predicates[3].value, 0x4801u) << k;
    EXPECT_EQ(l[k]->predicates[3].negate, 1u) << k;
    EXPECT_EQ(l[k]->flags & 0x10, 0x10u) << k;
    EXPECT_EQ(l[k]->constantPosition, 0u) << k;
    EXPECT_EQ(l[k]->sources[0].kind, 2u) << k;
    EXPECT_EQ(l[k]->linkedGroup, l[3]) << k;
  }
  EXPECT_EQ(l[3]->sources[0].kind, 3u);  // the result's kind before the pass
  EXPECT_EQ(l[3]->sources[0].selector[0], 0u);
  EXPECT_EQ(l[3]->sources[0].selector[3], 0u);
  // The inserted write takes over what described the old destination: register 0x60 and kind 3
  // become its source 0, and source 1 and flag bit 20 come along.
  EXPECT_EQ(l[3]->sources[1].registerCode, 7u);
  EXPECT_EQ(l[3]->flags & 0x100000, 0x100000u);
  for (const ScPredicateRef& p : m->predicates) EXPECT_EQ(p.flags & 1, 0u);
}

TEST_F(ScLatePasses, ASampleResultWithASpecialSourceIsCopiedOut) {
  start();
  ScMachineInstr* m = add(0x80001039, 0x70, 5);
  m->result.writeMask = 0x3;
  m->scalarComponent = 1;
  m->predicates[3] = {0x4800, 1, 0};
  blocks();
  ASSERT_EQ(scExpandFlaggedSourceOps(&state), 0);
  // Mask 0x3 gives two moves. Unlike the special-register copies, these advance the destination as
  // well, 0x70 and then 0x71.
  EXPECT_EQ(rows(), (std::vector<Row>{{0x80001039, kScalarCopy, 5},
                                      {kMove, 0x70, kScalarCopy},
                                      {kMove, 0x71, kScalarCopy + 1}}));
  EXPECT_EQ(list()[2]->predicates[3].value, 0x4800u);
  // The predicate moves from the sample to the copies. The sample writes just the new register, so
  // it can run unconditionally while the copies guard the real result.
  EXPECT_EQ(m->predicates[3].flags & 1, 0u);
  EXPECT_EQ(block(2).lastMachineInstr, list()[2]);
}

TEST_F(ScLatePasses, AVectorFormSampleResultIsCopiedOutByOneMove) {
  start(0x00020040);
  ScMachineInstr* m = add(0x8000103A, 0x70, 5);
  m->result.writeMask = 0xF;
  m->scalarComponent = 3;
  m->predicates[3] = {0x4200, 1, 0};
  blocks();
  ASSERT_EQ(scExpandFlaggedSourceOps(&state), 0);
  EXPECT_EQ(rows(), (std::vector<Row>{{0x8000103A, kVectorCopy, 5}, {kMove, 0x70, kVectorCopy}}));
  // One move with the full mask replaces the four that the scalar form would need.
  EXPECT_EQ(list()[1]->result.writeMask, 0xFu);
}

TEST_F(ScLatePasses, ModifiedIndexedSourcesAreReadThroughAMove) {
  struct Case {
    const char* what;
    uint32_t word, modifier0, modifier2;
    bool split0, split2;
  } cases[] = {
      {"one source, negated", 0x80400100, 1, 0, true, false},
      {"one source, no modifier", 0x80400100, 0, 0, false, false},
      {"without bit 22", 0x80000100, 1, 0, false, false},
      {"no source counted", 0x80401000, 1, 0, false, false},
      {"bit 17 counts a source", 0x80421000, 1, 0, true, false},
      {"bit 18 counts a source", 0x80441000, 1, 0, true, false},
      {"three sources, source 2 absolute", 0x80460100, 0, 2, false, true},
      {"three sources, source 2 negated", 0x80460100, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScMachineInstr* m = add(c.word, 0x40, 0x20);
    m->sources[0].modifier = c.modifier0;
    m->sources[2].registerCode = 0x24;
    m->sources[2].modifier = c.modifier2;
    blocks();
    ASSERT_EQ(scSplitIndexedSources(&state), 0);
    std::vector<Row> want;
    // No case splits both sources, so either move gets the first copy register.
    if (c.split0) want.emplace_back(kMove, kScalarCopy, 0x20);
    if (c.split2) want.emplace_back(kMove, kScalarCopy, 0x24);
    // A row shows source 0 only, so after a split of source 2 it still reads 0x20; the slot itself
    // is checked below.
    want.emplace_back(c.word, 0x40, c.split0 ? kScalarCopy : 0x20);
    EXPECT_EQ(rows(), want);
    // The modifier must leave the instruction once the move applies it. A negation left in both
    // places would cancel itself out.
    if (c.split0) EXPECT_EQ(m->sources[0].modifier, 0u);
    if (c.split0) EXPECT_EQ(list()[0]->sources[0].modifier, c.modifier0);
    if (c.split2) EXPECT_EQ(m->sources[2].registerCode, kScalarCopy);
    if (c.split2) EXPECT_EQ(list()[0]->sources[0].modifier, c.modifier2);
    // With a split, the block must begin at the new move; without one, it still begins at the
    // instruction.
    EXPECT_EQ(block(2).firstMachineInstr, list()[0]);
  }
}

TEST_F(ScLatePasses, AChainedInstructionsSourceIsCopiedBeforeTheChain) {
  start();
  ScMachineInstr* head = add(kPlain, 1, 0);
  // The head is followed by two flagged instructions. The last one needs the copy, but a move
  // right before it would break the run, so the move goes ahead of the head.
  head->chainLength = 2;
  add(kPlain, 2, 0)->flags |= 0x4;
  ScMachineInstr* m = add(0x80400100, 3, 0x20);
  m->flags |= 0x4;
  m->sources[0].modifier = 1;
  blocks();
  ASSERT_EQ(scSplitIndexedSources(&state), 0);
  EXPECT_EQ(rows(), (std::vector<Row>{{kMove, kScalarCopy, 0x20}, {kPlain, 1, 0}, {kPlain, 2, 0}, {0x80400100, 3, kScalarCopy}}));
}

TEST_F(ScLatePasses, ASwizzledIndexedReadOfTheVectorFormReadsACopy) {
  for (const uint32_t version : {0x00020040u, 0xFFFE0300u}) {
    SCOPED_TRACE(version);
    start(version);
    ScMachineInstr* m = add(kRead, 0x10, 0x33);
    m->sources[0].packedSelector = 0x1B;
    m->sources[0].selector[0] = 3;
    m->sources[0].kind = 2;
    m->sources[0].modifier = 1;
    blocks();
    ASSERT_EQ(scSplitIndexedSourcesCompat(&state), 0);
    if (version == 0x00020040u) {
      // The move takes the operand exactly as it was, with swizzle, kind and modifier, and writes
      // all four components. The read is left with a plain temporary, so nothing is applied twice.
      EXPECT_EQ(rows(), (std::vector<Row>{{kMove, kVectorCopy, 0x33}, {kRead, 0x10, kVectorCopy}}));
      const ScMachineInstr* mv = list()[0];
      EXPECT_EQ(mv->result.writeMask, 15u);
      EXPECT_EQ(mv->sources[0].packedSelector, 0x1Bu);
      EXPECT_EQ(mv->sources[0].selector[0], 3u);
      EXPECT_EQ(mv->sources[0].kind, 2u);
      EXPECT_EQ(mv->sources[0].modifier, 1u);
      EXPECT_EQ(mv->constantPosition, 0u);
      EXPECT_EQ(m->sources[0].packedSelector, 0u);
      EXPECT_EQ(m->sources[0].selector[0], 0u);
      EXPECT_EQ(m->sources[0].kind, 0u);
      EXPECT_EQ(m->sources[0].modifier, 0u);
    } else {
      EXPECT_EQ(rows(), (std::vector<Row>{{kRead, 0x10, 0x33}}));  // scalar form: nothing
    }
  }
}

TEST_F(ScLatePasses, ModifiedSelectOperandsOfTheScalarFormAreCopied) {
  for (const uint32_t version : {0xFFFE0300u, 0x00020040u}) {
    SCOPED_TRACE(version);
    start(version);
    ScMachineInstr* m = add(0x82070300, 0x10, 0x30);
    m->sources[0].modifier = 1;
    m->sources[0].kind = 2;
    m->sources[1].registerCode = 0x34;
    m->sources[1].modifier = 2;
    m->sources[2].registerCode = 0x38;
    m->sources[2].modifier = 1;  // the third operand stays
    blocks();
    ASSERT_EQ(scSplitIndexedSourcesAlu(&state), 0);
    if (version == 0xFFFE0300u) {
      // The two copies are four codes apart, 23044 and 23048, since each takes a whole register in
      // scalar form. The third operand gets no move and keeps its modifier.
      EXPECT_EQ(rows(), (std::vector<Row>{{kMove, kScalarCopy, 0x30}, {kMove, kScalarCopy + 4, 0x34}, {0x82070300, 0x10, kScalarCopy}}));
      EXPECT_EQ(list()[0]->constantPosition, 0u);  // a constant
      EXPECT_EQ(list()[0]->result.kind, 0u);
      EXPECT_EQ(list()[1]->constantPosition, 1u);
      EXPECT_EQ(list()[0]->sources[0].modifier, 1u);
      EXPECT_EQ(m->sources[1].registerCode, kScalarCopy + 4);
      EXPECT_EQ(m->sources[0].modifier | m->sources[1].modifier, 0u);
      EXPECT_EQ(m->sources[2].modifier, 1u);
    } else {
      // In the vector form the operands keep their modifiers, and the list stays at one row.
      EXPECT_EQ(rows(), (std::vector<Row>{{0x82070300, 0x10, 0x30}}));
    }
  }
}

}  // namespace
}  // namespace zticd
