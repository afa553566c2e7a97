// Branch predication over machine-instruction lists built into blocks by
// the block builder: an if/else becomes one compare into the then-class
// predicate with both arms guarded (the else arm by the negated predicate)
// and merged into one block; a break in a loop clears the loop's break
// predicate, which starts set before the loop and which the loop end
// (0x81021C00) repeats on; the main program's last return becomes the end
// word; a branch that controls nothing goes.
#include "compiler/optimise/sc_branch_predication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_control_dependence.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A;
constexpr uint32_t kBranch = 0x83061A00;
constexpr uint32_t kFloatBranch = 0x81061800;
constexpr uint32_t kReturn = 0x8100102D;

class ScBranchPredicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
    std::memset(&fn, 0, sizeof fn);
    void* memory = nullptr;
    ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
    std::memset(memory, 0, 64 * sizeof(ScBlock));
    fn.blocks = static_cast<ScBlock*>(memory);
    fn.blockCapacity = 64;
    fn.callersHead = fn.calleesHead = -1;
    fn.label = 0xFFFFFFFFu;
    state.functions = &fn;
    state.functionCount = 1;
  }
  void TearDown() override {
    void* memory = fn.blocks;
    scFreeMemory(&memory, &host.options);
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  struct Op {
    uint32_t word, kind, condition, result;
  };
  std::vector<ScMachineInstr*> machine(const std::vector<Op>& ops) {
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = nullptr;
    for (const Op& o : ops) {
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->opcodeWord = o.word;
      cursor->controlKind = o.kind;
      cursor->conditionCode = o.condition;
      cursor->result.registerCode = o.result;
      cursor->sources[0].registerCode = 0x100;
      cursor->sources[1].registerCode = 0x104;
      cursor->functionIndex = 0;
      cursor->blockIndex = 2;
      out.push_back(cursor);
    }
    fn.firstMachine = out.front();
    fn.lastMachine = out.back();
    return out;
  }
  static void jump(ScMachineInstr* from, ScMachineInstr* to) {
    from->linkTarget = to;
    ++to->useCount;
  }
  void predicate() {
    ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    ASSERT_EQ(scConvertBranchesToPredicates(&state), 0);
  }
  // The function's instructions in list order.
  std::vector<ScMachineInstr*> list() const {
    std::vector<ScMachineInstr*> out;
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) out.push_back(m);
    return out;
  }
  // One instruction of the rewritten list: its word, result register,
  // condition, third guard slot (0: none, never negated here) and whether
  // the rewrite made it (flag word A bit 0).
  struct Want {
    uint32_t word, result, condition, guard, madeHere;
  };
  void expectList(const Want* want, size_t count) const {
    const auto out = list();
    ASSERT_EQ(out.size(), count);
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      const ScMachineInstr* x = out[i];
      EXPECT_EQ(x->opcodeWord, want[i].word);
      EXPECT_EQ(x->result.registerCode, want[i].result);
      EXPECT_EQ(x->conditionCode, want[i].condition);
      EXPECT_EQ(x->predicates[2].flags & 1, want[i].guard ? 1u : 0u);
      if (want[i].guard) {
        EXPECT_EQ(x->predicates[2].value, want[i].guard);
        EXPECT_EQ(x->predicates[2].negate, 0u);
      }
      EXPECT_EQ(x->flags & 1, want[i].madeHere);
    }
  }
  ScTestHost host;
  ScCompileState state{};
  ScFunction fn;
};

TEST_F(ScBranchPredicationTest, AnIfElseBecomesOneCompareAndTwoGuardedArmsInOneBlock) {
  // 0 mov, 1 if r0 == r1 (jump to 4), 2 mov, 3 else (jump to 5), 4 mov, 5 mov, 6 return.
  for (const uint32_t word : {kBranch, kFloatBranch}) {
    SCOPED_TRACE(word);
    auto m = machine({{kMov, 0, 7, 1},
                      {word, kScKindIf, 2, 0},
                      {kMov, 0, 7, 2},
                      {kBranch, kScKindElse, 7, 0},
                      {kMov, 0, 7, 3},
                      {kMov, 0, 7, 4},
                      {kReturn, kScKindReturn, 7, 0}});
    jump(m[1], m[4]);
    jump(m[3], m[5]);
    predicate();
    const auto out = list();
    ASSERT_EQ(out.size(), 6u);  // the else jump is gone
    // The branch is reused as the compare into predicate 0 (register
    // 20480), with the opposite condition: the then-arm runs when the jump
    // over it is not taken.
    EXPECT_EQ(out[1], m[1]);
    EXPECT_EQ(m[1]->opcodeWord, word == kBranch ? 0x82870920u : 0xC0070818u);
    EXPECT_EQ(m[1]->conditionCode, 5u);
    EXPECT_EQ(m[1]->result.kind, 1u);
    EXPECT_EQ(m[1]->result.registerCode, 20480u);
    EXPECT_EQ(m[1]->linkTarget, nullptr);
    EXPECT_EQ(m[1]->controlKind, 0u);
    EXPECT_EQ(m[1]->sources[0].registerCode, 0x100u);
    EXPECT_EQ(m[1]->sources[1].registerCode, 0x104u);
    // The then-arm under p0, the else-arm under !p0, the code around both
    // unguarded.
    EXPECT_EQ(m[2]->predicates[2].flags & 1, 1u);
    EXPECT_EQ(m[2]->predicates[2].value, 20480u);
    EXPECT_EQ(m[2]->predicates[2].negate, 0u);
    EXPECT_EQ(m[4]->predicates[2].flags & 1, 1u);
    EXPECT_EQ(m[4]->predicates[2].value, 20480u);
    EXPECT_EQ(m[4]->predicates[2].negate, 1u);
    for (ScMachineInstr* x : {m[0], m[5]}) EXPECT_EQ(x->predicates[2].flags & 1, 0u);
    // The main program's last return is the end word.
    EXPECT_EQ(m[6]->opcodeWord, 0x80201F90u);
    EXPECT_EQ(m[6]->controlKind, 21u);
    EXPECT_EQ(m[6]->sources[0].kind, 4u);
    // One block holds everything.
    for (ScMachineInstr* x : out) EXPECT_EQ(x->blockIndex, 2u);
    EXPECT_EQ(fn.blocks[2].firstMachineInstr, m[0]);
    EXPECT_EQ(fn.blocks[2].lastMachineInstr, m[6]);
    EXPECT_EQ(fn.blocks[2].successors[0], 1);
    EXPECT_EQ(fn.blocks[2].successors[1], -1);
    for (uint32_t b = 3; b < 7; ++b) EXPECT_EQ(fn.blocks[b].flags & kScBlockValid, 0u) << b;
    TearDown();
    SetUp();
  }
}

// The same if/else: the compare's predicate names no component in the
// scalar form and all four in the vector form.
TEST_F(ScBranchPredicationTest, APredicateWriteNamesEveryComponentInTheVectorForm) {
  for (const uint32_t vector : {0u, 1u}) {
    SCOPED_TRACE(vector);
    auto m = machine({{kMov, 0, 7, 1},
                      {kBranch, kScKindIf, 2, 0},
                      {kMov, 0, 7, 2},
                      {kBranch, kScKindElse, 7, 0},
                      {kMov, 0, 7, 3},
                      {kMov, 0, 7, 4},
                      {kReturn, kScKindReturn, 7, 0}});
    jump(m[1], m[4]);
    jump(m[3], m[5]);
    if (vector) state.modeFlags |= kScModeVector;
    predicate();
    EXPECT_EQ(m[1]->result.registerCode, 20480u);
    EXPECT_EQ(m[1]->result.writeMask, vector ? 15u : 0u);
    TearDown();
    SetUp();
  }
}

// A jump of a kind that outlives the rewrite (two-way branches 18 and 19,
// and 20) still counts as a jump to the instruction it targets, the first
// of its block: 0 mov, 1 jump (kind k, to 3), 2 mov, 3 mov, 4 return.
TEST_F(ScBranchPredicationTest, AJumpThatOutlivesTheRewriteKeepsItsTargetsCount) {
  for (const uint32_t kind : {18u, 19u, 20u}) {
    SCOPED_TRACE(kind);
    auto m = machine({{kMov, 0, 7, 1},
                      {kBranch, kind, 2, 0},
                      {kMov, 0, 7, 2},
                      {kMov, 0, 7, 3},
                      {kReturn, kScKindReturn, 7, 0}});
    jump(m[1], m[3]);
    predicate();
    EXPECT_EQ(m[1]->linkTarget, m[3]);
    EXPECT_EQ(m[3]->useCount, 1u);
    TearDown();
    SetUp();
  }
}

TEST_F(ScBranchPredicationTest, ABreakClearsTheLoopsBreakPredicateAndTheLoopEndRepeatsOnIt) {
  // 0 rep test (leaves to 6), 1 mov, 2 breakc r0 == r1 (jumps over the
  // break to 4), 3 break (to 6), 4 mov, 5 end rep (back to 0), 6 mov,
  // 7 return.
  auto m = machine({{kBranch, kScKindRep, 4, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindIfCompare, 2, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kMov, 0, 7, 3},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 4},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[6]);
  jump(m[2], m[4]);
  jump(m[3], m[6]);
  jump(m[5], m[0]);
  m[2]->constantPosition = 0;  // the breakc compares a constant in source 0
  predicate();
  const auto out = list();
  // Predicates: 20480 the class of the loop's code after the breakc (the
  // loop goes on), 20481 the break's block, 20482 the loop's break
  // predicate, which the loop's other code inherits.
  struct Want {
    uint32_t word, kind, condition, result;
    uint32_t guard, negate;  // third guard slot (0: none)
  } want[] = {
      {0x80211F80, 0, 7, 20480, 0, 0},      // the header's class starts set
      {0x8003102F, 0, 7, 20482, 0, 0},      // the break predicate starts as the header's class, unguarded
      {kBranch, kScKindRep, 4, 0, 0, 0},    // the rep test stays
      {kMov, 0, 7, 1, 20482, 0},
      {0x80211F80, 0, 7, 20481, 0, 0},      // the break's class starts clear
      {0x80211F80, 0, 7, 20481, 0, 0},      // and is cleared at its write, which runs under 20482
      {0x82870920, 0, 5, 20481, 20482, 0},  // the breakc: the break runs when its jump is not taken
      {0x80211F80, 0, 7, 20480, 0, 0},      // so is the header's class
      {0x82870920, 0, 2, 20480, 20482, 0},  // and the rest when it is
      {0x80211F80, 0, 7, 20482, 20481, 0},  // the break clears the break predicate
      {kMov, 0, 7, 3, 20480, 0},
      {0x81021C00, 19, 7, 0, 0, 0},         // the loop end repeats on the break predicate
      {kMov, 0, 7, 4, 0, 0},
      {0x80201F90, 21, 7, 0, 0, 0},
  };
  ASSERT_EQ(out.size(), sizeof want / sizeof want[0]);
  for (uint32_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    const ScMachineInstr* x = out[i];
    EXPECT_EQ(x->opcodeWord, want[i].word);
    EXPECT_EQ(x->controlKind, want[i].kind);
    EXPECT_EQ(x->conditionCode, want[i].condition);
    EXPECT_EQ(x->result.registerCode, want[i].result);
    EXPECT_EQ(x->predicates[2].flags & 1, want[i].guard ? 1u : 0u);
    if (want[i].guard) {
      EXPECT_EQ(x->predicates[2].value, want[i].guard);
      EXPECT_EQ(x->predicates[2].negate, want[i].negate);
    }
  }
  EXPECT_EQ(out[11]->sources[0].kind, 1u);
  EXPECT_EQ(out[11]->sources[0].registerCode, 20482u);
  EXPECT_EQ(out[11]->linkTarget, out[2]);  // back to the rep test, after the starts
  EXPECT_EQ(out[0]->sources[0].kind, 4u);
  EXPECT_EQ(out[0]->sources[0].registerCode, 1u);
  for (const uint32_t i : {5u, 7u, 9u}) EXPECT_EQ(out[i]->sources[0].registerCode, 0u) << i;
  for (const uint32_t i : {5u, 7u}) EXPECT_EQ(out[i]->flags & 1, 1u) << i;  // unguarded
  EXPECT_EQ(out[1]->sources[0].registerCode, 20480u);
  // Both compares the breakc became select source 0's constant component.
  EXPECT_EQ(out[6]->constantPosition, 0u);
  EXPECT_EQ(out[8]->constantPosition, 0u);
}

// A loop in guarded code that has no break: its counter is set up under the
// guard and its test is not, so its end repeats only while the guard holds.
TEST_F(ScBranchPredicationTest, ALoopInGuardedCodeRepeatsOnlyWhileItsGuardHolds) {
  // 0 if r0 == r1 (jump to 5), 1 mov, 2 rep test (leaves to 5), 3 mov,
  // 4 end rep (back to 2), 5 mov, 6 return.
  auto m = machine({{kBranch, kScKindIf, 2, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindRep, 4, 0},
                    {kMov, 0, 7, 2},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[5]);
  jump(m[2], m[5]);
  jump(m[4], m[2]);
  predicate();
  EXPECT_EQ(m[0]->opcodeWord, 0x82870920u);
  EXPECT_EQ(m[0]->conditionCode, 5u);
  EXPECT_EQ(m[0]->result.registerCode, 20480u);
  EXPECT_EQ(m[2]->opcodeWord, kBranch);  // the rep test stays
  for (ScMachineInstr* x : {m[1], m[3]}) {
    EXPECT_EQ(x->predicates[2].flags & 1, 1u);
    EXPECT_EQ(x->predicates[2].value, 20480u);
  }
  EXPECT_EQ(m[4]->opcodeWord, 0x81021C00u);
  EXPECT_EQ(m[4]->controlKind, 19u);
  EXPECT_EQ(m[4]->sources[0].kind, 1u);
  EXPECT_EQ(m[4]->sources[0].registerCode, 20480u);
  EXPECT_EQ(m[4]->sources[0].modifier, 0u);
  EXPECT_EQ(m[4]->linkTarget, m[2]);
  EXPECT_EQ(m[5]->predicates[2].flags & 1, 0u);
}

// A branch that controls no classed block goes; a function whose blocks
// have no class keeps its code as it was, bar the end word.
TEST_F(ScBranchPredicationTest, ABranchOverNothingGoes) {
  // 0 mov, 1 if (jump to 2), 2 mov, 3 return.
  auto m = machine({{kMov, 0, 7, 1}, {kBranch, kScKindIf, 2, 0}, {kMov, 0, 7, 2}, {kReturn, kScKindReturn, 7, 0}});
  jump(m[1], m[2]);
  predicate();
  const auto out = list();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], m[0]);
  EXPECT_EQ(out[1], m[2]);
  EXPECT_EQ(m[2]->useCount, 0u);
  EXPECT_EQ(out[2]->opcodeWord, 0x80201F90u);
}

// A loop whose header keeps its exit test as its last instruction's flag
// (flag word B bit 5): the test becomes the compare into the body's class,
// and the loop end repeats while that class holds.
TEST_F(ScBranchPredicationTest, ALoopTestBecomesTheComparisonItsLoopEndRepeatsOn) {
  // 0 mov, 1 loop test r0 < r1 (leaves to 4), 2 mov, 3 end loop (back to 1), 4 mov, 5 return.
  auto m = machine({{kMov, 0, 7, 1},
                    {kBranch, kScKindLoop, 4, 0},
                    {kMov, 0, 7, 2},
                    {kBranch, kScKindEndLoop, 7, 0},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  m[1]->flags2 |= 0x20;
  jump(m[1], m[4]);
  jump(m[3], m[1]);
  predicate();
  const auto out = list();
  ASSERT_EQ(out.size(), 7u);
  // The body's class (20480) starts set, the test writes it with the
  // opposite condition (4 less: leave; 3 greater or equal: stay), under
  // itself, so once clear it stays clear.
  EXPECT_EQ(out[1]->opcodeWord, 0x80211F80u);
  EXPECT_EQ(out[1]->result.registerCode, 20480u);
  EXPECT_EQ(out[1]->sources[0].registerCode, 1u);
  EXPECT_EQ(out[2], m[1]);
  EXPECT_EQ(m[1]->opcodeWord, 0x82870920u);
  EXPECT_EQ(m[1]->conditionCode, 3u);
  EXPECT_EQ(m[1]->result.registerCode, 20480u);
  EXPECT_EQ(m[1]->linkTarget, nullptr);
  for (ScMachineInstr* x : {m[1], m[2]}) {
    EXPECT_EQ(x->predicates[2].flags & 1, 1u);
    EXPECT_EQ(x->predicates[2].value, 20480u);
  }
  EXPECT_EQ(m[3]->opcodeWord, 0x81021C00u);
  EXPECT_EQ(m[3]->controlKind, 19u);
  EXPECT_EQ(m[3]->sources[0].registerCode, 20480u);
  EXPECT_EQ(m[3]->linkTarget, m[1]);
  for (ScMachineInstr* x : {m[0], m[4]}) EXPECT_EQ(x->predicates[2].flags & 1, 0u);
}

// The loop test of the same loop in other forms: an integer test turns to
// the opposite condition, a float equality too (its opposite holds where
// an operand is NaN, as its complement does), and a loop that never leaves
// at its head (condition 0, its breaks end it) loads 1 into the body's
// class on every turn.
TEST_F(ScBranchPredicationTest, ALoopTestOfEachFormWritesTheBodysClass) {
  const struct {
    const char* name;
    uint32_t word, condition, wantWord, wantCondition;
  } kCases[] = {
      {"integer less", kBranch, 4, 0x82870920, 3},
      {"integer greater", kBranch, 1, 0x82870920, 6},
      {"float equal", kFloatBranch, 2, 0xC0070818, 5},
      {"float not equal", kFloatBranch, 5, 0xC0070818, 2},
      {"never leaves at its head", kBranch, 0, 0x80211F80, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto m = machine({{kMov, 0, 7, 1},
                      {c.word, kScKindLoop, c.condition, 0},
                      {kMov, 0, 7, 2},
                      {kBranch, kScKindEndLoop, 7, 0},
                      {kMov, 0, 7, 3},
                      {kReturn, kScKindReturn, 7, 0}});
    m[1]->flags2 |= 0x20;
    jump(m[1], m[4]);
    jump(m[3], m[1]);
    predicate();
    const auto out = list();
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[2], m[1]);
    EXPECT_EQ(m[1]->opcodeWord, c.wantWord);
    EXPECT_EQ(m[1]->conditionCode, c.wantCondition);
    EXPECT_EQ(m[1]->result.registerCode, 20480u);
    EXPECT_EQ(m[1]->linkTarget, nullptr);
    EXPECT_EQ(m[1]->controlKind, 0u);
    if (c.wantWord == 0x80211F80) {
      EXPECT_EQ(m[1]->sources[0].kind, 4u);
      EXPECT_EQ(m[1]->sources[0].registerCode, 1u);
    }
    EXPECT_EQ(m[3]->opcodeWord, 0x81021C00u);
    EXPECT_EQ(m[3]->sources[0].registerCode, 20480u);
    EXPECT_EQ(m[3]->linkTarget, m[1]);
  }
}

// A break in the then-arm of an if inside a loop: the header then depends on
// two branches of its own loop (the if's else side and the breakc's jump over
// the break), so its class starts set, and the break predicate starts as a
// copy of it that no guard holds back.
TEST_F(ScBranchPredicationTest, ALoopWhoseBreakSitsInAnIfArmStartsRunning) {
  // 0 rep test (leaves to 7), 1 if r0 == r1 (jump to 5), 2 breakc r0 == r1
  // (jumps over the break to 4), 3 break (to 7), 4 else (jump to 6), 5 mov,
  // 6 end rep (back to 0), 7 mov, 8 return.
  auto m = machine({{kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindIf, 2, 0},
                    {kBranch, kScKindIfCompare, 2, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindElse, 7, 0},
                    {kMov, 0, 7, 3},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 4},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[7]);
  jump(m[1], m[5]);
  jump(m[2], m[4]);
  jump(m[3], m[7]);
  jump(m[4], m[6]);
  jump(m[6], m[0]);
  predicate();
  const auto out = list();
  // 20480 the header's class (the loop goes on), 20482/20483 the if's arms,
  // 20484/20485 the breakc's (the break, the jump over it), 20486 the
  // loop's break predicate.
  struct Want {
    uint32_t word, kind, condition, result;
    uint32_t guard;  // third guard slot (0: none), never negated here
  } want[] = {
      {0x80211F80, 0, 7, 20480, 0},       // the header's class starts set
      {0x8003102F, 0, 7, 20486, 0},       // the break predicate starts as a copy of it, unguarded
      {kBranch, kScKindRep, 4, 0, 0},     // the rep test stays
      {0x80211F80, 0, 7, 20482, 0},       // each arm's class starts clear in every pass
      {0x80211F80, 0, 7, 20482, 0},       // and is cleared at its write (the if runs under 20486)
      {0x82870920, 0, 5, 20482, 20486},   // the if: the then arm runs when its jump is not taken
      {0x80211F80, 0, 7, 20483, 0},
      {0x80211F80, 0, 7, 20483, 0},
      {0x82870920, 0, 2, 20483, 20486},   // the else arm when it is
      {0x80211F80, 0, 7, 20480, 0},       // the first of the two branches deciding the next pass clears it
      {0x82870920, 0, 2, 20480, 20486},   // and so does the loop's next pass
      {0x80211F80, 0, 7, 20484, 0},
      {0x80211F80, 0, 7, 20484, 0},
      {0x82870920, 0, 5, 20484, 20482},   // the breakc, inside the then arm
      {0x80211F80, 0, 7, 20485, 0},
      {0x80211F80, 0, 7, 20485, 0},
      {0x82870920, 0, 2, 20485, 20482},
      {0x82870920, 0, 2, 20480, 20482},   // not breaking also lets the loop go on
      {0x80211F80, 0, 7, 20486, 20484},   // the break clears the break predicate
      {kMov, 0, 7, 3, 20483},             // the else arm under its own class alone
      {0x81021C00, 19, 7, 0, 0},
      {kMov, 0, 7, 4, 0},
      {0x80201F90, 21, 7, 0, 0},
  };
  ASSERT_EQ(out.size(), sizeof want / sizeof want[0]);
  for (uint32_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    const ScMachineInstr* x = out[i];
    EXPECT_EQ(x->opcodeWord, want[i].word);
    EXPECT_EQ(x->controlKind, want[i].kind);
    EXPECT_EQ(x->conditionCode, want[i].condition);
    EXPECT_EQ(x->result.registerCode, want[i].result);
    EXPECT_EQ(x->predicates[2].flags & 1, want[i].guard ? 1u : 0u);
    if (want[i].guard) {
      EXPECT_EQ(x->predicates[2].value, want[i].guard);
      EXPECT_EQ(x->predicates[2].negate, 0u);
    }
  }
  EXPECT_EQ(out[0]->sources[0].kind, 4u);
  EXPECT_EQ(out[0]->sources[0].registerCode, 1u);
  EXPECT_EQ(out[1]->sources[0].registerCode, 20480u);
  EXPECT_EQ(out[20]->sources[0].registerCode, 20486u);
  EXPECT_EQ(out[20]->linkTarget, out[2]);
}

// A break on a predicate: the branch jumps over the break when the test in
// source 1 equals the literal 0 in source 0 (condition 2) or differs from it
// (5). The break's class is then a copy of the test or its NOT, the code
// after the break the other.
TEST_F(ScBranchPredicationTest, ABreakOnAPredicateCopiesOrInvertsTheTestItself) {
  struct Case {
    uint32_t condition;
    uint32_t breakWord, restWord;  // the writes of the break's class and of the rest's
  } cases[] = {
      {2, 0x8003102F, 0x828F0B00},
      {5, 0x828F0B00, 0x8003102F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // 0 rep test (leaves to 5), 1 jump over the break (to 3), 2 break (to
    // 5), 3 mov, 4 end rep (back to 0), 5 mov, 6 return.
    auto m = machine({{kBranch, kScKindRep, 4, 0},
                      {kBranch, kScKindIfLowered, c.condition, 0},
                      {kBranch, kScKindBreak, 7, 0},
                      {kMov, 0, 7, 3},
                      {kBranch, kScKindEndRep, 7, 0},
                      {kMov, 0, 7, 4},
                      {kReturn, kScKindReturn, 7, 0}});
    m[1]->sources[1].registerCode = 16400;  // the test predicate
    m[1]->sources[1].kind = 1;
    jump(m[0], m[5]);
    jump(m[1], m[3]);
    jump(m[2], m[5]);
    jump(m[4], m[0]);
    predicate();
    const auto out = list();
    ASSERT_EQ(out.size(), 13u);
    // 20481 the break's class, 20480 the rest of the loop, both written
    // under the break predicate 20482, which the break clears; each is
    // cleared, unguarded, just before its write.
    const struct {
      const ScMachineInstr* write;
      uint32_t word, result;
    } writes[] = {{out[5], c.breakWord, 20481}, {out[7], c.restWord, 20480}};
    for (const auto& w : writes) {
      EXPECT_EQ(w.write->opcodeWord, w.word);
      EXPECT_EQ(w.write->result.registerCode, w.result);
      EXPECT_EQ(w.write->sources[0].registerCode, 16400u);
      EXPECT_EQ(w.write->sources[0].kind, 1u);
      if (w.word == 0x828F0B00) {  // the NOT takes the test as both sources
        EXPECT_EQ(w.write->sources[1].registerCode, 16400u);
        EXPECT_EQ(w.write->sources[1].kind, 1u);
      }
      EXPECT_EQ(w.write->predicates[2].value, 20482u);
    }
    for (const auto& clear : {std::pair{out[4], 20481u}, std::pair{out[6], 20480u}}) {
      EXPECT_EQ(clear.first->opcodeWord, 0x80211F80u);
      EXPECT_EQ(clear.first->result.registerCode, clear.second);
      EXPECT_EQ(clear.first->sources[0].registerCode, 0u);
      EXPECT_EQ(clear.first->predicates[2].flags & 1, 0u);
    }
    EXPECT_EQ(out[8]->opcodeWord, 0x80211F80u);
    EXPECT_EQ(out[8]->result.registerCode, 20482u);
    EXPECT_EQ(out[8]->predicates[2].value, 20481u);
    EXPECT_EQ(out[9]->predicates[2].value, 20480u);
    TearDown();
    SetUp();
  }
}

// A loop inside an if of guarded code: its header also depends on the if,
// which writes the header's class only where the if's own guard holds, so
// the class starts clear (and the inner loop does not run where the outer
// loop has broken out).
TEST_F(ScBranchPredicationTest, ALoopHeaderThatAnEarlierBranchDecidesStartsClear) {
  // 0 rep (leaves to 11), 1 breakc (over the break to 3), 2 break (to 11),
  // 3 if (to 9), 4 rep (leaves to 9), 5 breakc (over the break to 7),
  // 6 break (to 9), 7 mov, 8 end rep (to 4), 9 mov, 10 end rep (to 0),
  // 11 mov, 12 return.
  auto m = machine({{kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindIfCompare, 2, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindIf, 2, 0},
                    {kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindIfCompare, 2, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 2},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[11]);
  jump(m[1], m[3]);
  jump(m[2], m[11]);
  jump(m[3], m[9]);
  jump(m[4], m[9]);
  jump(m[5], m[7]);
  jump(m[6], m[9]);
  jump(m[8], m[4]);
  jump(m[10], m[0]);
  predicate();
  const auto out = list();
  ASSERT_EQ(out.size(), 27u);
  // 20480 the outer loop's code after its breakc, 20482 the inner header's
  // class (the if's then side), 20486 and 20487 the two break predicates.
  struct Want {
    uint32_t index, word, condition, result, source, guard;
  } want[] = {
      {0, 0x80211F80, 7, 20480, 1, 0},       // the outer header's class starts set
      {6, 0x80211F80, 7, 20480, 0, 0},       // cleared at the breakc's write, which runs under 20486
      {9, 0x80211F80, 7, 20482, 0, 0},       // the inner header's class starts clear
      {10, 0x80211F80, 7, 20482, 0, 0},      // and the if, the first branch deciding it, clears it in each pass
      {11, 0x82870920, 5, 20482, 0x100, 20480},  // the if writes it under the outer loop's class
      {12, 0x8003102F, 7, 20487, 20482, 0},  // the inner break predicate starts as a copy of it
      {22, 0x81021C00, 7, 0, 20487, 0},      // the inner loop end repeats on its break predicate
      {24, 0x81021C00, 7, 0, 20486, 0},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.index);
    const ScMachineInstr* x = out[w.index];
    EXPECT_EQ(x->opcodeWord, w.word);
    EXPECT_EQ(x->conditionCode, w.condition);
    EXPECT_EQ(x->result.registerCode, w.result);
    EXPECT_EQ(x->sources[0].registerCode, w.source);
    EXPECT_EQ(x->predicates[2].flags & 1, w.guard ? 1u : 0u);
    if (w.guard) EXPECT_EQ(x->predicates[2].value, w.guard);
  }
}

TEST_F(ScBranchPredicationTest, ALoopInAnElseArmStartsItsBreakPredicateAsTheNotOfTheThenArm) {
  // 0 if r0 == r1 (jump to 3), 1 mov, 2 else (jump to 7), 3 rep test
  // (leaves to 7), 4 mov, 5 break (to 7), 6 end rep (back to 3), 7 mov,
  // 8 return.
  auto m = machine({{kBranch, kScKindIf, 2, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindElse, 7, 0},
                    {kBranch, kScKindRep, 4, 0},
                    {kMov, 0, 7, 2},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[3]);
  jump(m[2], m[7]);
  jump(m[3], m[7]);
  jump(m[5], m[7]);
  jump(m[6], m[3]);
  predicate();
  const auto out = list();
  // 20480 the then arm's class, the only one the if writes; the else arm
  // (the loop's header) is 20481, its partner; 20482 the loop's break
  // predicate. The break at the body's end leaves no loop end.
  struct Want {
    uint32_t word, kind, condition, result;
    uint32_t guard;  // third guard slot (0: none), never negated here
  } want[] = {
      {0x82870920, 0, 5, 20480, 0},      // the if: the then arm runs when its jump is not taken
      {kMov, 0, 7, 1, 20480},
      {0x828F0B00, 0, 7, 20482, 0},      // the break predicate starts as the NOT of 20480, unguarded
      {kBranch, kScKindRep, 4, 0, 0},    // the rep test stays
      {kMov, 0, 7, 2, 20482},
      {0x80211F80, 0, 7, 20482, 20482},  // the break clears the break predicate
      {kMov, 0, 7, 3, 0},
      {0x80201F90, 21, 7, 0, 0},
  };
  ASSERT_EQ(out.size(), sizeof want / sizeof want[0]);
  for (uint32_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    const ScMachineInstr* x = out[i];
    EXPECT_EQ(x->opcodeWord, want[i].word);
    EXPECT_EQ(x->controlKind, want[i].kind);
    EXPECT_EQ(x->conditionCode, want[i].condition);
    EXPECT_EQ(x->result.registerCode, want[i].result);
    EXPECT_EQ(x->predicates[2].flags & 1, want[i].guard ? 1u : 0u);
    if (want[i].guard) {
      EXPECT_EQ(x->predicates[2].value, want[i].guard);
      EXPECT_EQ(x->predicates[2].negate, 0u);
    }
  }
  // The NOT reads the then arm's class as both sources.
  for (const ScMachineOperand* o : {&out[2]->sources[0], &out[2]->sources[1]}) {
    EXPECT_EQ(o->kind, 1u);
    EXPECT_EQ(o->registerCode, 20480u);
    EXPECT_EQ(o->modifier, 0u);
  }
  EXPECT_EQ(out[5]->sources[0].kind, 4u);
  EXPECT_EQ(out[5]->sources[0].registerCode, 0u);
}

TEST_F(ScBranchPredicationTest, AClassWrittenUnderTheBranchBlocksClassStartsClearAtItsWrite) {
  // 0 mov, 1 rep (leaves to 9), 2 if (jump to 4), 3 break (to 9), 4 if
  // (jump to 7), 5 mov, 6 else (jump to 8), 7 break (to 9), 8 end rep (back
  // to 1), 9 mov, 10 return. The second if sits in the code after the
  // first (class 20483); its compares run under that class, so each class
  // they write starts as an unguarded 0 just before its compare: in a later
  // pass of the loop it would keep the last pass's value where 20483 is
  // clear.
  auto m = machine({{kMov, 0, 7, 1},
                    {kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindIf, 2, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindIf, 2, 0},
                    {kMov, 0, 7, 2},
                    {kBranch, kScKindElse, 7, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[1], m[9]);
  jump(m[2], m[4]);
  jump(m[3], m[9]);
  jump(m[4], m[7]);
  jump(m[6], m[8]);
  jump(m[7], m[9]);
  jump(m[8], m[1]);
  predicate();
  // 20480 the header's class (starts 1) and the second if's then arm,
  // 20481 its else arm; 20482 and 20483 the first if's arms; 20484 the
  // break predicate, which the first if's block runs under.
  const Want want[] = {
      {kMov, 1, 7, 0, 0},
      {0x80211F80, 20480, 7, 0, 1},
      {0x8003102F, 20484, 7, 0, 1},
      {kBranch, 0, 4, 0, 0},
      {0x80211F80, 20482, 7, 0, 1},  // the class's start before its first use
      {0x80211F80, 20482, 7, 0, 1},  // clear at the write
      {0x82870920, 20482, 5, 20484, 0},
      {0x80211F80, 20483, 7, 0, 1},
      {0x80211F80, 20483, 7, 0, 1},
      {0x82870920, 20483, 2, 20484, 0},
      {0x80211F80, 20484, 7, 20482, 0},  // the first break
      {0x80211F80, 20480, 7, 0, 1},      // clear at the write: no earlier start
      {0x82870920, 20480, 5, 20483, 0},
      {0x80211F80, 20481, 7, 0, 1},
      {0x80211F80, 20481, 7, 0, 1},
      {0x82870920, 20481, 2, 20483, 0},
      {kMov, 2, 7, 20480, 0},
      {0x80211F80, 20484, 7, 20481, 0},  // the second break
      {0x81021C00, 0, 7, 0, 0},
      {kMov, 3, 7, 0, 0},
      {0x80201F90, 0, 7, 0, 1},
  };
  expectList(want, sizeof want / sizeof want[0]);
  // The clears load the literal 0.
  for (const uint32_t i : {5u, 8u, 11u, 14u}) {
    EXPECT_EQ(list()[i]->sources[0].kind, 4u) << i;
    EXPECT_EQ(list()[i]->sources[0].registerCode, 0u) << i;
  }
}

TEST_F(ScBranchPredicationTest, ABranchUnderAGuardOfItsOwnStartsTheClassItFallsIntoSet) {
  // 0 mov, 1 if r0 == r1 under the raw predicate 16400 (jump to 3), 2 mov,
  // 3 mov, 4 return.
  auto m = machine({{kMov, 0, 7, 1},
                    {kBranch, kScKindIf, 2, 0},
                    {kMov, 0, 7, 2},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  m[1]->predicates[1] = {16400, 1, 0};
  jump(m[1], m[3]);
  predicate();
  // Where 16400 is clear the branch does not jump and the mov at 2 runs:
  // its class 20480 starts as 1, then the compare (still under 16400)
  // decides it.
  const Want want[] = {
      {kMov, 1, 7, 0, 0},
      {0x80211F80, 20480, 7, 0, 0},
      {0x82870920, 20480, 5, 0, 0},
      {kMov, 2, 7, 20480, 0},
      {kMov, 3, 7, 0, 0},
      {0x80201F90, 0, 7, 0, 1},
  };
  expectList(want, sizeof want / sizeof want[0]);
  const auto out = list();
  EXPECT_EQ(out[1]->sources[0].kind, 4u);
  EXPECT_EQ(out[1]->sources[0].registerCode, 1u);
  EXPECT_EQ(out[1]->predicates[1].flags & 1, 0u);
  EXPECT_EQ(out[2]->predicates[1].flags & 1, 1u);
  EXPECT_EQ(out[2]->predicates[1].value, 16400u);
  EXPECT_EQ(out[2]->predicates[1].negate, 0u);
}

TEST_F(ScBranchPredicationTest, WritesOfTheTranslationsOwnPredicatesStayUnguarded) {
  // 0 if r0 == r1 (jump to 3), 1 a write of predicate register code
  // `result`, 2 mov, 3 return. The then arm's class is 20480. The kill
  // mask is no such register: a discard in the arm keeps its guard.
  struct Case {
    uint32_t word, result;
    bool guarded;
  } cases[] = {
      {0x828F0B00, 16400, false},  // the NOT of an IF's test: the translation's first predicate register
      {0x8003102F, 16404, false},  // an IF's copy one level down
      {0x828F0B40, 20479, false},  // the last code below the class predicates
      {0xC0070818, 16384, true},   // a setp of the program's own p0.x keeps its value where the arm does not run
      {0xC0070818, 16399, true},
      {0x82431020, 16411, false},  // a discard's compare, read only by the AND below
      {0x828F0B40, 18432, true},   // that AND into the kill mask, which the chip reads at the end
      {0x828F0B40, 16896, true},   // the kill mask's code in vector form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    auto m = machine({{kBranch, kScKindIf, 2, 0}, {c.word, 0, 7, c.result}, {kMov, 0, 7, 2}, {kReturn, kScKindReturn, 7, 0}});
    m[1]->result.kind = 1;
    jump(m[0], m[3]);
    predicate();
    EXPECT_EQ(m[1]->predicates[2].flags & 1, c.guarded ? 1u : 0u);
    if (c.guarded) EXPECT_EQ(m[1]->predicates[2].value, 20480u);
    EXPECT_EQ(m[2]->predicates[2].flags & 1, 1u);
    EXPECT_EQ(m[2]->predicates[2].value, 20480u);
    TearDown();
    SetUp();
  }
}

// A conditional return inside two loops without breaks: it clears the
// main function's predicate (30722), which every loop end then repeats on;
// the loops have no break predicates, so nothing else is cleared (their
// unset id would name the if's class 20480).
TEST_F(ScBranchPredicationTest, AReturnInLoopsWithoutBreaksClearsOnlyTheFunctionsPredicate) {
  // 0 rep (leaves to 8), 1 rep (leaves to 6), 2 if (jump to 4), 3 return,
  // 4 mov, 5 end rep (to 1), 6 mov, 7 end rep (to 0), 8 mov, 9 return.
  auto m = machine({{kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindIf, 2, 0},
                    {kReturn, kScKindReturn, 7, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 2},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 3},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[8]);
  jump(m[1], m[6]);
  jump(m[2], m[4]);
  jump(m[5], m[1]);
  jump(m[7], m[0]);
  predicate();
  const Want want[] = {
      {0x80211F80, 30722, 7, 0, 1},  // the main function's predicate starts set
      {kBranch, 0, 4, 0, 0},
      {kBranch, 0, 4, 0, 0},
      {0x80211F80, 20480, 7, 0, 1},
      {0x80211F80, 20480, 7, 0, 1},
      {0x82870920, 20480, 5, 30722, 0},  // the if, where the function has not returned
      {0x80211F80, 30722, 7, 20480, 0},  // the return clears the function's predicate, and only it
      {kMov, 1, 7, 30722, 0},
      {0x81021C00, 0, 7, 0, 0},
      {kMov, 2, 7, 30722, 0},
      {0x81021C00, 0, 7, 0, 0},
      {kMov, 3, 7, 30722, 0},
      {0x80201F90, 0, 7, 0, 1},
  };
  expectList(want, sizeof want / sizeof want[0]);
  const auto out = list();
  EXPECT_EQ(out[6]->sources[0].registerCode, 0u);
  for (const uint32_t i : {8u, 10u}) EXPECT_EQ(out[i]->sources[0].registerCode, 30722u) << i;
}

// Two loops whose bodies always leave them (their ends are unreachable and
// go): the break that follows the inner loop is the outer loop's and
// clears the outer loop's break predicate, not the inner one's.
TEST_F(ScBranchPredicationTest, ABreakAfterALoopWhoseEndIsGoneClearsTheOuterLoopsBreakPredicate) {
  // 0 rep (leaves to 7), 1 rep (leaves to 5), 2 mov, 3 break (to 5),
  // 4 end rep (to 1), 5 break (to 7), 6 end rep (to 0), 7 mov, 8 return.
  auto m = machine({{kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindRep, 4, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kBranch, kScKindBreak, 7, 0},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 2},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[7]);
  jump(m[1], m[5]);
  jump(m[3], m[5]);
  jump(m[4], m[1]);
  jump(m[5], m[7]);
  jump(m[6], m[0]);
  predicate();
  // 20480 is the inner loop's break predicate, 20481 the outer loop's.
  const Want want[] = {
      {0x80211F80, 20481, 7, 0, 1},      // the outer loop's starts set
      {kBranch, 0, 4, 0, 0},
      {0x8003102F, 20480, 7, 0, 1},      // the inner loop's starts as the outer one's
      {kBranch, 0, 4, 0, 0},
      {kMov, 1, 7, 20480, 0},
      {0x80211F80, 20480, 7, 20480, 0},  // the inner break
      {0x80211F80, 20481, 7, 20481, 0},  // the outer break, under the outer loop's predicate
      {kMov, 2, 7, 0, 0},
      {0x80201F90, 0, 7, 0, 1},
  };
  expectList(want, sizeof want / sizeof want[0]);
  const auto out = list();
  EXPECT_EQ(out[2]->sources[0].registerCode, 20481u);
  for (const uint32_t i : {5u, 6u}) EXPECT_EQ(out[i]->sources[0].registerCode, 0u) << i;
}

// A branch over a lone continue into code that ends in a continue: the
// lone continue's block needs no class (the continue goes), the code
// before the second continue runs where the jump is taken and gets its
// class written by the branch (it was skipped as a continue block and its
// class stayed clear: the code never ran).
TEST_F(ScBranchPredicationTest, CodeBeforeAContinueRunsUnderAClassItsBranchWrites) {
  // 0 rep (leaves to 6), 1 if r0 == r1 (jump to 3), 2 continue (to 5),
  // 3 mov, 4 continue (to 5), 5 end rep (to 0), 6 mov, 7 return.
  auto m = machine({{kBranch, kScKindRep, 4, 0},
                    {kBranch, kScKindIf, 2, 0},
                    {kBranch, kScKindContinue, 7, 0},
                    {kMov, 0, 7, 1},
                    {kBranch, kScKindContinue, 7, 0},
                    {kBranch, kScKindEndRep, 7, 0},
                    {kMov, 0, 7, 2},
                    {kReturn, kScKindReturn, 7, 0}});
  jump(m[0], m[6]);
  jump(m[1], m[3]);
  jump(m[2], m[5]);
  jump(m[4], m[5]);
  jump(m[5], m[0]);
  predicate();
  const Want want[] = {
      {kBranch, 0, 4, 0, 0},
      {0x80211F80, 20481, 7, 0, 1},      // the class starts clear
      {0x82870920, 20481, 2, 0, 0},      // the branch writes it: set where it jumps
      {kMov, 1, 7, 20481, 0},            // the lone continue went; the code runs under the class
      {kBranch, 0, 7, 0, 0},             // the end rep
      {kMov, 2, 7, 0, 0},
      {0x80201F90, 0, 7, 0, 1},
  };
  expectList(want, sizeof want / sizeof want[0]);
}

}  // namespace
}  // namespace zticd
