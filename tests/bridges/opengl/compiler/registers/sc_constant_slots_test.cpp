// Constant component slots: free slots across groups, slots found by their
// 32-bit pattern, deferred and value-less slots, and the geometry limit.
#include <gtest/gtest.h>

#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/registers/sc_constant_slots.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

class ScConstantSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
    groups = state.constantGroups;
    ASSERT_NE(groups, nullptr);
  }
  void TearDown() override { closeTestState(host, &state); }
  ScTestHost host;
  ScCompileState state{};
  ScConstantGroup* groups = nullptr;
};

TEST_F(ScConstantSlotTest, MarkingAndDefiningSetTheSlotsBits) {
  scMarkConstantSlot(0x47, &state);  // group 1, register 1, component 3
  EXPECT_EQ(groups[1].allocatedMask, uint64_t{1} << 7);
  EXPECT_EQ(groups[1].definedMask, 0u);
  scSetConstantSlotValue(0x3FF, &state, 0xDEADBEEF);  // group 15, slot 63
  EXPECT_EQ(groups[15].definedMask, uint64_t{1} << 63);
  EXPECT_EQ(groups[15].values[63], 0xDEADBEEFu);
  EXPECT_EQ(groups[15].allocatedMask, 0u);
}

TEST_F(ScConstantSlotTest, FreeSlotsAreTheFirstClearBitOfTheFirstGroupWithRoom) {
  struct Case {
    uint32_t group;
    uint64_t allocated, defined;
    int32_t slot;
  } cases[] = {
      {0, 0, 0, 0},
      {0, 0x7, 0x8, 4},                            // taken or defined: both count
      {0, 0xFFFFFFFF, 0, 32},                      // the high word after a full low word
      {0, 0xFFFFFFFF, 0x500000000ull, 33},
      {0, ~0ull >> 1, 1ull << 63, 64},             // full: group 1's first slot
  };
  for (const Case& c : cases) {
    std::memset(groups, 0, 16 * sizeof(ScConstantGroup));
    groups[c.group].allocatedMask = c.allocated;
    groups[c.group].definedMask = c.defined;
    EXPECT_EQ(scFindFreeConstantSlot(&state), c.slot) << &c - cases;
  }
  for (uint32_t g = 0; g < 16; ++g) groups[g].allocatedMask = ~0ull;
  EXPECT_EQ(scFindFreeConstantSlot(&state), -1);
  groups[15].allocatedMask = ~(1ull << 40);
  EXPECT_EQ(scFindFreeConstantSlot(&state), 1000);
}

TEST_F(ScConstantSlotTest, GeometryProgramsUnderTheLowSlotOptionStopAbove255) {
  for (uint32_t g = 0; g < 4; ++g) groups[g].allocatedMask = ~0ull;
  struct Case {
    uint32_t vector, optionsC;
    int32_t slot;
  } cases[] = {
      {0, 0x300, 256}, {1, 0, 256}, {1, 0x100, -1}, {1, 0x200, -1},
  };
  for (const Case& c : cases) {
    state.modeFlags = c.vector;
    state.options->optionsC = c.optionsC;
    EXPECT_EQ(scFindFreeConstantSlot(&state), c.slot) << &c - cases;
  }
  groups[3].allocatedMask = ~(1ull << 63);  // slot 255 is still allowed
  EXPECT_EQ(scFindFreeConstantSlot(&state), 255);
  state.modeFlags = 0;
  state.options->optionsC = 0;
}

TEST_F(ScConstantSlotTest, ValuesMatchBitForBitAndDeferredSlotsAreNeverReused) {
  scSetConstantSlotValue(5, &state, 0x80000000);   // -0.0
  scSetConstantSlotValue(70, &state, 0x00000000);  // 0.0
  scSetConstantSlotValue(71, &state, 0x7FC00001);  // a NaN
  scSetConstantSlotValue(9, &state, 0x3F800000);   // 1.0, deferred
  groups[0].deferredMask = 1ull << 9;
  scSetConstantSlotValue(200, &state, 0x3F800000);
  scMarkConstantSlot(300, &state);                 // taken without a value (0)
  struct Case {
    uint32_t value;
    int32_t slot;
  } cases[] = {
      {0x00000000, 70}, {0x80000000, 5}, {0x7FC00001, 71}, {0x7FC00000, -1}, {0x3F800000, 200}, {0x40000000, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(scFindConstantSlotByValue(&state, c.value), c.slot) << std::hex << c.value;
  // The first slot in order wins: low word before high word, group by group.
  scSetConstantSlotValue(40, &state, 0x00000000);
  scSetConstantSlotValue(3, &state, 0x00000000);
  EXPECT_EQ(scFindConstantSlotByValue(&state, 0), 3);
}

}  // namespace
}  // namespace zticd
