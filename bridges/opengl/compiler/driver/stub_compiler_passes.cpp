// Stand-ins for the compiler passes that are not built yet (see
// stub_compiler_passes.h).
#include "compiler/driver/stub_compiler_passes.h"

#include <cstring>

namespace zticd {

// Answers calls to compiler passes with preset results and logs which passes were called. The pass
// functions go through call, which returns the default from kStubRows unless a result has been
// forced for that id. The operand stubs keep a log of their own and return 0. Both records are
// plain globals without locking.
ScPassStubControl scPassStubs;

namespace {

struct StubRow {
  const char* name;
  uint32_t answer;
};

// Rows are indexed by ScPassStubId, so the list must keep the order of the ids.
constexpr StubRow kStubRows[kScPassStubCount] = {
#define ZT_SC_STUB_ROW(id, name, answer) {name, answer},
    ZT_SC_PASS_STUBS(ZT_SC_STUB_ROW)
#undef ZT_SC_STUB_ROW
};

int32_t call(ScPassStubId id) {
  // Names stop being stored when the log is full, but the count goes on, so a reader must limit it
  // to kScPassStubLogSize.
  if (scPassStubs.logCount < kScPassStubLogSize) scPassStubs.log[scPassStubs.logCount] = kStubRows[id].name;
  ++scPassStubs.logCount;
  return scPassStubs.forced[id] ? scPassStubs.result[id] : static_cast<int32_t>(kStubRows[id].answer);
}

}  // namespace

// Clears the log and every forced result, which brings the default answers back; scOperandStubs is
// not touched.
void scResetPassStubs() { std::memset(&scPassStubs, 0, sizeof scPassStubs); }

void scPassStubsSucceed() {
  for (uint32_t i = 0; i < kScPassStubCount; ++i) scForcePassStub(static_cast<ScPassStubId>(i), 0);
}

void scForcePassStub(ScPassStubId id, int32_t result) {
  scPassStubs.forced[id] = 1;
  scPassStubs.result[id] = result;
}

int32_t scPassStubDefault(ScPassStubId id) { return static_cast<int32_t>(kStubRows[id].answer); }
const char* scPassStubName(ScPassStubId id) { return kStubRows[id].name; }

// ---- scan, functions, call graph, constant buffers ----


// ---- translation and set-up ----



ScOperandStubLog scOperandStubs;
// Only the first 16 names are kept while the count keeps rising. The output argument is never
// written.
#define ZT_SC_DEFINE_OPERAND_STUB(name)                                               \
  uint32_t name(ScCompileState*, ScInstr*, uint32_t, ScMachineInstr**) {                \
    if (scOperandStubs.count < 16) scOperandStubs.names[scOperandStubs.count] = #name; \
    ++scOperandStubs.count;                                                           \
    return 0;                                                                         \
  }
ZT_SC_OPERAND_STUBS(ZT_SC_DEFINE_OPERAND_STUB)
#undef ZT_SC_DEFINE_OPERAND_STUB

// ---- optimiser ----

int32_t scAppendExtraOutput(ScCompileState*, uint32_t) { return call(kScStubAppendExtraOutput); }
// A forced result has no effect on a pass without a return value; the call shows up only in the
// log.
void scMarkSpecialUnitValues(ScCompileState*) { call(kScStubMarkSpecialUnitValues); }
int32_t scSummariseFunctions(ScCompileState*) { return call(kScStubSummariseFunctions); }

// ---- operand and register helpers ----

void scFreeFunctionTables(ScCompileState*) { call(kScStubFreeFunctionTables); }

// ---- scheduling and register assignment ----

int32_t scPrepareReschedule(ScCompileState*) { return call(kScStubPrepareReschedule); }
void scCheckLayoutLimit(ScCompileState* state) {
  call(kScStubCheckLayoutLimit);
  // Keeps the workspace flags as they were at this call, or 0 without a workspace, so they can be
  // read after the workspace is gone.
  scPassStubs.flagsAtLayoutCheck = state->workspace ? state->workspace->flags : 0;
}

}  // namespace zticd
