// Control dependence and predicate classes: the id lists, post-dominators
// and control dependence of if/else graphs built by the block builder, the
// classes (same dependence shares, opposite dependence takes the partner),
// break predicates, function predicates of conditional calls and returns,
// classes live at the entry, inheritance by a loop's nested blocks, and the
// loop-return preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_control_dependence.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kPlain = 0x82000001;
constexpr uint32_t kFlow = 0x81000001;
constexpr uint32_t kEndWord = 0x80201F90;

class ScControlDependenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
    std::memset(functions, 0, sizeof functions);
    for (uint32_t f = 0; f < 2; ++f) {
      void* memory = nullptr;
      ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
      std::memset(memory, 0, 64 * sizeof(ScBlock));
      functions[f].blocks = static_cast<ScBlock*>(memory);
      functions[f].blockCapacity = 64;
      functions[f].callersHead = functions[f].calleesHead = -1;
      functions[f].label = f == 0 ? 0xFFFFFFFFu : 7;
    }
    state.functions = functions;
    state.functionCount = 2;
    ASSERT_EQ(scIdPoolInit(&pool, &host.options), 0);
  }
  void TearDown() override {
    scIdPoolFree(&pool, &host.options);
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
    }
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  std::vector<ScMachineInstr*> machine(uint32_t f, const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = nullptr;
    for (const auto& [word, kind] : words) {
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->opcodeWord = word;
      cursor->controlKind = kind;
      cursor->functionIndex = f;
      cursor->blockIndex = 2;
      out.push_back(cursor);
    }
    functions[f].firstMachine = out.front();
    functions[f].lastMachine = out.back();
    return out;
  }
  static void jump(ScMachineInstr* from, ScMachineInstr* to) {
    from->linkTarget = to;
    ++to->useCount;
  }
  void graph(uint32_t f) {
    ASSERT_EQ(scBuildMachineBlocks(&state, f, 0), 0);
    ASSERT_EQ(scBuildBlockGraph(&state, f), 0);
  }
  // Post-dominators, the entry-exit edge, control dependence, classes.
  void analyse(uint32_t f) {
    ASSERT_EQ(scComputePostDominators(&state, f, &pool), 0);
    scAddSuccessor(f, &state, kScEntryBlock, kScExitBlock, 1);
    ASSERT_EQ(scComputeControlDependence(&state, f, &pool), 0);
    scRemoveEntryExitEdge(f, &state);
    ASSERT_EQ(scAssignPredicateClasses(&state, f, &pool, &nextId), 0);
  }
  std::vector<int32_t> values(const ScIdList& list) const {
    std::vector<int32_t> out;
    for (int32_t n = list.words[kScIdFirst]; n != -1; n = pool.nodes[n].next) out.push_back(pool.nodes[n].value);
    return out;
  }
  std::vector<int32_t> sorted(const ScIdList& list) const {
    std::vector<int32_t> v = values(list);
    std::sort(v.begin(), v.end());
    return v;
  }
  ScIdList list(const std::vector<int32_t>& v, uint32_t flag = 0) {
    ScIdList l;
    scIdListClear(&l);
    for (int32_t x : v) EXPECT_EQ(scIdListAppend(&pool, &l, x, flag, &host.options), 0);
    return l;
  }
  ScBlock& block(uint32_t f, uint32_t b) { return functions[f].blocks[b]; }
  ScTestHost host;
  ScCompileState state{};
  ScFunction functions[2];
  ScIdPool pool{};
  uint32_t nextId = 0;
};

TEST_F(ScControlDependenceTest, IdListsAppendRemoveCopyCompareAndLookUp) {
  ScIdList a = list({3, -4, 7});
  EXPECT_EQ(a.words[kScIdCount], 3);
  scIdListRemove(&a, &pool, 7);  // the last node: last moves back
  EXPECT_EQ(values(a), (std::vector<int32_t>{3, -4}));
  EXPECT_EQ(pool.nodes[a.words[kScIdLast]].value, -4);
  scIdListRemove(&a, &pool, 3);  // the first
  scIdListRemove(&a, &pool, 99);  // absent: nothing
  EXPECT_EQ(values(a), (std::vector<int32_t>{-4}));
  ASSERT_EQ(scIdListAppend(&pool, &a, 5, 0, &host.options), 0);
  EXPECT_EQ(values(a), (std::vector<int32_t>{-4, 5}));
  scIdListRemove(&a, &pool, -4);
  scIdListRemove(&a, &pool, 5);
  EXPECT_EQ(a.words[kScIdCount], 0);
  EXPECT_EQ(a.words[kScIdFirst], -1);
  EXPECT_EQ(a.words[kScIdLast], -1);

  // Copy into a longer target reuses and cuts; into a shorter one appends.
  ScIdList src = list({1, 2});
  ScIdList longer = list({9, 9, 9, 9});
  const uint32_t used = pool.count;
  ASSERT_EQ(scIdListCopy(&src, &longer, &state, &pool), 0);
  EXPECT_EQ(values(longer), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(pool.count, used);
  ScIdList shorter = list({8});
  const ScIdList three = list({4, 5, 6});
  ASSERT_EQ(scIdListCopy(&three, &shorter, &state, &pool), 0);
  EXPECT_EQ(values(shorter), (std::vector<int32_t>{4, 5, 6}));
  ScIdList empty = list({});
  ASSERT_EQ(scIdListCopy(&empty, &shorter, &state, &pool), 0);
  EXPECT_EQ(shorter.words[kScIdCount], 0);
  EXPECT_EQ(shorter.words[kScIdFirst], -1);

  struct Compare {
    std::vector<int32_t> a, b;
    uint32_t equal, subset, negated;
  } cases[] = {
      {{1, 2}, {2, 1}, 1, 1, 0},  {{1, 2}, {1, 2, 3}, 0, 1, 0}, {{1, 2, 3}, {1, 2}, 0, 0, 0},
      {{2}, {-2, 5}, 0, 0, 1},    {{2, -3}, {-2, 3}, 0, 0, 1},  {{}, {}, 1, 1, 1},
      {{1, 4}, {1, 2}, 0, 0, 0},
  };
  for (const Compare& c : cases) {
    ScIdList x = list(c.a), y = list(c.b);
    EXPECT_EQ(scIdListEqual(&x, &y, &pool), c.equal);
    EXPECT_EQ(scIdListIsSubset(&x, &y, &pool), c.subset);
    EXPECT_EQ(scIdListIsNegatedSubset(&x, &y, &pool), c.negated);
  }
  ScIdList t = list({1, 2, 3, 4});
  ScIdList other = list({4, 2, 9});
  scIdListIntersect(&pool, &t, &other);
  EXPECT_EQ(values(t), (std::vector<int32_t>{2, 4}));
  scIdListIntersect(&pool, &t, &empty);
  EXPECT_EQ(t.words[kScIdCount], 0);

  ScIdList mixed = list({6, -7});
  ASSERT_EQ(scIdListAppend(&pool, &mixed, 0, 1, &host.options), 0);  // the entry marker
  EXPECT_EQ(scIdListLookup(&mixed, &pool, 6), 1u);
  EXPECT_EQ(scIdListLookup(&mixed, &pool, 7), 2u);
  EXPECT_EQ(scIdListLookup(&mixed, &pool, 0), 4u);  // the entry has no opposite
  EXPECT_EQ(scIdListLookup(&mixed, &pool, 5), 0u);
  EXPECT_EQ(scIdListContains(&mixed, -7, &pool), 1u);
  EXPECT_EQ(scIdListContains(&mixed, 7, &pool), 0u);
}

TEST_F(ScControlDependenceTest, ThePoolGrowsBy128NodesAndReportsAFailedGrowth) {
  ScIdList l;
  scIdListClear(&l);
  for (int32_t i = 0; i < 129; ++i) ASSERT_EQ(scIdListAppend(&pool, &l, i, 0, &host.options), 0);
  EXPECT_EQ(pool.capacity, 256u);
  EXPECT_EQ(values(l).back(), 128);
  EXPECT_EQ(values(l).front(), 0);
  for (int32_t i = 129; i < 256; ++i) ASSERT_EQ(scIdListAppend(&pool, &l, i, 0, &host.options), 0);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scIdListAppend(&pool, &l, 256, 0, &host.options), kScOutOfMemory);
  EXPECT_EQ(l.words[kScIdCount], 256);  // the list is as it was
  EXPECT_EQ(pool.nodes[l.words[kScIdLast]].value, 255);
  // A pool whose first table cannot be taken holds nothing; its first
  // append takes a table.
  ScIdPool failed{};
  host.failAt = host.requests + 1;
  EXPECT_EQ(scIdPoolInit(&failed, &host.options), kScOutOfMemory);
  host.failAt = 0;
  EXPECT_EQ(failed.nodes, nullptr);
  EXPECT_EQ(failed.capacity, 0u);
  ScIdList one;
  scIdListClear(&one);
  ASSERT_EQ(scIdListAppend(&failed, &one, 7, 0, &host.options), 0);
  EXPECT_GE(failed.capacity, 1u);
  EXPECT_EQ(failed.nodes[one.words[kScIdFirst]].value, 7);
  scIdPoolFree(&failed, &host.options);
}

TEST_F(ScControlDependenceTest, IfElseGivesThenAndElseAClassPair) {
  // 0 mov, 1 if -> 4, 2 mov, 3 else -> 5, 4 mov, 5 mov, 6 end
  auto m = machine(0, {{kPlain, 0}, {kFlow, 1}, {kPlain, 0}, {kFlow, 5}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
  jump(m[1], m[4]);
  jump(m[3], m[5]);
  graph(0);
  ASSERT_EQ(block(0, 2).successors[0], 3);
  ASSERT_EQ(block(0, 2).successors[1], 4);
  analyse(0);
  // The join post-dominates everything; each arm post-dominates itself.
  EXPECT_EQ(sorted(block(0, 2).postDominators), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(sorted(block(0, 3).postDominators), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(sorted(block(0, 4).postDominators), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_EQ(values(block(0, 1).postDominators), (std::vector<int32_t>{1}));
  EXPECT_EQ(values(block(0, 2).immediatePostDominator), (std::vector<int32_t>{5}));
  EXPECT_EQ(values(block(0, 3).immediatePostDominator), (std::vector<int32_t>{5}));
  EXPECT_EQ(values(block(0, 5).immediatePostDominator), (std::vector<int32_t>{1}));
  EXPECT_EQ(values(block(0, 3).controlDeps), (std::vector<int32_t>{2}));
  EXPECT_EQ(values(block(0, 4).controlDeps), (std::vector<int32_t>{-2}));
  // Code on every path depends on nothing and has no class.
  for (uint32_t b : {2u, 5u}) {
    EXPECT_EQ(block(0, b).controlDeps.words[kScIdCount], 0) << b;
    EXPECT_EQ(block(0, b).flags & kScBlockHasClass, 0u) << b;
  }
  EXPECT_EQ(block(0, 3).flags & kScBlockHasClass, kScBlockHasClass);
  EXPECT_EQ(block(0, 3).predicateClass, 0u);
  EXPECT_EQ(block(0, 4).predicateClass, 1u);
  EXPECT_EQ(values(block(0, 4).predicateDeps), (std::vector<int32_t>{-2}));
  EXPECT_EQ(nextId, 2u);
  EXPECT_EQ(scPredicateCount(functions[0]), 2u);
}

// The same if/else in a block table its records fill to the last (entry,
// exit and the four code blocks, no spare record after them): every walk
// over the code blocks stops at the table's end and gives the same classes.
TEST_F(ScControlDependenceTest, ATableTheBlocksFillToItsEndIsWalkedWithinIt) {
  auto m = machine(0, {{kPlain, 0}, {kFlow, 1}, {kPlain, 0}, {kFlow, 5}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
  jump(m[1], m[4]);
  jump(m[3], m[5]);
  graph(0);
  ASSERT_EQ(functions[0].blockCount, 4u);
  void* exact = nullptr;
  ASSERT_EQ(scAllocMemory(6 * sizeof(ScBlock), &exact, &host.options), 0);
  std::memcpy(exact, functions[0].blocks, 6 * sizeof(ScBlock));
  void* old = functions[0].blocks;
  scFreeMemory(&old, &host.options);
  functions[0].blocks = static_cast<ScBlock*>(exact);
  functions[0].blockCapacity = 6;
  analyse(0);
  EXPECT_EQ(values(block(0, 2).immediatePostDominator), (std::vector<int32_t>{5}));
  EXPECT_EQ(values(block(0, 3).controlDeps), (std::vector<int32_t>{2}));
  EXPECT_EQ(values(block(0, 4).controlDeps), (std::vector<int32_t>{-2}));
  EXPECT_EQ(block(0, 3).predicateClass, 0u);
  EXPECT_EQ(block(0, 4).predicateClass, 1u);
  EXPECT_EQ(nextId, 2u);
  EXPECT_EQ(scPredicateCount(functions[0]), 2u);
}

// A counted loop tests at its header, whose taken jump leaves the loop; the
// loop end only jumps back. So the block after the loop post-dominates the
// header and the body, and an arm of an if in the body depends on the if
// alone.
TEST_F(ScControlDependenceTest, TheBlockAfterALoopPostDominatesItsHeaderAndBody) {
  // 0 mov, 1 rep -> 6, 2 if -> 4, 3 mov, 4 mov, 5 endrep -> 1, 6 mov, 7 end
  auto m = machine(0, {{kPlain, 0}, {kFlow, kScKindRep}, {kFlow, 1}, {kPlain, 0}, {kPlain, 0}, {kFlow, kScKindEndRep},
                       {kPlain, 0}, {kEndWord, 21}});
  jump(m[1], m[6]);
  jump(m[2], m[4]);
  jump(m[5], m[1]);
  graph(0);
  // Blocks: 2 mov, 3 rep, 4 if, 5 mov, 6 mov + endrep, 7 mov + end.
  ASSERT_EQ(block(0, 3).successors[0], 4);
  ASSERT_EQ(block(0, 3).successors[1], 7);
  ASSERT_EQ(block(0, 6).successors[0], 3);
  ASSERT_EQ(block(0, 6).successors[1], -1);
  analyse(0);
  EXPECT_EQ(sorted(block(0, 3).postDominators), (std::vector<int32_t>{1, 3, 7}));
  EXPECT_EQ(sorted(block(0, 4).postDominators), (std::vector<int32_t>{1, 3, 4, 6, 7}));
  EXPECT_EQ(sorted(block(0, 6).postDominators), (std::vector<int32_t>{1, 3, 6, 7}));
  EXPECT_EQ(values(block(0, 3).immediatePostDominator), (std::vector<int32_t>{7}));
  EXPECT_EQ(values(block(0, 4).immediatePostDominator), (std::vector<int32_t>{6}));
  EXPECT_EQ(values(block(0, 6).immediatePostDominator), (std::vector<int32_t>{3}));
  // The repeat's test is no branch of the dependence (the loop stays a
  // loop): only the if's arm depends on something.
  for (uint32_t b : {3u, 4u, 6u, 7u}) EXPECT_EQ(block(0, b).controlDeps.words[kScIdCount], 0) << b;
  EXPECT_EQ(values(block(0, 5).controlDeps), (std::vector<int32_t>{4}));
}

TEST_F(ScControlDependenceTest, CodeAroundANestedIfSharesTheOuterClassAndTheInnerArmGetsItsOwn) {
  // 0 if -> 5, 1 mov (A), 2 if -> 4, 3 mov (B), 4 mov (C), 5 mov, 6 end;
  // a second function: 0 if -> 2, 1 mov, 2 end, with the counter running on.
  auto m = machine(0, {{kFlow, 1}, {kPlain, 0}, {kFlow, 1}, {kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
  jump(m[0], m[5]);
  jump(m[2], m[4]);
  graph(0);
  analyse(0);
  // Blocks: 2 {if}, 3 {A, if}, 4 {B}, 5 {C}, 6 {mov, end}.
  EXPECT_EQ(values(block(0, 3).controlDeps), (std::vector<int32_t>{2}));
  EXPECT_EQ(values(block(0, 4).controlDeps), (std::vector<int32_t>{3}));  // the nearest branch only
  EXPECT_EQ(values(block(0, 5).controlDeps), (std::vector<int32_t>{2}));
  EXPECT_EQ(block(0, 3).predicateClass, 0u);
  EXPECT_EQ(block(0, 5).predicateClass, 0u);  // same dependence as A
  EXPECT_EQ(block(0, 4).predicateClass, 2u);  // a new pair
  EXPECT_EQ(nextId, 4u);

  auto n = machine(1, {{kFlow, 1}, {kPlain, 0}, {kEndWord, 21}});
  jump(n[0], n[2]);
  graph(1);
  analyse(1);
  EXPECT_EQ(block(1, 3).predicateClass, 4u);
  EXPECT_EQ(scPredicateCount(functions[1]), 2u);
}

TEST_F(ScControlDependenceTest, ABreakGivesItsLoopHeaderABreakPredicateThatNestedBlocksInherit) {
  // Hand-made graph: 2 loop header, 3 break, 4 mov, 5 endloop, 6 mov.
  ScFunction& fn = functions[0];
  const uint32_t kinds[] = {0, 0, kScKindLoop, kScKindBreak, 0, kScKindEndLoop, 0};
  for (uint32_t b = 0; b < 7; ++b) {
    scInitBlock(&fn.blocks[b]);
    fn.blocks[b].flags = kScBlockValid;
    fn.blocks[b].controlKind = kinds[b];
  }
  fn.blocks[2].nestChildHead = 5;
  fn.blocks[5].nestSibling = 4;
  fn.blocks[4].nestSibling = 3;
  fn.blocks[4].flags |= kScBlockHasClass;  // already classed: keeps its class
  fn.blocks[4].predicateClass = 6;
  nextId = 8;
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(fn.blocks[2].flags & kScBlockBreakPredicate, kScBlockBreakPredicate);
  EXPECT_EQ(fn.blocks[2].breakPredicate, 8u);
  EXPECT_EQ(nextId, 9u);
  EXPECT_EQ(scPredicateCount(fn), 1u);
  ASSERT_EQ(scInheritLoopPredicates(&state, 0), 0);
  EXPECT_EQ(fn.blocks[3].predicateClass, 8u);
  EXPECT_EQ(fn.blocks[5].predicateClass, 8u);
  EXPECT_EQ(fn.blocks[4].predicateClass, 6u);
  EXPECT_EQ(fn.blocks[6].flags & kScBlockHasClass, 0u);  // outside the loop

  // A header that keeps its own exit test (bit 5 without 0x1000) gets none,
  // nor does one that already has a break predicate.
  for (uint32_t flags : {kScBlockLastFlagB5, kScBlockBreakPredicate}) {
    fn.blocks[2].flags = kScBlockValid | flags;
    fn.blocks[2].breakPredicate = 77;
    nextId = 8;
    scPredicateCount(fn) = 0;
    ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
    EXPECT_EQ(fn.blocks[2].breakPredicate, 77u) << flags;
    EXPECT_EQ(nextId, 8u) << flags;
  }
  fn.blocks[2].flags = kScBlockValid | kScBlockLastFlagB5 | kScBlockKeepsBranch;
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(fn.blocks[2].breakPredicate, 8u);
}

TEST_F(ScControlDependenceTest, ConditionalCallsAndConditionalReturnsGiveFunctionPredicates) {
  ScFunction& fn = functions[0];
  ScFunction& callee = functions[1];
  for (ScFunction* f : {&fn, &callee})
    for (uint32_t b = 0; b < 6; ++b) {
      scInitBlock(&f->blocks[b]);
      f->blocks[b].flags = kScBlockValid;
    }
  auto calls = machine(0, {{kFlow, kScKindCall}, {kFlow, kScKindCallIf}, {kFlow, kScKindReturn}});
  calls[0]->targetBlock = 1;
  calls[1]->targetBlock = 1;
  calls[2]->flags = 1;
  // 2: a plain call in unclassed code: nothing.
  fn.blocks[2].controlKind = kScKindCall;
  fn.blocks[2].lastMachineInstr = calls[0];
  nextId = 4;
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(callee.blocks[0].flags & kScBlockBreakPredicate, 0u);
  EXPECT_EQ(nextId, 4u);
  // The same call under a guard in its second slot: the callee gets one.
  calls[0]->predicates[1].flags = 1;
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(callee.blocks[0].flags & kScBlockBreakPredicate, kScBlockBreakPredicate);
  EXPECT_EQ(callee.blocks[0].breakPredicate, 10244u);
  EXPECT_EQ(scPredicateCount(callee), 1u);
  EXPECT_EQ(nextId, 5u);
  // A CALLNZ to a callee that already has one adds nothing.
  fn.blocks[3].controlKind = kScKindCallIf;
  fn.blocks[3].lastMachineInstr = calls[1];
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(nextId, 5u);
  // A classed return: the function's own entry, and the return loses bit 0.
  fn.blocks[4].controlKind = kScKindReturn;
  fn.blocks[4].lastMachineInstr = calls[2];
  fn.blocks[4].flags |= kScBlockHasClass;
  fn.blocks[4].predicateClass = 0;
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(fn.blocks[0].breakPredicate, 10245u);
  EXPECT_EQ(fn.blocks[0].flags & kScBlockBreakPredicate, kScBlockBreakPredicate);
  EXPECT_EQ(calls[2]->flags & 1, 0u);
  EXPECT_EQ(nextId, 6u);
  // A CALLNZ alone also gives one to a callee without.
  callee.blocks[0].flags = kScBlockValid;
  fn.blocks[2].controlKind = 0;
  ASSERT_EQ(scAssignPredicateClasses(&state, 0, &pool, &nextId), 0);
  EXPECT_EQ(callee.blocks[0].breakPredicate, 10246u);
}

TEST_F(ScControlDependenceTest, AClassReachedBeforeItsBranchIsLiveAtTheEntryAndGetsTheMarker) {
  // Hand-made graph: 2 (class 0, depends on +4) -> 3 (class 2, depends on
  // -4... reached only through 4) ; 4 branches back to 2 or on to 3 -> exit.
  // Block 2 runs before its branch: class 0 is live at block 2's start.
  ScFunction& fn = functions[0];
  for (uint32_t b = 0; b < 5; ++b) {
    scInitBlock(&fn.blocks[b]);
    fn.blocks[b].flags = kScBlockValid;
  }
  auto link = [&](int32_t from, int32_t to, uint32_t slot) { scAddSuccessor(0, &state, from, to, slot); };
  link(0, 2, 0);
  link(2, 4, 0);
  link(4, 3, 0);
  link(4, 2, 1);
  link(3, 1, 0);
  fn.blocks[2].flags |= kScBlockHasClass;
  fn.blocks[2].predicateClass = 0;
  fn.blocks[2].predicateDeps = list({-4});
  fn.blocks[3].flags |= kScBlockHasClass;
  fn.blocks[3].predicateClass = 2;
  fn.blocks[3].predicateDeps = list({4});
  ASSERT_EQ(scFindPredicatesLiveAtEntry(&state, 0, &pool), 0);
  EXPECT_EQ(scIdListLookup(&fn.blocks[2].predicateDeps, &pool, 0), 4u);
  EXPECT_EQ(values(fn.blocks[2].predicateDeps), (std::vector<int32_t>{-4, 0}));
  EXPECT_EQ(scIdListLookup(&fn.blocks[3].predicateDeps, &pool, 0), 0u);  // written by 4 before it runs
}

TEST_F(ScControlDependenceTest, AReturnInsideALoopLeadsToTheLoopEnd) {
  // 2 loop, 3 return (to the exit), 4 endloop, 5 mov.
  ScFunction& fn = functions[0];
  const uint32_t kinds[] = {0, 0, kScKindLoop, kScKindReturn, kScKindEndLoop, 0};
  for (uint32_t b = 0; b < 6; ++b) {
    scInitBlock(&fn.blocks[b]);
    fn.blocks[b].flags = kScBlockValid;
    fn.blocks[b].controlKind = kinds[b];
  }
  scAddSuccessor(0, &state, 3, 1, 0);
  ASSERT_EQ(fn.blocks[1].predecessors[0], 3);
  ASSERT_EQ(scPrepareLoopReturns(&state), 0);
  EXPECT_EQ(fn.blocks[3].successors[0], 4);
  EXPECT_EQ(fn.blocks[4].predecessors[0], 3);
  EXPECT_EQ(fn.blocks[1].predecessors[0], -1);
  EXPECT_EQ(fn.blocks[3].returnChain, -1);

  // A second loop whose return leads to the function's final code block
  // (7): that block loses it as a predecessor; a return outside a loop
  // keeps its successor.
  const uint32_t more[] = {kScKindRep, kScKindReturn, kScKindEndRep, kScKindReturn, 0};
  for (uint32_t b = 6; b < 11; ++b) {
    scInitBlock(&fn.blocks[b - 1 + 1]);
    fn.blocks[b].flags = kScBlockValid;
    fn.blocks[b].controlKind = more[b - 6];
  }
  // Blocks 6 rep, 7 return, 8 endrep, 9 return, 10 the final block.
  scAddSuccessor(0, &state, 7, 10, 0);
  scAddSuccessor(0, &state, 9, 10, 0);
  ASSERT_EQ(scPrepareLoopReturns(&state), 0);
  EXPECT_EQ(fn.blocks[7].successors[0], 8);
  EXPECT_EQ(fn.blocks[10].predecessors[0], -1);
  EXPECT_EQ(fn.blocks[10].predecessors[1], 9);
  EXPECT_EQ(fn.blocks[9].successors[0], 10);
}

// Two loops whose bodies always leave them: their ends are unreachable
// and go, and each loop closes where its loop instruction's exit lands. The
// outer loop's break after the inner loop is the outer loop's (its header
// gets the break predicate), and the return after both loops is outside
// any loop: it keeps its edge to the final block, which then post-dominates
// everything (with the loops counted by their begins alone the return
// lost that edge and nothing but the final block post-dominated).
TEST_F(ScControlDependenceTest, LoopsWhoseEndsAreGoneCloseWhereTheirExitsLand) {
  // 0 rep -> 7, 1 rep -> 5, 2 mov, 3 break -> 5, 4 endrep -> 1, 5 break -> 7,
  // 6 endrep -> 0, 7 mov, 8 return, 9 end.
  auto m = machine(0, {{kFlow, kScKindRep}, {kFlow, kScKindRep}, {kPlain, 0}, {kFlow, kScKindBreak},
                       {kFlow, kScKindEndRep}, {kFlow, kScKindBreak}, {kFlow, kScKindEndRep}, {kPlain, 0},
                       {kFlow, kScKindReturn}, {kEndWord, 21}});
  jump(m[0], m[7]);
  jump(m[1], m[5]);
  jump(m[3], m[5]);
  jump(m[4], m[1]);
  jump(m[5], m[7]);
  jump(m[6], m[0]);
  graph(0);
  // Blocks: 2 rep, 3 rep, 4 mov + break, 5 endrep (gone), 6 break, 7 endrep
  // (gone), 8 mov, 9 return, 10 end.
  for (uint32_t b : {5u, 7u}) EXPECT_EQ(block(0, b).flags & kScBlockRemoved, kScBlockRemoved) << b;
  EXPECT_EQ(block(0, 6).loopHeader, 2);
  EXPECT_EQ(block(0, 8).loopHeader, 0);
  ASSERT_EQ(scPrepareLoopReturns(&state), 0);
  EXPECT_EQ(block(0, 9).successors[0], 10);
  EXPECT_EQ(block(0, 10).predecessors[0], 9);
  analyse(0);
  EXPECT_EQ(sorted(block(0, 2).postDominators), (std::vector<int32_t>{1, 2, 8, 9, 10}));
  EXPECT_EQ(sorted(block(0, 3).postDominators), (std::vector<int32_t>{1, 3, 6, 8, 9, 10}));
  EXPECT_EQ(sorted(block(0, 6).postDominators), (std::vector<int32_t>{1, 6, 8, 9, 10}));
  EXPECT_EQ(sorted(block(0, 9).postDominators), (std::vector<int32_t>{1, 9, 10}));
  for (uint32_t b : {2u, 3u, 4u, 6u, 8u, 9u, 10u}) EXPECT_EQ(block(0, b).controlDeps.words[kScIdCount], 0) << b;
  // The inner break gives the inner loop id 0, the outer break the outer
  // loop id 1.
  EXPECT_EQ(block(0, 3).flags & kScBlockBreakPredicate, kScBlockBreakPredicate);
  EXPECT_EQ(block(0, 3).breakPredicate, 0u);
  EXPECT_EQ(block(0, 2).flags & kScBlockBreakPredicate, kScBlockBreakPredicate);
  EXPECT_EQ(block(0, 2).breakPredicate, 1u);
  EXPECT_EQ(nextId, 2u);
}

TEST_F(ScControlDependenceTest, TheWholeAnalysisRunsOverEveryFunctionAndReportsOutOfMemory) {
  auto m = machine(0, {{kPlain, 0}, {kFlow, 1}, {kPlain, 0}, {kFlow, 5}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
  jump(m[1], m[4]);
  jump(m[3], m[5]);
  graph(0);
  ScIdPool pools[2];
  nextId = 0;
  ASSERT_EQ(scAnalyseControlDependence(&state, pools, &nextId), 0);
  EXPECT_EQ(block(0, 3).predicateClass, 0u);
  EXPECT_EQ(block(0, 4).predicateClass, 1u);
  EXPECT_EQ(block(0, 0).successors[1], -1);  // the entry-exit edge went again
  EXPECT_EQ(pools[1].nodes, nullptr);        // not reached from the main function
  scFreeControlDependence(&state, pools);
  EXPECT_EQ(pools[0].nodes, nullptr);
  // Every allocation of the analysis failing in turn.
  for (uint32_t k = 1; k <= 6; ++k) {
    for (uint32_t b = 2; b < 7; ++b) {
      ScBlock& bl = block(0, b);
      bl.flags &= ~kScBlockHasClass;
      for (ScIdList* l : {&bl.postDominators, &bl.immediatePostDominator, &bl.controlDeps, &bl.predicateDeps})
        scIdListClear(l);
    }
    host.failAt = host.requests + k;
    const int32_t rc = scAnalyseControlDependence(&state, pools, &nextId);
    host.failAt = 0;
    scFreeControlDependence(&state, pools);
    if (rc == 0) break;
    EXPECT_EQ(rc, kScOutOfMemory) << k;
  }
}

}  // namespace
}  // namespace zticd
