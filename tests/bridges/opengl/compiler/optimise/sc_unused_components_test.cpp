// Result-component dropping: a pixel program's sample stops writing the
// components nothing reads; other programs, handled samples and written
// outputs keep their enables.
#include "compiler/optimise/sc_unused_components.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kTex = 0x80131F10;
constexpr uint32_t kOut0 = 0x3F3A00, kIn0 = 0x3F2A00;

class ScUnusedComponents : public ScMachineListTest {
 protected:
  // A sample of the input into `result` writing x-w, the MOVs of `reads`
  // into output components, and the pass.
  ScMachineInstr* run(uint32_t version, uint32_t result, const std::vector<uint32_t>& reads, uint32_t optionsA = 0,
                      uint32_t flagsB = 0, bool deadAdd = false) {
    start(version);
    host.options.optionsA = optionsA;
    ScMachineInstr* sample = append(kTex, result, kIn0);
    sample->textureDescriptor = 15u << 25 | 3u << 12;  // unit 3
    sample->flags3 = sample->textureDescriptor;
    sample->scalarComponent = 3;
    sample->flags2 = flagsB;
    if (deadAdd) append(kAdd, 0x200, kIn0);
    uint32_t out = kOut0;
    for (const uint32_t code : reads) append(kMov, out++, code);
    blocks();
    EXPECT_EQ(scBuildBlockGraph(&state, 0), 0);
    scResetPassStubs();
    EXPECT_EQ(scDropUnusedComponents(&state), 0);
    return sample;
  }
};

TEST_F(ScUnusedComponents, APixelSampleKeepsOnlyTheComponentsThatAreRead) {
  struct Case {
    const char* what;
    uint32_t version, result;
    std::vector<uint32_t> reads;
    uint32_t flagsB, enables;
  } cases[] = {
      {"only .rg read", 0xFFFF0300, 0x104, {0x104, 0x105}, 0, 0x3},
      {"only .a read", 0xFFFF0300, 0x104, {0x107}, 0, 0x8},
      {"every component read", 0xFFFF0300, 0x104, {0x107, 0x104, 0x106, 0x105}, 0, 0xF},
      {"components wrap within the register", 0xFFFF0300, 0x106, {0x104}, 0, 0x4},
      {"written into an output, read after the program", 0xFFFF0300, kOut0 + 4, {}, 0, 0xF},
      {"a vertex program", 0xFFFE0300, 0x104, {0x104}, 0, 0xF},
      {"a sample handled before", 0xFFFF0300, 0x104, {0x104}, 0x200000, 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScMachineInstr* sample = run(c.version, c.result, c.reads, 0, c.flagsB);
    EXPECT_EQ(sample->flags3 >> 25 & 15, c.enables);
    EXPECT_EQ(sample->textureDescriptor, c.enables << 25 | 0x3000);
    EXPECT_EQ(sample->flags2 & 0x200000, c.flagsB);
    // Every sample not handled before is offered to the projected fold once.
    const bool offered = c.version == 0xFFFF0300 && !c.flagsB;
    EXPECT_EQ(scPassStubs.logCount, offered ? 1u : 0u);
  }
}

TEST_F(ScUnusedComponents, DeadCodeRunsAgainOnlyWhenSomethingChangedAndItsBitIsSet) {
  struct Case {
    const char* what;
    std::vector<uint32_t> reads;
    uint32_t optionsA;
    bool addStays;
  } cases[] = {
      {"a component dropped, A 0x10", {0x104}, 0x10, false},
      {"a component dropped, A 0", {0x104}, 0, true},
      {"nothing dropped, A 0x10", {0x104, 0x105, 0x106, 0x107}, 0x10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(0xFFFF0300, 0x104, c.reads, c.optionsA, 0, true);
    bool add = false;
    for (const ScMachineInstr* m : list()) add |= m->opcodeWord == kAdd;
    EXPECT_EQ(add, c.addStays);
  }
}

TEST_F(ScUnusedComponents, EveryRegisterFilesListsAreReleasedAfterThePass) {
  start(0xFFFF0300);
  ScMachineInstr* sample = append(kTex, 0x104, kIn0);
  sample->textureDescriptor = 15u << 25;
  sample->flags3 = sample->textureDescriptor;
  sample->scalarComponent = 3;
  append(kMov, kOut0, 0x104);
  // Writes of the predicate file (1) and of file 3's kind (5).
  append(kMov, 0x10, kIn0)->result.kind = 1;
  append(kMov, 0x20, kIn0)->result.kind = 5;
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  for (const uint32_t file : {1u, 3u}) {
    scSelectRegisterFile(&state, file);
    ASSERT_EQ(scResetValueTables(&state), 0);
    ASSERT_EQ(scBuildValueTable(&state), 0);
    ASSERT_NE(scCurrentTables(&state)->entryCount, 0u) << file;
  }
  ASSERT_EQ(scDropUnusedComponents(&state), 0);
  EXPECT_EQ(sample->flags3 >> 25 & 15, 0x1u);
  for (const uint32_t file : {0u, 1u, 2u, 3u}) {
    scSelectRegisterFile(&state, file);
    EXPECT_EQ(scCurrentTables(&state)->entryCount, 0u) << file;
    EXPECT_EQ(scCurrentTables(&state)->linkCount, 0u) << file;
  }
}

TEST_F(ScUnusedComponents, OutOfMemoryIsReturnedWithTheEnablesKept) {
  start(0xFFFF0300);
  ScMachineInstr* sample = append(kTex, 0x104, kIn0);
  sample->flags3 = 15u << 25;
  sample->scalarComponent = 3;
  append(kMov, kOut0, 0x104);
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scDropUnusedComponents(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  EXPECT_EQ(sample->flags3 >> 25 & 15, 0xFu);
}

}  // namespace
}  // namespace zticd
