// Texture-dependency depth over machine-instruction lists: a fetch counts
// one, a fetch reading another fetch's result (directly or through
// arithmetic) counts two, code that reads no fetch stays at 0.
#include "compiler/sc_predicate_skips.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/sc_blocks.h"
#include "compiler/sc_value_tables.h"
#include "sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801;
constexpr uint32_t kTex = 0x80131F10;
// Codes of neighbouring registers are 4 apart: kIn1 is kIn0 + 4, and the cases below number their
// temporaries 0x100, 0x104, 0x108 in the same way.
constexpr uint32_t kOut0 = 0x3F3A00, kIn0 = 0x3F2A00, kIn1 = 0x3F2A04;

class ScTextureDepth : public ScMachineListTest {
 protected:
  // One instruction by its codes. A second source of 0 is written like the others, so ops with one
  // source simply leave s1 at 0.
  struct Op {
    uint32_t word, result, s0, s1;
  };
  // Builds the list, then blocks, block graph, register file and value tables before counting, and
  // returns one depth per instruction in list order. The checks inside are EXPECTs because the
  // function returns a value, which ASSERT does not allow.
  std::vector<uint32_t> depths(const std::vector<Op>& ops) {
    start();
    for (const Op& o : ops) {
      ScMachineInstr* m = append(o.word, o.result, o.s0);
      m->result.writeMask = 1;
      m->sources[1].registerCode = o.s1;
      if (scIsTextureOperation(o.word)) {
        m->flags3 = 1u << 25;  // a fetch writes the components it enables
        m->flags |= 1u << 16;  // and reads the ones it enables
      }
    }
    blocks();
    EXPECT_EQ(scBuildBlockGraph(&state, 0), 0);
    scSelectRegisterFile(&state, 0);
    EXPECT_EQ(scResetValueTables(&state), 0);
    EXPECT_EQ(scBuildValueTable(&state), 0);
    EXPECT_EQ(scCountTextureDepth(&state), 0);
    std::vector<uint32_t> out;
    for (ScMachineInstr* m : list()) out.push_back(m->textureDepth);
    // A second count gives the same depths.
    EXPECT_EQ(scCountTextureDepth(&state), 0);
    // The first count's results are still in textureDepth here, so a count that added to them
    // instead of starting over would differ.
    std::vector<uint32_t> again;
    for (ScMachineInstr* m : list()) again.push_back(m->textureDepth);
    EXPECT_EQ(again, out);
    return out;
  }
};

// In the second case the fetch into 0x100 has depth 1 and the add reading it keeps 1; the fetch
// reading 0x104 gives 1 + 1 = 2, and the move carries 2 on. In the last case the add reads depths
// 2 and 1 and takes the larger.
TEST_F(ScTextureDepth, TheDepthCountsFetchesOnTheLongestChain) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::vector<uint32_t> depths;  // the end word last
  } cases[] = {
      {"one fetch and its reader",
       {{kTex, 0x100, kIn0, 0}, {kMul, 0x104, 0x100, 0x100}, {kMov, kOut0, 0x104, 0}},
       {1, 1, 1}},
      {"a fetch whose coordinate is another fetch's result",
       {{kTex, 0x100, kIn0, 0}, {kAdd, 0x104, 0x100, kIn1}, {kTex, 0x108, 0x104, 0}, {kMov, kOut0, 0x108, 0}},
       {1, 1, 2, 2}},
      {"two independent fetches and code reading neither",
       {{kTex, 0x100, kIn0, 0}, {kTex, 0x104, kIn1, 0}, {kAdd, 0x108, kIn0, kIn1}, {kAdd, 0x10C, 0x100, 0x104},
        {kMov, kOut0, 0x10C, 0}},
       {1, 1, 0, 1, 1}},
      {"the longer of two chains wins",
       {{kTex, 0x100, kIn0, 0}, {kTex, 0x104, 0x100, 0}, {kTex, 0x108, kIn1, 0}, {kAdd, 0x10C, 0x104, 0x108},
        {kMov, kOut0, 0x10C, 0}},
       {1, 2, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(depths(c.ops), c.depths);
  }
}

// The words sit on both sides of each boundary, such as 0x80131F7F against 0x80131F80, so a range
// that is off by one fails.
TEST_F(ScTextureDepth, TheTextureClassOfOperationFields) {
  struct Case {
    uint32_t word;
    bool texture;
  } cases[] = {
      {0x80131F00, true},  {0x80131F7F, true},  {0x80131F80, false}, {0x80001EFF, false}, {0x80001034, true},
      {0x80001033, false}, {0x80001039, true},  {0x8000103A, true},  {0x8000103B, false}, {0x8000103C, false},
      {0x8000103D, true},  {0x80001041, true},  {0x80001042, false}, {kAdd, false},
  };
  for (const Case& c : cases) EXPECT_EQ(scIsTextureOperation(c.word), c.texture) << std::hex << c.word;
}

TEST_F(ScTextureDepth, NoScratchIndexLeavesEveryDepthAtZero) {
  start();
  append(kTex, 0x100, kIn0)->result.writeMask = 1;
  append(kMov, kOut0, 0x100)->result.writeMask = 1;
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  scSelectRegisterFile(&state, 0);
  ASSERT_EQ(scResetValueTables(&state), 0);
  ASSERT_EQ(scBuildValueTable(&state), 0);
  // A non-zero start value shows that the zeros expected below were written by the failing call.
  for (ScMachineInstr* m : list()) m->textureDepth = 5;
  // Counted from the requests made so far, so the setup keeps its memory and the next request is
  // the one that fails.
  host.failAt = host.requests + 1;
  EXPECT_EQ(scCountTextureDepth(&state), kScOutOfMemory);
  host.failAt = 0;
  for (ScMachineInstr* m : list()) EXPECT_EQ(m->textureDepth, 0u);
}

}  // namespace
}  // namespace zticd
