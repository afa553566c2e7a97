// The value tables' files and primitives on tables written by hand: the
// hash chains, the lookups by definition, by reader and by operand, the
// walks over a range's links, removals, the new-value constructors, and the
// array pointers after a pool grows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

class ScValueTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
    scSelectRegisterFile(&state, 0);
    ASSERT_EQ(scResetValueTables(&state), 0);
  }
  void TearDown() override { closeTestState(host, &state); }
  ScMachineInstr* instr(uint32_t block = 2) {
    ScMachineInstr* m = nullptr;
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &m, 0), 0);
    m->blockIndex = block;
    return m;
  }
  ScRegFileState& t() { return *scCurrentTables(&state); }
  int32_t entry(uint32_t code, ScMachineInstr* def) {
    const int32_t e = static_cast<int32_t>(t().entryCount);
    ScValueEntry& v = t().entries[e];
    v = {};
    v.code = code;
    v.def = def;
    v.range = v.rangeNext = v.firstLink = -1;
    EXPECT_EQ(scAddValueEntry(&state), 0);
    return e;
  }
  int32_t link(int32_t e, ScMachineInstr* reader, uint8_t position, uint8_t component = 0) {
    const int32_t l = static_cast<int32_t>(t().linkCount);
    t().links[l] = {reader, -1, -1, position, component, {0, 0}};
    EXPECT_EQ(scAllocValueLink(&state), 0);
    scAppendValueLink(&state, e, l);
    return l;
  }
  // A range of the given entries, chained in that order.
  int32_t range(const std::vector<int32_t>& entries) {
    const int32_t r = static_cast<int32_t>(t().rangeCount);
    ScValueRange& g = t().ranges[r];
    g = {};
    g.first = entries.front();
    g.last = entries.back();
    g.count = static_cast<uint32_t>(entries.size());
    g.firstUse = g.node = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
      t().entries[entries[i]].range = r;
      t().entries[entries[i]].rangeNext = i + 1 < entries.size() ? entries[i + 1] : -1;
    }
    EXPECT_EQ(scAllocValueRange(&state), 0);
    return r;
  }
  std::vector<int32_t> uses(int32_t r) {
    std::vector<int32_t> out;
    for (int32_t u = t().ranges[r].firstUse; u != -1; u = t().links[u].nextUse) out.push_back(u);
    return out;
  }
  std::vector<int32_t> linksOf(int32_t e) {
    std::vector<int32_t> out;
    for (int32_t l = t().entries[e].firstLink; l != -1; l = t().links[l].nextOfEntry) out.push_back(l);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
};

// Releasing a file's lists leaves its tables empty and usable, and no
// machine instruction keeps a read's value or link index from the old
// tables; only file 0 starts its group numbers again.
TEST_F(ScValueTableTest, ReleasingTheListsEmptiesTheTablesAndForgetsEveryCachedRead) {
  ScMachineInstr* def = instr();
  ScMachineInstr* reader = instr();
  def->next = reader;
  reader->prev = def;
  ScFunction* heldFunctions = state.functions;
  const uint32_t heldCount = state.functionCount;
  ScFunction fn{};
  fn.firstMachine = def;
  state.functions = &fn;
  state.functionCount = 1;
  const int32_t e = entry(0x10, def);
  link(e, reader, 1, 2);
  range({e});
  reader->sources[1].valueIndex[2] = 28;
  reader->sources[1].indices[2] = 31;
  reader->sources[2].valueIndex[0] = 5;
  def->sources[0].indices[3] = 9;
  state.workspace->groupCounter = 5;
  scReleaseValueLists(&state);
  EXPECT_EQ(t().entryCount, 0u);
  EXPECT_EQ(t().linkCount, 0u);
  EXPECT_EQ(t().rangeCount, 0u);
  EXPECT_EQ(scFindValue(&state, 0x10, def), -1);
  int32_t value = 0, l = 0;
  EXPECT_EQ(scFindOperandValue(&state, 1, 2, reader, 0x10, &value, &l), 0u);
  for (const ScMachineInstr* m : {def, reader})
    for (const ScMachineOperand& src : m->sources)
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(src.valueIndex[k], -1);
        EXPECT_EQ(src.indices[k], -1);
      }
  EXPECT_EQ(state.workspace->groupCounter, 0u);
  // The emptied tables take new entries from index 0.
  EXPECT_EQ(entry(0x14, def), 0);
  EXPECT_EQ(scFindValue(&state, 0x14, def), 0);
  scSelectRegisterFile(&state, 1);
  state.workspace->groupCounter = 5;
  scReleaseValueLists(&state);
  EXPECT_EQ(state.workspace->groupCounter, 5u);
  scSelectRegisterFile(&state, 0);
  state.functions = heldFunctions;
  state.functionCount = heldCount;
}

TEST_F(ScValueTableTest, FilesAreSelectedAndResetOneAtATime) {
  ScWorkspace* ws = state.workspace;
  entry(4, instr());
  EXPECT_EQ(t().entryCount, 1u);
  for (uint32_t f = 1; f < 4; ++f) {
    scSelectRegisterFile(&state, f);
    EXPECT_EQ(ws->currentFile, f);
    EXPECT_EQ(scCurrentTables(&state), &ws->regFiles[f]);
    EXPECT_EQ(t().entryCount, 0u);
  }
  // Pointing records another number and leaves the flow tables alone.
  scPointRegisterFile(&state, 0, 3);
  EXPECT_EQ(ws->currentFile, 3u);
  EXPECT_EQ(t().entryCount, 1u);
  EXPECT_EQ(scResetValueTables(&state), 0);
  EXPECT_EQ(t().entryCount, 0u);
  EXPECT_EQ(t().entryPool->used, 1u);  // the spare slot
  EXPECT_EQ(t().entries, reinterpret_cast<ScValueEntry*>(ws->valuePools[0][0].items));
}

TEST_F(ScValueTableTest, SelectingAFileSwapsTheFunctionsFlowTables) {
  ScFunction fns[2] = {};
  state.functions = fns;
  state.functionCount = 2;
  ScBlockVisit visits[2] = {};
  fns[1].flow.visits = &visits[0];
  scSelectRegisterFile(&state, 2);
  EXPECT_EQ(fns[1].flow.visits, nullptr);
  fns[1].flow.visits = &visits[1];
  scSelectRegisterFile(&state, 3);  // files 1-3 share one table
  EXPECT_EQ(fns[1].flow.visits, &visits[1]);
  scSelectRegisterFile(&state, 0);
  EXPECT_EQ(fns[1].flow.visits, &visits[0]);
  EXPECT_EQ(fns[1].otherFlow.visits, &visits[1]);
  state.functions = nullptr;
  state.functionCount = 0;
}

TEST_F(ScValueTableTest, EntriesAreFoundByDefinitionBlockAndReader) {
  ScMachineInstr* a = instr(2);
  ScMachineInstr* b = instr(3);
  ScMachineInstr* reader = instr(3);
  // 0x104 and 0x204 share bucket 4; the chain keeps index order.
  const int32_t outside = entry(0x3F2A04, scOutsideProgram());
  const int32_t e0 = entry(0x104, a);
  const int32_t e1 = entry(0x204, a);
  const int32_t e2 = entry(0x104, b);
  EXPECT_EQ(t().heads[4], outside);
  EXPECT_EQ(t().entries[outside].hashNext, e0);
  EXPECT_EQ(t().entries[e0].hashNext, e1);
  EXPECT_EQ(t().entries[e1].hashNext, e2);
  EXPECT_EQ(t().entries[e2].hashNext, -1);
  link(e2, reader, 1);
  EXPECT_EQ(scFindValue(&state, 0x104, a), e0);
  EXPECT_EQ(scFindValue(&state, 0x104, b), e2);
  EXPECT_EQ(scFindValue(&state, 0x204, b), -1);
  EXPECT_EQ(scFindValue(&state, 0x3F2A04, scOutsideProgram()), outside);
  // In the reader's block: b's definition, not a's or the outside one.
  EXPECT_EQ(scFindValueInBlock(&state, reader, 0x104), e2);
  EXPECT_EQ(scFindValueInBlock(&state, reader, 0x3F2A04), -1);
  EXPECT_EQ(scLookupValue(&state, b, 0x104, 0), e2);
  EXPECT_EQ(scLookupValue(&state, reader, 0x104, 1), e2);
  EXPECT_EQ(scLookupValue(&state, reader, 0x104, 0), -1);
  EXPECT_EQ(scLookupValue(&state, a, 0x104, 1), -1);
  const int32_t r = range({e0, e2});
  EXPECT_EQ(scGetValueRange(&state, 1, 0x104, reader), r);
  EXPECT_EQ(scGetValueRange(&state, 1, 0x204, reader), -1);
  // Register cursor: every entry of exactly this code.
  int32_t cursor = -1;
  std::vector<int32_t> seen;
  while (scNextValueOfRegister(&state, &cursor, 0x104) != -1) seen.push_back(cursor);
  EXPECT_EQ(seen, (std::vector<int32_t>{e0, e2}));
  // By group number: the first grouped entry of the bucket, whatever its code.
  t().entries[e1].flags = kScValueGrouped | 37u << 9;
  EXPECT_EQ(scFindValueByIndexField(&state, 0x104, 37), e1);
  EXPECT_EQ(scFindValueByIndexField(&state, 0x104, 36), -1);
  // File 1 lookup leaves file 1 current.
  EXPECT_EQ(scLookupValueInFile1(&state, 0x104, b, 0), -1);
  EXPECT_EQ(state.workspace->currentFile, 1u);
}

TEST_F(ScValueTableTest, OperandValuesComeFromTheCacheOrTheChainAndContinueAlongTheRange) {
  ScMachineInstr* a = instr(2);
  ScMachineInstr* b = instr(4);
  ScMachineInstr* reader = instr(5);
  const int32_t ea = entry(0x10, a);  // the two arms of a branch
  const int32_t eb = entry(0x10, b);
  const int32_t la = link(ea, reader, 0);
  const int32_t lb = link(eb, reader, 0);
  range({ea, eb});
  int32_t v = 7, l = 7;
  ASSERT_EQ(scFindOperandValue(&state, 0, 0, reader, 0x10, &v, &l), 1u);
  EXPECT_EQ(v, ea);
  EXPECT_EQ(l, la);
  ASSERT_EQ(scNextOperandValue(&state, 0x10, reader, &v, &l), 1u);
  EXPECT_EQ(v, eb);
  EXPECT_EQ(l, lb);
  // The range's last entry ends the search at once.
  EXPECT_EQ(scNextOperandValue(&state, 0x10, reader, &v, &l), 0u);
  // Without a link cursor the search goes on along the chain.
  v = ea;
  l = -1;
  ASSERT_EQ(scNextOperandValue(&state, 0x10, reader, &v, &l), 1u);
  EXPECT_EQ(v, eb);
  EXPECT_EQ(l, lb);
  v = -1;
  EXPECT_EQ(scNextOperandValue(&state, 0x10, reader, &v, &l), 0u);
  // Nothing read by another instruction or code.
  EXPECT_EQ(scFindOperandValue(&state, 0, 0, a, 0x10, &v, &l), 0u);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(scFindOperandValue(&state, 0, 0, reader, 0x11, &v, &l), 0u);
  // The cache answers first for positions 0-2 of an instruction without
  // extra components.
  reader->sources[1].valueIndex[2] = eb;
  reader->sources[1].indices[2] = 99;
  EXPECT_EQ(scFindOperandValue(&state, 1, 2, reader, 0x10, &v, &l), 1u);
  EXPECT_EQ(l, 99);
  reader->scalarComponent = 1;
  EXPECT_EQ(scFindOperandValue(&state, 1, 2, reader, 0x10, &v, &l), 1u);
  EXPECT_EQ(l, la);
  reader->scalarComponent = 0;
  // At a position: the link must carry it; -1 finds nothing.
  t().links[la].position = 2;
  EXPECT_EQ(scFindOperandValueAt(&state, reader, 0, 0x10, &v, &l), 1u);
  EXPECT_EQ(l, lb);
  EXPECT_EQ(scFindOperandValueAt(&state, reader, 2, 0x10, &v, &l), 1u);
  EXPECT_EQ(l, la);
  EXPECT_EQ(scFindOperandValueAt(&state, reader, -1, 0x10, &v, &l), 0u);
  EXPECT_EQ(l, -1);
}

TEST_F(ScValueTableTest, SourceValuesNeedAPresentSourceOfARegisterKind) {
  ScMachineInstr* def = instr();
  ScMachineInstr* reader = instr();
  const int32_t e = entry(0x20, def);
  link(e, reader, 0);
  link(e, reader, 1);
  link(e, reader, 2);
  for (ScMachineOperand& s : reader->sources) s.registerCode = 0x20;
  struct Case {
    uint32_t opcodeWord, kind, position;
    int32_t found;
  } cases[] = {
      {0x20000 | 0x1000, 0, 0, 0},   // source 0 present
      {0x1000, 0, 0, -1},            // bit 0x20000 clear
      {0x40000 | 0x1000, 0, 1, 0},   // source 1 present
      {0x20000 | 0x1000, 0, 1, -1},
      {0x300, 0, 2, 0},              // operation 768 has source 2
      {0x301, 0, 2, -1},             // 769 has not
      {0x20000 | 0x1000, 16, 0, -1}, {0x20000 | 0x1000, 17, 0, -1}, {0x20000 | 0x1000, 32, 0, -1},
      {0x20000 | 0x1000, 3, 0, 0},
      {0x7FFFFFFF, 0, 3, -1},
  };
  for (const Case& c : cases) {
    reader->opcodeWord = c.opcodeWord;
    for (ScMachineOperand& s : reader->sources) s.kind = c.kind;
    EXPECT_EQ(scFindSourceValue(&state, reader, c.position), c.found == 0 ? e : -1) << &c - cases;
  }
}

TEST_F(ScValueTableTest, RangeLinksAreWalkedAndRemoved) {
  ScMachineInstr* a = instr();
  ScMachineInstr* b = instr();
  ScMachineInstr* r1 = instr();
  ScMachineInstr* r2 = instr();
  const int32_t e0 = entry(0x30, a);  // no links: the walks go on
  const int32_t e1 = entry(0x30, b);
  const int32_t e2 = entry(0x30, b);
  const int32_t l0 = link(e1, r1, 0);
  const int32_t l1 = link(e1, r2, 1);
  const int32_t l2 = link(e2, r1, 0);
  const int32_t l3 = link(e2, r1, 1);
  const int32_t r = range({e0, e1, e2});
  std::vector<int32_t> walked;
  int32_t cursor = -1, at = -1;
  while (scNextRangeLink(&state, &cursor, &at, r)) walked.push_back(cursor);
  EXPECT_EQ(walked, (std::vector<int32_t>{l0, l1, l2, l3}));
  // Distinct uses: one per (reader, position), pushed on the front.
  scCollectRangeUses(&state, r);
  EXPECT_EQ(uses(r), (std::vector<int32_t>{l3, l1, l0}));
  EXPECT_EQ(scRemoveUseByInstr(&state, r, r2, 1), 0);
  EXPECT_EQ(uses(r), (std::vector<int32_t>{l3, l0}));
  EXPECT_EQ(scRemoveUseByInstr(&state, r, r2, 1), -1);
  EXPECT_EQ(scUnlinkFromChain(&state, r, l0), 0);
  EXPECT_EQ(uses(r), (std::vector<int32_t>{l3}));
  EXPECT_EQ(scUnlinkFromChain(&state, r, l0), -1);
  // Reads of r1 at position 0, one call per link.
  cursor = at = -1;
  EXPECT_EQ(scNextValueLink(&state, &cursor, &at, r, r1, 0), 1u);
  EXPECT_EQ(linksOf(e1), (std::vector<int32_t>{l1}));
  EXPECT_EQ(scNextValueLink(&state, &cursor, &at, r, r1, 0), 1u);
  EXPECT_EQ(linksOf(e2), (std::vector<int32_t>{l3}));
  EXPECT_EQ(scNextValueLink(&state, &cursor, &at, r, r1, 0), 0u);
  // A link is removed only at its own entry.
  EXPECT_EQ(scRemoveValueLink(&state, r, e1, l3), 0u);
  EXPECT_EQ(scRemoveValueLink(&state, r, e2, l3), 1u);
  EXPECT_TRUE(linksOf(e2).empty());
  EXPECT_EQ(scRemoveValueLink(&state, -1, e1, l1), 0u);
  EXPECT_EQ(scRemoveValueLink(&state, r, -1, l1), 0u);
  EXPECT_EQ(scRemoveValueLink(&state, r, e1, -1), 0u);
}

TEST_F(ScValueTableTest, NewValuesGetARangeOfTheirOwn) {
  ScMachineInstr* copy = instr();
  ScMachineInstr* reader = instr();
  copy->result.registerCode = 0x44;
  copy->result.writeMask = 0x3;
  int32_t e = -1;
  const int32_t r = scNewValueForInstr(&state, copy, -1, &e);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(e, 0);
  const ScValueEntry& v = t().entries[e];
  EXPECT_EQ(v.code, 0x44u);
  EXPECT_EQ(v.def, copy);
  EXPECT_EQ(v.component | v.flags, 0u);
  EXPECT_EQ(v.range, r);
  EXPECT_EQ(t().ranges[r].first, e);
  EXPECT_EQ(t().ranges[r].last, e);
  EXPECT_EQ(t().ranges[r].count, 1u);
  EXPECT_EQ(t().ranges[r].firstUse, -1);
  EXPECT_EQ(t().ranges[r].componentMask, 15u);  // per-component form
  EXPECT_EQ(scFindValue(&state, 0x44, copy), e);
  // With a reader: one link at position 0, component 0, also its range's use.
  const int32_t r2 = scSplitValue(&state, copy, reader);
  ASSERT_EQ(r2, 1);
  const ScValueRange& g = t().ranges[r2];
  ASSERT_NE(g.firstUse, -1);
  EXPECT_EQ(t().links[g.firstUse].reader, reader);
  EXPECT_EQ(t().links[g.firstUse].position, 0);
  EXPECT_EQ(t().entries[g.first].firstLink, g.firstUse);
  EXPECT_EQ(t().linkCount, 1u);
  // In the whole-register form the range takes the write mask.
  state.modeFlags |= kScModeVector;
  EXPECT_EQ(t().ranges[scNewValueForInstr(&state, copy, -1, &e)].componentMask, 0x3u);
  state.modeFlags &= ~kScModeVector;
}

TEST_F(ScValueTableTest, ArraysMoveWhenAPoolGrowsAndIndicesStay) {
  const ScValueEntry* before = t().entries;
  const uint32_t capacity = t().entryPool->capacity;
  ScMachineInstr* def = instr();
  for (uint32_t i = 0; i < capacity + 3; ++i) entry(i, def);
  EXPECT_NE(t().entries, before);
  EXPECT_EQ(t().entryCount, capacity + 3);
  EXPECT_GE(t().entryPool->capacity, 2 * capacity);
  EXPECT_EQ(t().entries[capacity + 2].code, capacity + 2);
  EXPECT_EQ(scFindValue(&state, 5, def), 5);
  EXPECT_EQ(t().heads[1], 1);
}

}  // namespace
}  // namespace zticd
