// Guard combination and hazard waits over machine-instruction lists.
#include "compiler/optimise/sc_guard_passes.h"

#include <gtest/gtest.h>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// A row in these tests holds the opcode word, the result register and the register of source 0.
// Second sources, kinds, modifiers and guards do not show in it and need checks of their own.
constexpr uint32_t kAdd = 0x80031000, kMov = 0x8003102F, kTex = 0x80131F10;
constexpr uint32_t kAnd = 0x828F0B40, kOr = 0x828F0B80, kNotPair = 0x828F0BC0, kNotThird = 0x828F0B00;
// A wait with literal n fills n + 1 instruction slots, so literal 0 still waits for one.
constexpr uint32_t kWait = 0x80201FF0;

// The tests share one order of calls: start sets up an empty program for a mode word, append adds
// instructions, blocks closes the list, and then the pass runs on state. Calling start again
// begins a fresh program, which lets one test loop over many cases.
class ScGuardPasses : public ScMachineListTest {
 protected:
  // Fills one predicate slot, the 1 marking it as used. Slots 0 to 2 are the inputs that the pass
  // combines; slot 3 receives the single guard that remains.
  static void guard(ScMachineInstr* m, uint32_t slot, uint32_t reg, uint32_t negate) {
    m->predicates[slot] = {reg, 1, negate};
  }
  struct Guard {
    uint32_t value, flags, negate;
    bool operator==(const Guard&) const = default;
  };
  // Reads the guard the pass left in slot 3. The flags are cut to the used bit, so other flag bits
  // cannot upset a comparison, and an instruction without a guard reads as {0, 0, 0}.
  static Guard levelGuard(const ScMachineInstr* m) {
    const ScPredicateRef& g = m->predicates[3];
    return {g.value, g.flags & 1, g.negate};
  }
};

// With a single used slot there is nothing to combine: the reference moves to slot 3 together with
// its negation, and no step is added to the list.
TEST_F(ScGuardPasses, OneSlotBecomesTheInstructionGuard) {
  start();
  ScMachineInstr* a = append(kAdd, 4096, 4100);
  guard(a, 2, 20481, 1);
  ScMachineInstr* b = append(kMov, 4104, 4096);
  blocks();
  ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kAdd, 4096, 4100}, {kMov, 4104, 4096}}));
  EXPECT_EQ(levelGuard(a), (Guard{20481, 1, 1}));
  EXPECT_EQ(levelGuard(b), (Guard{0, 0, 0}));
}

// Both instructions ask for the same pair, so a single AND into scratch predicate 2048 serves
// them. A second AND before the move would mean that the cached combination was not found.
TEST_F(ScGuardPasses, TwoSlotsAreCombinedOnceAndReused) {
  start(0xFFFE0300);
  ScMachineInstr* a = append(kAdd, 4096, 4100);
  guard(a, 1, 16400, 0);
  guard(a, 2, 20481, 0);
  ScMachineInstr* b = append(kMov, 4104, 4096);
  guard(b, 1, 16400, 0);
  guard(b, 2, 20481, 0);
  blocks();
  ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kAnd, 2048, 16400}, {kAdd, 4096, 4100}, {kMov, 4104, 4096}}));
  const ScMachineInstr* step = list()[0];
  EXPECT_EQ(step->sources[1].registerCode, 20481u);
  // Kind 1 marks the result as a predicate. The write mask is 0 in this mode, against 15 in the
  // whole-register form tested further down.
  EXPECT_EQ(step->result.kind, 1u);
  EXPECT_EQ(step->result.writeMask, 0u);
  EXPECT_EQ(levelGuard(a), (Guard{2048, 1, 0}));
  EXPECT_EQ(levelGuard(b), (Guard{2048, 1, 0}));
  // The step was inserted ahead of the block's first instruction, so the block has to start at the
  // step now; otherwise a walk from the block's first instruction would miss it.
  EXPECT_EQ(block(2).firstMachineInstr, step);
}

// Negations are folded by De Morgan's law where they agree: !a && !b is !(a || b), so two negated
// slots take one OR and a negated guard. Where they differ, the negated input is first inverted
// into the scratch predicate and then combined by AND. With the first slot negated, 2048 receives
// the inverse of 16400, and the AND then reads 2048 and writes it again.
TEST_F(ScGuardPasses, NegationsChooseTheCombinationWords) {
  struct Case {
    const char* what;
    uint32_t slots;  // bit k: slot k used
    uint32_t negates[3];
    // In slot order, with unused slots left out: the first two used slots combine into 2048, and a
    // third combines with that into 2049.
    std::vector<ScMachineRow> steps;
    Guard result;
    uint32_t invertSecond;  // source 1 of the inverting step: the always-set predicate 0x4800 for the
                            // pair's XOR, the predicate itself for the third slot's NOR (0: no step)
  } cases[] = {
      {"both negated", 0x3, {1, 1, 0}, {{kOr, 2048, 16400}}, {2048, 1, 1}, 0},
      {"first negated", 0x3, {1, 0, 0}, {{kNotPair, 2048, 16400}, {kAnd, 2048, 2048}}, {2048, 1, 0}, 0x4800},
      {"second negated", 0x6, {0, 0, 1}, {{kNotPair, 2048, 20482}, {kAnd, 2048, 2048}}, {2048, 1, 0}, 0x4800},
      {"three plain", 0x7, {0, 0, 0}, {{kAnd, 2048, 16400}, {kAnd, 2049, 2048}}, {2049, 1, 0}, 0},
      {"third differs", 0x7, {0, 0, 1}, {{kAnd, 2048, 16400}, {kNotThird, 2049, 20482}, {kAnd, 2049, 2049}},
       {2049, 1, 0}, 20482},
      {"all negated", 0x7, {1, 1, 1}, {{kOr, 2048, 16400}, {kOr, 2049, 2048}}, {2049, 1, 1}, 0},
  };
  const uint32_t regs[3] = {16400, 20481, 20482};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScMachineInstr* m = append(kAdd, 4096, 4100);
    for (uint32_t k = 0; k < 3; ++k)
      if (c.slots >> k & 1) guard(m, k, regs[k], c.negates[k]);
    blocks();
    ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
    std::vector<ScMachineRow> want = c.steps;
    want.emplace_back(kAdd, 4096, 4100);
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(levelGuard(m), c.result);
    for (const ScMachineInstr* x : list())
      if (x->opcodeWord == kNotPair || x->opcodeWord == kNotThird) {
        // The rows hold source 0 alone, so the second operand of an inverting step is checked
        // here, along with its kind.
        EXPECT_EQ(x->sources[1].registerCode, c.invertSecond);
        EXPECT_EQ(x->sources[1].kind, 1u);
      }
  }
}

// Covers two rules on where steps may go and how long a combination stays valid. Steps may not
// split a group, so those for the bound instruction go before the lead. Once one of the inputs is
// overwritten, the cached result is stale and the same pair has to be combined anew, this time
// into 2049.
TEST_F(ScGuardPasses, StepsGoBeforeTheGroupAndAWriteDropsTheCache) {
  start(0x00020040);  // geometry programs compile in the whole-register form
  ASSERT_TRUE(state.modeFlags & kScModeVector);
  ScMachineInstr* lead = append(kAdd, 4096, 4100);
  ScMachineInstr* bound = append(kAdd, 4097, 4101);
  // Flag 0x4 binds this instruction to the one before it, so the two must stay adjacent.
  bound->flags |= 0x4;
  guard(bound, 0, 16400, 0);
  guard(bound, 1, 16401, 0);
  ScMachineInstr* writer = append(kMov, 16401, 4096);
  // Kind 1 makes 16401 a predicate result, and so a write to one input of the cached pair.
  writer->result.kind = 1;
  ScMachineInstr* again = append(kMov, 4104, 4096);
  guard(again, 0, 16400, 0);
  guard(again, 1, 16401, 0);
  blocks();
  ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kAnd, 2048, 16400},
                                               {kAdd, 4096, 4100},
                                               {kAdd, 4097, 4101},
                                               {kMov, 16401, 4096},
                                               {kAnd, 2049, 16400},
                                               {kMov, 4104, 4096}}));
  EXPECT_EQ(list()[0]->result.writeMask, 15u);
  EXPECT_EQ(levelGuard(bound), (Guard{2048, 1, 0}));
  EXPECT_EQ(levelGuard(again), (Guard{2049, 1, 0}));
  EXPECT_EQ(levelGuard(lead), (Guard{0, 0, 0}));
}

// In one block of predicated code a jump can land inside the block: the
// combination made earlier in the list may not have run on the way there,
// so a jump target combines its slots again, and the jumps to it land on
// the first step instead of past the steps.
TEST_F(ScGuardPasses, AJumpTargetCombinesItsSlotsAgainAndItsJumpsLandOnTheSteps) {
  struct Case {
    const char* what;
    uint32_t negates[2];
    std::vector<ScMachineRow> steps;  // before the target, 2049 the second scratch predicate
  } cases[] = {
      {"plain pair", {0, 0}, {{kAnd, 2049, 16400}}},
      {"first negated", {1, 0}, {{kNotPair, 2049, 16400}, {kAnd, 2049, 2049}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScMachineInstr* a = append(kAdd, 4096, 4100);
    guard(a, 1, 16400, c.negates[0]);
    guard(a, 2, 20481, c.negates[1]);
    ScMachineInstr* from = append(kMov, 4108, 4096);
    ScMachineInstr* target = append(kAdd, 4104, 4096);
    guard(target, 1, 16400, c.negates[0]);
    guard(target, 2, 20481, c.negates[1]);
    blocks();
    // The link is set by hand after blocks, and the use count is raised with it: useCount has to
    // account for the jumps that land on an instruction.
    from->linkTarget = target;
    ++target->useCount;
    ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
    const auto out = list();
    // The target stands last, with its steps right before it. For the plain pair the list has 5
    // entries, so the step is at 5 - 1 - 1 = 3; with the first slot negated it has 7, and the
    // steps start at 7 - 1 - 2 = 4.
    const size_t firstStep = out.size() - 1 - c.steps.size();
    std::vector<ScMachineRow> tail;
    for (size_t i = firstStep; i + 1 < out.size(); ++i)
      tail.emplace_back(out[i]->opcodeWord, out[i]->result.registerCode, out[i]->sources[0].registerCode);
    EXPECT_EQ(tail, c.steps);
    EXPECT_EQ(out[firstStep - 1], from);
    // 2049 and not 2048: the guard comes from the fresh combination, although the same pair was
    // already cached for the first instruction.
    EXPECT_EQ(levelGuard(target), (Guard{2049, 1, 0}));
    // The link and its count move together from the target to the first step, so the jump runs the
    // steps before it reaches the guarded instruction.
    EXPECT_EQ(from->linkTarget, out[firstStep]);
    EXPECT_EQ(out[firstStep]->useCount, 1u);
    EXPECT_EQ(target->useCount, 0u);
  }
}

// The same with the target first in its block and the jump after it, as a
// loop end repeating from the block's start: the count the steps take over
// from the block's entry covers this jump too.
TEST_F(ScGuardPasses, AJumpBackToTheBlocksFirstInstructionLandsOnItsSteps) {
  start();
  ScMachineInstr* target = append(kAdd, 4104, 4096);
  guard(target, 1, 16400, 0);
  guard(target, 2, 20481, 0);
  ScMachineInstr* from = append(kMov, 4108, 4096);
  blocks();
  from->linkTarget = target;
  ++target->useCount;
  ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kAnd, 2048, 16400}, {kAdd, 4104, 4096}, {kMov, 4108, 4096}}));
  const ScMachineInstr* step = list()[0];
  EXPECT_EQ(from->linkTarget, step);
  EXPECT_EQ(block(2).firstMachineInstr, step);
  EXPECT_EQ(target->useCount, 0u);
  // A lower bound, because the step also takes over the count for the block's entry.
  EXPECT_GE(step->useCount, 1u);
}

// Scratch predicates run from 2048 to 2111, which makes 64. Slot 1 differs in each of the 65
// instructions, so none can reuse an earlier combination, and the last one has to start again at
// 2048.
TEST_F(ScGuardPasses, ScratchPredicatesWrapAfter2111) {
  start();
  for (uint32_t i = 0; i < 65; ++i) {
    ScMachineInstr* m = append(kAdd, 4096, 4100);
    guard(m, 1, 16400 + i, 0);
    guard(m, 2, 20481, 0);
  }
  blocks();
  ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
  const auto l = list();
  // One step and one instruction for each of the 65, so step i is at index 2i: the 64th at 126 and
  // the 65th at 128.
  ASSERT_EQ(l.size(), 130u);
  EXPECT_EQ(l[0]->result.registerCode, 2048u);
  EXPECT_EQ(l[126]->result.registerCode, 2111u);
  EXPECT_EQ(l[128]->result.registerCode, 2048u);
  EXPECT_EQ(levelGuard(l[129]), (Guard{2048, 1, 0}));
}

// The cache answers only for the same register and negation in every used
// slot: a pair that differs in one slot is combined again.
TEST_F(ScGuardPasses, APairDifferingInOneSlotIsCombinedAgain) {
  struct Case {
    const char* what;
    uint32_t slot, reg, negate;  // the second instruction's change
  } cases[] = {
      {"another register in slot 0", 0, 16404, 0},
      {"slot 0 negated", 0, 16400, 1},
      {"another register in slot 1", 1, 20482, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScMachineInstr* a = append(kAdd, 4096, 4100);
    guard(a, 0, 16400, 0);
    guard(a, 1, 20481, 0);
    ScMachineInstr* b = append(kAdd, 4097, 4100);
    guard(b, 0, 16400, 0);
    guard(b, 1, 20481, 0);
    // Overwrites one slot of a pair that otherwise equals the first instruction's, so a cache
    // lookup that skipped this slot or its negation would wrongly answer 2048.
    guard(b, c.slot, c.reg, c.negate);
    blocks();
    ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
    EXPECT_EQ(levelGuard(a), (Guard{2048, 1, 0}));
    EXPECT_EQ(levelGuard(b), (Guard{2049, 1, 0}));
    EXPECT_EQ(list().size(), c.negate ? 5u : 4u);  // a negated input takes an inverting step first
  }
}

// The counterpart of the dropped cache: 16500 is a predicate too, but no input of the cached pair,
// so the second instruction reuses 2048.
TEST_F(ScGuardPasses, AWriteOfAnotherPredicateKeepsTheCache) {
  start();
  for (uint32_t i = 0; i < 2; ++i) {
    ScMachineInstr* m = append(kAdd, 4096 + i, 4100);
    guard(m, 1, 16400, 1);
    guard(m, 2, 20481, 1);
    if (i == 0) append(kMov, 16500, 4096)->result.kind = 1;
  }
  blocks();
  ASSERT_EQ(scResolveSourceFlagConflicts(0, &state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                        {kOr, 2048, 16400}, {kAdd, 4096, 4100}, {kMov, 16500, 4096}, {kAdd, 4097, 4100}}));
  // The reused guard must carry the negation as well, because 2048 holds the OR of the two inputs
  // and the condition is its inverse.
  EXPECT_EQ(levelGuard(list()[3]), (Guard{2048, 1, 1}));
}

// ---- redundant moves ----

TEST_F(ScGuardPasses, MovesOfARegisterOntoItselfGo) {
  constexpr uint32_t kPlainMove = 0xD003132A;
  struct Case {
    const char* what;
    uint32_t word, resultModifier, sourceModifier, shift, flags, guarded, sourceKind;
    bool removed;
  } cases[] = {
      {"mov", kMov, 0, 0, 0, 0, 0, 0, true},
      {"plain move", kPlainMove, 0, 0, 0, 0, 0, 0, true},
      {"result modifier 2", kMov, 2, 0, 0, 0, 0, 0, true},
      {"result modifier 16", kPlainMove, 16, 0, 0, 0, 0, 0, true},
      {"saturated", kMov, 1, 0, 0, 0, 0, 0, false},
      {"plain move, negated source", kPlainMove, 0, 1, 0, 0, 0, 0, false},
      {"plain move, shifted", kPlainMove, 0, 0, 1, 0, 0, 0, false},
      {"mov, negated source", kMov, 0, 1, 0, 0, 0, 0, true},
      {"bound to its predecessor", kMov, 0, 0, 0, 0x4, 0, 0, false},
      {"component-enable form", kMov, 0, 0, 0, 0x100000, 0, 0, false},
      {"guarded", kMov, 0, 0, 0, 0, 1, 0, false},
      {"other kind", kMov, 0, 0, 0, 0, 0, 2, false},
      {"not a move", kAdd, 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // The neighbours use 4096 too, so the test also shows that they stay in place when the move
    // between them goes.
    append(kAdd, 4096, 4100);
    ScMachineInstr* m = append(c.word, 4096, 4096);
    m->result.modifier = c.resultModifier;
    m->sources[0].modifier = c.sourceModifier;
    m->sources[0].kind = c.sourceKind;
    m->result.shiftScale = c.shift;
    m->flags |= c.flags;
    if (c.guarded) m->predicates[3] = {20481, 1, 0};
    append(kMov, 4104, 4096);
    blocks();
    ASSERT_EQ(scRemoveRedundantMoves(&state), 0);
    std::vector<ScMachineRow> want{{kAdd, 4096, 4100}, {c.word, 4096, 4096}, {kMov, 4104, 4096}};
    if (c.removed) want.erase(want.begin() + 1);
    EXPECT_EQ(rows(), want);
  }
}

// In the mode with kScModeVector set even a plain self-move stays. In the default mode it goes,
// and the block that held nothing else remains with a null first instruction, which code walking
// the blocks has to expect.
TEST_F(ScGuardPasses, CompileModeKeepsSelfMovesAndAnEmptiedBlockIsKept) {
  start(0x00020040);
  append(kMov, 4096, 4096);
  blocks();
  ASSERT_EQ(scRemoveRedundantMoves(&state), 0);
  EXPECT_EQ(rows().size(), 1u);
  start();
  append(kMov, 4096, 4096);
  blocks();
  ASSERT_EQ(scRemoveRedundantMoves(&state), 0);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(block(2).firstMachineInstr, nullptr);
}

// ---- hazard waits ----

class ScHazardWaits : public ScGuardPasses {
 protected:
  // Producer `before` instructions ahead of the placeholder, consumer
  // `after` instructions behind it, filler moves elsewhere.
  ScMachineInstr* build(uint32_t before, uint32_t after, uint32_t fillers = 6) {
    // Six instructions stand on each side of the placeholder whatever the distances are, so the
    // list always has 13 entries. The fillers read 4300 and write registers that nothing else
    // uses, which leaves 4096 as the one dependency across the placeholder.
    start(0x00010040);
    for (uint32_t i = before; i < fillers; ++i) append(kMov, 4200 + i, 4300);
    append(kTex, 4096, 4104);
    for (uint32_t i = 1; i < before; ++i) append(kMov, 4120 + i, 4300);
    ScMachineInstr* p = append(kAdd, 0, 0);
    // Flag 0x2 marks the placeholder, which the pass turns into a wait or takes out of the list.
    p->flags |= 0x2;
    for (uint32_t i = 1; i < after; ++i) append(kMov, 4140 + i, 4300);
    append(kAdd, 4150, 4096);
    for (uint32_t i = after; i < fillers; ++i) append(kMov, 4160 + i, 4300);
    blocks();
    return p;
  }
};

// The distance is before + after, and the slots still missing to 8 become the wait. For 3 and 2
// that is 8 - 5 = 3 slots, written as literal 2; for 4 and 3 one slot is left, literal 0. At 4 and
// 4 nothing is missing and the placeholder goes. The pairs with a 6 put one end in the last slot
// of the window.
TEST_F(ScHazardWaits, WaitIsEightMinusTheDistance) {
  struct Case {
    uint32_t before, after;
    int32_t literal;  // -1: the placeholder is removed
  } cases[] = {{3, 2, 2}, {1, 1, 5}, {2, 4, 1}, {4, 3, 0}, {4, 4, -1}, {6, 1, 0}, {1, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " before, " << c.after << " after");
    ScMachineInstr* p = build(c.before, c.after);
    // Taken before the pass, so the size tells a placeholder turned into a wait in place from one
    // removed.
    const size_t count = list().size();
    ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
    if (c.literal < 0) {
      EXPECT_EQ(list().size(), count - 1);
      for (const ScMachineInstr* m : list()) EXPECT_NE(m, p);
    } else {
      EXPECT_EQ(list().size(), count);
      EXPECT_EQ(p->opcodeWord, kWait);
      // Kind 4 makes the source a literal, and registerCode then holds the number itself.
      EXPECT_EQ(p->sources[0].kind, 4u);
      EXPECT_EQ(p->sources[0].registerCode, static_cast<uint32_t>(c.literal));
    }
  }
}

TEST_F(ScHazardWaits, WindowStopsAtSixSlotsAndAtFlow) {
  // A wait of 3 slots ahead fills the window before the producer.
  {
    start(0x00010040);
    append(kTex, 4096, 4104);
    // Literal 3 fills four slots, and with the two moves that makes six, so the texture
    // instruction is in the seventh and is not seen. Counted as a single slot, the wait would
    // leave it at distance 4 + 1 = 5, and a wait with literal 2 would appear.
    ScMachineInstr* w = append(kWait, 0, 3);
    w->sources[0].kind = 4;
    append(kMov, 4110, 4300);
    append(kMov, 4111, 4300);
    ScMachineInstr* p = append(kAdd, 0, 0);
    p->flags |= 0x2;
    append(kAdd, 4150, 4096);
    blocks();
    ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
    EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                          {kTex, 4096, 4104}, {kWait, 0, 3}, {kMov, 4110, 4300}, {kMov, 4111, 4300}, {kAdd, 4150, 4096}}));
  }
  // A guard naming a predicate written just before counts as a read.
  {
    start(0x00010040);
    ScMachineInstr* w = append(kAdd, 20481, 4104);
    w->result.kind = 1;
    ScMachineInstr* p = append(kAdd, 0, 0);
    p->flags |= 0x2;
    ScMachineInstr* r = append(kMov, 4150, 4300);
    // The predicate stands in slot 3, the guard, and in no source operand. Writer and reader are
    // each one instruction away, so 8 - 2 = 6 slots remain, literal 5.
    r->predicates[3] = {20481, 1, 0};
    blocks();
    ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
    EXPECT_EQ(p->opcodeWord, kWait);
    EXPECT_EQ(p->sources[0].registerCode, 5u);
  }
}

// The same count in the other direction: four slots for the wait and two for the moves use up the
// forward window before the reader of 4096, so the placeholder is removed.
TEST_F(ScHazardWaits, WaitsAheadFillTheForwardWindow) {
  start(0x00010040);
  append(kTex, 4096, 4104);
  ScMachineInstr* p = append(kAdd, 0, 0);
  p->flags |= 0x2;
  ScMachineInstr* w = append(kWait, 0, 3);  // 4 slots
  w->sources[0].kind = 4;
  append(kMov, 4110, 4300);
  append(kMov, 4111, 4300);
  append(kAdd, 4150, 4096);  // the seventh slot: outside
  blocks();
  ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                        {kTex, 4096, 4104}, {kWait, 0, 3}, {kMov, 4110, 4300}, {kMov, 4111, 4300}, {kAdd, 4150, 4096}}));
}

// Here the wait stands right before the placeholder, so its four slots are used up first and the
// two moves take the fifth and sixth.
TEST_F(ScHazardWaits, WaitsBehindFillTheBackwardWindow) {
  start(0x00010040);
  append(kTex, 4096, 4104);  // the seventh slot back: outside
  append(kMov, 4110, 4300);
  append(kMov, 4111, 4300);
  ScMachineInstr* w = append(kWait, 0, 3);
  w->sources[0].kind = 4;
  ScMachineInstr* p = append(kAdd, 0, 0);
  p->flags |= 0x2;
  append(kAdd, 4150, 4096);
  blocks();
  ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
  EXPECT_EQ(rows().size(), 5u);
  for (const ScMachineInstr* m : list()) EXPECT_NE(m, p);
}

TEST_F(ScHazardWaits, TheLinkedFlowTargetsTheNextBlockWithCode) {
  start(0x00010040);
  append(kTex, 4096, 4104);
  ScMachineInstr* p = append(kAdd, 0, 0);
  p->flags |= 0x2;
  append(kAdd, 4150, 4096);
  ScMachineInstr* flow = append(0x83061A00, 0, 0);
  // The link on the placeholder leads the pass to the flow instruction whose target block it has
  // to fill in.
  p->linkTarget = flow;
  blocks();
  // Block 3 is empty, block 4 is skipped, block 5 holds code.
  ScMachineInstr* code = flow;
  // Links blocks 2 to 5 in a chain through their first successor. Block 4 does hold code, and it
  // is flag 0x10 that makes the search pass over it, while block 3 is passed over for its null
  // first instruction.
  for (int32_t b = 3; b <= 5; ++b) {
    block(b - 1).successors[0] = b;
    block(b).flags = kScBlockValid | (b == 4 ? 0x10 : 0);
    block(b).firstMachineInstr = block(b).lastMachineInstr = b == 3 ? nullptr : code;
  }
  ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
  EXPECT_EQ(flow->targetBlock, 5);
}

// For this mode word the pass reports success and changes nothing: the placeholder stays in the
// list as it was, though a producer and a reader stand right beside it.
TEST_F(ScHazardWaits, EarlierModelsAreLeftAlone) {
  start(0xFFFE0300);
  append(kTex, 4096, 4104);
  ScMachineInstr* p = append(kAdd, 0, 0);
  p->flags |= 0x2;
  append(kAdd, 4150, 4096);
  blocks();
  ASSERT_EQ(scMarkHazardWindow(&state, 0), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kTex, 4096, 4104}, {kAdd, 0, 0}, {kAdd, 4150, 4096}}));
}

// Coalescing lets the definition of c write b directly, drops the move and renames the remaining
// reads of c to b. That holds as long as b is neither read nor written between the definition and
// the move, and c is not read once b has a new value. In the second case 4500 can read 4200, since
// nothing has overwritten it by then.
TEST_F(ScGuardPasses, AMoveIntoACompilerRegisterIsCoalescedWithItsSourcesDefinition) {
  // c = 40 (a program temporary), b = 4200 (a compiler register).
  constexpr uint32_t kPlainMove = 0xD003132A;
  constexpr uint32_t kIn = 0x3F2A00;  // input registers, defined on entry
  struct Line {
    // The modifier goes to source 0 and does not show in the rows, so the negated case expects the
    // same move row as a plain one that was kept.
    uint32_t word, result, source, modifier;
  };
  struct Case {
    const char* what;
    std::vector<Line> program;
    std::vector<ScMachineRow> after;
  } cases[] = {
      {"coalesced",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 4200, 40, 0}, {kAdd, 4400, 4200, 0}},
       {{kAdd, 4200, kIn}, {kAdd, 4400, 4200}}},
      {"c read again after the move",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 4200, 40, 0}, {kAdd, 4400, 4200, 0}, {kAdd, 4500, 40, 0}},
       {{kAdd, 4200, kIn}, {kAdd, 4400, 4200}, {kAdd, 4500, 4200}}},
      {"b written between",
       {{kAdd, 40, kIn, 0}, {kAdd, 4200, kIn + 1, 0}, {kPlainMove, 4200, 40, 0}, {kAdd, 4400, 4200, 0}},
       {{kAdd, 40, kIn}, {kAdd, 4200, kIn + 1}, {kPlainMove, 4200, 40}, {kAdd, 4400, 4200}}},
      {"b read between",
       {{kAdd, 4200, kIn + 1, 0}, {kAdd, 40, kIn, 0}, {kAdd, 4700, 4200, 0}, {kPlainMove, 4200, 40, 0},
        {kAdd, 4400, 4200, 0}},
       {{kAdd, 4200, kIn + 1}, {kAdd, 40, kIn}, {kAdd, 4700, 4200}, {kPlainMove, 4200, 40}, {kAdd, 4400, 4200}}},
      {"c read after b is written again",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 4200, 40, 0}, {kAdd, 4400, 4200, 0}, {kAdd, 4200, kIn + 2, 0},
        {kAdd, 4500, 40, 0}},
       {{kAdd, 40, kIn}, {kPlainMove, 4200, 40}, {kAdd, 4400, 4200}, {kAdd, 4200, kIn + 2}, {kAdd, 4500, 40}}},
      {"b and then c written again after the last read",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 4200, 40, 0}, {kAdd, 4400, 4200, 0}, {kAdd, 4200, kIn + 1, 0},
        {kAdd, 40, kIn + 2, 0}},
       {{kAdd, 4200, kIn}, {kAdd, 4400, 4200}, {kAdd, 4200, kIn + 1}, {kAdd, 40, kIn + 2}}},
      {"between two temporaries",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 41, 40, 0}, {kAdd, 4400, 41, 0}},
       {{kAdd, 40, kIn}, {kPlainMove, 41, 40}, {kAdd, 4400, 41}}},
      {"a negated source",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 4200, 40, 1}, {kAdd, 4400, 4200, 0}},
       {{kAdd, 40, kIn}, {kPlainMove, 4200, 40}, {kAdd, 4400, 4200}}},
      {"b never read",
       {{kAdd, 40, kIn, 0}, {kPlainMove, 4200, 40, 0}, {kAdd, 4400, 40, 0}},
       {{kAdd, 40, kIn}, {kPlainMove, 4200, 40}, {kAdd, 4400, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFF0300);
    for (const Line& l : c.program) {
      ScMachineInstr* m = append(l.word, l.result, l.source);
      m->sources[0].modifier = l.modifier;
      m->result.writeMask = 1;
    }
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);  // as the compile has it here
    ASSERT_EQ(scRemoveRedundantMoves(&state), 0);
    EXPECT_EQ(rows(), c.after);
  }
}

// The sample names 40 alone but reads 41 along with it, so its coordinates must stay in
// neighbouring registers. Renaming 40 to 4200 would make it read 4201, which nothing defines.
TEST_F(ScGuardPasses, AValueReadWithItsNeighbourByOneInstructionKeepsItsRegister) {
  // A sample reads 40 and 41 as its coordinates; the move of 40 into 4200
  // stays, and so do the registers the sample reads.
  for (const uint32_t extra : {1u, 0u}) {
    SCOPED_TRACE(extra);
    start(0xFFFF0300);
    ScMachineInstr* d = append(kAdd, 40, 0x3F2A00);
    append(kAdd, 41, 0x3F2A01);
    ScMachineInstr* sample = append(kTex, 4300, 40);
    // With extra 1 the sample covers two registers and both coordinate flags are set; with 0 it
    // reads 40 by itself, and the renaming becomes possible again.
    sample->scalarComponent = extra;
    sample->flags |= (extra ? 0x3u : 0x1u) << 16;  // the coordinates read
    append(0xD003132A, 4200, 40);
    append(kAdd, 4400, 4200);
    for (ScMachineInstr* m : list()) m->result.writeMask = 1;
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    ASSERT_EQ(scRemoveRedundantMoves(&state), 0);
    EXPECT_EQ(d->result.registerCode, extra ? 40u : 4200u);
    // Five instructions went in, so four mean that the move was dropped.
    EXPECT_EQ(list().size(), extra ? 5u : 4u);
    EXPECT_EQ(sample->sources[0].registerCode, extra ? 40u : 4200u);
  }
}

// The definition must be free to write another register. A guarded one may not run: 40 then keeps
// its old value for the move to copy, whereas a redirected write would leave whatever 4200 held.
// The operation numbers test the edges of what is refused, with 0x1F7F refused and 0x1F80
// accepted, and 0x1034 refused and 0x1035 accepted. For the indexed forms flag 0x400000 makes the
// difference: an indexed write stays, an indexed read may be redirected.
TEST_F(ScGuardPasses, OnlyAPlainUnguardedDefinitionTakesTheMovesRegister) {
  struct Case {
    const char* what;
    uint32_t word, flags;
    bool guard, coalesced;
  } cases[] = {
      {"an add", kAdd, 0, false, true},
      {"texture operation 0x1F00", 0x80031F00, 0, false, false},
      {"texture operation 0x1F7F", 0x80031F7F, 0, false, false},
      {"operation 0x1F80", 0x80031F80, 0, false, true},
      {"operation 0x1034", 0x80031034, 0, false, false},
      {"operation 0x1035", 0x80031035, 0, false, true},
      {"guarded", kAdd, 0, true, false},
      {"a group member", kAdd, 0x4, false, false},
      {"an indexed write", 0xC0031000, 0x500000, false, false},
      {"an indexed read", 0xC0031000, 0x100000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFF0300);
    ScMachineInstr* d = append(c.word, 40, 0x3F2A00);
    d->flags |= c.flags;
    // Set directly in slot 3, where the combination pass would have left it, because this test
    // runs the move pass alone.
    if (c.guard) guard(d, 3, 16400, 0);
    append(0xD003132A, 4200, 40);
    append(kAdd, 4400, 4200);
    for (ScMachineInstr* m : list()) m->result.writeMask = 1;
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    ASSERT_EQ(scRemoveRedundantMoves(&state), 0);
    // The two checks belong together: once the definition writes 4200 the move has to be gone, and
    // if it still writes 40 the move has to remain.
    EXPECT_EQ(d->result.registerCode, c.coalesced ? 4200u : 40u);
    EXPECT_EQ(list().size(), c.coalesced ? 2u : 3u);
  }
}

}  // namespace
}  // namespace zticd
