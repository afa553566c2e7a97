// Register assignment's table builds: the value tables of the predicate,
// address and fifth-kind files and then of the general file, with the
// liveness of the general file's values that the binding graph is built
// from. File 0 is current afterwards.
#include "compiler/registers/sc_assign_registers.h"

#include "compiler/registers/sc_liveness.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kBuildingTables = 0x200;  // workspace flag: a table is being built here
constexpr uint32_t kHardwareFiles[] = {1, 2, 3};

// The current file's table, built with the building flag set when asked.
int32_t buildCurrent(ScCompileState* s, bool flagged) {
  ScWorkspace* ws = s->workspace;
  if (flagged) ws->flags |= kBuildingTables;
  const int32_t r = scBuildValueTable(s);
  ws->flags &= ~kBuildingTables;
  return r;
}

// File 0 selected, reset and built; with ranges, its liveness.
int32_t buildFile0(ScCompileState* s, bool flagged) {
  scSelectRegisterFile(s, 0);
  int32_t r = scResetValueTables(s);
  if (r >= 0) r = buildCurrent(s, flagged);
  if (r >= 0 && scCurrentRangeCount(s) != 0) r = scComputeLiveness(s);
  if (r < 0) {
    scFreeFunctionTables(s);
    return r;
  }
  return kScOk;
}

}  // namespace

int32_t scAssignRegisters(ScCompileState* s) {
  for (uint32_t file : kHardwareFiles) {
    scSelectRegisterFile(s, file);
    scReleaseValueLists(s);
    int32_t r = scResetValueTables(s);
    scFreeFunctionTables(s);
    if (r >= 0) r = buildCurrent(s, true);
    if (r < 0) {
      scFreeFunctionTables(s);
      return r;
    }
  }
  return buildFile0(s, true);
}

int32_t scRebuildFile0Tables(ScCompileState* s) { return buildFile0(s, false); }

}  // namespace zticd
