// Redundancy elimination inside blocks: a second computation of the same
// value becomes a MOV of the first one's result, kept in a fresh register.
#include "compiler/optimise/sc_redundancy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801;
// The first fresh register of the compile: counter 0x5A01, scalar form
// 4 (n - 0x5A00) + 0x5A00.
constexpr uint32_t kFresh = 0x5A04, kFreshVector = 0x5A01;

using Row4 = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // opcode, result, source 0, source 1

class ScRedundancy : public ScMachineListTest {
 protected:
  // Sets registers only; kinds, modifiers and masks stay as append() made them. The returned
  // pointer lets a test change the instruction before the pass runs.
  ScMachineInstr* op(uint32_t w, uint32_t r, uint32_t s0, uint32_t s1) {
    ScMachineInstr* m = append(w, r, s0);
    m->sources[1].registerCode = s1;
    return m;
  }
  // Lists function 0 in program order. A MOV reads one source, so its source 1 is reported as 0
  // whatever the register field still holds.
  std::vector<Row4> rows4() const {
    std::vector<Row4> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode,
                       m->opcodeWord == kMov ? 0 : m->sources[1].registerCode);
    return out;
  }
  // Builds the blocks and runs one pass over the first code block. `changed` is a flag and not a
  // count: a block with two reused products also gives 1.
  void worker() {
    blocks();
    uint32_t changed = 0;
    ASSERT_EQ(scEliminateRedundancyInBlock(&state, 0, kScFirstCodeBlock, &changed), 0);
    reused = changed;
  }
  uint32_t reused = 0;
};

// The first product goes to a fresh register and a new MOV carries it on to 0x100, so three
// instructions become four. A later write to 0x100 then cannot spoil the value that the other MOVs
// read.
TEST_F(ScRedundancy, ASecondAndThirdEqualProductReadTheFirstOnesRegister) {
  start();
  op(kMul, 0x100, 0x200, 0x204);
  op(kMul, 0x104, 0x200, 0x204);
  op(kMul, 0x108, 0x200, 0x204);
  worker();
  EXPECT_EQ(reused, 1u);
  EXPECT_EQ(rows4(), (std::vector<Row4>{{kMul, kFresh, 0x200, 0x204},
                                        {kMov, 0x100, kFresh, 0},
                                        {kMov, 0x104, kFresh, 0},
                                        {kMov, 0x108, kFresh, 0}}));
  EXPECT_EQ(list()[2]->sources[0].kind, 0u);
  // The list has grown by one MOV, and the block must still end at its last instruction.
  EXPECT_EQ(state.functions[0].blocks[kScFirstCodeBlock].lastMachineInstr, list()[3]);
}

// 0x200 to 0x203 are the four components of one register, so a write to 0x203 counts as a write to
// the source 0x200.
TEST_F(ScRedundancy, NoReuseWhereTheValueMayDiffer) {
  struct Case {
    const char* what;
    std::vector<Row4> between;        // between the two MULs of r0 and r1
    void (*shape)(ScMachineInstr*);   // applied to both MULs
  } cases[] = {
      {"a write to a source between them", {{kAdd, 0x200, 0x300, 0x300}}, nullptr},
      {"a write to another component of a source", {{kAdd, 0x203, 0x300, 0x300}}, nullptr},
      {"a result field that is read", {}, [](ScMachineInstr* m) { m->opcodeWord |= 0x8000; }},
      {"a multi-part member", {}, [](ScMachineInstr* m) { m->flags |= 0x4; }},
      {"a flow word", {}, [](ScMachineInstr* m) { m->opcodeWord |= 0x1000000; }},
      {"operation field 4096", {}, [](ScMachineInstr* m) { m->opcodeWord = (m->opcodeWord & ~0x3FFFu) | 4096; }},
      {"operation field 8080", {}, [](ScMachineInstr* m) { m->opcodeWord = (m->opcodeWord & ~0x3FFFu) | 8080; }},
      {"flag word B 0x100", {}, [](ScMachineInstr* m) { m->flags2 |= 0x100; }},
      {"a guarded write", {}, [](ScMachineInstr* m) { m->predicates[3] = {0x4000, 1, 0}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScMachineInstr* a = op(kMul, 0x100, 0x200, 0x204);
    for (const Row4& r : c.between) op(std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r));
    ScMachineInstr* b = op(kMul, 0x104, 0x200, 0x204);
    // Both products get the same change and stay equal to each other, so it is the property itself
    // that prevents the reuse.
    if (c.shape) {
      c.shape(a);
      c.shape(b);
    }
    // Saved after the change, since several of them alter the opcode word.
    const uint32_t word = b->opcodeWord;
    worker();
    EXPECT_EQ(reused, 0u);
    EXPECT_EQ(b->opcodeWord, word);
    // The first product must not have been moved to a fresh register either.
    EXPECT_EQ(a->result.registerCode, 0x100u);
  }
}

// What only one of the two has makes them different computations.
TEST_F(ScRedundancy, ADifferenceOfOneInstructionKeepsBoth) {
  // With 2 and 3 in the sources the first product is 6, while a saturated second one is 1, so a
  // MOV of the first would be wrong.
  struct Case {
    const char* what;
    void (*shape)(ScMachineInstr*);  // applied to the second MUL only
  } cases[] = {
      {"a negated source", [](ScMachineInstr* m) { m->sources[1].modifier = 1; }},
      {"another source kind", [](ScMachineInstr* m) { m->sources[0].kind = 3; }},
      {"a saturated result", [](ScMachineInstr* m) { m->result.modifier = 1; }},
      {"a result shift", [](ScMachineInstr* m) { m->result.shiftScale = 1; }},
      {"another result kind", [](ScMachineInstr* m) { m->result.kind = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    op(kMul, 0x100, 0x200, 0x204);
    ScMachineInstr* b = op(kMul, 0x104, 0x200, 0x204);
    c.shape(b);
    worker();
    EXPECT_EQ(reused, 0u);
    EXPECT_EQ(b->opcodeWord, kMul);
  }
}

// With x = 1 and y = 2 the first add gives 3 and the second 5: the source the first one read is
// gone once it has written its result.
TEST_F(ScRedundancy, AnInstructionReadingItsOwnResultIsNeverAvailable) {
  start();
  op(kAdd, 0x100, 0x100, 0x200);  // x = x + y
  ScMachineInstr* again = op(kAdd, 0x104, 0x100, 0x200);
  worker();
  EXPECT_EQ(reused, 0u);
  EXPECT_EQ(again->opcodeWord, kAdd);
}

// The first result must hold all components the second one writes. Mask 15 covers 3, and an equal
// mask is enough, but 3 does not cover 7, whose third component was not computed.
TEST_F(ScRedundancy, VectorFormReusesOnlyForASmallerWriteMask) {
  struct Case {
    uint32_t firstMask, secondMask;
    bool reused;
  } cases[] = {{15, 3, true}, {3, 3, true}, {3, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondMask);
    start(0x00020040);
    ScMachineInstr* a = op(kAdd, 0x10, 0x20, 0x24);
    ScMachineInstr* b = op(kAdd, 0x11, 0x20, 0x24);
    a->result.writeMask = c.firstMask;
    b->result.writeMask = c.secondMask;
    // Both sources of both adds get the same selectors, so that the masks alone decide.
    for (ScMachineInstr* m : {a, b})
      for (uint8_t k = 0; k < 4; ++k) m->sources[0].selector[k] = m->sources[1].selector[k] = k;
    worker();
    EXPECT_EQ(reused, c.reused ? 1u : 0u);
    EXPECT_EQ(b->opcodeWord, c.reused ? kMov : kAdd);
    if (!c.reused) continue;
    EXPECT_EQ(a->result.registerCode, kFreshVector);
    EXPECT_EQ(b->sources[0].registerCode, kFreshVector);
    EXPECT_EQ(std::vector<uint8_t>(b->sources[0].selector, b->sources[0].selector + 4),
              (std::vector<uint8_t>{0, 1, 2, 3}));
  }
}

// The driver alternates the worker with copy propagation: a reader of the
// second product reads the fresh register.
TEST_F(ScRedundancy, CopiesOfTheReusedValueCollapseInTheDriver) {
  // The pass leaves MOVs from the fresh register to 0x100 and 0x104. Copy propagation then lets
  // the reader skip them, so both its sources name the fresh register.
  start();
  op(kMul, 0x100, 0x200, 0x204);
  op(kMul, 0x104, 0x200, 0x204);
  ScMachineInstr* reader = op(kAdd, 0x108, 0x104, 0x100);
  blocks();
  ASSERT_EQ(scEliminateRedundancyInBlocks(&state, 0), 0);
  EXPECT_EQ(reader->sources[0].registerCode, kFresh);
  EXPECT_EQ(reader->sources[1].registerCode, kFresh);
}

TEST_F(ScRedundancy, OutOfMemoryIsReported) {
  start();
  op(kMul, 0x100, 0x200, 0x204);
  op(kMul, 0x104, 0x200, 0x204);
  blocks();
  // Makes the next request fail. The count is taken after the list and blocks are built, so the
  // failure falls inside the call under test.
  host.failAt = host.requests + 1;
  uint32_t changed = 0;
  EXPECT_EQ(scEliminateRedundancyInBlock(&state, 0, kScFirstCodeBlock, &changed), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
}

}  // namespace
}  // namespace zticd
