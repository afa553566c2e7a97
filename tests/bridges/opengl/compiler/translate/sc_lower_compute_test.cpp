// SYNC after the thread-group declaration: nothing for a group of at most
// four threads, else the barrier sequence in its order (temporaries b and a
// from T on, the thread-group-id register G).
#include <gtest/gtest.h>

#include "compiler/translate/sc_lower_compute.h"
#include "compiler/translate/sc_lower_declarations.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary, component x

class ScLowerCompute : public ScLoweringTest {
 protected:
  // dcl_thread_group x, y, 1; then sync.
  ScInstr open(uint32_t x, uint32_t y) {
    ScInstr dcl = openHandmade(0x00050040, 283, 0, 0);
    dcl.operands[0].immediate[0] = x;
    dcl.operands[0].immediate[1] = y;
    dcl.operands[0].immediate[2] = 1;
    EXPECT_EQ(scLowerDclThreadGroup(&host.options, &dcl, &cursor), 1u);
    ScInstr sync{};
    sync.owner = &state;
    sync.opcodeId = 318;
    return sync;
  }
};

TEST_F(ScLowerCompute, SmallGroupsNeedNoBarrier) {
  const uint32_t sizes[][2] = {{1, 1}, {2, 2}, {4, 1}, {3, 1}};
  for (const auto& g : sizes) {
    SCOPED_TRACE(g[0] * 10 + g[1]);
    ScInstr sync = open(g[0], g[1]);
    ASSERT_EQ(scLowerSync(&host.options, &sync, &cursor), 1u);
    EXPECT_TRUE(list().empty());
  }
}

TEST_F(ScLowerCompute, TheBarrierCountsInAdvancesCountsAgainSignalsAndWaits) {
  const uint32_t G = 4 * 0x3F4A40;  // the group-id register, component x
  struct Row {
    uint32_t word, r, s0, s1, chainStart;
  } want[] = {
      {0x80211F80, T + 0, 0, 0, 0},  {0x80211F80, T + 4, 8, 0, 0},       {0x82021030, 0, T + 4, 0, 1},
      {0x80070901, T + 4, G, T + 0, 1}, {0x8002105F, 0, T + 4, 0, 0},     {0x864B1100, G, G, 1, 0},
      {0x80211F80, T + 0, 0, 0, 0},  {0x80211F80, T + 4, 8, 0, 0},       {0x82021030, 0, T + 4, 0, 1},
      {0x80070901, T + 4, G, T + 0, 1}, {0x82429047, T + 4, T + 4, 0, 0}, {0x8002105F, 0, T + 4, 0, 0},
  };
  for (const uint32_t x : {8u, 5u}) {
    SCOPED_TRACE(x);
    ScInstr sync = open(x, 1);
    ASSERT_EQ(scLowerSync(&host.options, &sync, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k]->opcodeWord, want[k].word);
      if (want[k].r) EXPECT_EQ(got[k]->result.registerCode, want[k].r);
      EXPECT_EQ(got[k]->sources[0].registerCode, want[k].s0);
      if (want[k].s1) EXPECT_EQ(got[k]->sources[1].registerCode, want[k].s1);
      EXPECT_EQ((got[k]->flags & 0x4) != 0, want[k].chainStart != 0);
      EXPECT_EQ(got[k]->chainLength, want[k].word == 0x82021030 ? 1u : 0u);
      EXPECT_EQ(got[k]->groupLeadCount, want[k].word == 0x82021030 ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace zticd
