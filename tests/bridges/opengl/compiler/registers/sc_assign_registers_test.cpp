// Register assignment's table builds: the files in order with the building
// flag, the liveness of file 0 only when it has ranges, and the failures
// that free the per-function tables. The value-table steps it calls are
// wrapped at link time (CMakeLists.txt): each is logged with the stand-ins'
// calls, in order, and answers what the case asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/registers/sc_assign_registers.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {

// What the wrapped value-table steps saw and answer.
struct ValueTableDoubles {
  // Grows by one entry per selection in call order, so the order of files can be compared as a
  // whole.
  std::vector<uint32_t> files;       // each selection's file
  std::vector<uint32_t> buildFlags;  // the workspace flags at each build
  // Zero counts as success for the three result fields, so a fresh set of doubles lets each step
  // pass.
  int32_t resetResult = 0;
  int32_t buildResult = 0;
  uint32_t ranges = 0;               // what the current file's range count reads
  int32_t livenessResult = 0;
};
// Global because the wrappers are free functions and cannot reach the fixture; SetUp clears it
// between tests.
ValueTableDoubles doubles;

namespace {
void logCall(const char* name) {
  // A name past the log's capacity is dropped but still counted.
  if (scPassStubs.logCount < kScPassStubLogSize) scPassStubs.log[scPassStubs.logCount] = name;
  ++scPassStubs.logCount;
}
}  // namespace

// With the linker's wrap option, calls to the mangled symbol land in __wrap_ and __real_ reaches
// the genuine function. The name encodes namespace and parameter types (the final j is the
// unsigned file), so a changed signature needs these spellings changed too.
extern "C" void __real__ZN5zticd20scSelectRegisterFileEPNS_14ScCompileStateEj(ScCompileState* state, uint32_t file);
extern "C" void __wrap__ZN5zticd20scSelectRegisterFileEPNS_14ScCompileStateEj(ScCompileState* state, uint32_t file) {
  logCall("scSelectRegisterFile");
  doubles.files.push_back(file);
  // The genuine selection still runs, so the currentFile checked by the tests is not faked here.
  __real__ZN5zticd20scSelectRegisterFileEPNS_14ScCompileStateEj(state, file);
}
extern "C" int32_t __wrap__ZN5zticd18scResetValueTablesEPNS_14ScCompileStateE(ScCompileState*) {
  logCall("scResetValueTables");
  return doubles.resetResult;
}
extern "C" int32_t __wrap__ZN5zticd17scBuildValueTableEPNS_14ScCompileStateE(ScCompileState* state) {
  logCall("scBuildValueTable");
  // Copied during the build, because the building flag is already cleared again by the time
  // scAssignRegisters returns.
  doubles.buildFlags.push_back(state->workspace->flags);
  return doubles.buildResult;
}
// Not logged, so the expected sequences below leave this query out.
extern "C" uint32_t __wrap__ZN5zticd19scCurrentRangeCountEPNS_14ScCompileStateE(ScCompileState*) {
  return doubles.ranges;
}
extern "C" void __real__ZN5zticd19scReleaseValueListsEPNS_14ScCompileStateE(ScCompileState* state);
extern "C" void __wrap__ZN5zticd19scReleaseValueListsEPNS_14ScCompileStateE(ScCompileState* state) {
  logCall("scReleaseValueLists");
  __real__ZN5zticd19scReleaseValueListsEPNS_14ScCompileStateE(state);
}
extern "C" int32_t __wrap__ZN5zticd17scComputeLivenessEPNS_14ScCompileStateE(ScCompileState*) {
  logCall("scComputeLiveness");
  return doubles.livenessResult;
}

namespace {

class ScAssignRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
    // Comes after the state is opened, so anything logged while opening stays out of a test's log.
    scResetPassStubs();
    doubles = {};
  }
  void TearDown() override {
    closeTestState(host, &state);
    scResetPassStubs();
  }
  std::vector<std::string> log() const {
    return std::vector<std::string>(scPassStubs.log, scPassStubs.log + scPassStubs.logCount);
  }
  std::vector<uint32_t> files() const { return doubles.files; }
  ScTestHost host;
  ScCompileState state{};
};

// The free in this sequence belongs to a normal pass; a failure adds a second one at the end.
const std::vector<std::string> kHardwareFile = {"scSelectRegisterFile", "scReleaseValueLists", "scResetValueTables",
                                                "scFreeFunctionTables", "scBuildValueTable"};

// Takes the left side by value, so chaining kHardwareFile three times leaves the constant
// unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ScAssignRegisters, FilesOneToThreeThenFileZeroWithItsLiveness) {
  struct Case {
    const char* what;
    uint32_t ranges;
    int32_t liveness;  // what the liveness solve answers
    int32_t result;
    std::vector<std::string> tail;  // after the three hardware files
  } cases[] = {
      {"no range: no liveness", 0, 0, 0, {"scSelectRegisterFile", "scResetValueTables", "scBuildValueTable"}},
      {"ranges: liveness", 3, 0, 0,
       {"scSelectRegisterFile", "scResetValueTables", "scBuildValueTable", "scComputeLiveness"}},
      {"liveness runs out of memory", 3, static_cast<int32_t>(0x8007000E), static_cast<int32_t>(0x8007000E),
       {"scSelectRegisterFile", "scResetValueTables", "scBuildValueTable", "scComputeLiveness",
        "scFreeFunctionTables"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so each case clears the log and the doubles itself.
    scResetPassStubs();
    scPassStubsSucceed();
    doubles = {};
    doubles.ranges = c.ranges;
    doubles.livenessResult = c.liveness;
    // Starts with 0x200 clear and 0x1 set: a build that sees 0x200 proves the call set it, and a
    // lost 0x1 would show the whole word was overwritten.
    state.workspace->flags = (state.workspace->flags & ~0x200u) | 0x1;
    EXPECT_EQ(scAssignRegisters(&state), c.result);
    EXPECT_EQ(state.workspace->flags & 0x1, 0x1u);  // the other flags stay
    // With no ranges this is 5 + 5 + 5 + 3 = 18 names; liveness makes it 19, and its failure 20.
    EXPECT_EQ(log(), kHardwareFile + kHardwareFile + kHardwareFile + c.tail);
    EXPECT_EQ(files(), (std::vector<uint32_t>{1, 2, 3, 0}));
    // Fatal on mismatch, since the loop below indexes four entries.
    ASSERT_EQ(doubles.buildFlags.size(), 4u);
    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(doubles.buildFlags[b] & 0x200, 0x200u) << b;
    // Also holds for the case where liveness fails, so the flag does not outlive an error.
    EXPECT_EQ(state.workspace->flags & 0x200, 0u);
    EXPECT_EQ(state.workspace->currentFile, 0u);
  }
}

TEST_F(ScAssignRegisters, AFailingBuildEndsTheStepsAndFreesTheTables) {
  scPassStubsSucceed();
  doubles.buildResult = static_cast<int32_t>(0x8007000E);
  EXPECT_EQ(scAssignRegisters(&state), static_cast<int32_t>(0x8007000E));
  // The first build, for file 1, already fails, so one hardware sequence appears and files 2, 3
  // and 0 are not reached.
  EXPECT_EQ(log(), kHardwareFile + std::vector<std::string>{"scFreeFunctionTables"});
  EXPECT_EQ(state.workspace->flags & 0x200, 0u);
}

TEST_F(ScAssignRegisters, TheRebuildOfFileZeroBuildsWithoutTheFlag) {
  scPassStubsSucceed();
  doubles.ranges = 1;
  EXPECT_EQ(scRebuildFile0Tables(&state), 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"scSelectRegisterFile", "scResetValueTables", "scBuildValueTable",
                                             "scComputeLiveness"}));
  EXPECT_EQ(files(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(doubles.buildFlags[0] & 0x200, 0u);
  // A failing reset skips both the build and liveness and goes straight to freeing the tables.
  doubles.resetResult = static_cast<int32_t>(0x8007000E);
  // Rewinds just the log; the stubs' success answers stay in place for the second call.
  scPassStubs.logCount = 0;
  EXPECT_EQ(scRebuildFile0Tables(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(log(), (std::vector<std::string>{"scSelectRegisterFile", "scResetValueTables", "scFreeFunctionTables"}));
}

}  // namespace
}  // namespace zticd
