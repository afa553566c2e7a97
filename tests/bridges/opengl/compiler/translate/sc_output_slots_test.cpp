// The compiler's own constant block: its size from the counters and flags
// that own it, in free constant groups after the used ones (read directly)
// or, when they do not fit or in the vector form, in a constant buffer;
// the four bases the resource queries read.
#include <gtest/gtest.h>

#include "compiler/translate/sc_output_slots.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

class ScOutputSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0400), 0);
    ASSERT_EQ(state.version >> 8 & 0xFF, 4u);
    ASSERT_NE(state.constantBuffers, nullptr);
  }
  void TearDown() override { closeTestState(host, &state); }
  ScConstantBufferRecord& block() { return state.constantBuffers[16]; }
  ScTestHost host;
  ScCompileState state{};
};

TEST_F(ScOutputSlots, TheBlocksSizeGroupsAndBases) {
  struct Case {
    const char* name;
    uint8_t a, b, flags;         // multisampled resources, information slots, bit 0 X, bit 1 Y
    int usedGroup;               // a group with a taken slot, -1 none
    bool vector;
    uint16_t sizedBuffer;        // a buffer with registers (16: none)
    uint32_t n, direct, start, binding;
    uint8_t bases[4];
  } cases[] = {
      // A = 2, B = 3, X set, Y clear: 4 + 10 + 3 + 5 = 22 registers in two groups
      {"the example", 2, 3, 0x1, -1, false, 16, 22, 1, 0, 0, {4, 4, 7, 10}},
      {"after a used group", 2, 3, 0x1, 2, false, 16, 22, 1, 48, 0, {52, 52, 55, 58}},
      {"nothing counted", 0, 0, 0x0, -1, false, 16, 5, 1, 0, 0, {0, 0, 0, 1}},
      {"33 registers take three groups", 5, 3, 0x0, 11, false, 16, 33, 1, 192, 0, {192, 192, 195, 201}},
      {"too wide after group 7: in buffer 2", 0, 1, 0x2, 7, false, 2, 150, 0, 0, 2, {144, 144, 145, 146}},
      {"vector form: in buffer 0", 1, 1, 0x0, -1, true, 16, 11, 0, 0, 0, {0, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    state.multisampleCount = c.a;
    state.resourceSlots = c.b;
    state.constantBlockFlags = c.flags;
    if (c.usedGroup >= 0) state.constantGroups[c.usedGroup].allocatedMask = 0x10;
    if (c.vector) state.modeFlags |= kScModeVector;
    if (c.sizedBuffer < 16) state.constantBuffers[c.sizedBuffer].bindingCount = 5;
    const uint32_t usedBefore = state.usedConstantCount;
    scReserveOutputSlots(&state);
    EXPECT_EQ(block().flags & 0x7, c.direct ? 0x7u : 0x5u);
    EXPECT_EQ(block().bindingCount, c.n);
    EXPECT_EQ(block().words[0], c.start);
    EXPECT_EQ(block().baseRegister, c.binding);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(state.constantBlock[k], c.bases[k]) << k;
    const uint32_t groups = (c.n + 15) / 16;
    for (uint32_t g = 0; g < 16; ++g) {
      const bool taken = c.direct && g >= c.start / 16 && g < c.start / 16 + groups;
      EXPECT_EQ(state.constantGroups[g].definedMask, taken ? ~uint64_t{0} : 0) << g;
    }
    EXPECT_EQ(state.usedConstantCount - usedBefore, c.direct ? 16 * groups : 0);
    if (!c.direct && c.sizedBuffer == 16) EXPECT_EQ(state.constantBuffers[0].bindingCount, c.n);
  }
}

// Placed directly, the block names the largest of the used and based
// buffers.
TEST_F(ScOutputSlots, DirectBlocksNameTheLargestBasedBuffer) {
  state.constantBuffers[1].flags |= 0x3;
  state.constantBuffers[1].bindingCount = 8;
  state.constantBuffers[3].flags |= 0x3;
  state.constantBuffers[3].bindingCount = 20;
  state.constantBuffers[4].flags |= 0x1;
  state.constantBuffers[4].bindingCount = 40;  // not based
  scReserveOutputSlots(&state);
  EXPECT_EQ(block().flags & 0x2, 0x2u);
  EXPECT_EQ(block().baseRegister, 3u);
}

TEST_F(ScOutputSlots, AFreeRunStartsAfterTheLastUsedGroup) {
  struct Case {
    int used[2];
    uint32_t n;
    int32_t want;
  } cases[] = {
      {{-1, -1}, 16, 0}, {{-1, -1}, 17, -1}, {{0, 5}, 10, 6}, {{0, 5}, 11, -1}, {{15, -1}, 1, -1}, {{3, -1}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    for (uint32_t g = 0; g < 16; ++g) state.constantGroups[g].allocatedMask = state.constantGroups[g].definedMask = 0;
    for (int g : c.used)
      if (g >= 0) state.constantGroups[g].definedMask = 1;
    EXPECT_EQ(scFindFreeGroupRun(&state, c.n), c.want);
  }
}

}  // namespace
}  // namespace zticd
