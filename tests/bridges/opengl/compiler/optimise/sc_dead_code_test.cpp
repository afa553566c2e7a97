// Dead-code elimination over machine-instruction lists: what no needed
// instruction reads goes, outputs read at the program's end stay.
#include "compiler/optimise/sc_dead_code.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kMul = 0xD0070801, kSelect = 0x82070300;
constexpr uint32_t kTex = 0x80131F10;
constexpr uint32_t kOut0 = 0x3F3A00, kOut1 = 0x3F3A04, kIn0 = 0x3F2A00, kIn1 = 0x3F2A04;

using Row4 = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // opcode, result, source 0, source 1

// Every program here is built by the base's blocks(), and the block graph is made before the pass
// runs.
class ScDeadCode : public ScMachineListTest {
 protected:
  // Source 2 repeats source 1, so the two select cases differ in whether source 0 equals the
  // others. A select whose sources 1 and 2 merely match each other is expected to stay.
  void op(const Row4& row) {
    const auto& [w, r, s0, s1] = row;
    ScMachineInstr* m = append(w, r, s0);
    m->sources[1].registerCode = s1;
    m->sources[2].registerCode = s1;
  }
  std::vector<Row4> rows4() const {
    std::vector<Row4> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next)
      out.emplace_back(m->opcodeWord, m->result.registerCode, m->sources[0].registerCode,
                       m->sources[1].registerCode);
    return out;
  }
  // An assertion that fails here leaves only this helper, so the calling test still goes on to
  // compare the rows.
  void run(const std::vector<Row4>& before) {
    start();
    for (const Row4& r : before) op(r);
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    ASSERT_EQ(scOptimiseValues(&state), 0);
  }
};

TEST_F(ScDeadCode, WhatNoNeededInstructionReadsGoes) {
  // Need is followed backwards from the outputs. In the second case nothing reads 0x108, so its
  // ADD goes, which leaves 0x104 and then 0x100 unread as well. In the third, the last write of
  // 0x3F3A00 hides the first, while 0x3F3A04 is written once and stays. A select turned into a MOV
  // keeps its old source 1, so the expected row still shows it.
  struct Case {
    const char* what;
    std::vector<Row4> before, after;
  } cases[] = {
      {"a result that feeds nothing",
       {{kAdd, 0x100, kIn0, kIn1}, {kMul, 0x104, 0x100, 0x100}, {kMov, kOut0, 0x100, 0}},
       {{kAdd, 0x100, kIn0, kIn1}, {kMov, kOut0, 0x100, 0}}},
      {"one that feeds only a removed instruction",
       {{kAdd, 0x100, kIn0, kIn1}, {kMul, 0x104, 0x100, 0x100}, {kAdd, 0x108, 0x104, 0x104},
        {kMov, kOut0, kIn0, 0}},
       {{kMov, kOut0, kIn0, 0}}},
      {"an output written again before the end",
       {{kMov, kOut0, kIn0, 0}, {kMov, kOut1, kIn1, 0}, {kAdd, kOut0, kIn1, kIn1}},
       {{kMov, kOut1, kIn1, 0}, {kAdd, kOut0, kIn1, kIn1}}},
      {"a copy of a needed register onto itself",
       {{kAdd, 0x100, kIn0, kIn1}, {kMov, 0x100, 0x100, 0}, {kMov, kOut0, 0x100, 0}},
       {{kAdd, 0x100, kIn0, kIn1}, {kMov, kOut0, 0x100, 0}}},
      {"a select of two equal sources becomes a MOV",
       {{kSelect, 0x100, kIn0, kIn0}, {kMov, kOut0, 0x100, 0}},
       {{kMov, 0x100, kIn0, kIn0}, {kMov, kOut0, 0x100, 0}}},
      {"a select of two different sources stays",
       {{kSelect, 0x100, kIn0, kIn1}, {kMov, kOut0, 0x100, 0}},
       {{kSelect, 0x100, kIn0, kIn1}, {kMov, kOut0, 0x100, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c.before);
    EXPECT_EQ(rows4(), c.after);
  }
}

TEST_F(ScDeadCode, InstructionsWithEffectsOrOtherFilesStay) {
  // The ADD's result is read by nothing, so in its plain form it would be removed. Each shape adds
  // the one property that has to keep it.
  struct Case {
    const char* what;
    void (*shape)(ScMachineInstr*);
  } cases[] = {
      {"a write of the predicate file", [](ScMachineInstr* m) { m->result.kind = 1; }},
      {"a word that reads its result field", [](ScMachineInstr* m) { m->opcodeWord |= 0x8000; }},
      {"a multi-part member", [](ScMachineInstr* m) { m->flags |= 0x4; }},
      {"an indexed write", [](ScMachineInstr* m) {
         // The ADD's word already has this bit, so it is the flag on the next line that sets this
         // case apart from a plain ADD.
         m->opcodeWord |= 0x40000000;
         m->flags |= 0x100000;
       }},
      {"a write of an input register", [](ScMachineInstr* m) { m->result.registerCode = kIn1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScMachineInstr* kept = append(kAdd, 0x100, kIn0);
    c.shape(kept);
    append(kMov, kOut0, kIn0);
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    ASSERT_EQ(scOptimiseValues(&state), 0);
    EXPECT_EQ(list().size(), 2u);
    // Comparing the pointer shows that the very same instruction stayed, not just a list of the
    // same length.
    EXPECT_EQ(list()[0], kept);
  }
}

TEST_F(ScDeadCode, AValueReadOnlyByADeadTextureReadGoesWithIt) {
  start();
  // This value does have a reader, the texture read below, but that one's own result goes nowhere.
  // Being read is not enough: the reader has to be needed too, and a texture read counts as no
  // effect in itself.
  append(kAdd, 0x100, kIn0);
  ScMachineInstr* sample = append(kTex, 0x104, 0x100);
  sample->flags3 = 15u << 25;
  sample->scalarComponent = 3;
  append(kMov, kOut0, kIn1);
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  ASSERT_EQ(scOptimiseValues(&state), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMov, kOut0, kIn1}}));
}

TEST_F(ScDeadCode, OutOfMemoryEndsThePassWithNothingRemoved) {
  start();
  append(kAdd, 0x100, kIn0);
  append(kMov, kOut0, kIn1);
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scOptimiseValues(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  // The ADD is dead and would go in a normal run. Finding it still in the list shows that the
  // failed request ended the pass before any removal.
  EXPECT_EQ(list().size(), 2u);
}

}  // namespace
}  // namespace zticd
