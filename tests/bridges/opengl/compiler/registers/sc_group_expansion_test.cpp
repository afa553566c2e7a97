// The second binding pass's expansion of a group's instructions with extra
// components into one instruction per component.
#include "compiler/registers/sc_bind_general.h"
#include "compiler/encode/sc_code_output.h"
#include "bridges/opengl/compiler/sc_binding_program_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kSample = 0x80131F10;

class ScGroupExpansion : public ScBindingProgramTest {
 protected:
  // Opcode word, result code, source codes 0 and 1, extra components.
  std::vector<std::vector<uint32_t>> rows() {
    std::vector<std::vector<uint32_t>> out;
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next)
      out.push_back({m->opcodeWord, m->result.registerCode, m->sources[0].registerCode, m->sources[1].registerCode,
                     m->scalarComponent});
    return out;
  }
  // The members of the group of the value `code` that `def` writes.
  void members(uint32_t code, const ScMachineInstr* def, int32_t out[4]) {
    const uint32_t n = node(code, def);
    ASSERT_NE(graph.nodes[n].flags & kScValueGrouped, 0u);
    scFindGroupNodes(&graph, scValueGroup(graph.nodes[n].flags), out);
  }
};

// Each with two extra components: mov t4..t6, c4..c6; t0..t2 written from
// t4..t6 by a move or a sample; add t8..t10, t0..t2, t4..t6.
std::vector<Line> threeWide(uint32_t writerWord) {
  return {{kMov, 0, {4, 0}, {{4, 3}, {0, kNone}}, 0},
          {writerWord, 0, {0, 0}, {{4, 0}, {0, kNone}}, 0},
          {kAdd, 0, {8, 0}, {{0, 0}, {4, 0}}, 0},
          {kEnd, 21, {0, kNone}, {}, 0}};
}

TEST_F(ScGroupExpansion, AGroupWrittenAndReadThreeAtOnceBecomesThreeInstructionsEachAndItsNodesUngrouped) {
  open();
  std::vector<ScMachineInstr*> m = program(threeWide(kMov));
  for (uint32_t i = 0; i < 3; ++i) m[i]->scalarComponent = 2;
  tables(0);
  setUp();
  int32_t group[4];
  members(0, m[1], group);
  const uint32_t t5 = node(5, m[0]);
  // The general pass asks for the expansion of a node with flag bit 25.
  for (int32_t n : group)
    if (n >= 0) graph.nodes[n].flags |= kScValueExtraComponents;
  EXPECT_EQ(scExpandGroupInstructions(&state, &graph, group), 0);
  // The group's definition and its reader expand; t4..t6 stays one
  // instruction, read a component at a time. (A copy advances every code
  // but a literal's, the unused source's too.)
  EXPECT_EQ(rows(), (std::vector<std::vector<uint32_t>>{{kMov, 4, 4, 0, 2},
                                                        {kMov, 0, 4, 0, 0},
                                                        {kMov, 1, 5, 1, 0},
                                                        {kMov, 2, 6, 2, 0},
                                                        {kAdd, 8, 0, 4, 0},
                                                        {kAdd, 9, 1, 5, 0},
                                                        {kAdd, 10, 2, 6, 0},
                                                        {kEnd, 0, 0, 0, 0}}));
  const ScMachineInstr* mov1 = m[1]->next;
  const ScMachineInstr* mov2 = mov1->next;
  const ScMachineInstr* add1 = m[2]->next;
  const ScMachineInstr* add2 = add1->next;
  // Each copy defines its own component's entry and reads its own
  // component of t4..t6; each reader copy reads its component's value.
  EXPECT_EQ(entry(1, m[1]), -1);
  EXPECT_EQ(entry(2, m[1]), -1);
  EXPECT_EQ(scNodeOfSourceValue(&state, mov1, 5), static_cast<int32_t>(t5));
  EXPECT_EQ(scNodeOfSourceValue(&state, m[2], 0), static_cast<int32_t>(node(0, m[1])));
  EXPECT_EQ(scNodeOfSourceValue(&state, add1, 1), static_cast<int32_t>(node(1, mov1)));
  EXPECT_EQ(scNodeOfSourceValue(&state, add2, 2), static_cast<int32_t>(node(2, mov2)));
  EXPECT_EQ(scNodeOfSourceValue(&state, add1, 5), static_cast<int32_t>(t5));
  EXPECT_EQ(scNodeOfSourceValue(&state, add2, 6), static_cast<int32_t>(node(6, m[0])));
  for (int32_t n : group) {
    if (n < 0) continue;
    EXPECT_EQ(graph.nodes[n].flags & (kScValueGrouped | kScValueExtraComponents), 0u) << n;
  }
  // t4..t6 keep theirs.
  EXPECT_NE(graph.nodes[t5].flags & kScValueGrouped, 0u);
}

TEST_F(ScGroupExpansion, ASampleWritingTheGroupKeepsItsComponentsTogetherAndTheMembersGrouped) {
  open();
  std::vector<ScMachineInstr*> m = program(threeWide(kSample));
  for (uint32_t i = 0; i < 3; ++i) m[i]->scalarComponent = 2;
  m[1]->flags3 |= 0x7u << 25;  // the sample writes x, y and z
  ASSERT_NE(scIsTextureOrInterpOp(kSample), 0u);
  tables(0);
  setUp();
  int32_t group[4];
  members(0, m[1], group);
  for (int32_t n : group)
    if (n >= 0) graph.nodes[n].flags |= kScValueExtraComponents;
  EXPECT_EQ(scExpandGroupInstructions(&state, &graph, group), 0);
  // The add reading the group still expands.
  EXPECT_EQ(rows(), (std::vector<std::vector<uint32_t>>{{kMov, 4, 4, 0, 2},
                                                        {kSample, 0, 4, 0, 2},
                                                        {kAdd, 8, 0, 4, 0},
                                                        {kAdd, 9, 1, 5, 0},
                                                        {kAdd, 10, 2, 6, 0},
                                                        {kEnd, 0, 0, 0, 0}}));
  EXPECT_EQ(scNodeOfSourceValue(&state, m[2]->next, 1), static_cast<int32_t>(node(1, m[1])));
  for (int32_t n : group) {
    if (n < 0) continue;
    EXPECT_EQ(graph.nodes[n].flags & kScValueExtraComponents, 0u) << n;
    EXPECT_NE(graph.nodes[n].flags & kScValueGrouped, 0u) << n;
  }
}

}  // namespace
}  // namespace zticd
