// Skip jumps over predicated regions (short regions keep none, regions of
// one class in a row share one, a region reaching code of an earlier
// branch keeps none, return skips, the gates) and the texture-dependency
// depth over machine-instruction lists: a fetch counts one, a fetch reading
// another fetch's result (directly or through arithmetic) counts two, code
// that reads no fetch stays at 0.
#include "compiler/encode/sc_predicate_skips.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_control_dependence.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801;
constexpr uint32_t kTex = 0x80131F10;
constexpr uint32_t kOut0 = 0x3F3A00, kIn0 = 0x3F2A00, kIn1 = 0x3F2A04;

class ScTextureDepth : public ScMachineListTest {
 protected:
  struct Op {
    uint32_t word, result, s0, s1;
  };
  std::vector<uint32_t> depths(const std::vector<Op>& ops) {
    start();
    for (const Op& o : ops) {
      ScMachineInstr* m = append(o.word, o.result, o.s0);
      m->result.writeMask = 1;
      m->sources[1].registerCode = o.s1;
      if (scIsTextureOperation(o.word)) {
        m->flags3 = 1u << 25;  // a fetch writes the components it enables
        m->flags |= 1u << 16;  // and reads the ones it enables
      }
    }
    blocks();
    EXPECT_EQ(scBuildBlockGraph(&state, 0), 0);
    scSelectRegisterFile(&state, 0);
    EXPECT_EQ(scResetValueTables(&state), 0);
    EXPECT_EQ(scBuildValueTable(&state), 0);
    EXPECT_EQ(scCountTextureDepth(&state), 0);
    std::vector<uint32_t> out;
    for (ScMachineInstr* m : list()) out.push_back(m->textureDepth);
    // A second count gives the same depths.
    EXPECT_EQ(scCountTextureDepth(&state), 0);
    std::vector<uint32_t> again;
    for (ScMachineInstr* m : list()) again.push_back(m->textureDepth);
    EXPECT_EQ(again, out);
    return out;
  }
};

TEST_F(ScTextureDepth, TheDepthCountsFetchesOnTheLongestChain) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::vector<uint32_t> depths;  // the end word last
  } cases[] = {
      {"one fetch and its reader",
       {{kTex, 0x100, kIn0, 0}, {kMul, 0x104, 0x100, 0x100}, {kMov, kOut0, 0x104, 0}},
       {1, 1, 1}},
      {"a fetch whose coordinate is another fetch's result",
       {{kTex, 0x100, kIn0, 0}, {kAdd, 0x104, 0x100, kIn1}, {kTex, 0x108, 0x104, 0}, {kMov, kOut0, 0x108, 0}},
       {1, 1, 2, 2}},
      {"two independent fetches and code reading neither",
       {{kTex, 0x100, kIn0, 0}, {kTex, 0x104, kIn1, 0}, {kAdd, 0x108, kIn0, kIn1}, {kAdd, 0x10C, 0x100, 0x104},
        {kMov, kOut0, 0x10C, 0}},
       {1, 1, 0, 1, 1}},
      {"the longer of two chains wins",
       {{kTex, 0x100, kIn0, 0}, {kTex, 0x104, 0x100, 0}, {kTex, 0x108, kIn1, 0}, {kAdd, 0x10C, 0x104, 0x108},
        {kMov, kOut0, 0x10C, 0}},
       {1, 2, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(depths(c.ops), c.depths);
  }
}

TEST_F(ScTextureDepth, TheTextureClassOfOperationFields) {
  struct Case {
    uint32_t word;
    bool texture;
  } cases[] = {
      {0x80131F00, true},  {0x80131F7F, true},  {0x80131F80, false}, {0x80001EFF, false}, {0x80001034, true},
      {0x80001033, false}, {0x80001039, true},  {0x8000103A, true},  {0x8000103B, false}, {0x8000103C, false},
      {0x8000103D, true},  {0x80001041, true},  {0x80001042, false}, {kAdd, false},
  };
  for (const Case& c : cases) EXPECT_EQ(scIsTextureOperation(c.word), c.texture) << std::hex << c.word;
}

TEST_F(ScTextureDepth, NoScratchIndexLeavesEveryDepthAtZero) {
  start();
  append(kTex, 0x100, kIn0)->result.writeMask = 1;
  append(kMov, kOut0, 0x100)->result.writeMask = 1;
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  scSelectRegisterFile(&state, 0);
  ASSERT_EQ(scResetValueTables(&state), 0);
  ASSERT_EQ(scBuildValueTable(&state), 0);
  for (ScMachineInstr* m : list()) m->textureDepth = 5;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scCountTextureDepth(&state), kScOutOfMemory);
  host.failAt = 0;
  for (ScMachineInstr* m : list()) EXPECT_EQ(m->textureDepth, 0u);
}

// A predicated function laid out by hand: each row is one block of
// `count` instructions of `width` components, with its class and flags;
// the block after the last row holds the end word.
class ScPredicateSkips : public ScMachineListTest {
 protected:
  struct Row {
    uint32_t count, width, predicateClass, flags;
  };
  void layout(const std::vector<Row>& rows, uint32_t predicates = 2) {
    start();
    host.options.optionsA = 0x400;
    std::vector<std::vector<ScMachineInstr*>> made;
    for (const Row& r : rows) {
      made.emplace_back();
      for (uint32_t i = 0; i < r.count; ++i) {
        ScMachineInstr* m = append(kAdd, 0x100 + 4 * i, kIn0);
        m->scalarComponent = r.width - 1;
        made.back().push_back(m);
      }
    }
    ScMachineInstr* end = append(0x80201F90, 0, 0);
    blocks();
    ScFunction& fn = state.functions[0];
    for (uint32_t b = 0; b < rows.size() + 1; ++b) {
      ScBlock& block = fn.blocks[2 + b];
      scInitBlock(&block);
      block.flags = kScBlockValid;
      const std::vector<ScMachineInstr*>& list = b < rows.size() ? made[b] : std::vector<ScMachineInstr*>{end};
      block.firstMachineInstr = list.front();
      block.lastMachineInstr = list.back();
      for (ScMachineInstr* m : list) m->blockIndex = 2 + b;
      if (b < rows.size()) {
        block.flags |= rows[b].flags;
        block.predicateClass = rows[b].predicateClass;
      }
    }
    fn.blocks[2 + rows.size() + 1].flags = 0;
    // A controlled block's region ends at the first instruction of the next
    // block of another class.
    for (uint32_t b = 0; b < rows.size(); ++b) {
      uint32_t e = b + 1;
      while (e < rows.size() && rows[e].predicateClass == rows[b].predicateClass && rows[e].flags == rows[b].flags) ++e;
      fn.blocks[2 + b].controllingTarget = fn.blocks[2 + e].firstMachineInstr;
    }
    scPredicateCount(fn) = predicates;
  }
  std::vector<ScMachineInstr*> skips() const {
    std::vector<ScMachineInstr*> out;
    for (ScMachineInstr* m : list())
      if (m->opcodeWord == kScSkipWord) out.push_back(m);
    return out;
  }
  uint64_t written[2] = {1, 0};  // class 0's predicate was written
};

constexpr uint32_t kControlled = kScBlockValid | kScBlockHasClass | kScBlockControlled;

TEST_F(ScPredicateSkips, ARegionOfMoreThanEightComponentsIsSkippedOnItsFalsePredicate) {
  // 2: plain code; 3: nine single-component instructions of class 0; 4: the join.
  layout({{2, 1, 0, 0}, {9, 1, 0, kControlled}, {2, 1, 0, 0}});
  ScBlock& region = state.functions[0].blocks[3];
  ScMachineInstr* first = region.firstMachineInstr;
  ScMachineInstr* join = state.functions[0].blocks[4].firstMachineInstr;
  ASSERT_EQ(scInsertPredicateSkips(&state, 0, written, nullptr), 0);
  const auto s = skips();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]->next, first);
  EXPECT_EQ(s[0]->controlKind, 18u);
  EXPECT_EQ(s[0]->flags & 1, 1u);
  EXPECT_EQ(s[0]->sources[0].kind, 1u);
  EXPECT_EQ(s[0]->sources[0].registerCode, 20480u);
  EXPECT_EQ(s[0]->sources[0].modifier, 1u);  // jumps when the predicate is false
  EXPECT_EQ(s[0]->linkTarget, join);
  EXPECT_EQ(join->useCount, 1u);
  EXPECT_EQ(s[0]->blockIndex, 2u);
  EXPECT_EQ(state.functions[0].blocks[2].lastMachineInstr, s[0]);

  // Class 0 not written but its partner: the partner's register, as it is.
  written[0] = 2;
  layout({{2, 1, 0, 0}, {9, 1, 0, kControlled}, {2, 1, 0, 0}});
  ASSERT_EQ(scInsertPredicateSkips(&state, 0, written, nullptr), 0);
  ASSERT_EQ(skips().size(), 1u);
  EXPECT_EQ(skips()[0]->sources[0].registerCode, 20481u);
  EXPECT_EQ(skips()[0]->sources[0].modifier, 0u);
}

TEST_F(ScPredicateSkips, ShortRegionsKeepNoSkipAndBlocksOfOneClassShareOne) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    size_t skips;
  } cases[] = {
      // The skip's own component counts with the region's.
      {"three single components", {{1, 1, 0, 0}, {3, 1, 0, kControlled}, {1, 1, 0, 0}}, 0},
      {"seven components and the skip", {{1, 1, 0, 0}, {7, 1, 0, kControlled}, {1, 1, 0, 0}}, 0},
      {"eight components and the skip", {{1, 1, 0, 0}, {4, 2, 0, kControlled}, {1, 1, 0, 0}}, 1},
      {"nine components", {{1, 1, 0, 0}, {3, 3, 0, kControlled}, {1, 1, 0, 0}}, 1},
      {"two blocks of one class: 1 + 3 + 4", {{1, 1, 0, 0}, {3, 1, 0, kControlled}, {4, 1, 0, kControlled}, {1, 1, 0, 0}}, 0},
      {"two blocks of one class: 1 + 4 + 5", {{1, 1, 0, 0}, {4, 1, 0, kControlled}, {5, 1, 0, kControlled}, {1, 1, 0, 0}}, 1},
      {"a classed block that is not controlled", {{1, 1, 0, 0}, {12, 1, 0, kScBlockValid | kScBlockHasClass}, {1, 1, 0, 0}}, 0},
      {"then and else: one skip each", {{1, 1, 0, 0}, {12, 1, 0, kControlled}, {12, 1, 1, kControlled}, {1, 1, 2, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layout(c.rows, 4);
    ASSERT_EQ(scInsertPredicateSkips(&state, 0, written, nullptr), 0);
    ASSERT_EQ(skips().size(), c.skips);
    if (c.skips) EXPECT_EQ(skips()[0]->next, state.functions[0].blocks[3].firstMachineInstr);
  }
}

TEST_F(ScPredicateSkips, NoSkipsWithoutTheOptionOrPastSixtyFourPredicates) {
  const std::vector<Row> rows = {{1, 1, 0, 0}, {12, 1, 0, kControlled}, {1, 1, 0, 0}};
  const struct {
    uint32_t optionsA, predicates;
    size_t skips;
  } cases[] = {{0, 2, 0}, {0x400, 65, 0}, {0x400, 64, 1}, {0x400, 1, 1}, {0x400, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.optionsA << std::dec << ", " << c.predicates << " predicates");
    layout(rows, c.predicates);
    host.options.optionsA = c.optionsA;
    ASSERT_EQ(scInsertPredicateSkips(&state, 0, written, nullptr), 0);
    EXPECT_EQ(skips().size(), c.skips);
  }
}

TEST_F(ScPredicateSkips, ARegionReachingCodeOfAnEarlierBranchKeepsNoSkip) {
  // 2: plain; 3: class 0 (the skip lands at its end); 4: class 2, twelve
  // instructions; 5: class 2 again, depending on branch block 2 (below 3)
  // or only on block 3.
  for (const int32_t branch : {2, 3}) {
    layout({{1, 1, 0, 0},
            {1, 1, 0, kScBlockValid | kScBlockHasClass},
            {12, 1, 2, kControlled},
            {2, 1, 2, kScBlockValid | kScBlockHasClass},
            {1, 1, 0, 0}},
           4);
    ScIdPool pool{};
    ASSERT_EQ(scIdPoolInit(&pool, &host.options), 0);
    ScBlock& later = state.functions[0].blocks[5];
    ASSERT_EQ(scIdListAppend(&pool, &later.predicateDeps, -branch, 0, &host.options), 0);
    ASSERT_EQ(scIdListAppend(&pool, &later.predicateDeps, 0, 1, &host.options), 0);  // the entry: ignored
    state.functions[0].blocks[4].controllingTarget = state.functions[0].blocks[6].firstMachineInstr;
    const uint64_t classTwo[2] = {4, 0};
    ASSERT_EQ(scInsertPredicateSkips(&state, 0, classTwo, &pool), 0);
    EXPECT_EQ(skips().size(), branch == 2 ? 0u : 1u) << branch;
    scIdPoolFree(&pool, &host.options);
  }
}

TEST_F(ScPredicateSkips, AReturnUnderAFunctionPredicateSkipsToTheFunctionsEnd) {
  layout({{1, 1, 0, 0}, {12, 1, 0, kControlled | kScBlockControlledReturn}, {1, 1, 0, 0}});
  state.functions[0].blocks[0].flags |= kScBlockBreakPredicate;
  ScMachineInstr* regionLast = state.functions[0].blocks[3].lastMachineInstr;
  ASSERT_EQ(scInsertPredicateSkips(&state, 0, written, nullptr), 0);
  const auto s = skips();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1]->prev, regionLast);
  EXPECT_EQ(state.functions[0].blocks[3].lastMachineInstr, s[1]);
  EXPECT_EQ(s[1]->linkTarget, state.functions[0].lastMachine);
  EXPECT_EQ(s[1]->sources[0].registerCode, 20480u);
  EXPECT_EQ(s[1]->sources[0].modifier, 0u);  // the region's skip negated, flipped back
  EXPECT_EQ(s[1]->controlKind, 18u);
  // Without a function predicate the return gets none.
  layout({{1, 1, 0, 0}, {12, 1, 0, kControlled | kScBlockControlledReturn}, {1, 1, 0, 0}});
  ASSERT_EQ(scInsertPredicateSkips(&state, 0, written, nullptr), 0);
  EXPECT_EQ(skips().size(), 1u);
}

}  // namespace
}  // namespace zticd
