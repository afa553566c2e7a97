// Loop removal and unrolling on machine-instruction lists before the
// blocks are built.
#include "compiler/optimise/sc_loop_unroll.h"

#include <gtest/gtest.h>

#include <array>

#include "compiler/registers/sc_constant_slots.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// Rows hold only the opcode word, the result and the code of source 0, so links, control kinds and
// use counts need their own expectations beside a row comparison.
constexpr uint32_t kJump = 0x83061A00, kAdd = 0x80031000, kMov = 0xD003132A, kLoad = 0x80211F80;
constexpr uint32_t kModel3 = 0xFFFE0300, kModel4 = 0x00010040;
// Bits of option word A. kFull alone lets the pass remove loops and replace short counted ones by
// copies of their body. kPartial alone keeps the loop and repeats the body inside it, even where
// the count is small: 2 x 10 stays a loop with two copies.
constexpr uint32_t kFull = 0x20000, kPartial = 0x10000;
// A scalar code is four times the register plus the component, 4 * 5 + 0 = 20. A vector-form
// program reads the same 20 as register 20, which the geometry case of the loop-constant test
// relies on.
constexpr uint32_t kCountCode = 20;  // constant register 5, component x

// Builds loops by hand as a loop instruction, a body, an end instruction and an exit. Instructions
// are appended in program order, so a test calls loop, body, loopEnd and after in that sequence.
// Every helper that sets linkTarget also raises the target's useCount, and tests that link by hand
// do the same; the later checks read useCount as the number of links that lead to an instruction.
class ScLoopUnroll : public ScMachineListTest {
 protected:
  void begin(uint32_t version, uint32_t optionsA) {
    start(version);
    host.options.optionsA = optionsA;
  }
  // Kind 6 is a loop and kind 8 a repeat. The count is read through source 1, by default from a
  // constant slot (kind 3). Condition code 3 matters: scReadLoopConstant finds no constant for a
  // loop that compares with 5.
  ScMachineInstr* loop(uint32_t kind, uint32_t countCode = kCountCode) {
    ScMachineInstr* L = append(kJump, 0, 0);
    L->controlKind = kind;
    L->conditionCode = 3;
    L->sources[1].kind = 3;
    L->sources[1].registerCode = countCode;
    return L;
  }
  // Each add has its own result and source code, base + i, so a copied, lost or reordered
  // instruction shows up in the rows.
  void body(uint32_t base, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) append(kAdd, base + i, base + i);
  }
  // The end's control kind is the loop's plus one, 7 for a loop and 9 for a repeat. Its link back
  // counts as a use of the loop instruction, so L starts with one use before any other jump leads
  // to it.
  ScMachineInstr* loopEnd(ScMachineInstr* L) {
    ScMachineInstr* q = append(kJump, 0, 0);
    q->controlKind = L->controlKind + 1;
    q->conditionCode = 7;
    q->linkTarget = L;
    ++L->useCount;
    return q;
  }
  // The instruction after the loop, its exit.
  ScMachineInstr* after(ScMachineInstr* L, uint32_t result = 4) {
    // The result code tells exits apart in the rows when a list holds more than one loop.
    ScMachineInstr* E = append(kMov, result, 4096);
    L->linkTarget = E;
    ++E->useCount;
    return E;
  }
  // Defines a whole register in the constant file. A group holds 16 registers of four slots:
  // register 5 fills slots 20 to 23 of group 0, register 20 slots 16 to 19 of group 1. Both the
  // mask bit and the value are needed, as a register without its bits set counts as undefined.
  void constant(uint32_t reg, std::array<uint32_t, 4> values) {
    ScConstantGroup& g = state.constantGroups[reg >> 4];
    for (uint32_t k = 0; k < 4; ++k) {
      g.definedMask |= uint64_t{1} << (4 * (reg & 15) + k);
      g.values[4 * (reg & 15) + k] = values[k];
    }
  }
  // Chain entries store the pool index plus one, so that 0 can mean no loop while pool index 0
  // stays usable.
  static void nest(ScMachineInstr* outer, ScMachineInstr* inner) {
    outer->loopChain[kScLoopFirstInner] = inner->poolIndex + 1;
    inner->loopChain[kScLoopEnclosing] = outer->poolIndex + 1;
  }
  // Sets both directions of the link; a change that drops or inserts a loop has to repair both
  // sides, which the chain tests check.
  static void follow(ScMachineInstr* first, ScMachineInstr* second) {
    first->loopChain[kScLoopNext] = second->poolIndex + 1;
    second->loopChain[kScLoopPrevious] = first->poolIndex + 1;
  }
  // The rows that body() gives for the same base and length, so expected lists can be put together
  // from whole copies.
  static void addRows(std::vector<ScMachineRow>* rows, uint32_t base, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) rows->emplace_back(kAdd, base + i, base + i);
  }
};

// The loop instruction, its end and a plain break or jump all give this same row; tests that must
// tell them apart look at controlKind or linkTarget.
const ScMachineRow kLoopRow{kJump, 0, 0};
const ScMachineRow kExitRow{kMov, 4, 4096};

// Removal has two grounds. Either the count is known and not positive, compared as signed so that
// 0xFFFFFFFE is -2, or the body does nothing beyond stepping the counter or starts with a break.
// The second ground needs no constant. A loop may hold the counter and its step, a repeat the
// counter alone, and each may have one more instruction if that loads the step as a literal.
TEST_F(ScLoopUnroll, LoopsThatRunNoIterationOrHaveAnEmptyBodyAreRemoved) {
  struct Case {
    const char* what;
    uint32_t version, kind, count;  // count: the constant's x, or ~0 for none defined
    bool startsWithBreak;
    uint32_t bodyLength;
    bool literalStep, removed;
  } cases[] = {
      {"repeat of 0", kModel3, 8, 0, false, 4, false, true},
      {"loop of -2", kModel3, 6, 0xFFFFFFFE, false, 4, false, true},
      {"body starts with a break", kModel3, 8, 5, true, 4, false, true},
      {"model 4, body starts with a break", kModel4, 6, ~0u, true, 4, false, true},
      {"loop: counter and step only", kModel3, 6, ~0u, false, 2, false, true},
      {"loop: step loaded as a literal", kModel3, 6, ~0u, false, 3, true, true},
      {"loop: three instructions, no literal", kModel3, 6, ~0u, false, 3, false, false},
      {"repeat: counter only", kModel3, 8, ~0u, false, 1, false, true},
      {"repeat: counter step 1 loaded", kModel3, 8, ~0u, false, 2, true, true},
      {"model 4 keeps a counted loop", kModel4, 6, 0, false, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(c.version, kFull);
    ScMachineInstr* first = append(kAdd, 100, 100);
    ScMachineInstr* L = loop(c.kind);
    // The constant holds count, start and step in x, y and z. With ~0 nothing is defined, so only
    // the shape of the body can lead to removal.
    if (c.count != ~0u) constant(5, {c.count, 0, 1, 0});
    if (c.startsWithBreak) append(kJump, 0, 0)->controlKind = 10;
    // bodyLength counts the whole body, so the break and the extra add of a literal step are taken
    // off first. For length 3 with a literal step, 3 - 0 - 1 = 2 adds are made; the second becomes
    // the load and one more add follows it.
    const uint32_t plain = c.bodyLength - (c.startsWithBreak ? 1 : 0) - (c.literalStep ? 1 : 0);
    body(200, plain);
    if (c.literalStep) {
      // The literal 1 into 300, then the add of the counter reads it.
      ScMachineInstr* load = list().back();
      // Turns the last plain add into the load, which places it directly before the add that reads
      // register code 300.
      load->opcodeWord = kLoad;
      load->result.registerCode = 300;
      load->sources[0].kind = 4;
      load->sources[0].registerCode = 1;
      ScMachineInstr* add = append(kAdd, 201, 201);
      add->sources[1].registerCode = 300;
    }
    ScMachineInstr* q = loopEnd(L);
    ScMachineInstr* E = after(L);
    // A jump from outside the loop must not be left pointing at a removed instruction; the
    // expectations below want it moved to the exit.
    first->linkTarget = L;  // a jump before the loop to it
    ++L->useCount;
    // Taken after the whole list is built, since the kept cases must compare equal to exactly
    // this.
    const std::vector<ScMachineRow> before = rows();
    ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
    if (c.removed) {
      EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kAdd, 100, 100}, kExitRow}));
      EXPECT_EQ(first->linkTarget, E);
      EXPECT_EQ(E->useCount, 2u);  // the exit's own count stays, the jump before the loop adds 1
    } else {
      EXPECT_EQ(rows(), before);
      EXPECT_EQ(q->next, E);
    }
  }
}

// 0xFFFCFFFF sets every bit except 0x10000 and 0x20000, so no other bit of the word may switch the
// pass on. The count of 0 would make this loop removable under kFull.
TEST_F(ScLoopUnroll, WithoutTheOptionBitsNothingChanges) {
  for (const uint32_t optionsA : {0u, 0xFFFCFFFFu}) {
    begin(kModel3, optionsA);
    ScMachineInstr* L = loop(8);
    constant(5, {0, 0, 0, 0});
    body(200, 3);
    loopEnd(L);
    after(L);
    const std::vector<ScMachineRow> before = rows();
    ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
    EXPECT_EQ(rows(), before) << optionsA;
  }
}

// The loop's link to its exit goes away with the loop. With no jump from outside to take over, the
// exit falls from one use to 0. The loop is also the first instruction here, so the function's
// firstMachine has to move to the exit.
TEST_F(ScLoopUnroll, RemovalWithoutAJumpToTheLoopLowersTheExitsCount) {
  begin(kModel3, kFull);
  ScMachineInstr* L = loop(8);
  append(kJump, 0, 0)->controlKind = 10;
  body(200, 2);
  loopEnd(L);
  ScMachineInstr* E = after(L);
  ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{kExitRow}));
  EXPECT_EQ(state.functions[0].firstMachine, E);
  EXPECT_EQ(E->useCount, 0u);
}

// Full unrolling takes at most 3 iterations and at most 128 instructions in total. 3 x 40 = 120
// and 2 x 64 = 128 pass; 3 x 43 = 129 and 2 x 65 = 130 do not, and 4 x 4 = 16 fails on the
// iteration count alone. Only kFull is set, so a refused loop is not repeated inside itself
// instead.
TEST_F(ScLoopUnroll, ShortCountedLoopsBecomeCopiesOfTheirBody) {
  struct Case {
    uint32_t count, bodyLength;
    bool unrolled;
  } cases[] = {{3, 40, true}, {1, 10, true}, {2, 64, true}, {3, 43, false}, {4, 4, false}, {2, 65, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.bodyLength);
    begin(kModel3, kFull);
    ScMachineInstr* first = append(kAdd, 100, 100);
    ScMachineInstr* L = loop(8);
    constant(5, {c.count, 0, 0, 0});
    body(200, c.bodyLength);
    loopEnd(L);
    ScMachineInstr* E = after(L);
    first->linkTarget = L;
    ++L->useCount;
    const std::vector<ScMachineRow> before = rows();
    ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
    if (!c.unrolled) {
      EXPECT_EQ(rows(), before);
      continue;
    }
    std::vector<ScMachineRow> expected{{kAdd, 100, 100}};
    // Neither the loop instruction nor its end may remain: the copies stand directly between the
    // first add and the exit.
    for (uint32_t i = 0; i < c.count; ++i) addRows(&expected, 200, c.bodyLength);
    expected.push_back(kExitRow);
    EXPECT_EQ(rows(), expected);
    // The jump to the loop now leads into the body; the exit lost the loop's link.
    EXPECT_EQ(first->linkTarget, first->next);
    // The link of the jump before the loop moves to the first instruction of the body and must be
    // counted there. The end's link back disappears with the end.
    EXPECT_EQ(first->next->useCount, 1u);
    EXPECT_EQ(E->useCount, 0u);
    for (const ScMachineInstr* m : list()) EXPECT_EQ(m->functionIndex, 0u);
  }
}

// The count of 2 and the body of three instructions are well within the limits, so the flow
// instruction alone decides. Model 3 refuses all three kinds. Model 4 accepts one unconditional
// break and copies it with the body, but refuses a conditional one.
TEST_F(ScLoopUnroll, FlowInTheBodyPreventsUnrolling) {
  struct Case {
    const char* what;
    uint32_t version, kind, optionsA;
    bool unrolledByTwo;
  } cases[] = {
      {"model 3, conditional break", kModel3, 11, kFull | kPartial, false},
      {"model 3, break", kModel3, 10, kFull | kPartial, false},
      {"model 3, call", kModel3, 16, kFull | kPartial, false},
      {"model 4, break", kModel4, 10, kPartial, true},
      {"model 4, conditional break", kModel4, 11, kPartial, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(c.version, c.optionsA);
    ScMachineInstr* L = loop(6);
    constant(5, {2, 0, 1, 0});
    body(200, 1);
    ScMachineInstr* flow = append(kJump, 0, 0);
    flow->controlKind = c.kind;
    if (c.kind == 16) flow->targetBlock = 1;
    body(210, 1);
    loopEnd(L);
    after(L);
    const std::vector<ScMachineRow> before = rows();
    ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
    if (!c.unrolledByTwo) {
      EXPECT_EQ(rows(), before);
      continue;
    }
    EXPECT_EQ(rows(), (std::vector<ScMachineRow>{kLoopRow, {kAdd, 200, 200}, kLoopRow, {kAdd, 210, 210},
                                                 {kAdd, 200, 200}, kLoopRow, {kAdd, 210, 210}, kLoopRow,
                                                 kExitRow}));
    // The list is L, 200, break, 210, 200, break, and so on, so index 5 is the copied break. Its
    // row equals that of any other jump, hence the check of the kind.
    EXPECT_EQ(list()[5]->controlKind, 10u);
  }
}

// Model 4 doubles the body without knowing a count, so the limits apply to the body: not more than
// one break, and two copies within 128 instructions. 65 adds would give 130.
TEST_F(ScLoopUnroll, ModelFourTwoBreaksOrALongBodyStayAsTheyAre) {
  for (const uint32_t variant : {0u, 1u}) {
    begin(kModel4, kPartial);
    ScMachineInstr* L = loop(6);
    if (variant == 0) {
      append(kJump, 0, 0)->controlKind = 10;
      body(200, 1);
      append(kJump, 0, 0)->controlKind = 10;
    } else {
      body(200, 65);
    }
    loopEnd(L);
    after(L);
    const std::vector<ScMachineRow> before = rows();
    ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
    EXPECT_EQ(rows(), before) << variant;
  }
}

// The copies inside the loop are limited to 4, to the iteration count and to 128 instructions; 5 x
// 20 = 100 would fit, yet only 4 copies are made. Iterations that do not fill a round are peeled
// off behind the loop, and the count constant drops by that number. For 10 x 10 that is 4 copies
// inside, 10 mod 4 = 2 peeled and a new count of 10 - 2 = 8.
TEST_F(ScLoopUnroll, PartialUnrollingRepeatsTheBodyAndPeelsTheRemainder) {
  struct Case {
    uint32_t count, bodyLength;
    uint32_t inside, peeled;  // copies of the body in the loop, after it
    int32_t newCount;         // the value of the loop's new count constant, -1 none
  } cases[] = {
      {10, 10, 4, 2, 8},   // F = 4, remainder 2
      {2, 10, 2, 0, -1},   // F = 2, no remainder
      {3, 43, 2, 1, 2},    // too long to unroll fully: F = 2, remainder 1
      {12, 40, 3, 0, -1},  // 4 x 40 > 128: F = 3
      {7, 100, 1, 0, -1},  // 2 x 100 > 128: nothing
      {5, 20, 4, 1, 4},
      {1, 10, 1, 0, -1},   // one iteration: nothing to repeat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.bodyLength);
    begin(kModel3, kPartial);
    ScMachineInstr* L = loop(8);
    constant(5, {c.count, 0, 0, 0});
    body(200, c.bodyLength);
    ScMachineInstr* q = loopEnd(L);
    ScMachineInstr* E = after(L);
    // Asked for before the pass, because the pass occupies this slot when it needs a new count.
    const int32_t freeSlot = scFindFreeConstantSlot(&state);
    ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
    std::vector<ScMachineRow> expected{kLoopRow};
    for (uint32_t i = 0; i < c.inside; ++i) addRows(&expected, 200, c.bodyLength);
    expected.push_back(kLoopRow);
    for (uint32_t i = 0; i < c.peeled; ++i) addRows(&expected, 200, c.bodyLength);
    expected.push_back(kExitRow);
    EXPECT_EQ(rows(), expected);
    // Without a remainder the old count still holds, so the loop keeps its operand and exit, and
    // no constant slot may be used up.
    if (c.newCount < 0) {
      EXPECT_EQ(L->sources[1].registerCode, kCountCode);
      EXPECT_EQ(scFindFreeConstantSlot(&state), freeSlot);
      EXPECT_EQ(L->linkTarget, E);
      continue;
    }
    // The loop reads its new count from the free slot and exits into the peeled copies.
    EXPECT_EQ(L->sources[1].kind, 3u);
    // The original constant is left alone and the loop's operand is redirected. Reading it back
    // through scReadLoopConstant checks that the slot was defined as well as chosen.
    EXPECT_EQ(L->sources[1].registerCode, static_cast<uint32_t>(freeSlot));
    EXPECT_EQ(L->constantPosition, 1u);
    uint32_t values[4] = {};
    ASSERT_EQ(scReadLoopConstant(&state, L, values), 1u);
    EXPECT_EQ(values[0], static_cast<uint32_t>(c.newCount));
    // The slot must now be marked as taken, or a later request would get it again and overwrite
    // the count.
    EXPECT_NE(scFindFreeConstantSlot(&state), freeSlot);
    // Leaving the loop has to run the peeled copies first. The exit is then reached by falling
    // through from the last copy, so it loses the use that the loop's link gave it.
    EXPECT_EQ(L->linkTarget, q->next);
    EXPECT_EQ(q->next->useCount, 1u);
    EXPECT_EQ(E->useCount, 0u);
  }
}

TEST_F(ScLoopUnroll, JumpsToTheLoopEndAndLabelsFollowTheCopies) {
  // Model 4, loop { 200; jump to 202; 201; 202 (label); jump to q }: one copy.
  begin(kModel4, kPartial);
  // The constant for the count is not defined in this test: a model 4 loop is doubled without it.
  ScMachineInstr* L = loop(6);
  body(200, 1);
  ScMachineInstr* skip = append(kJump, 0, 0);
  body(201, 2);
  ScMachineInstr* label = list().back();
  skip->linkTarget = label;
  ++label->useCount;
  ScMachineInstr* q = loopEnd(L);
  after(L);
  ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
  const std::vector<ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 11u);
  // L, 200, skip, 201, 202, 200', skip', 201', 202', q, E
  EXPECT_EQ(m[6]->linkTarget, m[8]);  // the copy's jump leads to the copy of its label
  EXPECT_EQ(m[8]->useCount, 1u);
  EXPECT_EQ(m[2]->linkTarget, label);
  EXPECT_EQ(label->useCount, 1u);
  EXPECT_EQ(m[9], q);
  EXPECT_EQ(q->linkTarget, L);
}

// A jump to the end ends one iteration, so in the original body it must go on with the next copy;
// aiming at q would skip that copy's work. Only the last copy's jump still leads to q. The use
// moves from q to m[3], which leaves one on each.
TEST_F(ScLoopUnroll, AJumpToTheLoopEndInTheBodyLeadsToTheFirstCopy) {
  begin(kModel4, kPartial);
  ScMachineInstr* L = loop(6);
  ScMachineInstr* toEnd = append(kJump, 0, 0);
  body(200, 1);
  ScMachineInstr* q = loopEnd(L);
  toEnd->linkTarget = q;
  ++q->useCount;
  after(L);
  ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
  const std::vector<ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 7u);  // L, jump, 200, jump', 200', q, E
  EXPECT_EQ(toEnd->linkTarget, m[3]);
  EXPECT_EQ(m[3]->linkTarget, q);  // the copy's jump to the end goes where the copies were put: q
  EXPECT_EQ(m[3]->useCount, 1u);
  EXPECT_EQ(q->useCount, 1u);
}

// One pair points forward, a to b, and the other backward, d to c. The copy of a partner may
// therefore not exist yet when an instruction is copied, and both directions must end up inside
// the same copy.
TEST_F(ScLoopUnroll, PairedStructureInstructionsPairWithinEachCopy) {
  // Model 4, loop { case test a -> case test b; b; 200; switch break c; d -> c }: one copy.
  begin(kModel4, kPartial);
  ScMachineInstr* L = loop(6);
  ScMachineInstr* a = append(kJump, 0, 0);
  ScMachineInstr* b = append(kJump, 0, 0);
  body(200, 1);
  ScMachineInstr* c = append(kJump, 0, 0);
  ScMachineInstr* d = append(kJump, 0, 0);
  a->controlKind = b->controlKind = 12;
  c->controlKind = d->controlKind = 14;
  a->partner = b;
  d->partner = c;
  loopEnd(L);
  after(L);
  ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
  const std::vector<ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 13u);  // L, a b 200 c d, a' b' 200' c' d', q, E
  EXPECT_EQ(m[6]->partner, m[7]);
  EXPECT_EQ(m[10]->partner, m[9]);
  EXPECT_EQ(a->partner, b);
  EXPECT_EQ(d->partner, c);
}

// With bit 0x20 of flags2 set on the loop instruction, the copy of the body starts with a copy of
// that instruction too. It must not open a second loop, so it becomes a jump of kind 3 to the end
// and belongs to no loop chain.
TEST_F(ScLoopUnroll, ALoopInstructionInEachCopyBecomesAJumpToTheLoopEnd) {
  begin(kModel4, kPartial);
  ScMachineInstr* L = loop(6);
  L->flags2 |= 0x20;
  body(200, 2);
  ScMachineInstr* q = loopEnd(L);
  after(L);
  ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{kLoopRow, {kAdd, 200, 200}, {kAdd, 201, 201}, kLoopRow,
                                               {kAdd, 200, 200}, {kAdd, 201, 201}, kLoopRow, kExitRow}));
  const ScMachineInstr* copy = list()[3];
  EXPECT_EQ(copy->controlKind, 3u);
  EXPECT_EQ(copy->linkTarget, q);
  EXPECT_EQ(q->useCount, 1u);
  EXPECT_EQ(copy->loopChain[kScLoopNext] | copy->loopChain[kScLoopEnclosing], 0u);
}

// Calls scReplicateLoopBody directly, with a hand-filled ScLoopInfo, to get the form where the
// remaining iterations run in a second loop behind the first. The break and the exit of the first
// loop must then lead into that second loop.
TEST_F(ScLoopUnroll, ARemainderLoopTakesTheExitAndJoinsTheChain) {
  begin(kModel3, kPartial);
  ScMachineInstr* L = loop(8);
  body(200, 2);
  ScMachineInstr* brk = list().back();
  // Only the control kind changes; the opcode stays an add, so the break keeps a row of its own,
  // 201, in the lists below.
  brk->controlKind = 10;
  ScMachineInstr* q = loopEnd(L);
  ScMachineInstr* E = after(L);
  brk->breakTarget = E;
  ScMachineInstr* L2 = loop(8);
  body(300, 1);
  loopEnd(L2);
  after(L2, 5);
  follow(L, L2);
  ScLoopInfo info{};
  info.bodyLength = 2;
  info.loop = L;
  info.end = q;
  ASSERT_EQ(scReplicateLoopBody(&state, &info, 1, 0, 1), 0);
  const std::vector<ScMachineInstr*> m = list();
  ASSERT_GE(m.size(), 9u);
  const std::vector<ScMachineRow> now = rows();
  EXPECT_EQ(std::vector<ScMachineRow>(now.begin(), now.begin() + 8),
            (std::vector<ScMachineRow>{kLoopRow, {kAdd, 200, 200}, {kAdd, 201, 201}, kLoopRow, kLoopRow,
                                       {kAdd, 200, 200}, {kAdd, 201, 201}, kLoopRow}));
  ScMachineInstr* remainder = m[4];
  ScMachineInstr* remainderEnd = m[7];
  EXPECT_EQ(remainder->controlKind, 8u);
  EXPECT_EQ(remainder->flags & 0x2000000, 0x2000000u);
  EXPECT_EQ(remainder->linkTarget, E);
  EXPECT_EQ(remainderEnd->linkTarget, remainder);
  EXPECT_EQ(L->linkTarget, remainder);
  // A break out of the first loop still owes the remaining iterations, so it goes to the remainder
  // loop and not to the exit.
  EXPECT_EQ(brk->breakTarget, remainder);
  EXPECT_EQ(m[6]->breakTarget, E);  // the remainder's break leaves it
  // One use is the first loop's exit link, the other the remainder end's link back. Break targets
  // are not counted, so the break adds nothing.
  EXPECT_EQ(remainder->useCount, 2u);
  EXPECT_EQ(E->useCount, 1u);
  EXPECT_EQ(m[8], E);
  EXPECT_EQ(L->loopChain[kScLoopNext], remainder->poolIndex + 1);
  EXPECT_EQ(remainder->loopChain[kScLoopPrevious], L->poolIndex + 1);
  EXPECT_EQ(remainder->loopChain[kScLoopNext], L2->poolIndex + 1);
  EXPECT_EQ(L2->loopChain[kScLoopPrevious], remainder->poolIndex + 1);
  // Reached as the next loop, the remainder loop is not unrolled again.
  host.options.optionsA = kFull | kPartial;
  constant(5, {2, 0, 0, 0});
  // Count 2 and a body of 2 with both option bits set would otherwise qualify. The flag 0x2000000
  // checked above is what sets this loop apart from an ordinary repeat.
  EXPECT_EQ(scUnrollLoop(&state, remainder), 0);
  EXPECT_EQ(list().size(), m.size());
}

// From each top-level loop the pass goes down through the first inner loops and treats the one it
// ends at. The loop called second would be removable by its one-instruction body, but it is a
// sibling and is left. The outer loop is not taken up again once its inner loop is gone.
TEST_F(ScLoopUnroll, OnlyTheInnermostLoopAlongTheFirstInnerLoopsIsConsidered) {
  // outer { inner { 200 201 } second { 210 } 220 } E; top { 300 301 } E2
  begin(kModel3, kFull);
  constant(5, {2, 0, 0, 0});
  ScMachineInstr* outer = loop(8);
  ScMachineInstr* inner = loop(8);
  body(200, 2);
  loopEnd(inner);
  ScMachineInstr* second = loop(8);  // the inner loop's next loop, with an empty body: not considered
  inner->linkTarget = second;
  ++second->useCount;
  body(210, 1);
  loopEnd(second);
  ScMachineInstr* secondExit = append(kAdd, 220, 220);
  second->linkTarget = secondExit;
  ++secondExit->useCount;
  loopEnd(outer);
  after(outer);
  nest(outer, inner);
  follow(inner, second);
  second->loopChain[kScLoopEnclosing] = outer->poolIndex + 1;
  ScMachineInstr* top = loop(8);  // a second top-level loop
  body(300, 2);
  loopEnd(top);
  after(top, 6);
  follow(outer, top);
  ASSERT_EQ(scRewriteLoopHeaders(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{kLoopRow, {kAdd, 200, 200}, {kAdd, 201, 201}, {kAdd, 200, 200},
                                               {kAdd, 201, 201}, kLoopRow, {kAdd, 210, 210}, kLoopRow,
                                               {kAdd, 220, 220}, kLoopRow, kExitRow, {kAdd, 300, 300},
                                               {kAdd, 301, 301}, {kAdd, 300, 300}, {kAdd, 301, 301},
                                               {kMov, 6, 4096}}));
  // The outer loop's first inner loop is now the second one; the exit of
  // the inner loop was its next loop and keeps its count.
  EXPECT_EQ(outer->loopChain[kScLoopFirstInner], second->poolIndex + 1);
  EXPECT_EQ(second->loopChain[kScLoopPrevious], 0u);
  // One use is its own end's link, the other the link it had as the inner loop's exit.
  EXPECT_EQ(second->useCount, 2u);
}

// A constant operand is looked up directly. A loop of kind 6 may also read a temporary, in which
// case its writer is searched for backwards; a repeat may not. Position 1 spreads one component, 7
// 7 7 7, while position 0 gives the whole register, 7 1 2 3.
TEST_F(ScLoopUnroll, TheLoopConstantIsFoundInTheConstantFileOrBeforeTheLoop) {
  enum Source { kConstantOperand, kMoveBefore, kLiteralBefore, kTooFar, kOtherWriter };
  // Two writes between the five instructions after the move and the loop:
  // none, predicate starts made by branch predication (flag A bit 0,
  // result kind 1), predicate writes of the program's own, or temporaries
  // with flag A bit 0.
  enum Between { kNothing, kPredicationStarts, kOwnPredicates, kFlaggedTemporaries };
  struct Case {
    const char* what;
    uint32_t version, kind, condition;
    Source source;
    uint32_t position;  // the loop's constant-source index
    bool defined;
    uint32_t found;
    std::array<uint32_t, 4> values;
    Between between = kNothing;
  } cases[] = {
      {"repeat, constant operand", kModel3, 8, 3, kConstantOperand, 1, true, 1, {7, 7, 7, 7}},
      {"whole register", kModel3, 8, 3, kConstantOperand, 0, true, 1, {7, 1, 2, 3}},
      {"undefined register", kModel3, 8, 3, kConstantOperand, 1, false, 0, {}},
      {"repeat through a temporary", kModel3, 8, 3, kMoveBefore, 1, true, 0, {}},
      {"loop through a move", kModel3, 6, 3, kMoveBefore, 1, true, 1, {7, 7, 7, 7}},
      {"loop through a literal", kModel3, 6, 3, kLiteralBefore, 1, false, 1, {9, 9, 9, 9}},
      {"move six instructions back", kModel3, 6, 3, kTooFar, 1, true, 0, {}},
      {"another writer", kModel3, 6, 3, kOtherWriter, 1, true, 0, {}},
      {"predication's starts do not count", kModel3, 6, 3, kMoveBefore, 1, true, 1, {7, 7, 7, 7},
       kPredicationStarts},
      {"the program's predicate writes count", kModel3, 6, 3, kMoveBefore, 1, true, 0, {}, kOwnPredicates},
      {"flagged temporaries count", kModel3, 6, 3, kMoveBefore, 1, true, 0, {}, kFlaggedTemporaries},
      {"a jump compare other than 3", kModel3, 8, 5, kConstantOperand, 1, true, 0, {}},
      {"geometry reads the code as the register", 0x00020040, 8, 3, kConstantOperand, 1, true, 1, {0, 0, 6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(c.version, 0);
    // Register 5 holds 7, 1, 2, 3; register 20 (the code read as a register) 0, 0, 6, 6.
    if (c.defined) {
      constant(5, {7, 1, 2, 3});
      constant(20, {0, 0, 6, 6});
    }
    if (c.source != kConstantOperand) {
      ScMachineInstr* w = append(c.source == kLiteralBefore ? kLoad : kMov, 4200, 0);
      w->sources[0].kind = c.source == kLiteralBefore || c.source == kOtherWriter ? 4 : 3;  // an add of a literal
      w->sources[0].registerCode = c.source == kLiteralBefore ? 9 : kCountCode;
      if (c.source == kOtherWriter) w->opcodeWord = kAdd;
      // Five adds between the writer and the loop is the furthest distance that still finds it;
      // the sixth puts it out of reach.
      if (c.source == kTooFar) body(500, 6);
      else body(500, 5);
      // Two further writes push the move out of reach too, unless they are skipped in the
      // distance. That takes both flag A bit 0 and result kind 1; the other two variants each lack
      // one of them.
      for (uint32_t n = 0; n < 2 && c.between != kNothing; ++n) {
        ScMachineInstr* p = append(kLoad, 20480 + n, 0);
        p->sources[0].kind = 4;
        p->result.kind = c.between == kFlaggedTemporaries ? 0 : 1;
        p->flags |= c.between == kOwnPredicates ? 0 : 1;
      }
    }
    ScMachineInstr* L = loop(c.kind, c.source == kConstantOperand ? kCountCode : 4200);
    if (c.source != kConstantOperand) L->sources[1].kind = 0;
    L->conditionCode = c.condition;
    L->constantPosition = c.position;
    uint32_t values[4] = {};
    EXPECT_EQ(scReadLoopConstant(&state, L, values), c.found);
    if (c.found) EXPECT_EQ((std::array<uint32_t, 4>{values[0], values[1], values[2], values[3]}), c.values);
  }
  // A code past the 256 registers of the constant file.
  begin(kModel3, 0);
  // 4 * 256 = 1024 is register 256, one past the last, 255. Its group index would be 16, beyond
  // the groups 0 to 15, so it has to be refused before the lookup.
  ScMachineInstr* L = loop(8, 4 * 256);
  uint32_t values[4] = {};
  EXPECT_EQ(scReadLoopConstant(&state, L, values), 0u);
}

TEST_F(ScLoopUnroll, AFailedTableAllocationFailsThePass) {
  begin(kModel3, kPartial);
  ScMachineInstr* L = loop(8);
  constant(5, {2, 0, 0, 0});
  body(200, 2);
  loopEnd(L);
  after(L);
  // Makes the next allocation request fail, the first one the pass issues. The pass must hand back
  // the out-of-memory code 0x8007000E instead of 0.
  host.failAt = host.requests + 1;
  EXPECT_EQ(scRewriteLoopHeaders(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
}

}  // namespace
}  // namespace zticd
