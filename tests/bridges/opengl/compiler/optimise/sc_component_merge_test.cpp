// Component runs: consecutive operations on consecutive components of one
// register fold into one instruction with an extra-component count, and
// such an instruction expands back into one instruction per component.
#include "compiler/optimise/sc_component_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// Whole opcode words. The rows compare them in full, so a merge has to leave the word unchanged;
// some cases below set a single extra bit in one of them.
constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801, kMad = 0x80070000;
constexpr uint32_t kSample = 0x80131F10, kRcp = 0xC0031300;

// opcode, result, source 0, source 1, extra-component count
using Row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

// One instruction of a test program; tweak, when given, sets the fields that have no column here.
struct Op {
  uint32_t word, result, source0, source1;
  std::function<void(ScMachineInstr*)> tweak = nullptr;
};

class ScComponentMerge : public ScMachineListTest {
 protected:
  // Starts a fresh list on each call, so one test can run many programs in turn. The blocks are
  // built last, when the list is complete.
  void program(const std::vector<Op>& ops) {
    start();
    for (const Op& o : ops) {
      ScMachineInstr* m = append(o.word, o.result, o.source0);
      m->sources[1].registerCode = o.source1;
      // Runs after the plain fields are set, so it can replace them as well as add to them.
      if (o.tweak) o.tweak(m);
    }
    blocks();
  }
  // Runs the pass on function 0 and reads back the list that is left. The pass changes the list in
  // place, so a second call works on the result of the first.
  std::vector<Row> merged() {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
    // returns the rows.
    EXPECT_EQ(scMergeComponentOps(&state, 0), 0);
    std::vector<Row> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode, m->sources[1].registerCode,
                       m->scalarComponent);
    return out;
  }
};

// The low two bits of a register code are the component, so 0x100 to 0x103 are x to w of one
// register. An extra count of 3 therefore stands for a full register, and the next component is
// found by stepping those two bits alone: after 0x30B comes 0x308, not 0x30C.
TEST_F(ScComponentMerge, RunsOfOneOperationOnConsecutiveComponentsFold) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    // The surviving row is the first instruction of the run with its own codes. In the last case
    // each neighbouring pair fails somewhere: 0x100 to 0x102 skips a result component, 0x102 to
    // 0x104 leaves the register, and 0x202 to 0x205 breaks the step in source 0.
    std::vector<Row> after;
  } cases[] = {
      {"four MULs r0.x..w = r1.x..w * r2.x..w",
       {{kMul, 0x100, 0x200, 0x300}, {kMul, 0x101, 0x201, 0x301}, {kMul, 0x102, 0x202, 0x302},
        {kMul, 0x103, 0x203, 0x303}},
       {{kMul, 0x100, 0x200, 0x300, 3}}},
      {"a fifth matching instruction starts a new run",
       {{kAdd, 0x100, 0x200, 0x300}, {kAdd, 0x101, 0x201, 0x301}, {kAdd, 0x102, 0x202, 0x302},
        {kAdd, 0x103, 0x203, 0x303}, {kAdd, 0x104, 0x204, 0x304}, {kAdd, 0x105, 0x205, 0x305}},
       {{kAdd, 0x100, 0x200, 0x300, 3}, {kAdd, 0x104, 0x204, 0x304, 1}}},
      {"a fifth component would be the first again: it starts a new run",
       {{kMul, 0x100, 0x200, 0x300}, {kMul, 0x101, 0x201, 0x301}, {kMul, 0x102, 0x202, 0x302},
        {kMul, 0x103, 0x203, 0x303}, {kMul, 0x100, 0x200, 0x300}},
       {{kMul, 0x100, 0x200, 0x300, 3}, {kMul, 0x100, 0x200, 0x300, 0}}},
      {"components wrap inside the register: z, w, then x",
       {{kMul, 0x102, 0x206, 0x30B}, {kMul, 0x103, 0x207, 0x308}, {kMul, 0x100, 0x204, 0x309}},
       {{kMul, 0x102, 0x206, 0x30B, 2}}},
      {"one-source operations compare source 0 only",
       {{kMov, 0x100, 0x200, 0x999}, {kMov, 0x101, 0x201, 0x123}},
       {{kMov, 0x100, 0x200, 0x999, 1}}},
      {"a run stops at another operation, and the next run starts there",
       {{kMul, 0x100, 0x200, 0x300}, {kAdd, 0x101, 0x201, 0x301}, {kAdd, 0x102, 0x202, 0x302}},
       {{kMul, 0x100, 0x200, 0x300, 0}, {kAdd, 0x101, 0x201, 0x301, 1}}},
      {"the next component must follow in result and both sources",
       {{kMul, 0x100, 0x200, 0x300}, {kMul, 0x102, 0x201, 0x301}, {kMul, 0x104, 0x202, 0x301},
        {kMul, 0x105, 0x205, 0x306}},
       {{kMul, 0x100, 0x200, 0x300, 0}, {kMul, 0x102, 0x201, 0x301, 0}, {kMul, 0x104, 0x202, 0x301, 0},
        {kMul, 0x105, 0x205, 0x306, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program(c.ops);
    EXPECT_EQ(merged(), c.after);
  }
}

// Each case takes a pair whose codes step by one component and changes one property in the first,
// the second or both; a null tweak leaves that instruction as it is. Where only the word differs
// from a plain MUL, the operation itself is what forbids the merge.
TEST_F(ScComponentMerge, WhatDiffersBetweenTheComponentsOrMustStayWholeIsNotMerged) {
  using T = std::function<void(ScMachineInstr*)>;
  // Some pairs still step correctly after the tweak. Source 0 going from 0x103 to 0x100 is a valid
  // wrap, so only the read of the first result, 0x100, keeps that pair apart. Literal codes 0x300
  // and 0x301 also look like neighbours, but they are values and one instruction cannot step
  // through them.
  struct Case {
    const char* what;
    uint32_t word;
    T first, second;
  } cases[] = {
      {"second result kind 1", kMul, nullptr, [](ScMachineInstr* m) { m->result.kind = 1; }},
      {"first result kind 1", kMul, [](ScMachineInstr* m) { m->result.kind = 1; }, nullptr},
      {"result modifier", kMul, nullptr, [](ScMachineInstr* m) { m->result.modifier = 1; }},
      {"result shift", kMul, nullptr, [](ScMachineInstr* m) { m->result.shiftScale = 1; }},
      {"source-0 kind", kMul, nullptr, [](ScMachineInstr* m) { m->sources[0].kind = 3; }},
      {"source-0 modifier", kMul, nullptr, [](ScMachineInstr* m) { m->sources[0].modifier = 1; }},
      {"source-1 modifier", kMul, nullptr, [](ScMachineInstr* m) { m->sources[1].modifier = 2; }},
      {"source-1 kind 1 in both", kMul, [](ScMachineInstr* m) { m->sources[1].kind = 1; },
       [](ScMachineInstr* m) { m->sources[1].kind = 1; }},
      {"special source", kMul, nullptr,
       [](ScMachineInstr* m) {
         // Only the second instruction gets the guard; folding the pair would put both components
         // under one condition.
         m->predicates[kScInstrGuard].flags = 1;
         m->predicates[kScInstrGuard].value = 0x840;
       }},
      {"per-component enable form", kMul, nullptr, [](ScMachineInstr* m) { m->opcodeWord |= 0x100000; }},
      {"multi-part group member", kMul, [](ScMachineInstr* m) { m->flags |= 0x4; }, nullptr},
      {"kept-source bits", kMul | 0x200000, nullptr, nullptr},
      {"indexed word in the enable form", kMul | 0x40000000, [](ScMachineInstr* m) { m->flags |= 0x100000; },
       [](ScMachineInstr* m) { m->flags |= 0x100000; }},
      {"MAD (three sources)", kMad, nullptr, nullptr},
      {"texture sample", kSample, nullptr, nullptr},
      {"the second reads the first one's result", kMov, [](ScMachineInstr* m) { m->sources[0].registerCode = 0x103; },
       [](ScMachineInstr* m) { m->sources[0].registerCode = 0x100; }},
      {"literal source 1 in both", kMul, [](ScMachineInstr* m) { m->sources[1].kind = 4; },
       [](ScMachineInstr* m) { m->sources[1].kind = 4; }},
      {"literal source 0 in both", kMul, [](ScMachineInstr* m) { m->sources[0].kind = 4; },
       [](ScMachineInstr* m) { m->sources[0].kind = 4; }},
      {"guards on other predicates",
       kMul,
       [](ScMachineInstr* m) {
         // Both are guarded here, but by different values, 0x840 and 0x841, so comparing the flags
         // alone would not be enough.
         m->predicates[0].flags = 1;
         m->predicates[0].value = 0x840;
       },
       [](ScMachineInstr* m) {
         m->predicates[0].flags = 1;
         m->predicates[0].value = 0x841;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program({{c.word, 0x100, 0x200, 0x300, c.first}, {c.word, 0x101, 0x201, 0x301, c.second}});
    const std::vector<Row> after = merged();
    // Checked first and fatally, since the lines below index both rows.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(std::get<4>(after[0]), 0u);
    EXPECT_EQ(std::get<4>(after[1]), 0u);
  }
  // The same pair merges without the difference, and with the same guard.
  program({{kMul, 0x100, 0x200, 0x300}, {kMul, 0x101, 0x201, 0x301}});
  // The control for the table above: without a tweak the pair does fold, so the refusals come from
  // the tweaks and not from the operands.
  EXPECT_EQ(merged(), (std::vector<Row>{{kMul, 0x100, 0x200, 0x300, 1}}));
  const auto guard = [](ScMachineInstr* m) {
    m->predicates[0].flags = 1;
    m->predicates[0].value = 0x840;
  };
  program({{kMul, 0x100, 0x200, 0x300, guard}, {kMul, 0x101, 0x201, 0x301, guard}});
  EXPECT_EQ(merged(), (std::vector<Row>{{kMul, 0x100, 0x200, 0x300, 1}}));
  // A one-source operation's unused source 1 is not read: a stale code there
  // naming the first result keeps nothing apart.
  program({{kMov, 0x100, 0x200, 0x555}, {kMov, 0x101, 0x201, 0x100}});
  EXPECT_EQ(merged(), (std::vector<Row>{{kMov, 0x100, 0x200, 0x555, 1}}));
}

TEST_F(ScComponentMerge, RemovedBlocksAreLeftAloneAndTheBlockEndFollowsTheMerge) {
  program({{kRcp, 0x100, 0x200, 0}, {kRcp, 0x101, 0x201, 0}});
  ScBlock& b = block(kScFirstCodeBlock);
  // The pass must skip a block with this flag even though its two instructions would fold; the
  // same list is then merged once the flag is cleared.
  b.flags |= kScBlockRemoved;
  EXPECT_EQ(std::get<4>(merged()[0]), 0u);
  b.flags &= ~kScBlockRemoved;
  EXPECT_EQ(merged(), (std::vector<Row>{{kRcp, 0x100, 0x200, 0, 1}}));
  // The second instruction was the tail of both the block and the function. Once it is folded away
  // both ends must name the first, or later walks and appends would start from an instruction
  // outside the list.
  EXPECT_EQ(b.lastMachineInstr, b.firstMachineInstr);
  EXPECT_EQ(state.functions[0].lastMachine, b.firstMachineInstr);
}

// The reverse of the merge: the original keeps the first component with a count of 0, and the
// copies follow directly behind it in component order.
TEST_F(ScComponentMerge, SplittingGivesOneInstructionPerComponent) {
  program({{kMul, 0x102, 0x206, 0x30B}, {kAdd, 0x400, 0x500, 0x600}});
  ScMachineInstr* m = state.functions[0].firstMachine;
  // Two extra components, so three instructions come out of this one.
  m->scalarComponent = 2;
  // Source 2 is set too, to show that the step applies to all three sources: 0x701, 0x702, 0x703.
  m->sources[2].registerCode = 0x701;
  m->sourceNumber = 7;
  ASSERT_EQ(scDuplicateMachineInstr(m, &state), 0);
  std::vector<Row> rows;
  std::vector<uint32_t> source2, tags;
  for (const ScMachineInstr* x = state.functions[0].firstMachine; x; x = x->next) {
    rows.emplace_back(x->opcodeWord, x->result.registerCode, x->sources[0].registerCode, x->sources[1].registerCode,
                      x->scalarComponent);
    source2.push_back(x->sources[2].registerCode);
    tags.push_back(static_cast<uint32_t>(x->sourceNumber));
  }
  // The result runs z, w, x (0x102, 0x103, 0x100) and source 1 runs w, x, y (0x30B, 0x308, 0x309),
  // each wrapping on its own. The ADD behind the run stays last and unchanged.
  EXPECT_EQ(rows, (std::vector<Row>{{kMul, 0x102, 0x206, 0x30B, 0},
                                    {kMul, 0x103, 0x207, 0x308, 0},
                                    {kMul, 0x100, 0x204, 0x309, 0},
                                    {kAdd, 0x400, 0x500, 0x600, 0}}));
  EXPECT_EQ(source2, (std::vector<uint32_t>{0x701, 0x702, 0x703, 0}));
  // Both copies carry the sourceNumber of the instruction they were split from.
  EXPECT_EQ(tags[1], 7u);
  EXPECT_EQ(tags[2], 7u);
}

TEST_F(ScComponentMerge, TheLastCopyEndsTheBlockAndLiteralsKeepTheirValue) {
  program({{kAdd, 0x100, 0x200, 0x3F800000}});
  ScMachineInstr* m = state.functions[0].firstMachine;
  m->sources[1].kind = 4;  // a literal in the code field
  // One extra component, so a single copy is made; as the program has no other instruction, that
  // copy becomes the new end of the list.
  m->scalarComponent = 1;
  ASSERT_EQ(scDuplicateMachineInstr(m, &state), 0);
  ScMachineInstr* copy = m->next;
  ASSERT_NE(copy, nullptr);
  // Block and function each hold their own tail pointer, and both have to move to the copy.
  EXPECT_EQ(block(kScFirstCodeBlock).lastMachineInstr, copy);
  EXPECT_EQ(state.functions[0].lastMachine, copy);
  EXPECT_EQ(copy->result.registerCode, 0x101u);
  // Stepping the literal like a register would give 0x3F800001, a different value, while the
  // result beside it does step from 0x100 to 0x101.
  EXPECT_EQ(copy->sources[1].registerCode, 0x3F800000u);
  EXPECT_EQ(copy->blockIndex, m->blockIndex);
}

}  // namespace
}  // namespace zticd
