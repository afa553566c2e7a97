// The single-assignment view over hand-built blocks: dominators and
// frontiers, definition sites and merges, the renaming walk and the value
// graph's values of reads that no definition reaches.
#include "compiler/ir/sc_ssa_form.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/driver/sc_compile.h"
#include "bridges/opengl/compiler/sc_ssa_fixture.h"

namespace zticd {
namespace {

// 2 branches to 3 and 4, which join in 5; 5 and 6 loop (6 back to 5), 6
// leaves to the exit; 7 jumps into the loop but no path reaches it.
class ScSsaView : public ScSsaTest {
 protected:
  void diamondAndLoop(uint32_t r1InFour = 0x100, uint32_t threeWord = kSsaLit) {
    begin();
    lit(0x300, kSsaOne);
    branch(0x300, 4);
    closeBlock();  // 2
    op(threeWord, 0x100, kSsaOne, 4);
    closeBlock();  // 3
    lit(r1InFour, kSsaTwo);
    closeBlock();  // 4
    reader = op(kSsaAdd, 0x110, 0x100, 0, 0x900);
    closeBlock();  // 5
    loopWrite = lit(0x200, kSsaTwo);
    loopRead = op(kSsaAdd, 0x210, 0x200, 0, 0x100);
    closeBlock();  // 6
    op(kSsaMov, 0x120, 0x900);
    closeBlock();  // 7
    edges({{0, 2, 0}, {2, 3, 0}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 6, 0}, {6, 5, 1}, {6, 1, 0}, {7, 5, 0}});
  }
  ScMachineInstr* reader = nullptr;
  ScMachineInstr* loopWrite = nullptr;
  ScMachineInstr* loopRead = nullptr;
};

TEST_F(ScSsaView, DominatorsAndIteratedFrontiers) {
  diamondAndLoop();
  std::memset(&form, 0, sizeof form);
  formOpen = true;
  ASSERT_EQ(scInitSsaTables(&form, &state, 6), 0);
  ASSERT_EQ(scBuildDominatorTree(&form, 0), 0);
  const int32_t idom[] = {-1, 6, 0, 2, 2, 2, 5, -1};
  for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(ssa(b).idom, idom[b]) << "block " << b;
  // Children are pushed in ascending order: the list reads descending.
  EXPECT_EQ(children(0), (std::vector<uint32_t>{2}));
  EXPECT_EQ(children(2), (std::vector<uint32_t>{5, 4, 3}));
  EXPECT_EQ(children(5), (std::vector<uint32_t>{6}));
  EXPECT_EQ(children(6), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(children(7).empty());
  ASSERT_EQ(scBuildFrontiers(&form, 0), 0);
  const std::vector<uint32_t> frontier[] = {{}, {}, {}, {5}, {5}, {5}, {5}, {}};
  for (uint32_t b = 0; b < 8; ++b) {
    std::vector<uint32_t> got;
    for (uint32_t y = 0; y < 8; ++y)
      if (scSsaBitSet(ssa(b).frontier, y)) got.push_back(y);
    EXPECT_EQ(got, frontier[b]) << "block " << b;
  }
}

// A loop inside the then arm of 2 (else 8, joining in 9): 3 is the loop
// header, left for 7; its body 4 branches to 5, else 6, and 6 jumps back
// to 3. 5's frontier is 6, 6's is the header, and the header's holds
// itself and the outer join 9: only a second round over the vectors takes
// 9 into 5's frontier.
TEST_F(ScSsaView, AFrontierTakesInTheFrontiersOfItsBlocks) {
  begin();
  branch(0x300, 8);
  closeBlock();  // 2
  branch(0x304, 7);
  closeBlock();  // 3
  branch(0x308, 6);
  closeBlock();  // 4
  lit(0x100, kSsaOne);
  closeBlock();  // 5
  op(kSsaAdd, 0x110, 0x100, 0, 0x900);
  jump(3);
  closeBlock();  // 6
  lit(0x100, kSsaTwo);
  jump(9);
  closeBlock();  // 7
  lit(0x100, kSsaTwo);
  closeBlock();  // 8
  op(kSsaAdd, 0x120, 0x100, 0, 0x900);
  closeBlock();  // 9
  edges({{0, 2, 0}, {2, 3, 0}, {2, 8, 1}, {3, 4, 0}, {3, 7, 1}, {4, 5, 0}, {4, 6, 1}, {5, 6, 0}, {6, 3, 0},
         {7, 9, 0}, {8, 9, 0}, {9, 1, 0}});
  std::memset(&form, 0, sizeof form);
  formOpen = true;
  ASSERT_EQ(scInitSsaTables(&form, &state, 8), 0);
  ASSERT_EQ(scBuildDominatorTree(&form, 0), 0);
  const int32_t idom[] = {-1, 9, 0, 2, 3, 4, 4, 3, 2, 2};
  for (uint32_t b = 0; b < 10; ++b) EXPECT_EQ(ssa(b).idom, idom[b]) << "block " << b;
  ASSERT_EQ(scBuildFrontiers(&form, 0), 0);
  const std::vector<uint32_t> frontier[] = {{}, {}, {}, {3, 9}, {3, 9}, {3, 6, 9}, {3, 9}, {9}, {9}, {}};
  for (uint32_t b = 0; b < 10; ++b) {
    std::vector<uint32_t> got;
    for (uint32_t y = 0; y < 10; ++y)
      if (scSsaBitSet(ssa(b).frontier, y)) got.push_back(y);
    EXPECT_EQ(got, frontier[b]) << "block " << b;
  }
}

TEST_F(ScSsaView, AFunctionWithoutCodeBlocksHasOnlyItsEntryAndExit) {
  begin();
  edge(0, 1);
  std::memset(&form, 0, sizeof form);
  formOpen = true;
  ASSERT_EQ(scInitSsaTables(&form, &state, 0), 0);
  ASSERT_EQ(scBuildDominatorTree(&form, 0), 0);
  EXPECT_EQ(ssa(1).idom, 0);
  ASSERT_EQ(scBuildFrontiers(&form, 0), 0);
  EXPECT_FALSE(scSsaBitSet(ssa(0).frontier, 1));
}

TEST_F(ScSsaView, MergesStandWhereDefinitionsOfSeveralBlocksMeet) {
  struct Case {
    const char* what;
    uint32_t r1InFour;                 // what block 4 writes
    uint32_t mergesAtFive;             // r1 (0x100) and r0.x (0x300) never merge there twice
    std::vector<uint32_t> r1Operands;  // the blocks r1's merge at 5 takes operands from
    uint32_t threeWord = kSsaLit;      // the word of block 3's instruction on r1
  } cases[] = {
      // r1 is defined in 3, 4 and (as a merge) 5: the merge at 5 takes all three.
      {"r1 in both arms", 0x100, 1, {5, 4, 3}},
      // Only block 3 defines r1: one site, no merge, even in the loop.
      {"r1 in one arm", 0x104, 0, {}},
      // A word without the result bit names r1 but writes nothing.
      {"block 3's word 0x8242903b", 0x100, 0, {}, 0x8242903B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    diamondAndLoop(c.r1InFour, c.threeWord);
    ASSERT_EQ(buildForm(), 0);
    const ScMergeRecord* m = mergeAt(5, 0x100);
    EXPECT_EQ(mergeCount(5), c.mergesAtFive);
    if (c.mergesAtFive) {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->mask, 1u);
      EXPECT_EQ(m->kind, 0u);
      EXPECT_EQ(operandKeys(m), c.r1Operands);
      // The read in 5 is the merge's; the merge's operands name the
      // literals of 3 and 4, and the one keyed 5 the merge itself (the
      // back edge from 6, which does not write r1).
      const ScSsaInstr* info = scSsaInstr(&form, reader);
      EXPECT_EQ(info->sources[0][0].hasDef, 1u);
      EXPECT_EQ(info->sources[0][0].byMerge, 1u);
      EXPECT_EQ(info->sources[0][0].def, m);
      for (const ScMergeOperand* o = m->operands; o; o = o->next) {
        const uint32_t block = o->key & 0xFFFF;
        EXPECT_EQ(o->comp[0].hasDef, 1u) << "operand of block " << block;
        EXPECT_EQ(o->comp[0].byMerge, block == 5 ? 1u : 0u) << block;
        EXPECT_EQ(o->comp[0].def, block == 5 ? static_cast<const void*>(m)
                                             : state.functions[0].blocks[block].firstMachineInstr)
            << block;
      }
    } else {
      EXPECT_EQ(m, nullptr);
    }
    // r2 (0x200) is written in block 6 only: no merge at the loop header.
    EXPECT_EQ(mergeAt(5, 0x200), nullptr);
    EXPECT_EQ(mergeAt(6, 0x200), nullptr);
    const ScSsaInstr* loop = scSsaInstr(&form, loopRead);
    EXPECT_EQ(loop->sources[0][0].def, loopWrite);
    EXPECT_EQ(loop->sources[0][0].byMerge, 0u);
    // A temporary nothing writes has no reaching definition.
    EXPECT_EQ(scSsaInstr(&form, reader)->sources[1][0].hasDef, 0u);
  }
}

TEST_F(ScSsaView, VersionsNumberDefinitionsInWalkOrder) {
  begin();
  ScMachineInstr* a = lit(0x100, kSsaOne);
  ScMachineInstr* b = op(kSsaAdd, 0x100, 0x100, 0, 0x100);
  ScMachineInstr* c = op(kSsaMul, 0x104, 0x100, 0, 0x100);
  c->scalarComponent = 1;  // writes 0x104 and 0x105, reads 0x100 and 0x101
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
  ASSERT_EQ(buildForm(), 0);
  const ScSsaInstr* ib = scSsaInstr(&form, b);
  const ScSsaInstr* ic = scSsaInstr(&form, c);
  EXPECT_EQ(scSsaInstr(&form, a)->resultVersion[0], 0u);
  EXPECT_EQ(ib->resultVersion[0], 1u);
  EXPECT_EQ(ib->sources[0][0].version, 0u);
  EXPECT_EQ(ib->sources[0][0].def, a);
  EXPECT_EQ(ic->sources[0][0].def, b);
  EXPECT_EQ(ic->sources[0][0].version, 1u);
  // Component 1 reads 0x101, which nothing writes.
  EXPECT_EQ(ic->sources[0][1].hasDef, 0u);
  EXPECT_NE(scFindDefEntry(&form, 0x105, 0), nullptr);
  EXPECT_EQ(scFindDefEntry(&form, 0x101, 0), nullptr);
}

// A write that keeps the components it does not write (opcode bit 0x8000)
// reads the register's previous value as its third source, slot 0: the
// top of the register's stack when it comes, which is its own definition
// when it also writes the register (bit 0x10000). A register never written
// before gives it no such source.
TEST_F(ScSsaView, AWriteThatKeepsItsOtherComponentsReadsTheValueBefore) {
  constexpr uint32_t kKeepsWord = 0xC000932A;  // bit 0x8000 without 0x10000
  constexpr uint32_t kKeepsAndWritesWord = 0xC001932A;
  begin();
  ScMachineInstr* first = lit(0x100, kSsaOne);
  ScMachineInstr* keeps = op(kKeepsWord, 0x100, 0x900);
  ScMachineInstr* writes = op(kKeepsAndWritesWord, 0x100, 0x900);
  ScMachineInstr* fresh = op(kKeepsWord, 0x200, 0x900);
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
  ASSERT_EQ(buildForm(), 0);
  struct Row {
    const ScMachineInstr* m;
    uint32_t hasDef;
    const void* def;
    uint32_t version;
  } rows[] = {{keeps, 1, first, 0}, {writes, 1, writes, 1}, {fresh, 0, nullptr, 0}};
  for (const Row& r : rows) {
    const ScSsaRef& implicit = scSsaInstr(&form, r.m)->sources[2][0];
    EXPECT_EQ(implicit.hasDef, r.hasDef) << std::hex << r.m->opcodeWord << " " << r.m->result.registerCode;
    if (!r.hasDef) continue;
    EXPECT_EQ(implicit.def, r.def);
    EXPECT_EQ(implicit.byMerge, 0u);
    EXPECT_EQ(implicit.version, r.version);
  }
  // The value graph: the literal's value is used by the keeping write.
  ASSERT_EQ(scBuildValueGraph(&form), 0);
  const ScSsaValue* one = scSsaInstr(&form, first)->values[0];
  ASSERT_NE(one, nullptr);
  uint32_t byKeeps = 0;
  for (const ScSsaUse* u = one->uses; u; u = u->next) byKeeps += u->userKind == 0 && u->user == keeps ? 1 : 0;
  EXPECT_EQ(byKeeps, 1u);
}

// Instructions made after the form (beyond the pool's size when it was
// built) get cleared records on request; the older records move intact.
TEST_F(ScSsaView, TheRecordTableGrowsForInstructionsMadeLater) {
  begin();
  ScMachineInstr* a = lit(0x100, kSsaOne);
  ScMachineInstr* b = op(kSsaAdd, 0x100, 0x100, 0, 0x100);
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
  ASSERT_EQ(buildForm(), 0);
  const uint32_t built = form.instrCount;
  ASSERT_EQ(built, scPoolTotalCount(&state.machinePool));
  EXPECT_EQ(scGrowSsaInstr(&form, b), scSsaInstr(&form, b));  // no growth for a known one
  ScMachineInstr* late = nullptr;
  for (uint32_t i = 0; i < 100000 && !late; ++i) {
    ScMachineInstr* m = append(kSsaMov, 0x200, 0x100);
    if (m->poolIndex >= built) late = m;
  }
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(scSsaInstr(&form, late), nullptr);
  // Out of memory: null, and the table is the one it was.
  ScSsaInstr* before = form.instrs;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scGrowSsaInstr(&form, late), nullptr);
  host.failAt = 0;
  EXPECT_EQ(form.instrs, before);
  EXPECT_EQ(form.instrCount, built);

  ScSsaInstr* record = scGrowSsaInstr(&form, late);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, scSsaInstr(&form, late));
  EXPECT_GE(form.instrCount, 2 * built);
  EXPECT_GE(form.instrCount, scPoolTotalCount(&state.machinePool));
  EXPECT_EQ(record->values[0], nullptr);
  EXPECT_EQ(record->sources[0][0].def, nullptr);
  EXPECT_EQ(record->resultVersion[0], 0u);
  const ScSsaInstr* ib = scSsaInstr(&form, b);
  EXPECT_EQ(ib->resultVersion[0], 1u);
  EXPECT_EQ(ib->sources[0][0].def, a);
}

// A definition holds in the blocks its own block dominates only: the
// other arm reads what stood before the branch, whichever arm the walk
// enters first (children are walked 5, 4, 3).
TEST_F(ScSsaView, AnArmsDefinitionDoesNotReachItsSibling) {
  for (const uint32_t writer : {3u, 4u}) {
    SCOPED_TRACE(writer);
    begin();
    ScMachineInstr* before = lit(0x100, kSsaOne);
    branch(0x300, 4);
    closeBlock();  // 2
    ScMachineInstr* sibling = nullptr;
    if (writer == 3) {
      lit(0x100, kSsaTwo);
    } else {
      sibling = op(kSsaAdd, 0x110, 0x100, 0, 0x100);
    }
    jump(5);
    closeBlock();  // 3
    if (writer == 4) {
      lit(0x100, kSsaTwo);
    } else {
      sibling = op(kSsaAdd, 0x110, 0x100, 0, 0x100);
    }
    closeBlock();  // 4
    op(kSsaAdd, 0x120, 0x100, 0, 0x900);
    closeBlock();  // 5
    edges({{0, 2, 0}, {2, 3, 0}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 1, 0}});
    ASSERT_EQ(buildForm(), 0);
    const ScSsaInstr* info = scSsaInstr(&form, sibling);
    EXPECT_EQ(info->sources[0][0].def, before);
    EXPECT_EQ(info->sources[0][0].version, 0u);
    EXPECT_EQ(info->sources[1][0].def, before);
  }
}

// 96 code blocks in a chain (98 rows of four words each) and an edge from
// 2 past them all to 97: every block is dominated by the one before it, 97
// by 2, and 97 is the frontier of every block between.
TEST_F(ScSsaView, DominatorsOfAFunctionOfMoreThanNinetySixBlocks) {
  begin();
  for (uint32_t b = 2; b <= 97; ++b) {
    op(kSsaAdd, 0x100, 0x100, 0, 0x104);
    closeBlock();
  }
  edge(0, 2);
  for (int32_t b = 2; b < 97; ++b) edge(b, b + 1);
  edge(2, 97, 1);
  edge(97, 1);
  std::memset(&form, 0, sizeof form);
  formOpen = true;
  ASSERT_EQ(scInitSsaTables(&form, &state, 96), 0);
  ASSERT_EQ(scBuildDominatorTree(&form, 0), 0);
  EXPECT_EQ(ssa(0).idom, -1);
  EXPECT_EQ(ssa(1).idom, 97);
  EXPECT_EQ(ssa(2).idom, 0);
  EXPECT_EQ(ssa(97).idom, 2);
  for (uint32_t b = 3; b <= 96; ++b) EXPECT_EQ(ssa(b).idom, static_cast<int32_t>(b - 1)) << "block " << b;
  EXPECT_EQ(children(2), (std::vector<uint32_t>{97, 3}));
  ASSERT_EQ(scBuildFrontiers(&form, 0), 0);
  for (const uint32_t b : {3u, 50u, 95u, 96u}) {
    std::vector<uint32_t> got;
    for (uint32_t y = 0; y < 98; ++y)
      if (scSsaBitSet(ssa(b).frontier, y)) got.push_back(y);
    EXPECT_EQ(got, (std::vector<uint32_t>{97})) << "block " << b;
  }
  EXPECT_FALSE(scSsaBitSet(ssa(2).frontier, 97));
}

// A chain of blocks deeper than the walk's limit leaves the view
// unfinished: the build answers 1.
TEST_F(ScSsaView, AWalkDeeperThanSixtyFourLevelsIsAbandoned) {
  for (const uint32_t length : {60u, 70u}) {
    SCOPED_TRACE(length);
    begin();
    for (uint32_t b = 0; b < length; ++b) {
      op(kSsaAdd, 0x100, 0x100, 0, 0x104);
      closeBlock();
    }
    edge(0, 2);
    for (uint32_t b = 2; b < length + 1; ++b) edge(static_cast<int32_t>(b), static_cast<int32_t>(b + 1));
    edge(static_cast<int32_t>(length + 1), 1);
    EXPECT_EQ(buildForm(), length > 62 ? 1 : 0);
  }
}

// Reads no definition reaches: a constant register holds a known value
// only when its components are defined and none is computed at draw time.
TEST_F(ScSsaView, ReadsWithoutADefinitionTakeTheirOperandsValue) {
  struct Case {
    const char* what;
    uint32_t kind, code;
    uint64_t defined, deferred;
    uint32_t state, value;
  } cases[] = {
      {"a literal", 4, 0x3F000000, 0, 0, kScLatticeConstant, 0x3F000000},
      {"an undefined constant register", 3, 9, 0, 0, kScLatticeUniform, 9},
      {"a defined one", 3, 9, 0xF00, 0, kScLatticeConstant, 0x40400000},
      {"one with a deferred component", 3, 9, 0xF00, 0x800, kScLatticeUniform, 9},
      {"a component left undefined", 3, 9, 0xD00, 0, kScLatticeUniform, 9},
      {"a temporary", 0, 0x500, 0, 0, kScLatticeVarying, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    ScConstantGroup& g = state.constantGroups[0];
    g.definedMask = c.defined;
    g.deferredMask = c.deferred;
    g.values[9] = 0x40400000;
    ScMachineInstr* m = op(kSsaMov, 0x100, c.code, c.kind);
    m->sources[0].modifier = 1;
    closeBlock();
    edges({{0, 2, 0}, {2, 1, 0}});
    ASSERT_EQ(buildForm(), 0);
    ASSERT_EQ(scBuildValueGraph(&form), 0);
    const ScSsaValue* v = scReachingValue(&form, m, 0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->state, c.state);
    EXPECT_EQ(v->value, c.value);
    EXPECT_EQ(v->modifier, 1u);
    // The MOV's own value waits for the propagation.
    EXPECT_EQ(scSsaInstr(&form, m)->values[0]->state, kScLatticeUndetermined);
    EXPECT_EQ(scSsaInstr(&form, m)->values[0]->owner, m);
  }
}

// Every read of a definition is a use of its value.
TEST_F(ScSsaView, UsesLinkDefinitionsToTheirReaders) {
  diamondAndLoop();
  ASSERT_EQ(buildForm(), 0);
  ASSERT_EQ(scBuildValueGraph(&form), 0);
  const ScMergeRecord* m = mergeAt(5, 0x100);
  ASSERT_NE(m, nullptr);
  // The reads in 5 and 6, and the merge itself through the back edge.
  uint32_t readers = 0, merges = 0;
  for (const ScSsaUse* u = m->value->uses; u; u = u->next) {
    readers += u->userKind == 0 && (u->user == reader || u->user == loopRead) ? 1 : 0;
    merges += u->userKind == 1 && u->user == m ? 1 : 0;
  }
  EXPECT_EQ(readers, 2u);
  EXPECT_EQ(merges, 1u);
  // The literal of block 3 is used by the merge only.
  const ScSsaValue* three = scSsaInstr(&form, state.functions[0].blocks[3].firstMachineInstr)->values[0];
  ASSERT_NE(three->uses, nullptr);
  EXPECT_EQ(three->uses->userKind, 1u);
  EXPECT_EQ(three->uses->user, m);
  EXPECT_EQ(three->uses->next, nullptr);
}

// Both arms write the predicate register 0x4001 (kind 1): the merge at the
// join holds a predicate value too.
TEST_F(ScSsaView, AMergeOfPredicateWritesIsAPredicateValue) {
  begin();
  branch(0x300, 4);
  closeBlock();  // 2
  lit(0x4001, 1)->result.kind = 1;
  jump(5);
  closeBlock();  // 3
  lit(0x4001, 0)->result.kind = 1;
  closeBlock();  // 4
  ScMachineInstr* read = op(kSsaMov, 0x100, 0x4001, 1);
  closeBlock();  // 5
  edges({{0, 2, 0}, {2, 3, 0}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 1, 0}});
  ASSERT_EQ(buildForm(), 0);
  ASSERT_EQ(scBuildValueGraph(&form), 0);
  const ScMergeRecord* m = mergeAt(5, 0x4001);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, 1u);
  EXPECT_EQ(m->value->predicate, 1u);
  EXPECT_EQ(scReachingValue(&form, read, 0, 0), m->value);
}

// An instruction writing two components (0x104 and 0x105): a read of each
// uses the value of the slot that wrote it.
TEST_F(ScSsaView, AReadOfTheSecondComponentUsesThatComponentsValue) {
  begin();
  ScMachineInstr* pair = op(kSsaMul, 0x104, 0x900, 0, 0x904);
  pair->scalarComponent = 1;
  ScMachineInstr* x = op(kSsaMov, 0x200, 0x104);
  ScMachineInstr* y = op(kSsaMov, 0x204, 0x105);
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
  ASSERT_EQ(buildForm(), 0);
  ASSERT_EQ(scBuildValueGraph(&form), 0);
  const ScSsaInstr* info = scSsaInstr(&form, pair);
  ASSERT_NE(info->values[1], nullptr);
  EXPECT_EQ(info->values[1]->component, 1u);
  EXPECT_EQ(scReachingValue(&form, x, 0, 0), info->values[0]);
  EXPECT_EQ(scReachingValue(&form, y, 0, 0), info->values[1]);
  ASSERT_NE(info->values[1]->uses, nullptr);
  EXPECT_EQ(info->values[1]->uses->user, y);
  EXPECT_EQ(info->values[1]->uses->next, nullptr);
}

// Function 1 beside the main program, called by nobody: a diamond (2 to 3,
// else 4, both leaving to the exit) that writes 0x500 and 0x504 on both
// arms. Every register gets an exit merge fed by the code blocks 2, 3, 4;
// none gets an entry merge. 0x500 and 0x504 meet at the exit: their exit
// merges take one more operand for each of their sites 1, 3 and 4. Main
// writes 0x100 in its one block and defines nothing else: it holds no merge.
TEST_F(ScSsaView, ASubroutineNobodyCallsGetsExitMergesOnly) {
  begin();
  lit(0x100, kSsaOne);
  closeBlock();
  edges({{0, 2, 0}, {2, 1, 0}});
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
  for (uint32_t b = 0; b < 5; ++b) scInitBlock(&sub.blocks[b]);
  sub.blockCount = 3;
  auto place = [&](uint32_t b, uint32_t word, uint32_t result, uint32_t source, uint32_t kind) {
    ScMachineInstr* m = nullptr;
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    m = cursor;
    m->opcodeWord = word;
    m->result.registerCode = result;
    m->sources[0].registerCode = source;
    m->sources[0].kind = kind;
    m->functionIndex = 1;
    m->blockIndex = b;
    if (!sub.firstMachine) sub.firstMachine = m;
    sub.lastMachine = m;
    if (!sub.blocks[b].firstMachineInstr) sub.blocks[b].firstMachineInstr = m;
    sub.blocks[b].lastMachineInstr = m;
    return m;
  };
  ScMachineInstr* cond = place(2, kSsaIf, 0, 0x300, 0);
  cond->conditionCode = 2;
  cond->controlKind = kScKindIf;
  cond->targetBlock = 4;
  cond->sources[1].kind = 4;
  for (const uint32_t b : {3u, 4u}) {
    place(b, kSsaLit, 0x500, b == 3 ? kSsaOne : kSsaTwo, 4);
    place(b, kSsaLit, 0x504, kSsaOne, 4);
  }
  scAddSuccessor(1, &state, 0, 2, 0);
  scAddSuccessor(1, &state, 2, 3, 0);
  scAddSuccessor(1, &state, 2, 4, 1);
  scAddSuccessor(1, &state, 3, 1, 0);
  scAddSuccessor(1, &state, 4, 1, 0);
  ASSERT_EQ(buildForm(), 0);
  auto mergesOf = [&](uint32_t f, uint32_t b) {
    std::vector<uint32_t> regs;
    for (const ScMergeRecord* m = form.blocks[f][b].merges; m; m = m->next) regs.push_back(m->reg);
    return regs;
  };
  for (uint32_t b = 0; b < 3; ++b) EXPECT_TRUE(mergesOf(0, b).empty()) << "main block " << b;
  EXPECT_TRUE(mergesOf(1, 2).empty());
  std::vector<uint32_t> exit = mergesOf(1, 1);
  std::sort(exit.begin(), exit.end());
  EXPECT_EQ(exit, (std::vector<uint32_t>{0x100, 0x500, 0x504}));
  for (const ScMergeRecord* m = form.blocks[1][1].merges; m; m = m->next) {
    SCOPED_TRACE(m->reg);
    EXPECT_EQ(m->function, 1u);
    EXPECT_EQ(m->mask, 1u);
    EXPECT_EQ(operandKeys(m), m->reg == 0x100 ? (std::vector<uint32_t>{4, 3, 2})
                                               : (std::vector<uint32_t>{4, 3, 1, 4, 3, 2}));
  }
}

}  // namespace
}  // namespace zticd
