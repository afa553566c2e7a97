// Multiply-add folding over machine-instruction lists: the instruction
// lists before and after.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/ir/sc_dataflow.h"
#include "compiler/optimise/sc_dot_uniform.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kAdd = 0xC0070800, kMul = 0xD0070801, kMov = 0xD003132A, kMad = 0x80070000, kMadSat = 0x80070100;
constexpr uint32_t kT = 0, kC = 3;             // temporary, constant slot
// Modifier bits that combine: 3 is the negated absolute value, -|x|.
constexpr uint32_t kNeg = 1, kAbs = 2;

// One operand. A kind of 0xFF, filled in by program(), stands for a source that is not present.
struct Op {
  uint32_t code, kind, modifier;
};
// One instruction before the fold. flags comes last and has a default, so only the cases about
// flag word A need to give it.
struct Row {
  uint32_t word, result, resultModifier;
  std::vector<Op> sources;
  uint32_t flags = 0;  // flag word A
};
// opcode word, result, then code and modifier of each of the three sources
using Line = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

// Each test describes a short program as rows, lets program() build the instructions, blocks and
// block graph, runs the fold and compares lines(). The option bit 0x80000 that enables the fold is
// on by default, so a test of the disabled fold has to pass its own word.
class ScMultiplyAdd : public ScMachineListTest {
 protected:
  void program(const std::vector<Row>& rows, uint32_t optionsA = 0x80000) {
    start();
    host.options.optionsA = optionsA;
    // 0x200-0x20C hold the first four inputs.
    std::vector<Row> all;
    // Four moves copy the inputs into temporaries, so that the factors and addends of every case
    // have a definition inside the function.
    for (uint32_t k = 0; k < 4; ++k) all.push_back({kMov, 0x200 + 4 * k, 0, {{scInputMapCode(k, 0), kT, 0}}});
    all.insert(all.end(), rows.begin(), rows.end());
    for (const Row& r : all) {
      ScMachineInstr* m = append(r.word, r.result, 0);
      m->result.modifier = r.resultModifier;
      m->flags |= r.flags;
      m->result.writeMask = 1;
      m->conditionCode = 7;
      for (uint32_t k = 0; k < 3; ++k) {
        const Op o = k < r.sources.size() ? r.sources[k] : Op{0, 0xFF, 0};
        m->sources[k].registerCode = o.code;
        m->sources[k].kind = o.kind;
        m->sources[k].modifier = o.modifier;
      }
    }
    // The blocks must exist before the graph is built over them, and both before the fold runs.
    // Flags that a test changes afterwards are still seen, since they sit on the instructions
    // themselves.
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  }
  // Source 2 is reported only for multiply-adds and is 0 for other opcodes. Operand kinds are left
  // out, so a line shows a constant slot such as 0x28 by its code alone.
  std::vector<Line> lines() const {
    std::vector<Line> out;
    const ScMachineInstr* m = state.functions[0].firstMachine;
    for (uint32_t k = 0; k < 4 && m; ++k) m = m->next;  // past the inputs' copies
    for (; m; m = m->next) {
      const bool mad = m->opcodeWord == kMad || m->opcodeWord == kMadSat;
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode, m->sources[0].modifier,
                       m->sources[1].registerCode, m->sources[1].modifier, mad ? m->sources[2].registerCode : 0,
                       mad ? m->sources[2].modifier : 0);
    }
    return out;
  }
};

// The multiply-add takes the place of the sum, not of the product, so an unrelated move between
// the two ends up before it. Modifiers on the product move to its factors: a negation flips source
// 0, so -((-a) * b) becomes a * b, and an absolute value drops the factors' own signs, giving |a|
// * |b|. When both sources of the sum are products, the one with the lower constant slot folds,
// 0x24 before 0x28, unless it is read elsewhere.
TEST_F(ScMultiplyAdd, AProductReadOnlyByASumBecomesOneMultiplyAdd) {
  struct Case {
    const char* what;
    std::vector<Row> before;
    std::vector<Line> after;
  } cases[] = {
      {"MUL t, a, b then ADD d, t, c",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}},
       {{kMad, 0x300, 0x200, 0, 0x204, 0, 0x208, 0}}},
      {"the product read through source 1, the addend a constant slot",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, kNeg}}}, {kAdd, 0x300, 0, {{0x28, kC, 0}, {0x100, kT, 0}}}},
       {{kMad, 0x300, 0x200, 0, 0x204, kNeg, 0x28, 0}}},
      {"a negated product flips source 0's sign",
       {{kMul, 0x100, 0, {{0x200, kT, kNeg}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, kNeg}, {0x208, kT, 0}}}},
       {{kMad, 0x300, 0x200, 0, 0x204, 0, 0x208, 0}}},
      {"an absolute product reads both factors absolute",
       {{kMul, 0x100, 0, {{0x200, kT, kNeg}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, kAbs}, {0x208, kT, 0}}}},
       {{kMad, 0x300, 0x200, kAbs, 0x204, kAbs, 0x208, 0}}},
      {"a negated absolute product",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}},
        {kAdd, 0x300, 0, {{0x100, kT, kNeg | kAbs}, {0x208, kT, kNeg}}}},
       {{kMad, 0x300, 0x200, kNeg | kAbs, 0x204, kAbs, 0x208, kNeg}}},
      {"an instruction between that writes neither",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}},
        {kMov, 0x104, 0, {{0x20C, kT, 0}}},
        {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}},
       {{kMov, 0x104, 0x20C, 0, 0, 0, 0, 0}, {kMad, 0x300, 0x200, 0, 0x204, 0, 0x208, 0}}},
      {"flag A bits other than 0x4, 0x10 and 0x100000 do not keep them apart",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}, 0x1}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}, 0x1}},
       {{kMad, 0x300, 0x200, 0, 0x204, 0, 0x208, 0}}},
      {"a saturating sum gives the saturating multiply-add",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 1, {{0x100, kT, 0}, {0x208, kT, 0}}}},
       {{kMadSat, 0x300, 0x200, 0, 0x204, 0, 0x208, 0}}},
      {"of two products by constant slots the lower slot's folds",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x28, kC, 0}}},
        {kMul, 0x104, 0, {{0x204, kT, 0}, {0x24, kC, 0}}},
        {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x104, kT, 0}}}},
       {{kMul, 0x100, 0x200, 0, 0x28, 0, 0, 0}, {kMad, 0x300, 0x204, 0, 0x24, 0, 0x100, 0}}},
      {"the lower slot's product read again: the other folds",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x28, kC, 0}}},
        {kMul, 0x104, 0, {{0x204, kT, 0}, {0x24, kC, 0}}},
        {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x104, kT, 0}}},
        {kMov, 0x308, 0, {{0x104, kT, 0}}}},
       {{kMul, 0x104, 0x204, 0, 0x24, 0, 0, 0}, {kMad, 0x300, 0x200, 0, 0x28, 0, 0x104, 0},
        {kMov, 0x308, 0x104, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program(c.before);
    scFoldMultiplyAdd(&state);
    EXPECT_EQ(lines(), c.after);
  }
  // The constant slot's position is the source that holds it.
  program({{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x28, kC, 0}, {0x100, kT, 0}}}});
  scFoldMultiplyAdd(&state);
  // The slot was source 0 of the sum and is now the addend, source 2; a position copied from the
  // sum would name a factor instead.
  EXPECT_EQ(state.functions[0].lastMachine->constantPosition, 2u);
  // The value table is built again for the passes after the fold: the
  // multiply-add reads a value through each of its three sources.
  program({{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}});
  scFoldMultiplyAdd(&state);
  const ScMachineInstr* mad = state.functions[0].lastMachine;
  ASSERT_EQ(mad->opcodeWord, kMad);
  // A result below 0 would mean that the table has no value for that source, as it would after the
  // fold if the table still described the old instructions.
  for (uint32_t k = 0; k < 3; ++k) EXPECT_GE(scFindSourceValue(&state, mad, k), 0) << "source " << k;
}

// Each case breaks one condition of the fold. A factor overwritten in between would be read with
// its new value at the sum. A product read twice must stay, so nothing is saved. A saturating
// product would lose its clamp, because the multiply-add clamps only the sum. A constant factor
// together with a constant addend would need two different slots, 0x24 and 0x28, in one
// instruction.
TEST_F(ScMultiplyAdd, NothingFoldsWhereTheProductOrItsOperandsWouldChange) {
  struct Case {
    const char* what;
    std::vector<Row> before;
    uint32_t optionsA = 0x80000;
  } cases[] = {
      {"a factor written between the two",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}},
        {kMov, 0x200, 0, {{0x20C, kT, 0}}},
        {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}}},
      {"the product read again",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}},
        {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}},
        {kAdd, 0x304, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}}},
      {"a product of two constant slots and a constant addend",
       {{kMul, 0x100, 0, {{0x20, kC, 0}, {0x24, kC, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x28, kC, 0}}}}},
      {"a product by a constant slot and a constant addend",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x24, kC, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x28, kC, 0}}}}},
      {"a saturating product",
       {{kMul, 0x100, 1, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}}},
      {"an absolute addend",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, kAbs}}}}},
      {"both sources the product",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x100, kT, 0}}}}},
      {"without option word A 0x80000 (every other bit set)",
       {{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}},
       ~0x80000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program(c.before, c.optionsA);
    // Taken from the built list rather than from the rows, so the comparison covers exactly what
    // the fold was given.
    const std::vector<Line> before = lines();
    scFoldMultiplyAdd(&state);
    EXPECT_EQ(lines(), before);
  }
  // A per-component enable form, a group member or a special member on
  // either side.
  for (const uint32_t flags : {0x100000u, 0x4u, 0x10u})
    for (const uint32_t which : {0u, 1u}) {
      SCOPED_TRACE(flags);
      // Built anew for each combination, so flags from the previous round cannot be what stops the
      // fold.
      program({{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}}, {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x208, kT, 0}}}});
      state.functions[0].lastMachine->flags |= which ? flags : 0;
      state.functions[0].lastMachine->prev->flags |= which ? 0 : flags;
      const std::vector<Line> before = lines();
      scFoldMultiplyAdd(&state);
      EXPECT_EQ(lines(), before);
    }
  // A saturating definition of the other source ends the attempt too.
  program({{kMul, 0x100, 0, {{0x200, kT, 0}, {0x204, kT, 0}}},
           {kMov, 0x104, 1, {{0x20C, kT, 0}}},
           {kAdd, 0x300, 0, {{0x100, kT, 0}, {0x104, kT, 0}}}});
  const std::vector<Line> before = lines();
  scFoldMultiplyAdd(&state);
  EXPECT_EQ(lines(), before);
}

}  // namespace
}  // namespace zticd
