// The final layout on literal machine-instruction lists, before and after
// as tables (opcode word, result register, source-0 register or wait
// count): no-op moves folded into waits, waits before transcendental
// operations split, filler waits after sample groups settled by the read
// distance, the first sample of a program's entry, runs and loop ends, the
// end jumps of a model-4 main body and the slot relocation.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/encode/sc_final_layout.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"
#include "bridges/opengl/compiler/sc_register_field_double.h"

namespace zticd {
namespace {

constexpr uint32_t kWait = 0x80201FF0, kMov = 0x8003102F, kMove = 0xD003132A, kPlain = 0x80031000;
constexpr uint32_t kSample = 0x80001F00, kRcp = 0xC0031300, kIndexLoad = 0x8242103C, kLoopEnd = 0x81021D00;
constexpr uint32_t kSetup = 0x80021FA0, kRet = 0x8100102D, kEndJump = 0x80201F90;
constexpr uint32_t kSpecial = 16, kLiteral = 4;

using Row = ScMachineRow;  // a wait's count in the source-0 place

class ScFinalLayout : public ScMachineListTest {
 protected:
  void restart(uint32_t version = 0xFFFE0300, uint32_t optionsC = 0) { start(version, optionsC); }
  // An instruction reading and writing special registers (kind 16): a
  // field the operand encoder gives without register assignment.
  ScMachineInstr* add(uint32_t word, uint32_t result = 0, uint32_t source = 0) {
    // Result and source 0 get kind 16, so the tests can name them by plain numbers. Sources 1 and
    // 2 become literals, which leaves source 0 as the one register an added instruction reads; the
    // read-distance tests below depend on that.
    ScMachineInstr* m = append(word, result, source);
    m->result.kind = kSpecial;
    m->sources[0].kind = kSpecial;
    m->sources[1].kind = m->sources[2].kind = kLiteral;
    return m;
  }
  // The count travels in the source-0 register code, with the kind set to literal so that it is
  // not taken for a register read. A count of n stands for n + 1 slots, which is the basis of the
  // sums in the tests below.
  ScMachineInstr* wait(uint32_t count, bool filler = false) {
    ScMachineInstr* w = add(kWait, 0, count);
    w->sources[0].kind = kLiteral;
    // The filler mark lets the layout shorten or drop this wait by read distance. Waits added
    // without it keep their count in that step, or grow when a filler is merged into them.
    if (filler) w->flags |= kScFillerWait;
    return w;
  }
  int32_t layout() { return scLayoutInstructionGroups(&state); }
};

TEST_F(ScFinalLayout, ABlockWithoutWaitsOrNoOpMovesStays) {
  start();
  add(kPlain, 1, 2);
  add(kMov, 3, 4);  // another register: no no-op
  add(kRcp, 5, 6);
  blocks();
  const std::vector<Row> before = rows();
  EXPECT_EQ(layout(), 0);
  EXPECT_EQ(rows(), before);
}

TEST_F(ScFinalLayout, ANoOpMoveBecomesAWaitAndMergesIntoItsNeighbour) {
  struct Case {
    const char* what;
    std::vector<Row> before;
    std::vector<Row> after;
  } cases[] = {
      {"merged with a following wait of 2", {{kMov, 5, 5}, {kWait, 0, 2}}, {{kWait, 0, 3}}},
      {"merged with a preceding wait", {{kWait, 0, 1}, {kMov, 5, 5}}, {{kWait, 0, 2}}},
      {"limited to 5", {{kMov, 5, 5}, {kWait, 0, 5}}, {{kWait, 0, 5}}},
      {"10 after an index load", {{kIndexLoad, 0, 0}, {kMov, 5, 5}, {kWait, 0, 5}},
       {{kIndexLoad, 0, 0}, {kWait, 0, 6}}},
      {"alone: a wait of its scalar component", {{kPlain, 1, 1}, {kMove, 7, 7}}, {{kPlain, 1, 1}, {kWait, 7, 0}}},
      {"only the first fold of a block per run", {{kMov, 5, 5}, {kWait, 0, 0}, {kMov, 6, 6}},
       {{kWait, 0, 1}, {kMov, 6, 6}}},
      {"another register stays", {{kMov, 5, 6}, {kWait, 0, 2}}, {{kMov, 5, 6}, {kWait, 0, 2}}},
  };
  // A folded move is worth one slot. Before a wait of 2 that makes 1 + 3 = 4 slots, hence a wait
  // of 3. Before a wait of 5 it would make seven slots, but the count is held at 5; after an index
  // load the limit is 10, so the same pair gives 6. A move with no wait beside it becomes a wait
  // of 0 that keeps the move's result register.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    for (const auto& [word, result, source] : c.before) {
      if (word == kWait)
        wait(source);
      else
        add(word, result, source);
    }
    blocks();
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(rows(), c.after);
  }
}

// A move's result is looked up as its own value (lookup 0), its source as a
// value it reads (lookup 1).
TEST_F(ScFinalLayout, TheNoOpTestLooksUpResultAndSourceAsTheirOwnKind) {
  restart();
  ScMachineInstr* m = add(kMov, 5, 5);
  // Kind 0 replaces the special kind set by add, so that both operands have to go through the
  // register lookup that records its queries.
  m->result.kind = m->sources[0].kind = 0;
  blocks();
  // Earlier queries are dropped so that entries 0 and 1 below are the first two the layout itself
  // makes.
  registerRefQueries.clear();
  EXPECT_EQ(layout(), 0);
  // Further queries are allowed; the assertion guards the two indexed reads that follow.
  ASSERT_GE(registerRefQueries.size(), 2u);
  EXPECT_EQ(registerRefQueries[0], (RegisterRefQuery{0, 5, 0}));
  EXPECT_EQ(registerRefQueries[1], (RegisterRefQuery{0, 5, 1}));
}

TEST_F(ScFinalLayout, MovesThatAreNoNoOpStay) {
  struct Case {
    const char* what;
    // Each change spoils one property of a move from register 5 to itself, which would otherwise
    // fold into a wait.
    void (*change)(ScMachineInstr*);
  } cases[] = {
      {"negated source", [](ScMachineInstr* m) { m->sources[0].modifier = 1; }},
      {"shifted result", [](ScMachineInstr* m) { m->result.shiftScale = 1; }},
      {"saturated result", [](ScMachineInstr* m) { m->result.modifier = 1; }},
      {"special source", [](ScMachineInstr* m) { m->predicates[3].flags = 1; }},
      {"chain member", [](ScMachineInstr* m) { m->flags |= 0x4; }},
      {"special-register result", [](ScMachineInstr* m) { m->flags |= 0x100000; }},
      {"kinds differ", [](ScMachineInstr* m) { m->sources[0].kind = 3; }},
      {"a register no field can name", [](ScMachineInstr* m) {
         // Both operands name the same code, so a plain comparison of codes would call this a
         // no-op. The move has to stay because the code cannot be turned into a register field.
         m->result.kind = m->sources[0].kind = 0;
         m->result.registerCode = m->sources[0].registerCode = 0x105;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.change(add(kMov, 5, 5));
    blocks();
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(std::get<0>(rows()[0]), kMov);
  }
  // Result modifiers 2 and 16 and other flag bits do not stop the fold.
  for (const uint32_t modifier : {2u, 16u}) {
    SCOPED_TRACE(modifier);
    restart();
    ScMachineInstr* fold = add(kMov, 5, 5);
    fold->result.modifier = modifier;
    fold->flags |= 0x1 | 0x2;
    blocks();
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(std::get<0>(rows()[0]), kWait);
  }
  // Vector form: the selectors must be the identity on the written components.
  restart(0x00020040);
  ScMachineInstr* m = add(kMov, 5, 5);
  // Mask 0x3 writes x and y. With both selectors at 0, y would receive x, so the move changes its
  // register although source and result have the same number.
  m->result.writeMask = 0x3;
  m->sources[0].selector[0] = 0;
  m->sources[0].selector[1] = 0;
  blocks();
  layout();
  EXPECT_EQ(std::get<0>(rows()[0]), kMov);
  restart(0x00020040);
  m = add(kMov, 5, 5);
  m->result.writeMask = 0x3;
  // Component 1 now reads component 1, which makes the written part an identity; the selector of
  // component 2 is outside the mask and must not matter.
  m->sources[0].selector[1] = 1;
  m->sources[0].selector[2] = 0;  // not written
  blocks();
  layout();
  EXPECT_EQ(std::get<0>(rows()[0]), kWait);
}

TEST_F(ScFinalLayout, AWaitBeforeATranscendentalGivesOneSlotAfterIt) {
  // Option bits 8, 16 and 24 are tried one at a time, since any one of them is enough to cause the
  // split; with none set the list must stay as it was.
  for (const uint32_t optionsC : {0x100u, 0x10000u, 0x1000000u, 0u}) {
    SCOPED_TRACE(optionsC);
    restart(0xFFFE0300, optionsC);
    // A wait of 3 is four slots. The split leaves three in front (count 2) and puts one behind
    // (count 0), so the total delay is unchanged.
    wait(3);
    add(kRcp + 3, 1, 2);  // EXP
    add(kPlain, 3, 4);
    blocks();
    EXPECT_EQ(layout(), 0);
    if (optionsC)
      EXPECT_EQ(rows(), (std::vector<Row>{{kWait, 0, 2}, {kRcp + 3, 1, 2}, {kWait, 0, 0}, {kPlain, 3, 4}}));
    else
      EXPECT_EQ(rows(), (std::vector<Row>{{kWait, 0, 3}, {kRcp + 3, 1, 2}, {kPlain, 3, 4}}));
  }
  // A wait of 0, or one before another operation, stays.
  restart(0xFFFE0300, 0x100);
  // A count of 0 is a single slot, so giving it away would leave no wait in front of the
  // operation.
  wait(0);
  add(kRcp, 1, 2);
  wait(2);
  add(kRcp + 4, 1, 2);
  blocks();
  layout();
  EXPECT_EQ(rows(), (std::vector<Row>{{kWait, 0, 0}, {kRcp, 1, 2}, {kWait, 0, 2}, {kRcp + 4, 1, 2}}));
}

TEST_F(ScFinalLayout, AFillerWaitKeepsTheSlotsTheFirstReadNeeds) {
  struct Case {
    const char* what;
    std::vector<Row> between;  // after the wait, before the reader (plain instructions)
    uint32_t readerSource;     // the register the reader reads
    std::vector<Row> after;    // from the wait on, reader excluded
  } cases[] = {
      {"the read right after", {}, 10, {{kWait, 0, 5}}},
      {"one slot between", {{kPlain, 1, 1}}, 10, {{kWait, 0, 4}, {kPlain, 1, 1}}},
      {"five slots between", {{kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 3, 3}, {kPlain, 1, 1}, {kPlain, 2, 2}}, 10,
       {{kWait, 0, 0}, {kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 3, 3}, {kPlain, 1, 1}, {kPlain, 2, 2}}},
      {"six slots between: no wait", {{kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 3, 3}, {kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 3, 3}},
       10, {{kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 3, 3}, {kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 3, 3}}},
      {"another register read: no wait", {}, 11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    add(kPlain, 9, 9);
    ScMachineInstr* sample = add(kSample, 10, 20);
    wait(5, true);
    // The first reader needs six slots after the sample. One slot between leaves five for the
    // wait, so count 4; five between leave one, so count 0. With six between nothing is left, and
    // the wait must go entirely because even a count of 0 takes a slot.
    for (const auto& [word, result, source] : c.between) add(word, result, source);
    add(kPlain, 12, c.readerSource);
    blocks();
    EXPECT_EQ(layout(), 0);
    std::vector<Row> want{{kPlain, 9, 9}, {kSample, 10, 20}};
    want.insert(want.end(), c.after.begin(), c.after.end());
    want.emplace_back(kPlain, 12, c.readerSource);
    EXPECT_EQ(rows(), want);
    // The mark must be gone from waits that survive as well, not just from those that were
    // removed.
    for (const ScMachineInstr* m : list()) EXPECT_EQ(m->flags & kScFillerWait, 0u);
    // The sample's special source is settled to none.
    EXPECT_EQ(sample->predicates[3].flags & 1, 1u);
    EXPECT_EQ(sample->predicates[3].value, 0x4800u);
  }
}

TEST_F(ScFinalLayout, AFillerWaitCountsWideInstructionsAndTextureSetUps) {
  // A plain instruction with scalar component 2 takes three slots.
  start();
  add(kSample, 10, 20);
  wait(5, true);
  // These three slots leave three for the wait, which is a count of 2.
  add(kPlain, 1, 1)->scalarComponent = 2;
  add(kPlain, 12, 10);
  blocks();
  layout();
  EXPECT_EQ(std::get<2>(rows()[1]), 2u);  // 6 - 3 slots
  // A texture set-up reads for the sample two after it.
  restart();
  add(kSample, 10, 20);
  wait(5, true);
  // The set-up's own source is made a literal, so it names no register. Measured to the sample
  // itself, the two instructions between would reduce the count to 3; the expected 5 shows that
  // the read is placed at the set-up, directly after the wait.
  add(kSetup, 0, 0)->sources[0].kind = kLiteral;
  add(kPlain, 1, 1);
  add(kSample, 13, 10);
  blocks();
  layout();
  EXPECT_EQ(rows()[1], Row(kWait, 0, 5));
  // A register the encoder cannot place keeps the wait's count.
  restart();
  add(kSample, 10, 20);
  wait(5, true);
  add(kPlain, 12, 10)->sources[0].kind = 0;
  blocks();
  layout();
  EXPECT_EQ(rows()[1], Row(kWait, 0, 5));
  EXPECT_EQ(list()[1]->flags & kScFillerWait, 0u);
  // A following wait takes the slots while the sum stays within 5.
  restart();
  add(kSample, 10, 20);
  wait(5, true);
  // With no second wait to merge into, three slots remain for the filler: count 2.
  add(kPlain, 1, 1);
  add(kPlain, 2, 2);
  add(kPlain, 3, 3);
  add(kPlain, 12, 10);
  blocks();
  layout();
  EXPECT_EQ(rows()[1], Row(kWait, 0, 2));
  restart();
  add(kSample, 10, 20);
  wait(5, true);
  // This wait carries no filler mark. It counts as two slots of distance and then takes over the
  // slots the filler still needs, so one wait remains instead of two.
  wait(1);
  add(kPlain, 1, 1);
  add(kPlain, 2, 2);
  add(kPlain, 12, 10);
  blocks();
  layout();
  // Needed: 6 - (2 + 2) = 2 slots, moved into the wait of 1: count 3.
  EXPECT_EQ(rows(), (std::vector<Row>{{kSample, 10, 20}, {kWait, 0, 3}, {kPlain, 1, 1}, {kPlain, 2, 2}, {kPlain, 12, 10}}));
}

TEST_F(ScFinalLayout, TheFirstSampleOfAPixelProgramStartsSixSlotsIn) {
  struct Case {
    const char* what;
    uint32_t version, word, optionsC;
    bool leadingWait;
    std::vector<Row> want;
    uint32_t special;
  } cases[] = {
      {"one slot before it: a wait of 4", 0xFFFF0300, kSample, 0, false,
       {{kPlain, 1, 1}, {kWait, 0, 4}, {kSample, 10, 20}, {kPlain, 12, 30}}, 0x4800},
      {"a wait before it is lengthened", 0xFFFF0300, kSample, 0, true,
       {{kPlain, 1, 1}, {kWait, 0, 4}, {kSample, 10, 20}, {kPlain, 12, 30}}, 0x4800},
      {"vertex programs: nothing", 0xFFFE0300, kSample, 0, false,
       {{kPlain, 1, 1}, {kSample, 10, 20}, {kPlain, 12, 30}}, 0x4800},
      {"0x80131f10 with option bit 24 keeps its special source", 0xFFFF0300, 0x80131F10, 0x1000000, false,
       {{kPlain, 1, 1}, {kWait, 0, 4}, {0x80131F10, 10, 20}, {kPlain, 12, 30}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(c.version, c.optionsC);
    add(kPlain, 1, 1);
    // The plain instruction and this wait of 0 fill two of the six slots. Four are missing, so the
    // count rises from 0 to 4, the same list as when a new wait is inserted.
    if (c.leadingWait) wait(0);
    ScMachineInstr* sample = add(c.word, 10, 20);
    wait(5, true);
    // Register 30 is not the sample's result, so the filler wait has no reader to serve and
    // disappears from the expected lists.
    add(kPlain, 12, 30);
    blocks();
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(rows(), c.want);
    EXPECT_EQ(sample->predicates[3].value, c.special);
  }
}

TEST_F(ScFinalLayout, RunsKeepTheirFirstMarkAndLoopEndsArePadded) {
  start();
  ScMachineInstr* a = add(kPlain, 1, 1);
  ScMachineInstr* b = add(kPlain, 2, 2);
  // The sample has no 0x10 mark, so it ends the first run; c then begins a second run and keeps
  // its mark.
  add(kSample, 3, 3);
  ScMachineInstr* c = add(kPlain, 4, 4);
  ScMachineInstr* d = add(kPlain, 5, 5);
  for (ScMachineInstr* m : {a, b, c, d}) m->flags |= 0x10;
  ScMachineInstr* end = add(kLoopEnd);
  state.workspace->loopEndPadding = 1;
  blocks();
  EXPECT_EQ(layout(), 0);
  EXPECT_EQ(a->flags & 0x10, 0x10u);
  EXPECT_EQ(b->flags & 0x10, 0u);
  EXPECT_EQ(c->flags & 0x10, 0x10u);
  EXPECT_EQ(d->flags & 0x10, 0u);
  const std::vector<ScMachineInstr*> l = list();
  // Six instructions were added; the padding puts a wait and a no-op move in front of the loop
  // end.
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(rows()[5], Row(kWait, 0, 5));
  EXPECT_EQ(l[6]->opcodeWord, kMove);
  EXPECT_EQ(l[6]->result.kind, 16u);
  EXPECT_EQ(l[6]->sources[0].kind, 16u);
  // The move heads a chain of one, and the loop end is its member: flag 0x4 set, chain length 0.
  // The two therefore belong together.
  EXPECT_EQ(l[6]->chainLength, 1u);
  EXPECT_EQ(l[6]->flags & 0x4, 0x4u);
  EXPECT_EQ(end->flags & 0x4, 0x4u);
  EXPECT_EQ(end->chainLength, 0u);
  // Without padding asked, the loop end stands alone.
  restart();
  add(kPlain, 1, 1);
  add(kLoopEnd);
  blocks();
  layout();
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ScFinalLayout, AChainMemberHandsItsRunMarkToTheChainHead) {
  start();
  ScMachineInstr* head = add(kPlain, 1, 1);
  head->chainLength = 2;
  ScMachineInstr* member = add(kPlain, 2, 2);
  // The run mark sits on the member alone. It has to move to the head, so that the run starts at
  // the chain's first instruction and not inside the chain.
  member->flags |= 0x4 | 0x10;
  blocks();
  layout();
  EXPECT_EQ(head->flags & 0x10, 0x10u);
  EXPECT_EQ(member->flags & 0x10, 0u);
}

TEST_F(ScFinalLayout, ReturnsOfAModelFourMainBodyJumpToTheEnd) {
  // The second version is the counter-case, where both returns must keep their opcode.
  for (const uint32_t version : {0x00010040u, 0xFFFE0300u}) {
    SCOPED_TRACE(version);
    restart(version);
    add(kPlain, 1, 1);
    add(kRet, 0, 7);
    add(kPlain, 2, 2);
    add(kRet, 0, 7);
    blocks();
    EXPECT_EQ(layout(), 0);
    // Rows 1 and 3 are the returns, one in the middle and one at the end; both are rewritten, so
    // the last is no exception.
    for (const uint32_t k : {1u, 3u}) {
      const ScMachineInstr* m = list()[k];
      if (version == 0x00010040u) {
        EXPECT_EQ(m->opcodeWord, kEndJump);
        EXPECT_EQ(m->controlKind, 21u);
        // The return's register operand 7 is replaced by a literal 0.
        EXPECT_EQ(m->sources[0].kind, 4u);
        EXPECT_EQ(m->sources[0].registerCode, 0u);
      } else {
        EXPECT_EQ(m->opcodeWord, kRet);
      }
    }
  }
}

TEST_F(ScFinalLayout, TheIndexRegisterIsSavedAndRestoredAroundItsOverwriting) {
  struct Case {
    uint32_t version, scratch, mask;
  } cases[] = {{0xFFFE0300, 0xFC, 1}, {0x00020040, 0x3C, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    restart(c.version);
    ScMachineInstr* anchor = add(kIndexLoad, 0x40, 3);
    anchor->flags |= 0x10 | 0x200000;
    add(kPlain, 1, 1)->flags |= 0x10;  // reads through the index
    ScMachineInstr* overwrite = add(kPlain, 2, 2);
    // Flag 0x100000 marks an instruction that overwrites the index register; the restore has to be
    // placed in front of it.
    overwrite->flags |= 0x100000;
    ScMachineInstr* second = add(kPlain, 4, 4);
    second->flags |= 0x100000;  // the anchor is forgotten: no second restore
    state.workspace->mapIndexAccesses = anchor;
    state.workspace->saveSlotsEnabled = 1;
    state.workspace->arraySlots = 2;
    blocks();
    EXPECT_EQ(layout(), 0);
    // Register 3, the source of the index load, is saved before the load. Ahead of the overwriting
    // instruction it is read back into the scratch register, and the index is loaded again from
    // there. The waits of 5 and 10 follow the save and the second load.
    EXPECT_EQ(rows(), (std::vector<Row>{{0x8242903B, 0, 3},
                                        {kWait, 0, 5},
                                        {kIndexLoad, 0x40, 3},
                                        {kPlain, 1, 1},
                                        {0x8243503A, c.scratch, 0},
                                        {kIndexLoad, 0x40, c.scratch},
                                        {kWait, 0, 10},
                                        {kPlain, 2, 2},
                                        {kPlain, 4, 4}}));
    const std::vector<ScMachineInstr*> l = list();
    EXPECT_EQ(l[0]->result.kind, 16u);
    EXPECT_EQ(l[0]->result.writeMask, c.mask);
    // The save now comes first in the run, so it carries the 0x10 mark, while the overwriting flag
    // must not be set on it.
    EXPECT_EQ(l[0]->flags & 0x100010, 0x10u);
    EXPECT_EQ(l[0]->sources[1].registerCode, 2u);  // slot 0 after the two array slots
    EXPECT_EQ(l[4]->sources[1].registerCode, 2u);
    EXPECT_EQ(l[4]->result.writeMask, c.mask);
    EXPECT_EQ(l[5]->flags & 0x600010, 0x200010u);
    EXPECT_EQ(state.workspace->saveSlots, 1u);
    // The save was inserted ahead of the old first instruction, so block and function must both
    // start at it; otherwise a walk from either would miss the save.
    EXPECT_EQ(block(2).firstMachineInstr, l[0]);
    EXPECT_EQ(state.functions[0].firstMachine, l[0]);
  }
  // Without recorded indexed accesses, or without save slots, nothing moves.
  for (const bool accesses : {false, true}) {
    restart();
    ScMachineInstr* anchor = add(kIndexLoad, 0x40, 3);
    add(kPlain, 1, 1)->flags |= 0x10;
    add(kPlain, 2, 2)->flags |= 0x100000;
    // Each pass lacks one condition: the first has save slots but no recorded access, the second a
    // recorded access but no save slots.
    if (accesses) state.workspace->arrayIndexAccesses = anchor;
    state.workspace->saveSlotsEnabled = accesses ? 0 : 1;
    blocks();
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(rows().size(), 3u);
  }
  // An index register no operand field can name cannot be saved.
  restart();
  ScMachineInstr* anchor = add(kIndexLoad, 0x40, 3);
  anchor->sources[0].kind = 0;
  // Kind 0 with this code has no register field, so the save cannot be built and the layout must
  // return the general failure code 0x80004005 instead of a list without the save.
  anchor->sources[0].registerCode = 0x103;
  add(kPlain, 1, 1)->flags |= 0x10;
  add(kPlain, 2, 2)->flags |= 0x100000;
  state.workspace->mapIndexAccesses = anchor;
  state.workspace->saveSlotsEnabled = 1;
  blocks();
  EXPECT_EQ(layout(), static_cast<int32_t>(0x80004005));
}

TEST_F(ScFinalLayout, SaveAndArrayRecordsMoveToTheirSlots) {
  struct Case {
    uint32_t modeBit2, arraySlots, save, array;
  } cases[] = {{0, 4, 6, 3}, {0x4, 4, 38, 35}, {0, 0, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    restart();
    ScMachineInstr* save = add(0x8242903B, 0, 0);
    save->sources[1].registerCode = 2;
    ScMachineInstr* restore = add(0x8243503A, 0, 0);
    restore->sources[1].registerCode = 2;
    ScMachineInstr* array = add(0x8242903B, 1, 1);
    array->sources[1].registerCode = 3;
    // The restore is reachable from the workspace only through this link, so its new slot proves
    // that the whole chain is relocated and not just its first record.
    save->resourceChain = restore;
    state.workspace->saveRecords = save;
    state.workspace->arrayRecords = array;
    state.workspace->arraySlots = c.arraySlots;
    state.modeFlags |= c.modeBit2;
    blocks();
    EXPECT_EQ(layout(), 0);
    // Save records move up by the number of array slots: 2 + 4 = 6. Mode flag 0x4 adds 32 more,
    // giving 38.
    EXPECT_EQ(save->sources[1].registerCode, c.save);
    // The restore must end at the same slot as its save, or it would read back a different value.
    EXPECT_EQ(restore->sources[1].registerCode, c.save);
    // Array records skip the array-slot offset and take just the 32 of the mode flag: 3 stays 3 or
    // becomes 35.
    EXPECT_EQ(array->sources[1].registerCode, c.array);
  }
}

}  // namespace
}  // namespace zticd
