// Special constants: definitions of 2.0, 4.0, 8.0, 1.0 and 3.0 at the
// program's start let multiplications and shifts by them become moves with
// a result shift.
#include "compiler/optimise/sc_special_constants.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/input/sc_d3d9_tokens.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kMul = 0xD0070801, kShl = 0x8287090A, kAdd = 0xC0070800;
constexpr uint32_t kPs20 = 0xFFFF0200;
constexpr uint32_t kEnd = 0x0000FFFF;
// DEF c<r>, four values.
std::vector<uint32_t> def(uint32_t r, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return {0x05000051, 0xA00F0000 | r, x, y, z, w};
}
// MOV r0, c0
const std::vector<uint32_t> kMovToken = {0x02000001, 0x800F0000, 0xA0E40000};

// opcode word, result shift, source 0 code, source 0 kind
using Row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;

class ScSpecialConstants : public ScMachineListTest {
 protected:
  // Parses the token program; the finding step's answer.
  uint32_t find(const std::vector<std::vector<uint32_t>>& parts, uint32_t version = kPs20) {
    start(version);
    tokens = {version};
    for (const auto& p : parts) tokens.insert(tokens.end(), p.begin(), p.end());
    tokens.push_back(kEnd);
    EXPECT_EQ(scParseD3D9Tokens(&host.options, &state, tokens.data(), static_cast<uint32_t>(tokens.size())), 0);
    return scFindSpecialConstants(&state);
  }
  ScMachineInstr* op(uint32_t word, uint32_t code0, uint32_t kind0, uint32_t code1, uint32_t kind1) {
    ScMachineInstr* m = append(word, 0x100, code0);
    m->sources[0].kind = kind0;
    m->sources[1].registerCode = code1;
    m->sources[1].kind = kind1;
    return m;
  }
  std::vector<Row> substituted() {
    blocks();
    EXPECT_EQ(scSubstituteSpecialConstants(&state), 0);
    std::vector<Row> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.shiftScale, m->sources[0].registerCode, m->sources[0].kind);
    return out;
  }
  std::vector<uint32_t> tokens;
};

TEST_F(ScSpecialConstants, DefinitionsMarkTheComponentsHoldingEachValue) {
  ASSERT_EQ(find({def(3, 0x40000000, 0x3F000000, 0x40800000, 0x3F800000), kMovToken}), 1u);
  // value index, slot code, held
  const struct {
    uint32_t value, code;
    bool held;
  } rows[] = {
      {0, 12, true},  {0, 13, false}, {1, 14, true},  {3, 15, true},  {2, 14, false}, {4, 12, false},
      {0, 8, false},  {1, 12, false}, {3, 12, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(scHoldsSpecialValue(&state, r.value, r.code), r.held) << "value " << r.value;
  }
  // 8.0 and 3.0.
  ASSERT_EQ(find({def(0, 0, 0x41000000, 0x40400000, 0), kMovToken}), 1u);
  EXPECT_TRUE(scHoldsSpecialValue(&state, 2, 1));
  EXPECT_TRUE(scHoldsSpecialValue(&state, 4, 2));
  EXPECT_FALSE(scHoldsSpecialValue(&state, 2, 2));
}

TEST_F(ScSpecialConstants, OnlyTheDefinitionsBeforeTheFirstOtherInstructionCount) {
  // DEFB is passed over; the DEF after the MOV is not examined.
  const std::vector<uint32_t> defb = {0x0200002F, 0xE00F0000, 1};
  EXPECT_EQ(find({defb, def(1, 0, 0, 0, 0x40000000), kMovToken}), 1u);
  EXPECT_TRUE(scHoldsSpecialValue(&state, 0, 7));
  EXPECT_EQ(find({kMovToken, def(1, 0x40000000, 0, 0, 0)}), 0u);
  EXPECT_FALSE(scHoldsSpecialValue(&state, 0, 4));
  EXPECT_EQ(find({def(2, 0x3F000000, 0, 0xC0000000, 0x40000001), kMovToken}), 0u);
  EXPECT_EQ(state.workspace->hostBlocks[3], nullptr);
}

TEST_F(ScSpecialConstants, MultiplicationsAndShiftsByTheValuesBecomeShiftedMoves) {
  // c3 = (2.0, 0.5, 4.0, 1.0), c0 = (2.0, 8.0, 3.0, 0), c5.x = 2.0.
  ASSERT_EQ(find({def(3, 0x40000000, 0x3F000000, 0x40800000, 0x3F800000), def(0, 0x40000000, 0x41000000, 0x40400000, 0),
                  def(5, 0x40000000, 0, 0, 0), kMovToken}),
            1u);
  op(kMul, 0x200, 0, 12, 3);   // MUL r0, r1, c3.x: MOV r0, r1 with shift 1
  op(kMul, 14, 3, 0x204, 0);   // MUL r0, c3.z, r1: MOV r0, r1 with shift 2
  op(kMul, 0x200, 0, 13, 3);   // MUL r0, r1, c3.y stays
  op(kMul, 1, 3, 0x200, 0);    // MUL r0, c0.y, r1: 8.0, shift 3
  op(kMul, 20, 3, 0x200, 0);   // c5.x, a second register holding 2.0
  op(kMul, 13, 3, 14, 3);      // c3.y (not special) times c3.z: source 1 special, sources stay
  op(kShl, 0x200, 0, 12, 3);   // shift by 2.0: 2
  op(kShl, 0x200, 0, 15, 3);   // by 1.0: 1
  op(kShl, 0x200, 0, 2, 3);    // by 3.0: 3
  op(kShl, 0x200, 0, 1, 3);    // by 8.0: stays
  op(kShl, 12, 3, 0x200, 0);   // the shift amount is source 1 only
  op(kAdd, 0x200, 0, 12, 3);   // other words stay
  op(kMul, 0x200, 0, 12, 0);   // a register, not a constant slot
  EXPECT_EQ(substituted(), (std::vector<Row>{
                               {kMov, 1, 0x200, 0}, {kMov, 2, 0x204, 0}, {kMul, 0, 0x200, 0}, {kMov, 3, 0x200, 0},
                               {kMov, 1, 0x200, 0}, {kMov, 2, 13, 3}, {kMov, 2, 0x200, 0}, {kMov, 1, 0x200, 0},
                               {kMov, 3, 0x200, 0}, {kShl, 0, 0x200, 0}, {kShl, 0, 12, 3}, {kAdd, 0, 0x200, 0},
                               {kMul, 0, 0x200, 0}}));
  EXPECT_EQ(state.workspace->hostBlocks[3], nullptr);  // the tables are freed
}

TEST_F(ScSpecialConstants, AMovedSourceTakesTheOtherOperandWholeAndIndexedOrNegatedReadsStay) {
  ASSERT_EQ(find({def(3, 0x40000000, 0, 0, 0), kMovToken}), 1u);
  ScMachineInstr* m = op(kMul, 12, 3, 0x208, 0);
  m->sources[1].modifier = 1;
  m->constantPosition = 0;
  ScMachineInstr* indexed = op(kMul, 0x208, 0, 12, 3);
  indexed->predicates[kScInstrGuard].flags = 1;
  ScMachineInstr* negated = op(kMul, 0x208, 0, 12, 3);
  negated->sources[1].modifier = 1;
  ScMachineInstr* negatedAbsolute = op(kMul, 12, 3, 0x208, 0);
  negatedAbsolute->sources[0].modifier = 3;
  ScMachineInstr* absolute = op(kMul, 0x208, 0, 12, 3);
  absolute->sources[1].modifier = 2;
  substituted();
  EXPECT_EQ(m->opcodeWord, kMov);
  EXPECT_EQ(m->sources[0].modifier, 1u);
  EXPECT_EQ(m->constantPosition, 1u);  // the move reads no constant
  EXPECT_EQ(indexed->opcodeWord, kMul);
  EXPECT_EQ(negated->opcodeWord, kMul);
  EXPECT_EQ(negatedAbsolute->opcodeWord, kMul);
  EXPECT_EQ(absolute->opcodeWord, kMov);
  EXPECT_EQ(absolute->result.shiftScale, 1u);
}

TEST_F(ScSpecialConstants, OutOfMemoryFindsNothing) {
  start(kPs20);
  tokens = {kPs20};
  const std::vector<uint32_t> d = def(3, 0x40000000, 0, 0, 0);
  tokens.insert(tokens.end(), d.begin(), d.end());
  tokens.insert(tokens.end(), kMovToken.begin(), kMovToken.end());
  tokens.push_back(kEnd);
  ASSERT_EQ(scParseD3D9Tokens(&host.options, &state, tokens.data(), static_cast<uint32_t>(tokens.size())), 0);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scFindSpecialConstants(&state), 0u);
  host.failAt = 0;
  EXPECT_FALSE(scHoldsSpecialValue(&state, 0, 12));
}

}  // namespace
}  // namespace zticd
