// A literal machine program in one function for the binding passes' tests:
// its blocks, one register file's value tables and the live-out sets the
// liveness solve would leave, and a binding graph set up over the tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/registers/sc_binding_graph.h"
#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_value_tables.h"
#include "sc_test_host.h"

namespace zticd {

// A test goes through this fixture in a fixed order: open() makes a compile state with one
// function, program() turns literal lines into its machine instructions, tables() builds the
// blocks and one register file's value tables, and setUp() makes the binding graph from those
// tables. The remaining helpers look up values or read the graph back as plain vectors to compare.
// All steps share the state, fn and graph members, which close() releases.
constexpr uint32_t kMov = 0x80030400;   // a result and source 0
constexpr uint32_t kAdd = 0x80070400;   // a result and sources 0 and 1
constexpr uint32_t kFlow = 0x81000400;  // a flow instruction without sources
constexpr uint32_t kEnd = 0x80000400;
constexpr uint32_t kNone = 0xFF;
constexpr uint32_t kNever = 0xFFFFFFFF;

struct Operand {
  uint32_t code, kind;
};
// An operand left out of the braces gets kind 0, not kNone, so a line has to spell out kNone for a
// source it lacks.
struct Line {
  uint32_t word, controlKind;
  Operand result;
  Operand sources[2];
  uint32_t guard;  // condition code, 0 none
};

class ScBindingProgramTest : public ::testing::Test {
 protected:
  void open(uint32_t version = 0xFFFE0300) {
    ASSERT_EQ(openTestState(host, &state, version), 0);
    // Set before the remaining steps, so that TearDown() still closes the state when an assertion
    // below ends open() early.
    opened = true;
    std::memset(&fn, 0, sizeof fn);
    void* memory = nullptr;
    ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
    std::memset(memory, 0, 64 * sizeof(ScBlock));
    fn.blocks = static_cast<ScBlock*>(memory);
    fn.blockCapacity = 64;
    fn.callersHead = fn.calleesHead = -1;
    fn.label = 0xFFFFFFFF;
    state.functions = &fn;
    state.functionCount = 1;
  }
  void TearDown() override { close(); }
  // Does nothing unless open() has run since the last close, so a test may close early and
  // TearDown() can still call it.
  void close() {
    if (!opened) return;
    opened = false;
    // The graph and the flow storage are released through the state, so they go before
    // closeTestState().
    if (graph.nodes) scFreeBindGraph(&graph, &state);
    scFreeFlowStorage(&state);
    void* memory = fn.blocks;
    scFreeMemory(&memory, &host.options);
    // fn belongs to the fixture and its blocks are already freed, so the state is detached from it
    // before it is closed.
    state.functions = nullptr;
    state.functionCount = 0;
    closeTestState(host, &state);
    state = ScCompileState{};
  }
  // Appends one instruction per line and returns them in the same order, so an index into the
  // lines also picks the instruction for jump() or entry(). The list must not be empty, since
  // front() and back() need an element.
  std::vector<ScMachineInstr*> program(const std::vector<Line>& lines) {
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = nullptr;
    for (const Line& l : lines) {
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->opcodeWord = l.word;
      cursor->controlKind = l.controlKind;
      cursor->conditionCode = 7;
      cursor->result.registerCode = l.result.code;
      cursor->result.kind = l.result.kind;
      cursor->result.writeMask = 1;
      for (uint32_t k = 0; k < 3; ++k) {
        cursor->sources[k].kind = k < 2 ? l.sources[k].kind : kNone;
        cursor->sources[k].registerCode = k < 2 ? l.sources[k].code : 0;
      }
      if (l.guard) cursor->predicates[kScInstrGuard] = {l.guard, 1, 0};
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
  // Blocks, the file's tables, and the live-out sets the liveness solve
  // leaves (given here as the entries live at each block's end: none unless
  // listed).
  void blocks() {
    ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  }
  // Works on the file selected here, which stays current for entry(), node() and setUp(). Each
  // pair in liveOut is a block and an entry index.
  void tables(uint32_t file, const std::vector<std::pair<uint32_t, uint32_t>>& liveOut = {}) {
    blocks();
    scSelectRegisterFile(&state, file);
    ASSERT_EQ(scResetValueTables(&state), 0);
    ASSERT_EQ(scBuildValueTable(&state), 0);
    // One bit per entry, rounded up to whole words: 33 entries take (33 + 31) / 32 = 2 words, so 8
    // bytes are cleared per visit.
    const uint32_t words = (scCurrentTables(&state)->entryCount + 31) / 32;
    for (uint32_t v = 0; v < fn.flow.count; ++v) {
      ASSERT_NE(fn.flow.visits[v].setC, nullptr);
      std::memset(fn.flow.visits[v].setC, 0, words * 4);
      for (auto [block, entry] : liveOut)
        if (fn.flow.visits[v].block == block) fn.flow.visits[v].setC[entry >> 5] |= 1u << (entry & 31);
    }
  }
  // Entry e is live at the end of block b (what the liveness solve leaves).
  void liveOut(uint32_t b, int32_t e) {
    // Adds to the sets that tables() cleared, so it comes after tables(). Entry 37 sets bit 5 of
    // word 1.
    ASSERT_GE(e, 0);
    for (uint32_t v = 0; v < fn.flow.count; ++v)
      if (fn.flow.visits[v].block == b) fn.flow.visits[v].setC[e >> 5] |= 1u << (e & 31);
  }
  int32_t entry(uint32_t code, const ScMachineInstr* def) { return scFindValue(&state, code, def); }
  uint32_t node(uint32_t code, const ScMachineInstr* def) {
    const int32_t e = entry(code, def);
    EXPECT_GE(e, 0) << std::hex << code;
    // The range number of an entry is its node's index in the graph; 99 only keeps a failed lookup
    // from indexing the entries with a negative number.
    return e < 0 ? 99 : static_cast<uint32_t>(scCurrentTables(&state)->entries[e].range);
  }
  std::vector<std::pair<uint32_t, uint32_t>> coReads() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < graph.nodeCount; ++i)
      for (uint32_t j = i + 1; j < graph.nodeCount; ++j)
        if (scBitSet(scBindRow(graph.coRead, &graph, i), j)) out.emplace_back(i, j);
    return out;
  }
  // The graph of the current file with its nodes set up.
  void setUp() {
    const ScRegFileState* t = scCurrentTables(&state);
    graph = ScBindGraph{};
    // The counts are filled in before scAllocBindGraph(), which receives nothing else about the
    // graph's size.
    graph.nodeCount = t->rangeCount;
    graph.groupedRangeCount = t->groupedRangeCount;
    graph.liveInRangeCount = t->liveInRangeCount;
    ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
    for (uint32_t i = 0; i < graph.nodeCount; ++i) scInitBindNode(&state, &graph, i);
  }
  std::vector<uint32_t> costs() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < graph.nodeCount; ++i) out.push_back(graph.nodes[i].spillCost);
    return out;
  }
  // Each node as {register code, flags, state}.
  std::vector<std::vector<uint32_t>> nodes() {
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = 0; i < graph.nodeCount; ++i)
      out.push_back({graph.nodes[i].registerCode, graph.nodes[i].flags, graph.nodes[i].state});
    return out;
  }
  std::vector<uint32_t> degrees() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < graph.nodeCount; ++i) out.push_back(graph.nodes[i].degree);
    return out;
  }
  // Lists each interfering pair once, lower node first, and checks on the way that the matrix is
  // symmetric; coReads() reads the upper half only.
  std::vector<std::pair<uint32_t, uint32_t>> edges() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < graph.nodeCount; ++i)
      for (uint32_t j = i + 1; j < graph.nodeCount; ++j) {
        const bool ij = scBitSet(scBindRow(graph.interference, &graph, i), j);
        EXPECT_EQ(ij, scBitSet(scBindRow(graph.interference, &graph, j), i)) << i << " " << j;
        if (ij) out.emplace_back(i, j);
      }
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  ScFunction fn{};
  ScBindGraph graph{};
  bool opened = false;
};

}  // namespace zticd
