// Induction variables on machine-instruction lists whose blocks and edges
// are built: which instructions are recorded, and with option word A
// 0x400000 the registers of their own that integer values derived from the
// counter get.
#include "compiler/optimise/sc_induction_variables.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kJump = 0x83061A00, kLoad = 0x80211F80, kMov = 0xD003132A;
constexpr uint32_t kIntAdd = 0x868F0A00, kIntAddImmediate = 0x864B1100, kAdd = 0xC0070800, kMul = 0xD0070801;
constexpr uint32_t kMulLow = 0x92870904, kMad = 0x80070000;
constexpr uint32_t kOn = 0x800008 | 0x400000;
constexpr uint32_t kCounter = 0;             // r0.x
constexpr uint32_t kP = 5, kQ = 6;           // r1.y = r0.x + c1.x, r1.z = r1.y + 5
constexpr uint32_t kSumP = 8, kSumQ = 9;     // r2.x += r1.y, r2.y += r1.z
constexpr uint32_t kSlot = 4;                // constant slot c1.x
constexpr uint32_t kOut = 4143616;
constexpr uint32_t kQ2 = 16384, kP2 = 16388;  // r4096.x and r4097.x: the new registers

// Block 2 clears the counter, block 3 holds the loop's test L alone (the
// back jump lands on it), block 4 the body, the counter's step and the
// back jump X, block 5 the exit.
class ScInductionVariables : public ScMachineListTest {
 protected:
  struct Shape {
    uint32_t stepWord = kIntAddImmediate;
    uint32_t stepSource = kCounter;      // the register the step adds to the counter (immediate 1 when the counter)
    uint32_t pWord = kIntAdd;
    bool secondCounterWrite = false;     // mov r0.x, r2.x in the body
    bool useAfterStep = false;           // r2.x += r1.y after the counter's step
    bool twoEntries = false;             // block 2 may jump past the loop
    bool loop = true;
    uint32_t stepResultModifier = 0, stepShift = 0;
    bool stepGuarded = false;
    bool pReadsSum = false;              // r1.y = r0.x + r2.x (not invariant)
    bool pNegated = false;               // r1.y = r0.x + -c1.x
    bool madZero = false;                // the multiply-add r1.y = 0 x r0.x + c1.x (else 2.0 x r0.x + c1.x)
    bool pZero = false;                  // r1.y = r0.x + literal 0
    bool counterNegated = false;         // r1.y = -r0.x + c1.x
    bool skipP = false;                  // a jump over r1.y: r1.y ends its block, r1.z begins the next
    uint32_t testCondition = 3;          // L: r0.x against c5.x
    bool bodyRemoved = false;            // block 4 carries the removed flag
    bool wideWrite = false;              // mov r0.y, r2.x with a scalar-component count of 1 (r0.y and r0.z)
    bool call = false;                   // a call after r1.z
    uint32_t start = 0;                  // the literal block 2 loads into the counter
    uint32_t stepLiteral = 1;            // the literal the step adds (with stepSource kCounter)
    uint32_t breakCondition = 0;         // a jump out of the loop on r0.x against c5.x before the step (0: none)
    bool load = true;                    // block 2 loads the counter; else L's block is block 2
  };
  struct Program {
    ScMachineInstr *load, *L, *p, *q, *sumP, *sumQ, *step, *X, *exit, *breakc;
  };
  ScMachineInstr* add(uint32_t word, uint32_t result, uint32_t a, uint32_t bKind, uint32_t b) {
    ScMachineInstr* m = append(word, result, a);
    m->sources[1].kind = bKind;
    m->sources[1].registerCode = b;
    if (bKind == 4) m->immediateB = b;
    if (word != kAdd && word != kMul) m->flags |= 0x8;
    return m;
  }
  Program build(const Shape& sh, uint32_t optionsA = kOn, uint32_t optionsB = 0) {
    host.options.optionsA = optionsA;
    host.options.optionsB = optionsB;
    start(0xFFFE0300);
    Program g{};
    if (sh.load) {
      g.load = append(kLoad, kCounter, 0);
      g.load->sources[0].kind = 4;
      g.load->sources[0].registerCode = sh.start;
    }
    ScMachineInstr* skip = nullptr;
    if (sh.twoEntries) {
      skip = append(kJump, 0, 12);
      skip->controlKind = 1;
      skip->conditionCode = 2;
    }
    if (sh.loop) {
      g.L = append(kJump, 0, kCounter);
      g.L->controlKind = 8;
      g.L->conditionCode = sh.testCondition;
      g.L->sources[1].kind = 3;
      g.L->sources[1].registerCode = 20;
    }
    ScMachineInstr* skipP = nullptr;
    if (sh.skipP) {
      skipP = append(kJump, 0, 12);
      skipP->controlKind = 1;
      skipP->conditionCode = 2;
    }
    if (sh.pWord == kMad) {
      g.p = append(kMad, kP, sh.madZero ? 0 : 0x40000000);
      g.p->sources[0].kind = 4;
      g.p->sources[1].registerCode = kCounter;
      g.p->sources[2].kind = 3;
      g.p->sources[2].registerCode = kSlot;
    } else {
      g.p = add(sh.pWord, kP, kCounter, sh.pZero ? 4 : sh.pReadsSum ? 0 : 3, sh.pZero ? 0 : sh.pReadsSum ? kSumP : kSlot);
    }
    g.p->sources[1].modifier = sh.pNegated ? 1 : 0;
    g.p->sources[0].modifier = sh.counterNegated ? 1 : 0;
    g.q = add(kIntAddImmediate, kQ, kP, 4, 5);
    if (skipP) {
      skipP->linkTarget = g.q;
      ++g.q->useCount;
    }
    if (sh.secondCounterWrite) append(kMov, kCounter, kSumP);
    if (sh.wideWrite) append(kMov, kCounter + 1, kSumP)->scalarComponent = 1;
    if (sh.call) {
      ScMachineInstr* call = append(0x83061B00, 0, 0);
      call->controlKind = 16;
      call->targetBlock = 0;  // the function itself: the edge needs a callee
    }
    if (!sh.useAfterStep) g.sumP = add(kIntAdd, kSumP, kSumP, 0, kP);
    g.sumQ = add(kIntAdd, kSumQ, kSumQ, 0, kQ);
    if (sh.breakCondition) {
      g.breakc = append(kJump, 0, kCounter);
      g.breakc->controlKind = 1;
      g.breakc->conditionCode = sh.breakCondition;
      g.breakc->sources[1].kind = 3;
      g.breakc->sources[1].registerCode = 20;
    }
    g.step = sh.stepSource == kCounter ? add(sh.stepWord, kCounter, kCounter, 4, sh.stepLiteral)
                                       : add(sh.stepWord, kCounter, kCounter, 0, sh.stepSource);
    g.step->result.modifier = sh.stepResultModifier;
    g.step->result.shiftScale = sh.stepShift;
    if (sh.stepGuarded) g.step->predicates[3].flags = 1;
    if (sh.useAfterStep) g.sumP = add(kIntAdd, kSumP, kSumP, 0, kP);
    if (sh.loop) {
      g.X = append(kJump, 0, 0);
      g.X->controlKind = 9;
      g.X->conditionCode = 7;
      g.X->linkTarget = g.L;
      ++g.L->useCount;
    }
    g.exit = append(kMov, kOut, kSumP);
    if (g.L) {
      g.L->linkTarget = g.exit;
      ++g.exit->useCount;
    }
    if (skip) {
      skip->linkTarget = g.exit;
      ++g.exit->useCount;
    }
    if (g.breakc) {
      g.breakc->linkTarget = g.exit;
      ++g.exit->useCount;
    }
    blocks();
    EXPECT_EQ(scBuildBlockGraph(&state, 0), 0);
    if (sh.bodyRemoved) block(4).flags |= 0x8;
    return g;
  }
  uint32_t marks() const {
    uint32_t bits = 0, i = 0;
    for (const ScMachineInstr* m : list()) bits |= (m->flags2 >> 3 & 1) << i++;
    return bits;
  }
};

// The rows of the program as built (word, result, source 0).
const std::vector<ScMachineRow> kUntouched = {{kLoad, kCounter, 0},           {kJump, 0, kCounter},
                                              {kIntAdd, kP, kCounter},         {kIntAddImmediate, kQ, kP},
                                              {kIntAdd, kSumP, kSumP},         {kIntAdd, kSumQ, kSumQ},
                                              {kIntAddImmediate, kCounter, kCounter}, {kJump, 0, 0},
                                              {kMov, kOut, kSumP}};

TEST_F(ScInductionVariables, ValuesOfTheCounterPlusInvariantsGetRegistersSteppedWithIt) {
  const Program g = build({});
  ASSERT_EQ(rows(), kUntouched);
  ASSERT_EQ(block(3).lastMachineInstr, g.L);
  ASSERT_EQ(block(4).loopHeader, 3);
  EXPECT_EQ(scReduceInductionVariables(&state), 0);
  // r1.z's register (r4096.x, the first temporary handed out) is made
  // first, records being taken from the last down; then r1.y's (r4097.x).
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kLoad, kCounter, 0},
                                               {kIntAdd, kQ2, kCounter},
                                               {kIntAddImmediate, kQ2, kQ2},
                                               {kIntAdd, kP2, kCounter},
                                               {kJump, 0, kCounter},
                                               {kIntAdd, kP, kCounter},
                                               {kIntAddImmediate, kQ, kP2},
                                               {kIntAdd, kSumP, kSumP},
                                               {kIntAdd, kSumQ, kSumQ},
                                               {kIntAddImmediate, kCounter, kCounter},
                                               {kIntAddImmediate, kP2, kP2},
                                               {kIntAddImmediate, kQ2, kQ2},
                                               {kJump, 0, 0},
                                               {kMov, kOut, kSumP}}));
  const std::vector<ScMachineInstr*> l = list();
  // The first values before the loop: c1.x added, then 5; the steps add 1.
  for (const uint32_t i : {1u, 3u}) {
    EXPECT_EQ(l[i]->sources[1].kind, 3u) << i;
    EXPECT_EQ(l[i]->sources[1].registerCode, kSlot) << i;
  }
  EXPECT_EQ(l[2]->sources[1].kind, 4u);
  EXPECT_EQ(l[2]->immediateB, 5u);
  EXPECT_EQ(l[10]->immediateB, 1u);
  EXPECT_EQ(l[11]->immediateB, 1u);
  for (const uint32_t i : {1u, 2u, 3u, 10u, 11u}) EXPECT_EQ(l[i]->flags & 0x8, 0x8u) << i;
  // The sums read the new registers.
  EXPECT_EQ(g.sumP->sources[1].registerCode, kP2);
  EXPECT_EQ(g.sumQ->sources[1].registerCode, kQ2);
  // The code before the loop stays in block 2, the steps in block 4.
  EXPECT_EQ(block(2).lastMachineInstr, l[3]);
  EXPECT_EQ(block(3).firstMachineInstr, g.L);
  EXPECT_EQ(block(4).lastMachineInstr, g.X);
  EXPECT_EQ(g.L->useCount, 1u);
  // Marked: the counter's step, r1.y and r1.z.
  EXPECT_EQ(g.step->flags2 & 0x8, 0x8u);
  EXPECT_EQ(g.p->flags2 & 0x8, 0x8u);
  EXPECT_EQ(g.q->flags2 & 0x8, 0x8u);
}

TEST_F(ScInductionVariables, WhatIsNotAVariableOrNotMaterialisedStaysAsItIs) {
  struct Case {
    const char* what;
    Shape shape;
    uint32_t optionsA;
    uint32_t marks;  // bit i: instruction i has flag B 0x8
  } cases[] = {
      {"without option A 0x8", {}, 0xC00000, 0},
      {"without option A 0x400000: recorded only", {}, 0x800008, 0x4C},
      {"a second write of the counter in the loop", {.secondCounterWrite = true}, kOn, 0},
      {"a write of more components of the counter's register", {.wideWrite = true}, kOn, 0},
      {"a step by a register the loop writes", {.stepSource = kSumP}, kOn, 0},
      {"a floating counter is recorded, not materialised", {.stepWord = kAdd}, kOn, 0x40},
      {"a saturating step", {.stepResultModifier = 1}, kOn, 0},
      {"a step with a result shift", {.stepShift = 1}, kOn, 0},
      {"a guarded step", {.stepGuarded = true}, kOn, 0},
      {"no loop", {.loop = false}, kOn, 0},
      {"a removed block is not looked at", {.bodyRemoved = true}, kOn, 0},
      {"a loop that calls a subroutine", {.call = true}, kOn, 0},
      {"a value of the counter and a register the loop writes", {.pReadsSum = true}, kOn, 0x40},
      {"a 16-bit multiply of the counter", {.pWord = kMulLow}, kOn, 0x40},
      {"a loop entered from two places", {.twoEntries = true}, kOn, 0x98},
      {"a floating sum of the counter and an invariant is recorded", {.stepWord = kAdd, .pWord = kAdd}, kOn, 0x44},
      {"a floating product", {.stepWord = kAdd, .pWord = kMul}, kOn, 0x44},
      {"a floating multiply-add of the counter", {.stepWord = kAdd, .pWord = kMad}, kOn, 0x44},
      {"a multiply-add by a known zero", {.stepWord = kAdd, .pWord = kMad, .madZero = true}, kOn, 0x40},
      {"a multiply-add of the negated counter", {.stepWord = kAdd, .pWord = kMad, .pNegated = true}, kOn, 0x44},
      {"a sum with a known zero", {.pZero = true}, kOn, 0x40},
      {"a value that ends its block has no reads there to take", {.skipP = true}, kOn, 0x88},
      {"an integer sum of the negated counter", {.counterNegated = true}, kOn, 0x40},
      // L, r1.y, r1.z, the sums, the step: recorded, with no block before
      // the loop to set registers in.
      {"a loop headed by the first code block", {.load = false}, kOn, 0x26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.shape, c.optionsA);
    const std::vector<ScMachineRow> before = rows();
    EXPECT_EQ(scReduceInductionVariables(&state), 0);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(marks(), c.marks);
  }
}

TEST_F(ScInductionVariables, OnlyReadsBeforeTheCounterStepsTakeTheNewRegister) {
  const Program g = build({.useAfterStep = true});
  EXPECT_EQ(scReduceInductionVariables(&state), 0);
  // r1.z still gets its register; r1.y's one read after the step keeps r1.y,
  // so r1.y's reads before it (r1.z's definition) take a register of their
  // own.
  EXPECT_EQ(g.sumQ->sources[1].registerCode, kQ2);
  EXPECT_EQ(g.sumP->sources[1].registerCode, kP);
  EXPECT_EQ(g.q->sources[0].registerCode, kP2);
}

TEST_F(ScInductionVariables, ANegatedInvariantIsAddedAsItIsRead) {
  const Program g = build({.pNegated = true});
  EXPECT_EQ(scReduceInductionVariables(&state), 0);
  const std::vector<ScMachineInstr*> l = list();
  ASSERT_EQ(l[3]->result.registerCode, kP2);
  EXPECT_EQ(l[3]->sources[1].registerCode, kSlot);
  EXPECT_EQ(l[3]->sources[1].modifier, 1u);
  EXPECT_EQ(g.sumP->sources[1].registerCode, kP2);
}

// With option word B 0x1000 the loop's test of r0.x against c5.x, when it
// asks for equality or inequality, tests r1.y's new register against
// c5.x + c1.x, computed before the loop; an ordered test keeps r0.x while
// c5.x and c1.x hold no known values.
TEST_F(ScInductionVariables, AnEqualityTestOfTheCounterTestsTheNewRegister) {
  constexpr uint32_t kBound = 16392, kCountSlot = 20;  // r4098.x; c5.x
  struct Case {
    uint32_t condition;
    bool replaced;
  } cases[] = {{2, true}, {5, true}, {3, false}, {4, false}, {1, false}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const Program g = build({.testCondition = c.condition}, kOn, 0x1000);
    EXPECT_EQ(scReduceInductionVariables(&state), 0);
    const std::vector<ScMachineRow> all = rows();
    const std::vector<ScMachineRow> head(all.begin(), all.begin() + (c.replaced ? 7 : 5));
    if (!c.replaced) {
      EXPECT_EQ(head, (std::vector<ScMachineRow>{{kLoad, kCounter, 0}, {kIntAdd, kQ2, kCounter},
                                                 {kIntAddImmediate, kQ2, kQ2}, {kIntAdd, kP2, kCounter},
                                                 {kJump, 0, kCounter}}));
      EXPECT_EQ(g.L->sources[1].kind, 3u);
      EXPECT_EQ(g.L->sources[1].registerCode, kCountSlot);
      continue;
    }
    EXPECT_EQ(head, (std::vector<ScMachineRow>{{kLoad, kCounter, 0}, {kIntAdd, kQ2, kCounter},
                                               {kIntAddImmediate, kQ2, kQ2}, {kIntAdd, kP2, kCounter},
                                               {kMov, kBound, kCountSlot}, {kIntAdd, kBound, kBound},
                                               {kJump, 0, kP2}}));
    const std::vector<ScMachineInstr*> l = list();
    EXPECT_EQ(l[4]->sources[0].kind, 3u);
    EXPECT_EQ(l[5]->sources[1].kind, 3u);
    EXPECT_EQ(l[5]->sources[1].registerCode, kSlot);
    EXPECT_EQ(g.L->sources[0].kind, 0u);
    EXPECT_EQ(g.L->sources[1].kind, 0u);
    EXPECT_EQ(g.L->sources[1].registerCode, kBound);
    EXPECT_EQ(g.L->conditionCode, c.condition);
  }
  // Without B 0x1000 the test stays.
  const Program g = build({.testCondition = 2}, kOn, 0);
  EXPECT_EQ(scReduceInductionVariables(&state), 0);
  EXPECT_EQ(g.L->sources[0].registerCode, kCounter);
  EXPECT_EQ(g.L->sources[1].registerCode, kCountSlot);
}

// An ordered test of r0.x against c5.x (n) is replaced only where the
// counter, loaded with a known start and stepped by a known literal
// towards n, sees values whose sums with c1.x (k) all wrap alike: r1.y's
// register against n + k then answers as r0.x against n. L jumps out of the
// loop when its condition holds.
TEST_F(ScInductionVariables, AnOrderedTestOfTheCounterIsReplacedWhereNoSumWrapsApart) {
  constexpr uint32_t kBound = 16392, kCountSlot = 20;  // r4098.x; c5.x
  constexpr uint32_t kUnknown = 0xFFFFFFFF;            // the slot holds no known value
  struct Case {
    const char* what;
    uint32_t condition;
    uint32_t n, k, start, step;
    bool boundFirst;  // L reads c5.x as source 0 and r0.x as source 1
    bool replaced;
  } cases[] = {
      {"leaves at >= n going up", 3, 10, 5, 0, 1, false, true},
      {"leaves at > n going up", 1, 10, 5, 0, 1, false, true},
      {"leaves at < n going up: no last value", 4, 10, 5, 0, 1, false, false},
      {"leaves at <= n going up: no last value", 6, 10, 5, 0, 1, false, false},
      {"leaves at < n going down", 4, 0xFFFFFFF6, 5, 0, 0xFFFFFFFF, false, true},
      {"leaves at <= n going down", 6, 0xFFFFFFF6, 5, 0, 0xFFFFFFFF, false, true},
      {"leaves at >= n going down: no last value", 3, 0xFFFFFFF6, 5, 0, 0xFFFFFFFF, false, false},
      {"the last value 11 plus k reaches 0x7FFFFFFF", 3, 10, 0x7FFFFFF4, 0, 1, false, true},
      {"the last value 11 plus k wraps, the start does not", 3, 10, 0x7FFFFFF5, 0, 1, false, false},
      {"after > 10 the last value is 11 too", 1, 10, 0x7FFFFFF5, 0, 1, false, false},
      {"the start -5 plus k reaches 0x80000000", 3, 10, 0x80000005, 0xFFFFFFFB, 1, false, true},
      {"the start -5 plus k wraps, the last value does not", 3, 10, 0x80000004, 0xFFFFFFFB, 1, false, false},
      {"every sum wraps alike", 3, 0x40, 0x7FFFFFF0, 0x20, 1, false, true},
      {"a start past n is the one value seen", 3, 10, 0x7FFFFFF0, 0x0F, 1, false, true},
      {"a start past n that wraps alone", 3, 10, 0x7FFFFFF0, 0x10, 1, false, false},
      {"n + step past the largest value", 3, 0x7FFFFFFF, 5, 0, 1, false, false},
      {"the counter wraps past the largest value, k = -5", 1, 0x7FFFFFFF, 0xFFFFFFFB, 0, 1, false, false},
      {"the counter wraps past the smallest value", 4, 0x80000000, 5, 0, 0xFFFFFFFF, false, false},
      {"c5.x <= r0.x leaves as r0.x >= c5.x", 6, 10, 5, 0, 1, true, true},
      {"c5.x >= r0.x leaves at r0.x <= c5.x going up", 3, 10, 5, 0, 1, true, false},
      {"k not known", 3, 10, kUnknown, 0, 1, false, false},
      {"n not known", 3, kUnknown, 5, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Program g = build({.testCondition = c.condition, .start = c.start, .stepLiteral = c.step}, kOn, 0x1000);
    // The step's shift field is 0: it adds its literal as it is.
    g.step->immediateB = 0;
    for (const auto& [slot, value] : {std::pair{kCountSlot, c.n}, std::pair{kSlot, c.k}}) {
      if (value == kUnknown) continue;
      state.constantGroups[0].definedMask |= uint64_t{1} << slot;
      state.constantGroups[0].values[slot] = value;
    }
    if (c.boundFirst) std::swap(g.L->sources[0], g.L->sources[1]);
    EXPECT_EQ(scReduceInductionVariables(&state), 0);
    const std::vector<ScMachineRow> all = rows();
    if (!c.replaced) {
      EXPECT_EQ(all[4], (ScMachineRow{kJump, 0, c.boundFirst ? kCountSlot : kCounter}));
      EXPECT_EQ(g.L->sources[c.boundFirst ? 1 : 0].registerCode, kCounter);
      EXPECT_EQ(g.L->sources[c.boundFirst ? 0 : 1].kind, 3u);
      EXPECT_EQ(g.L->sources[c.boundFirst ? 0 : 1].registerCode, kCountSlot);
      continue;
    }
    const std::vector<ScMachineRow> head(all.begin() + 4, all.begin() + 7);
    EXPECT_EQ(head, (std::vector<ScMachineRow>{{kMov, kBound, kCountSlot}, {kIntAdd, kBound, kBound},
                                               {kJump, 0, c.boundFirst ? kBound : kP2}}));
    EXPECT_EQ(g.L->sources[c.boundFirst ? 1 : 0].registerCode, kP2);
    EXPECT_EQ(g.L->sources[c.boundFirst ? 0 : 1].registerCode, kBound);
    EXPECT_EQ(g.L->conditionCode, c.condition);
  }
  // A test past the loop's header (a jump out when r0.x >= c5.x) may be
  // passed over in an iteration: it keeps r0.x; L's test is replaced.
  const Program g = build({.testCondition = 3, .breakCondition = 3}, kOn, 0x1000);
  ASSERT_EQ(block(4).lastMachineInstr, g.breakc);
  ASSERT_EQ(block(4).successors[1], 6);
  ASSERT_EQ(block(5).loopHeader, 3);
  g.step->immediateB = 0;
  state.constantGroups[0].definedMask |= uint64_t{1} << kCountSlot | uint64_t{1} << kSlot;
  state.constantGroups[0].values[kCountSlot] = 10;
  state.constantGroups[0].values[kSlot] = 5;
  EXPECT_EQ(scReduceInductionVariables(&state), 0);
  EXPECT_EQ(g.L->sources[0].registerCode, kP2);
  EXPECT_EQ(g.breakc->sources[0].registerCode, kCounter);
  EXPECT_EQ(g.breakc->sources[1].kind, 3u);
  EXPECT_EQ(g.breakc->sources[1].registerCode, kCountSlot);
}

TEST_F(ScInductionVariables, ATableThatCannotBeHadEndsThePass) {
  build({});
  const std::vector<ScMachineRow> before = rows();
  host.failAt = host.requests + 1;
  EXPECT_EQ(scReduceInductionVariables(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  EXPECT_EQ(rows(), before);
}

}  // namespace
}  // namespace zticd
