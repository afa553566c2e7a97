// Literal loads of a function become MOVs from constant slots.
#include "compiler/optimise/sc_literals_to_constants.h"

#include <gtest/gtest.h>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kLiteral = 0x80211F80, kMov = 0xD003132A, kAdd = 0xC0070800;
constexpr uint32_t kOne = 0x3F800000, kHalf = 0x3F000000;

class ScLiteralsToConstants : public ScMachineListTest {
 protected:
  ScMachineInstr* literal(uint32_t result, uint32_t value) {
    ScMachineInstr* m = append(kLiteral, result, value);
    m->sources[0].kind = 4;
    return m;
  }
  ScConstantGroup& group(uint32_t g) { return state.workspace->constantGroups[g]; }
};

TEST_F(ScLiteralsToConstants, EqualLiteralsShareASlotAndKnownValuesAreReused) {
  start();
  group(0).allocatedMask = 0x3;               // slots 0 and 1 read by the program
  group(0).definedMask = uint64_t{1} << 5;    // slot 5 holds 0.5 already
  group(0).values[5] = kHalf;
  ScMachineInstr* a = literal(0x100, kOne);
  append(kAdd, 0x200, 0x100);
  ScMachineInstr* b = literal(0x104, kOne);
  ScMachineInstr* c = literal(0x108, kHalf);
  ASSERT_EQ(scLiteralsToConstants(0, &state), 0);
  // 1.0 takes the first free slot, 2; both loads read it; 0.5 reads slot 5.
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMov, 0x100, 2}, {kAdd, 0x200, 0x100}, {kMov, 0x104, 2},
                                               {kMov, 0x108, 5}}));
  for (const ScMachineInstr* m : {a, b, c}) {
    EXPECT_EQ(m->sources[0].kind, 3u);
    EXPECT_EQ(m->constantPosition, 0u);
  }
  EXPECT_EQ(group(0).allocatedMask, 0x27u);
  EXPECT_EQ(group(0).definedMask, 0x24u);
  EXPECT_EQ(group(0).values[2], kOne);
}

// A full constant file, the constant-buffer flag and model-4 programs
// (whose constants are constant buffers) leave the loads.
TEST_F(ScLiteralsToConstants, AFullConstantFileTheBufferFlagAndModel4LeaveLoads) {
  for (const uint32_t shape : {0u, 1u, 2u}) {
    SCOPED_TRACE(shape);
    start(shape == 2 ? 0x00010040u : 0xFFFE0300u);
    if (shape == 0)
      for (uint32_t g = 0; g < 16; ++g) group(g).allocatedMask = ~uint64_t{0};
    else if (shape == 1)
      state.workspace->flags |= 0x20;
    literal(0x100, kOne);
    ASSERT_EQ(scLiteralsToConstants(0, &state), 0);
    EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kLiteral, 0x100, kOne}}));
    EXPECT_EQ(list()[0]->sources[0].kind, 4u);
  }
}

TEST_F(ScLiteralsToConstants, VectorFormReadsTheSlotsRegisterThroughReplicatedSelectors) {
  struct Case {
    const char* what;
    uint32_t optionsC;
    uint32_t takenGroups;   // groups filled before the literal
    bool converted;
    uint32_t reg;
    uint8_t selector;
  } cases[] = {
      {"a low slot", 0x100, 0, true, 0, 0},
      {"slot 262 with no limit", 0, 4, true, 65, 2},
      {"slot 262 under option C 0x100", 0x100, 4, false, 0, 0},
      {"slot 262 under option C 0x200", 0x200, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFD0300, c.optionsC);  // a geometry program of the older format: vector form
    for (uint32_t g = 0; g < c.takenGroups; ++g) group(g).allocatedMask = ~uint64_t{0};
    if (c.takenGroups) group(c.takenGroups).allocatedMask = 0x3F;
    ScMachineInstr* m = literal(0x10, kOne);
    m->result.writeMask = 1;
    ASSERT_EQ(scLiteralsToConstants(0, &state), 0);
    EXPECT_EQ(m->opcodeWord, c.converted ? kMov : kLiteral);
    if (!c.converted) continue;
    EXPECT_EQ(m->sources[0].registerCode, c.reg);
    EXPECT_EQ(m->sources[0].kind, 3u);
    // The written component reads the slot's component (the table may
    // share an entry that agrees on it).
    EXPECT_EQ(m->sources[0].selector[0], c.selector);
  }
}

}  // namespace
}  // namespace zticd
